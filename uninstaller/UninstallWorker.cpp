#include "uninstaller/UninstallWorker.h"

#include <objbase.h>
#include <shlobj.h>
#include <vector>

#include "common/WinHandles.h"
#include "uninstaller/UninstallPaths.h"

void WindowSink::OnProgress(int position) {
    PostMessageA(hwnd_, WM_UNINSTALL_PROGRESS, 0, position);
}
void WindowSink::OnResult(int result) {
    PostMessageA(hwnd_, WM_UNINSTALL_RESULT, 0, result);
}
void WindowSink::Pause(DWORD ms) { Sleep(ms); }

namespace uninst {
namespace {

const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

struct Entry {
    std::string name;
    DWORD attributes;
    bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // Junctions and symbolic links: the link is removed, what it points at is left alone.
    bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};

// The entries of a folder (given with a trailing backslash), without "." and "..".
std::vector<Entry> ListFolder(const std::string& folder) {
    std::vector<Entry> entries;
    WIN32_FIND_DATAA fd;
    zq::UniqueFind find(FindFirstFileA((folder + "*").c_str(), &fd));
    if (!find) return entries;
    do {
        if (lstrcmpA(fd.cFileName, ".") == 0 || lstrcmpA(fd.cFileName, "..") == 0) continue;
        entries.push_back({fd.cFileName, fd.dwFileAttributes});
    } while (FindNextFileA(find.get(), &fd));
    return entries;
}

// The ordinary path functions trim trailing dots and spaces from names, so an entry named
// "notes." or "Uninstall.exe " (made by tools that bypass those rules) would be taken for
// "notes" or the uninstaller itself. Such an entry, and everything beneath it, is named by
// the literal form of its path ("\\?\" prefix), which is taken as it stands.
bool TrimmedBySystem(const std::string& name) {
    return !name.empty() && (name.back() == '.' || name.back() == ' ');
}

std::string LiteralForm(const std::string& fullPath) {
    if (fullPath.compare(0, 4, "\\\\?\\") == 0) return fullPath;
    if (fullPath.compare(0, 2, "\\\\") == 0) return "\\\\?\\UNC\\" + fullPath.substr(2);
    return "\\\\?\\" + fullPath;
}

// The path of an entry of a folder (a full path with a trailing backslash).
std::string EntryPath(const std::string& folder, const std::string& name) {
    return TrimmedBySystem(name) ? LiteralForm(folder) + name : folder + name;
}

// Where a folder (given with a trailing backslash) really is, with a trailing backslash.
std::wstring FinalFolderOf(const std::string& folder) {
    const zq::UniqueHandle h(CreateFileA(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return std::wstring();
    std::wstring p = FinalPathOf(h.get());
    if (!p.empty() && p.back() != L'\\') p += L'\\';
    return p;
}

// A folder path with the trailing dots and spaces of every name taken away (names left empty
// go) and a trailing backslash: some systems give final paths so trimmed, and two forms of one
// place compare equal.
std::wstring Trimmed(const std::wstring& path) {
    std::wstring out, name;
    for (wchar_t c : path + L"\\") {
        if (c != L'\\') {
            name += c;
            continue;
        }
        while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
        if (!name.empty()) out += name + L"\\";
        name.clear();
    }
    return out;
}

// Whether an open file lies in the folder whose real place is here (true when unknown).
bool OpenedIn(HANDLE h, const std::wstring& here) {
    if (here.empty()) return true;  // nothing to compare with: the entry is taken as found
    const std::wstring real = FinalPathOf(h);
    const std::wstring lies = Trimmed(real.substr(0, real.find_last_of(L'\\') + 1));
    const std::wstring folder = Trimmed(here);
    return !real.empty() && CompareStringOrdinal(lies.c_str(), static_cast<int>(lies.size()), folder.c_str(),
                                                 static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

// Whether the file at path is a file of the folder whose real place is here, not one that a
// link leads to elsewhere (true when it cannot be opened: then nothing can follow it either).
bool LiesIn(const std::string& path, const std::wstring& here) {
    const zq::UniqueHandle h(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !h || OpenedIn(h.get(), here);
}

// Deletes a file of a folder whose real place is here (FinalFolderOf; empty when unknown).
// The file is opened as itself and deleted through that handle, and only when what was
// opened is a link (which goes by itself) or a file that lies in that folder: some systems
// open what a file link points at whatever they are asked, and that must stay. A read-only
// file is made writable first so the game's files do not stay behind.
void DeleteOneFile(const std::string& path, const std::wstring& here) {
    const zq::UniqueHandle file(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return;
    const HANDLE h = file.get();
    FILE_BASIC_INFO basic{};
    const bool known = GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof(basic)) != FALSE;
    const bool itself = (known && (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) || OpenedIn(h, here);
    if (itself) {
        FILE_DISPOSITION_INFO gone{TRUE};
        if (!SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof(gone)) && known &&
            (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
            basic.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
            if (!basic.FileAttributes) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            if (SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof(basic)))
                SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof(gone));
        }
    }
}

// Removes a folder link or junction itself: it is opened as the link, and deleted through
// that handle only when what was opened is the link. (Some systems open what a link points
// at whatever they are asked, and would remove that folder when it is empty.)
void RemoveLinkFolder(const std::string& path) {
    const zq::UniqueHandle link(CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!link) return;
    FILE_ATTRIBUTE_TAG_INFO opened{};
    if (GetFileInformationByHandleEx(link.get(), FileAttributeTagInfo, &opened, sizeof(opened)) &&
        (opened.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        FILE_DISPOSITION_INFO gone{TRUE};
        SetFileInformationByHandle(link.get(), FileDispositionInfo, &gone, sizeof(gone));
    }
}

class Remover {
public:
    Remover(const std::string& self, IUninstallSink& sink) : self_(self), sink_(sink) {}

    // Every file but the uninstaller counts 1, every folder (this one included) counts 1.
    int Count(const std::string& folder) const {
        int total = 1;
        for (const Entry& e : ListFolder(folder)) {
            const std::string path = EntryPath(folder, e.name);
            if (e.IsFolder() && !e.IsLink()) total += Count(path + "\\");
            else if (e.IsFolder() || !IsSelf(path)) total += 1;
        }
        return total;
    }

    void Start(int total) { total_ = total > 0 ? total : 1; }

    // Deletes what the folder holds, depth first; the folder itself is left to the caller.
    void Empty(const std::string& folder) {
        const std::wstring here = FinalFolderOf(folder);
        for (const Entry& e : ListFolder(folder)) {
            const std::string path = EntryPath(folder, e.name);
            if (e.IsFolder() && e.IsLink()) {
                RemoveLinkFolder(path);
                Step();
            } else if (e.IsFolder()) {
                Empty(path + "\\");
                RemoveDirectoryA(path.c_str());
                Step();
            } else if (!IsSelf(path)) {
                DeleteOneFile(path, here);
                Step();
            }
        }
    }

    void Step() {
        ++done_;
        const int pos = 10 + done_ * 80 / total_;
        if (Report(pos)) sink_.Pause(20);
    }

    // Posts a position when it differs from the last one posted.
    bool Report(int pos) {
        if (pos == last_) return false;
        last_ = pos;
        sink_.OnProgress(pos);
        return true;
    }

private:
    bool IsSelf(const std::string& path) const { return SamePath(path, self_); }

    std::string self_;
    IUninstallSink& sink_;
    int total_ = 1;
    int done_ = 0;
    int last_ = -1;
};

// The program a command line of the registry runs: the quoted part, or else, as the system
// reads an unquoted line, the first run of words up to a blank that names an existing file
// (the whole line when none does).
std::wstring ProgramOf(std::wstring line) {
    line.erase(0, line.find_first_not_of(L" \t"));
    if (!line.empty() && line[0] == L'"') {
        const size_t end = line.find(L'"', 1);
        return line.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
    }
    for (size_t blank = line.find(L' '); blank != std::wstring::npos; blank = line.find(L' ', blank + 1)) {
        const DWORD attr = GetFileAttributesW(line.substr(0, blank).c_str());
        if (attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY)) return line.substr(0, blank);
    }
    return line;
}

// A text value of an open key, environment strings expanded; empty when there is none.
std::wstring TextValue(HKEY key, const wchar_t* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0 || size > 64 * 1024)
        return std::wstring();
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size) != ERROR_SUCCESS)
        return std::wstring();
    text.resize(wcsnlen(text.c_str(), text.size()));
    if (type == REG_EXPAND_SZ) {
        const DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
        std::wstring expanded(n, L'\0');
        if (n == 0 || ExpandEnvironmentStringsW(text.c_str(), &expanded[0], n) != n) return std::wstring();
        expanded.resize(n - 1);
        return expanded;
    }
    return text;
}

// Whether the uninstall key of that name belongs to the game in the setup folder: its
// uninstall command runs a program there, or its install location is there. A key of
// another product that happens to bear the name stays.
bool KeyBelongsTo(const std::string& name, const std::wstring& setup) {
    zq::RegKey key;
    const std::wstring path = Widen(std::string(kUninstallKey) + "\\" + name);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return false;
    std::wstring location = TextValue(key.get(), L"InstallLocation");
    if (location.size() >= 2 && location.front() == L'"' && location.back() == L'"')
        location = location.substr(1, location.size() - 2);
    return LiesInside(ProgramOf(TextValue(key.get(), L"UninstallString")), setup) ||
           LiesInside(location, setup);
}

// The path a shell link file points at; empty when it names no file (a shell item, a
// damaged or foreign file). COM is initialised by the caller.
std::wstring ShortcutTarget(const std::string& lnkPath) {
    zq::ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())))
        return std::wstring();
    const zq::ComPtr<IPersistFile> file = link.As<IPersistFile>(IID_IPersistFile);
    if (!file || FAILED(file->Load(Widen(lnkPath).c_str(), STGM_READ))) return std::wstring();
    wchar_t target[1024] = {};
    if (link->GetPath(target, static_cast<int>(sizeof(target) / sizeof(target[0])), nullptr, 0) != S_OK)
        return std::wstring();
    return target;
}

bool EndsWithLnk(const std::string& name) {
    return name.size() > 4 && lstrcmpiA(name.c_str() + name.size() - 4, ".lnk") == 0;
}

// Deletes a shortcut only when it points into the setup folder: a desktop or start-menu
// name may equally be another program's. True when it was the game's.
bool DeleteOwnShortcut(const std::string& path, const std::wstring& setup, const std::wstring& here) {
    if (!LiesInside(ShortcutTarget(path), setup)) return false;
    DeleteOneFile(path, here);
    return true;
}

// Deletes the game's shortcuts in a start-menu folder (given without a trailing backslash) and
// in its sub-folders, then each folder that held some of them and is empty after that.
// Everything else stays: the folder may be one the user or another program keeps (a game
// named "Startup"), and such a folder stays even when it is empty. True when the folder held
// a shortcut of the game.
bool RemoveMenuFolder(const std::string& folder, const std::wstring& setup) {
    const DWORD attr = GetFileAttributesA(folder.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY) || (attr & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    const std::string base = folder + "\\";
    const std::wstring here = FinalFolderOf(base);
    bool held = false;
    for (const Entry& e : ListFolder(base)) {
        const std::string path = EntryPath(base, e.name);
        if (e.IsFolder() && !e.IsLink()) held = RemoveMenuFolder(path, setup) || held;
        else if (!e.IsFolder() && EndsWithLnk(e.name)) held = DeleteOwnShortcut(path, setup, here) || held;
    }
    if (held) RemoveDirectoryA(folder.c_str());  // only an empty folder goes
    return held;
}

std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) || !path[0])
        return std::string();
    return path;
}

std::string LongForm(const std::string& path) {
    char buf[MAX_PATH];
    DWORD n = GetLongPathNameA(path.c_str(), buf, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(buf, n) : path;
}

}  // namespace

void RemoveTree(const std::string& folder) {
    DWORD attr = GetFileAttributesA(folder.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) return;
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveLinkFolder(folder);
        return;
    }
    const std::string base = folder + "\\";
    const std::wstring here = FinalFolderOf(base);
    for (const Entry& e : ListFolder(base)) {
        const std::string path = EntryPath(base, e.name);
        if (e.IsFolder() && !e.IsLink()) RemoveTree(path);
        else if (e.IsFolder()) RemoveLinkFolder(path);
        else DeleteOneFile(path, here);
    }
    RemoveDirectoryA(folder.c_str());
}

bool HoldsLink(const std::string& folder) {
    const std::wstring here = FinalFolderOf(folder);
    for (const Entry& e : ListFolder(folder)) {
        const std::string path = EntryPath(folder, e.name);
        if (e.IsLink()) return true;
        if (e.IsFolder() ? HoldsLink(path + "\\") : !LiesIn(path, here)) return true;
    }
    return false;
}

void RunUninstall(const UninstallArgs& args, const std::string& selfPath, IUninstallSink& sink) {
    const std::string self = LongForm(selfPath);
    const std::string setup = args.szSetupDir;
    const std::string game = args.szGameName;
    const std::string shortcut = args.szShortcutName;

    Remover remover(self, sink);
    remover.Start(remover.Count(setup));
    remover.Report(10);
    remover.Empty(setup);
    remover.Step();  // the setup folder itself, which stays until the program has ended

    remover.Report(90);
    const std::wstring setupW = Widen(setup);
    if (!game.empty() && KeyBelongsTo(game, setupW)) {
        zq::RegKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS)
            RegDeleteKeyA(key.get(), game.c_str());
    }

    const HRESULT com = CoInitialize(nullptr);
    remover.Report(95);
    const std::string desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    if (!shortcut.empty() && !desktop.empty())
        DeleteOwnShortcut(desktop + "\\" + shortcut + ".lnk", setupW, FinalFolderOf(desktop + "\\"));

    remover.Report(98);
    if (!game.empty()) {
        for (int csidl : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}) {
            const std::string programs = SpecialFolder(csidl);
            if (!programs.empty()) RemoveMenuFolder(programs + "\\" + game, setupW);
        }
    }
    if (SUCCEEDED(com)) CoUninitialize();

    remover.Report(100);
    sink.OnResult(1);
}

DWORD WINAPI UninstallThread(LPVOID param) {
    const auto* args = static_cast<const UninstallArgs*>(param);
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    WindowSink sink(args->hWnd);
    RunUninstall(*args, self, sink);
    return 0;
}

}  // namespace uninst
