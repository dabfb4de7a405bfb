// zqWin32Dialog: the uninstaller's window with its three states (confirm, uninstalling, done),
// and DialogRegistry, which finds the dialog object of a window handle.
#pragma once
#include <windows.h>
#include <functional>
#include <map>
#include <string>

#include "uninstaller/UninstallWorker.h"
#include "uninstaller/WinButton.h"
#include "uninstaller/ZqImage.h"

namespace uninst {

// The brand the window's texts are made with.
extern const char kBrandName[];
// How long the game's window gets to handle WM_CLOSE before the removal goes on without it.
const UINT kGameCloseWaitMs = 10000;

// What the dialog does to the world outside its window. The program uses Real(); tests record.
struct DialogHooks {
    std::function<int(HWND owner, const char* text, const char* caption, UINT type)> messageBox;
    std::function<void(int code)> postQuit;
    std::function<void(const std::string& address)> webNotice;
    // Raises the priority, tells the shell the uninstaller is gone and starts "cmd.exe".
    std::function<void(const std::string& selfPath, const std::string& params)> removeSetupFolder;
    std::function<void(UINT code)> exitProcess;
    // The worker's pause after a progress step.
    std::function<void(DWORD ms)> workerPause;
    UINT gameCloseWaitMs = kGameCloseWaitMs;
    static DialogHooks Real();
};

// Reads one key of section "config" into a 260-byte buffer.
std::string ReadConfigValue(const std::string& iniPath, const char* key, const char* def = "");

}  // namespace uninst

class zqWin32Dialog {
public:
    enum State { kConfirm = 0, kUninstalling = 1, kDone = 2 };

    // selfPath: the uninstaller's own file; its folder holds "uninstall.ini".
    zqWin32Dialog(HINSTANCE inst, std::string selfPath, uninst::DialogHooks hooks);
    virtual ~zqWin32Dialog();
    zqWin32Dialog(const zqWin32Dialog&) = delete;
    zqWin32Dialog& operator=(const zqWin32Dialog&) = delete;

    virtual bool Create(const char* className, const char* title, DWORD style, const RECT& rc,
                        HWND owner, int unused);
    virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    virtual LRESULT OnTimer(UINT_PTR id);
    virtual void OnPaint(HDC dc);
    virtual bool OnInitWindow();

    HWND Window() const { return m_hWnd; }
    int State() const { return m_state; }
    HWND Control(int id) const;
    CWINButton* Button(int id);
    const UninstallArgs& Args() const { return m_args; }
    std::string IniPath() const;

private:
    void ApplyState(int state);
    void StartUninstall();
    void Finish();
    void CloseGameWindow(const char* title);
    static DWORD WINAPI WorkerMain(LPVOID self);

    HWND m_hWnd = nullptr;
    HWND m_hOwner = nullptr;
    HWND m_hProgress = nullptr;
    HINSTANCE m_hInst;
    CWINButton m_btnClose, m_btnMinimise, m_btnCancel, m_btnStart, m_btnFinish;
    ZqImage m_background, m_overlay;
    int m_state = kConfirm;
    UninstallArgs m_args{};

    std::string m_selfPath;
    uninst::DialogHooks m_hooks;
    bool m_finishing = false;
    // Read before the removal: "uninstall.ini" is one of the files it deletes.
    int m_onlineType = 0;
    std::string m_webRoot;
};

// The process-wide map from window handle to dialog, made on first use.
class DialogRegistry {
public:
    static void Add(HWND hwnd, zqWin32Dialog* dialog);
    static void Remove(HWND hwnd);
    static zqWin32Dialog* Find(HWND hwnd);
    static void Free();
private:
    static std::map<HWND, zqWin32Dialog*>* s_map;
};

LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
