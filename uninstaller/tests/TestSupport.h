// What the uninstaller's tests share: scratch folders in the Wine prefix, real shell links,
// a one-shot HTTP listener on 127.0.0.1, message pumping and screenshots.
#pragma once
#include <winsock2.h>
#include <windows.h>
#include <string>
#include <vector>
#include <functional>
#include <thread>
#include <mutex>

namespace uninst_test {

// A fresh folder C:\zq-uninst\<name>-<pid>\ (trailing backslash), removed by the destructor.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + rel; }
private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& body = "x");
bool Exists(const std::string& path);
void MakeFolder(const std::string& path);
void WriteIni(const std::string& path, const std::vector<std::pair<std::string, std::string>>& keys);

// A directory symbolic link at link to target. Where the system answers the call without
// making one (Wine), the host's "ln -s" makes it, which Wine shows as a reparse point the way
// Windows shows a link. False when no link could be made.
bool MakeFolderLink(const std::string& link, const std::string& target);
// The same for a file: a file symbolic link (Wine shows the host's as a plain file).
bool MakeFileLink(const std::string& link, const std::string& target);
// Removes such a link (Wine cannot remove the host's links itself; the host's "rm" does).
void RemoveFolderLink(const std::string& link);

// A real shell link (IShellLinkA + IPersistFile) pointing at target.
bool MakeShortcut(const std::string& lnkPath, const std::string& target);
std::string SpecialFolder(int csidl);

// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<name> with a display name and
// the given text values (such as "UninstallString"), written with that value type.
bool MakeUninstallKey(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values = {},
                      DWORD type = REG_SZ);
void DeleteUninstallKey(const std::string& name);
bool UninstallKeyExists(const std::string& name);

// Serves one or more HTTP requests on 127.0.0.1 (free port) and keeps their request lines.
// A silent listener takes each connection and never answers, until it is destroyed.
class HttpListener {
public:
    enum Mode { kAnswer, kSilent };
    explicit HttpListener(Mode mode = kAnswer);
    ~HttpListener();
    int Port() const { return port_; }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> RequestLines();
private:
    void Serve();
    SOCKET listen_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    volatile bool stop_ = false;
    Mode mode_;
};

// Under Wine on a display without a window manager, hiding a managed top-level window waits
// two seconds for a manager that never answers. Tests that open and close many windows mark
// their own executable's windows as unmanaged (a per-program Wine setting of the prefix).
bool UseUnmanagedWindows();

// Dispatches this thread's messages until done() holds or the time runs out.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);
// Saves what the screen shows of a window as <build>\screens\<name>.png.
std::string SaveScreenshot(HWND hwnd, const std::string& name);
// The colour the screen shows at a point of a window's client area.
COLORREF ScreenPixel(HWND hwnd, int x, int y);

}  // namespace uninst_test
