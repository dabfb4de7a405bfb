/*
 * Sets up and inspects the real things the tests run against: files, links, shell shortcuts,
 * registry keys, a loopback web server and pictures of windows. Folder and file links are tried
 * through the Win32 call first, and under Wine through a program of the host, whose success is
 * judged by its effect on the disk. The web server runs Serve on its own thread, which shares the
 * stop flag and the mutex-guarded request lines with the test. The functions that read the screen
 * pump messages first, so that painting has arrived before pixels are copied.
 */
#include "uninstaller/tests/TestSupport.h"

#include <objbase.h>
#include <shlobj.h>
#include <gdiplus.h>
#include <cstdio>

#include "common/WinHandles.h"
#include "uninstaller/UninstallWorker.h"

namespace uninst_test {

// The process id keeps simultaneous runs apart, and a leftover of the same name is removed so that
// the folder starts empty. The stored path ends in a backslash, which is cut off for RemoveTree:
// "own" in process 120 is kept as "C:\zq-uninst\own-120\" and removed as "C:\zq-uninst\own-120".
ScratchFolder::ScratchFolder(const std::string& name) {
    CreateDirectoryA("C:\\zq-uninst", nullptr);
    path_ = "C:\\zq-uninst\\" + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
    uninst::RemoveTree(path_.substr(0, path_.size() - 1));
    CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { uninst::RemoveTree(path_.substr(0, path_.size() - 1)); }

// Replaces an existing file. A file that cannot be created is passed over silently, so a test that
// depends on it has to check with Exists.
void WriteFile(const std::string& path, const std::string& body) {
    const zq::UniqueHandle f(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return;
    // The call below needs its leading colons: without them the name would find this function and
    // not the Win32 one.
    DWORD written = 0;
    ::WriteFile(f.get(), body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
}

// Any failure to read the attributes counts as absence, not only a missing entry.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Makes the last component only, so parents must be made first, as in "data" before "data\maps".
void MakeFolder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

// Keys keep the order given and values are written as they are, without quoting or escaping.
void WriteIni(const std::string& path, const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string body = "[config]\r\n";
    for (const auto& kv : keys) body += kv.first + "=" + kv.second + "\r\n";
    WriteFile(path, body);
}

namespace {
bool IsLink(const std::string& path) {
    const DWORD attr = GetFileAttributesA(path.c_str());
    // The failure value has all bits set, so without the first test a missing path would pass for
    // a link.
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The host path of a path of the Wine prefix; empty outside Wine.
std::string HostPath(const std::string& path) {
    using ToHost = char*(CDECL*)(const wchar_t*);
    // Only Wine's kernel32 exports this function, so a null pointer here means plain Windows.
    auto toHost = reinterpret_cast<ToHost>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!toHost) return std::string();
    wchar_t wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH)) return std::string();
    char* host = toHost(wide);
    if (!host) return std::string();
    std::string result = host;
    // Wine allocates the name on the process heap, so it is freed there once copied.
    HeapFree(GetProcessHeap(), 0, host);
    return result;
}
}  // namespace

// Starts a program of the host (Wine runs them natively) and waits until done() holds.
bool RunHost(const std::string& program, const std::string& args, const std::function<bool()>& done) {
    std::string cmd = program + " " + args;
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // Wine maps drive Z: to the host's root by default: "/bin/ln" is started as "Z:/bin/ln".
    const std::string exe = "Z:" + program;
    if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // Wine hands back no real handles for a host program (closing them closes other handles
    // of this process), and they would not tell when it ends: its effect is looked for.
    for (int i = 0; i < 300 && !done(); ++i) Sleep(10);
    // The wait ends after about 3 seconds (300 rounds of 10 ms), and this last look decides the
    // result.
    return done();
}

// Whether the entry itself is there (a link whose target is gone still is).
bool Listed(const std::string& path) {
    WIN32_FIND_DATAA fd;
    return static_cast<bool>(zq::UniqueFind(FindFirstFileA(path.c_str(), &fd)));
}

bool MakeFileLink(const std::string& link, const std::string& target) {
    if (CreateSymbolicLinkA(link.c_str(), target.c_str(), 0) && Listed(link)) return true;
    const std::string hostLink = HostPath(link), hostTarget = HostPath(target);
    if (hostLink.empty() || hostTarget.empty()) return false;
    return RunHost("/bin/ln", "-s \"" + hostTarget + "\" \"" + hostLink + "\"", [&] { return Listed(link); });
}

bool MakeFolderLink(const std::string& link, const std::string& target) {
    // An ordinary folder already at this place would be listed too, so the link attribute is what
    // is checked here.
    if (CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && IsLink(link))
        return true;
    const std::string hostLink = HostPath(link), hostTarget = HostPath(target);
    if (hostLink.empty() || hostTarget.empty()) return false;
    return RunHost("/bin/ln", "-s \"" + hostTarget + "\" \"" + hostLink + "\"", [&] { return IsLink(link); });
}


void RemoveFolderLink(const std::string& link) {
    if (!Listed(link)) return;
    // Under Wine the host's "rm" removes the link: the system's own call would remove what
    // an empty link points at instead. The host path is that of the link itself.
    const size_t cut = link.find_last_of('\\');
    // Only the parent is translated and the last component is added as written, so the translation
    // cannot end up at the link's target.
    const std::string hostFolder = HostPath(link.substr(0, cut));
    if (hostFolder.empty()) {
        // On plain Windows this removes a directory link itself and leaves its target alone.
        RemoveDirectoryA(link.c_str());
        return;
    }
    const std::string hostLink = hostFolder + "/" + link.substr(cut + 1);
    RunHost("/bin/rm", "-f \"" + hostLink + "\"", [&] { return !Listed(link); });
}

bool MakeShortcut(const std::string& lnkPath, const std::string& target) {
    CoInitialize(nullptr);
    bool ok = false;
    {
        // The inner block releases the COM objects before CoUninitialize; released later, they
        // could call into a library already unloaded.
        zq::ComPtr<IShellLinkA> link;
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                       link.put_void()))) {
            link->SetPath(target.c_str());
            link->SetDescription("test shortcut");
            if (const auto file = link.As<IPersistFile>(IID_IPersistFile)) {
                wchar_t wide[MAX_PATH];
                MultiByteToWideChar(CP_ACP, 0, lnkPath.c_str(), -1, wide, MAX_PATH);
                ok = SUCCEEDED(file->Save(wide, TRUE));
            }
        }
    }
    CoUninitialize();
    return ok && Exists(lnkPath);
}

// Creates the folder if it is missing. The path has no trailing backslash, and failure gives an
// empty string.
std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::string();
    return path;
}

static const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// An existing key is opened with its other values kept, so cases that reuse a name must delete the
// key in between. The type applies to the given values, while DisplayName is a plain string
// throughout.
bool MakeUninstallKey(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values,
                      DWORD type) {
    zq::RegKey key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (kUninstallKey + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    RegSetValueExA(key.get(), "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>(name.size() + 1));
    for (const auto& v : values)
        RegSetValueExA(key.get(), v.first.c_str(), 0, type, reinterpret_cast<const BYTE*>(v.second.c_str()),
                       static_cast<DWORD>(v.second.size() + 1));
    return true;
}

void DeleteUninstallKey(const std::string& name) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (kUninstallKey + name).c_str());
}

bool UninstallKeyExists(const std::string& name) {
    zq::RegKey key;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kUninstallKey + name).c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

HttpListener::HttpListener(Mode mode) : mode_(mode) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listen_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reads back.
    addr.sin_port = 0;
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    int len = sizeof(addr);
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listen_, 4);
    // Started last, when the socket already listens: the thread uses it at once, and a client may
    // connect as soon as the constructor returns.
    thread_ = std::thread([this] { Serve(); });
}

HttpListener::~HttpListener() {
    // The flag is set before the socket is closed. Closing it ends a waiting accept, the flag ends
    // the silent loop, and the join comes before WSACleanup because the thread still uses sockets.
    stop_ = true;
    closesocket(listen_);
    if (thread_.joinable()) thread_.join();
    WSACleanup();
}

std::vector<std::string> HttpListener::RequestLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void HttpListener::Serve() {
    while (!stop_) {
        SOCKET c = accept(listen_, nullptr, nullptr);
        if (c == INVALID_SOCKET) return;
        // The connection is accepted and held open unanswered, so the client runs into its own
        // timeout rather than a refusal.
        if (mode_ == kSilent) {
            while (!stop_) Sleep(10);
            closesocket(c);
            return;
        }
        std::string request;
        char buf[1024];
        // A request may arrive in pieces, so reading goes on to the blank line that ends the
        // headers, or until the client closes or fails.
        while (request.find("\r\n\r\n") == std::string::npos) {
            int n = recv(c, buf, sizeof(buf), 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        {
            // The line is stored before the answer is sent, so a client that has its answer can
            // rely on finding it in RequestLines.
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(request.substr(0, request.find("\r\n")));
        }
        static const char kAnswer[] =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        send(c, kAnswer, sizeof(kAnswer) - 1, 0);
        shutdown(c, SD_SEND);
        closesocket(c);
    }
}

bool UseUnmanagedWindows() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string exe = self;
    exe = exe.substr(exe.find_last_of('\\') + 1);
    zq::RegKey key;
    const std::string path = "Software\\Wine\\AppDefaults\\" + exe + "\\X11 Driver";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        return false;
    return RegSetValueExA(key.get(), "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2) == ERROR_SUCCESS;
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        if (GetTickCount() - start > timeoutMs) return false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A quit message is swallowed, so a window that posts one does not end the pumping.
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Sleeps until input comes, but 10 ms at most, so a condition that changes without any
        // message is still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

namespace {
// Cuts off the file name and then its folder: "D:\build\tests\t.exe" gives "D:\build\screens".
std::string ScreensFolder() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    path = path.substr(0, path.find_last_of('\\'));  // tests
    path = path.substr(0, path.find_last_of('\\'));  // the build folder
    path += "\\screens";
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}
}  // namespace

static void LetTheDisplayCatchUp();

// Copies from the screen and not from the window, so anything lying over the window is in the
// picture. The path is returned whether or not the file was saved.
std::string SaveScreenshot(HWND hwnd, const std::string& name) {
    LetTheDisplayCatchUp();
    RECT rc;
    GetWindowRect(hwnd, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    zq::UniqueBitmap bmp;
    {
        const zq::WindowDC screen(nullptr);
        const zq::MemoryDC mem(CreateCompatibleDC(screen.get()));
        bmp.reset(CreateCompatibleBitmap(screen.get(), w, h));
        // The bitmap must be out of the device context before GDI+ reads it, which the end of this
        // block sees to.
        const zq::SelectedObject selected(mem.get(), bmp.get());
        BitBlt(mem.get(), 0, 0, w, h, screen.get(), rc.left, rc.top, SRCCOPY);
    }

    const std::string path = ScreensFolder() + "\\" + name + ".png";
    using namespace Gdiplus;
    ULONG_PTR token = 0;
    GdiplusStartupInput input;
    GdiplusStartup(&token, &input, nullptr);
    {
        GpBitmap* image = nullptr;
        DllExports::GdipCreateBitmapFromHBITMAP(bmp.get(), nullptr, &image);
        // The PNG encoder's class id.
        const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        if (image) {
            DllExports::GdipSaveImageToFile(image, wide, &png, nullptr);
            DllExports::GdipDisposeImage(image);
        }
    }
    return path;
}

// Wine hands a window's painting to the display a little later; the screen is read after it.
static void LetTheDisplayCatchUp() {
    GdiFlush();
    // The condition never holds, so messages are pumped for the full 80 ms.
    PumpUntil([] { return false; }, 80);
}

// Takes client coordinates and reads the displayed pixel, which is CLR_INVALID when the point lies
// off the screen.
COLORREF ScreenPixel(HWND hwnd, int x, int y) {
    LetTheDisplayCatchUp();
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    const zq::WindowDC screen(nullptr);
    return GetPixel(screen.get(), pt.x, pt.y);
}

}  // namespace uninst_test
