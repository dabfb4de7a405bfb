// The removal worker: empties the setup folder with a progress count, then removes the
// game's uninstall key and its desktop and start-menu shortcuts, each only when it points
// into the setup folder (a name alone may be another program's).
#pragma once
#include <windows.h>
#include <string>

#define WM_UNINSTALL_PROGRESS 20000
#define WM_UNINSTALL_RESULT   20001

struct UninstallArgs {
    HWND hWnd;
    HANDLE hThread;
    BYTE bStop;
    char szSetupDir[MAX_PATH];      // checked full path with a trailing backslash
    char szGameName[MAX_PATH];      // empty: no registry or start-menu step
    char szShortcutName[MAX_PATH];  // empty: no shortcut is deleted
    char szProductTitle[MAX_PATH];
};

// Where the worker's progress goes: the window (posted messages) or a test's recorder.
class IUninstallSink {
public:
    virtual ~IUninstallSink() = default;
    virtual void OnProgress(int position) = 0;
    virtual void OnResult(int result) = 0;
    // The short pause after each progress step of the file removal, so the bar is seen moving.
    virtual void Pause(DWORD ms) = 0;
};

// Posts to the window of the arguments and sleeps for the pauses.
class WindowSink : public IUninstallSink {
public:
    explicit WindowSink(HWND hwnd) : hwnd_(hwnd) {}
    void OnProgress(int position) override;
    void OnResult(int result) override;
    void Pause(DWORD ms) override;
private:
    HWND hwnd_;
};

namespace uninst {

// Runs the whole removal. selfPath is the uninstaller's own file, which stays (it is removed
// with its folder after the program has ended).
void RunUninstall(const UninstallArgs& args, const std::string& selfPath, IUninstallSink& sink);

// Deletes a folder with everything in it, depth first; links are removed, never followed.
// The removal itself empties only the setup folder (Empty) and takes from the start menu only
// the game's own shortcuts; this serves whoever must clear a whole tree of its own making.
void RemoveTree(const std::string& folder);

// Whether anything under the folder (given with a trailing backslash) is a link: a folder
// link or junction, or a file that really lies elsewhere. No link is followed.
bool HoldsLink(const std::string& folder);

// The thread entry: RunUninstall with a WindowSink on args->hWnd and this process's file.
DWORD WINAPI UninstallThread(LPVOID args);

}  // namespace uninst
