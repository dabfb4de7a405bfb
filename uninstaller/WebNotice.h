// The web notice sent when the uninstaller finishes: one HTTP GET through WinINet whose
// answer is not used.
#pragma once
#include <string>

namespace uninst {

// Connect and answer timeouts of the notice: it runs on the UI thread right before the
// program ends, so a silent server must not keep the window hanging.
const unsigned kNoticeTimeoutMs = 10000;

// Returns the status code, or 0 when the request failed (reasons go to the debugger output).
unsigned long SendWebNotice(const std::string& address);

}  // namespace uninst
