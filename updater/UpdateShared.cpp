/*
 * Holds the state that the dialog and the worker exchange and guards what changes while both run:
 * one mutex covers the status text, and the cancel flag and the message box hook are atomic.
 * SetStatus writes the text first and then asks for a repaint, which can fetch it through
 * GetStatusText. LoadPackSettings hands on only values that pass its tests.
 */
#include "updater/UpdateShared.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "updater/PackCipher.h"
#include "updater/PackFiles.h"

char g_szGameDir[264];
char g_szVersion[20];
char g_szConfigUrl[1000];
char g_szGameName[200];
std::atomic<bool> g_bCancel{false};
char g_szStatus[428] = "等待更新";
RECT g_rcStatus = {0, 65, 581, 80};
HWND g_hDlgWnd;
IProgressBar* g_pProgress;
IDecryptCallBack* g_pUpdateDlg;
std::ofstream g_traceOut;

namespace {

std::mutex& StatusLock() {
    static std::mutex lock;
    return lock;
}

int WINAPI DefaultMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return MessageBoxA(owner, text, caption, type);
}

// Never null: SetUpdaterMessageBox puts the default in place of null, so UpdaterMessageBox calls
// it without a test.
std::atomic<UpdaterMessageBoxFn> g_messageBox{&DefaultMessageBox};

}  // namespace

bool OpenTraceOutput(const char* path) {
    // open fails on a stream that is already open, so a second call must close it first.
    if (g_traceOut.is_open()) g_traceOut.close();
    g_traceOut.open(path, std::ios::out | std::ios::trunc);
    return g_traceOut.is_open();
}

void SetStatus(const char* format, ...) {
    {
        std::lock_guard<std::mutex> guard(StatusLock());
        va_list args;
        va_start(args, format);
        // The arguments must not point into g_szStatus, since vsnprintf writes it while reading
        // them.
        std::vsnprintf(g_szStatus, sizeof g_szStatus, format, args);
        va_end(args);
    }
    if (g_hDlgWnd) InvalidateRect(g_hDlgWnd, &g_rcStatus, FALSE);
}

void GetStatusText(char* out, std::size_t size) {
    std::lock_guard<std::mutex> guard(StatusLock());
    CopyStringTo(g_szStatus, out, size);
}

UpdaterMessageBoxFn SetUpdaterMessageBox(UpdaterMessageBoxFn fn) {
    return g_messageBox.exchange(fn ? fn : &DefaultMessageBox);
}

int UpdaterMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return g_messageBox.load()(owner, text, caption, type);
}

void ShowUpdateError(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    UpdaterMessageBox(g_hDlgWnd, text, "错误", MB_OK | MB_ICONERROR);
}

const char* GetExeDirectory() {
    static char folder[MAX_PATH];
    static std::once_flag once;
    std::call_once(once, [] {
        char path[MAX_PATH] = "";
        const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) path[0] = '\0';
        char* slash = std::strrchr(path, '\\');
        if (slash) *slash = '\0';
        CopyStringTo(path, folder, sizeof folder);
    });
    return folder;
}

void LoadPackSettings(const char* iniPath) {
    char value[128] = "";
    // The empty default makes a missing key look like an empty one, and either leaves the setting
    // alone.
    GetPrivateProfileStringA("config", "packpassword", "", value, sizeof value, iniPath);
    if (value[0]) SetPackPassword(value);
    GetPrivateProfileStringA("config", "packkeymask", "", value, sizeof value, iniPath);
    if (value[0] >= '0' && value[0] <= '9') {   // no sign: strtoul would wrap "-4294967041" to 255
        char* end = nullptr;
        // Base 0 reads "0x1F" as 31 and "010" as octal 8; the test of end below refuses trailing
        // text such as "12x".
        const unsigned long mask = std::strtoul(value, &end, 0);
        if (end && *end == '\0' && mask <= 0xFF) SetPackKeyMask(static_cast<uint8_t>(mask));
    }
    GetPrivateProfileStringA("config", "packimagelimit", "", value, sizeof value, iniPath);
    // Digits only: strtoul alone would take a sign and wrap "-4294965248" round to 2048.
    if (value[0] && std::strspn(value, "0123456789") == std::strlen(value)) {
        const unsigned long mib = std::strtoul(value, nullptr, 10);
        // The shift turns MiB into bytes: 1024 gives 1073741824 and 4095 gives 4293918720. A
        // number too large for strtoul comes back as ULONG_MAX and fails the range test.
        if (mib >= 1024 && mib <= 4095) SetPackImageLimit(static_cast<uint64_t>(mib) << 20);
    }
}

std::wstring GameDirWide() {
    std::wstring wide;
    return AnsiToWide(g_szGameDir, wide) ? wide : std::wstring();
}
