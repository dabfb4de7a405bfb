// The module's error log: one system log line per refusal in "Log\IPCError.txt" of the program
// folder. A missing "Log" folder drops the line.
#pragma once
#include "common/LogLine.h"

namespace ipc {

void LogError(const char* format, ...) ZQ_PRINTF_FORMAT(1, 2);

// The file the lines go to, worked out once from the process's executable.
const char* ErrorLogPath();

}  // namespace ipc
