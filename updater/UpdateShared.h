// The settings that the progress dialog and the update worker share, and what they exchange
// while the worker runs: the status text, the progress bar, the cancel flag and the message
// boxes. The dialog fills the settings before it starts the worker; afterwards it only sets
// the cancel flag and reads the status text.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <fstream>
#include <string>

#include "updater/PathText.h"

class IDecryptCallBack;   // updater/PackFiles.h

// The dialog's progress bar as the worker sees it: it stores the position (0.0 to 1.0) and
// asks for a repaint; all painting happens on the dialog's thread.
class IProgressBar {
public:
    virtual void SetPos(float fraction) = 0;
protected:
    ~IProgressBar() = default;
};

extern char g_szGameDir[264];      // the game folder, with a trailing backslash
extern char g_szVersion[20];       // the installed version: the key of the remote configuration
extern char g_szConfigUrl[1000];   // URL of the remote configuration file
extern char g_szGameName[200];     // shown in the window title only
extern std::atomic<bool> g_bCancel;  // set once by the dialog, never cleared
extern char g_szStatus[428];       // written only through SetStatus; read through GetStatusText
extern RECT g_rcStatus;            // where the dialog draws the status text
extern HWND g_hDlgWnd;             // owner of every message box, target of status repaints
extern IProgressBar* g_pProgress;  // the dialog's bar, or null
extern IDecryptCallBack* g_pUpdateDlg;  // the dialog's progress sink of the pack steps, or null
extern std::ofstream g_traceOut;   // "output.txt"

// Copies a value into a fixed setting field, cut to fit; false when it had to be cut.
template <std::size_t N>
bool SetSetting(char (&field)[N], const char* value) { return CopyStringTo(value, field, N); }

// Opens (and empties) the trace file; the program calls it once at start-up, in the
// current folder of the process.
bool OpenTraceOutput(const char* path = "output.txt");

// Sets the status text (printf rules, cut to the field) and asks the dialog to repaint it.
void SetStatus(const char* format, ...);
// Copies the present status text for painting; safe while the worker writes it.
void GetStatusText(char* out, std::size_t size);

// Every message box of the updater goes through this one function, so that tests can put a
// recorder in place of the real box. The default shows MessageBoxA.
typedef int (WINAPI* UpdaterMessageBoxFn)(HWND owner, const char* text, const char* caption, UINT type);
UpdaterMessageBoxFn SetUpdaterMessageBox(UpdaterMessageBoxFn fn);   // returns the previous one
int UpdaterMessageBox(HWND owner, const char* text, const char* caption, UINT type);
// The engine's error box: owner g_hDlgWnd, caption "错误", error icon, OK button.
void ShowUpdateError(const char* format, ...);

// g_szGameDir in UTF-16 (read in the path code page); empty when it does not convert.
std::wstring GameDirWide();

// The folder of the executable without a trailing backslash (computed once).
const char* GetExeDirectory();

// Reads the pack settings from the section "config" of the updater's settings file
// ("updateconfig.ini"): "packpassword", "packkeymask" (a number up to 255, decimal or 0x hex)
// and "packimagelimit" (the largest pack image in MiB, 1024 to 4095; 1024 when missing).
// Missing or unusable keys keep the values in force. The program calls it before it starts
// the worker.
void LoadPackSettings(const char* iniPath);
