// The updater program: common controls, sockets, the single-instance rule, then the
// progress window. Returns the program's exit code.
#pragma once
#include <windows.h>

class CUpDateApp {
public:
    explicit CUpDateApp(HINSTANCE instance) : m_instance(instance) {}
    // `commandLine` as for CUpDateDlg (null: the process's own).
    int InitInstance(const char* commandLine = nullptr);

    // The name of the mutex that only one running copy may hold.
    static const wchar_t* const kMutexName;

private:
    HINSTANCE m_instance;
};
