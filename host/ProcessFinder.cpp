/*
 * Lists processes by name from a system snapshot, then terminates the listed ones that share this
 * process's session, skipping this process itself.
 */
#include "host/ProcessFinder.h"

#include <tlhelp32.h>

#include <cwchar>

int FindProcessByName(const wchar_t* name, std::vector<DWORD>& ids) {
    ids.clear();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (std::wcscmp(entry.szExeFile, name) == 0) ids.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return static_cast<int>(ids.size());
}

int EndOtherCopies(const wchar_t* name, DWORD waitMs) {
    std::vector<DWORD> ids;
    // This process normally counts as one match, so fewer than two means no other copy.
    if (FindProcessByName(name, ids) < 2) return 0;
    const DWORD self = GetCurrentProcessId();
    DWORD mySession = 0;
    const bool knowSession = ProcessIdToSessionId(self, &mySession) != FALSE;
    int ended = 0;
    for (DWORD id : ids) {
        if (id == self) continue;
        DWORD session = 0;
        // A process whose session cannot be read is left running.
        if (knowSession && (!ProcessIdToSessionId(id, &session) || session != mySession)) continue;
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (!process) continue;
        if (TerminateProcess(process, 1)) {
            // TerminateProcess returns before the process is gone, hence the wait. A timeout still
            // counts as ended.
            WaitForSingleObject(process, waitMs);
            ++ended;
        }
        CloseHandle(process);
    }
    return ended;
}
