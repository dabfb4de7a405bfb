// The web notice sent when the uninstaller finishes: one HTTP GET through WinINet whose
// answer is not used.
#pragma once
#include <string>

namespace uninst {

// Connect and answer timeouts of the notice: it runs on the UI thread right before the
// program ends, so a silent server must not keep the window hanging.
const unsigned kNoticeTimeoutMs = 10000;

// How long the program waits for the notice in all. The request runs on a thread of its own:
// a server that takes the connection and never answers, or a name that never resolves, is
// not held to the timeouts above by every system, and must not keep the program from ending.
const unsigned kNoticeWaitMs = 15000;

// Returns the status code, or 0 when the request failed or did not end within waitMs
// (reasons go to the debugger output).
unsigned long SendWebNotice(const std::string& address, unsigned waitMs = kNoticeWaitMs);

}  // namespace uninst
