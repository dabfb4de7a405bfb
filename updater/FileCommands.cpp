#include "updater/FileCommands.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "common/WinHandles.h"
#include "updater/FsOps.h"
#include "updater/PathText.h"
#include "updater/UpdateShared.h"

namespace {

bool IsLinkAttribute(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Removes a junction or symbolic link itself: it is opened as the link and deleted through
// that handle, and only when what was opened is the link (a system that opens what a link
// points at whatever it is asked must not remove that instead).
bool RemoveLink(const std::wstring& path) {
    zq::UniqueHandle link(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!link) return false;
    FILE_ATTRIBUTE_TAG_INFO opened{};
    if (!GetFileInformationByHandleEx(link.get(), FileAttributeTagInfo, &opened, sizeof opened) ||
        !(opened.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    FILE_DISPOSITION_INFO gone{TRUE};
    return SetFileInformationByHandle(link.get(), FileDispositionInfo, &gone, sizeof gone) != FALSE;
}

// Where an open file or folder really is; empty when the system cannot tell.
std::wstring FinalPath(HANDLE h) {
    std::vector<wchar_t> buf(1024);
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    if (n >= buf.size()) {
        buf.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    }
    return n == 0 || n >= buf.size() ? std::wstring() : std::wstring(buf.data(), n);
}

// The real place of a folder, with a trailing backslash; empty when unknown.
std::wstring FolderPlace(const std::wstring& folder) {
    zq::UniqueHandle h(CreateFileW(folder.empty() ? L"." : folder.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::wstring place = h ? FinalPath(h.get()) : std::wstring();
    if (!place.empty() && place.back() != L'\\') place += L'\\';
    return place;
}

// Deletes a file of a folder whose real place is given (FolderPlace; empty when unknown). The
// file is opened as itself and deleted through that handle, and only when what was opened is
// a link (which goes by itself) or a file lying in that folder: some systems open what a file
// link points at whatever they are asked, and that must stay.
void DeleteFileItself(const std::wstring& path, const std::wstring& place, bool clearReadOnly) {
    zq::UniqueHandle h(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return;
    FILE_BASIC_INFO basic{};
    const bool known = GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic) != FALSE;
    bool itself = known && (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (!itself) {
        const std::wstring where = FinalPath(h.get());
        itself = place.empty() || where.empty() ||
                 (where.size() > place.size() &&
                  CompareStringOrdinal(where.c_str(), static_cast<int>(place.size()), place.c_str(),
                                       static_cast<int>(place.size()), TRUE) == CSTR_EQUAL &&
                  where.find(L'\\', place.size()) == std::wstring::npos);
    }
    if (!itself) return;
    if (clearReadOnly && known && (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        basic.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
        if (!basic.FileAttributes) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(h.get(), FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone);
}

void DeleteContents(const std::wstring& folder, bool clearReadOnly);

// One entry of a folder walk: a link goes itself, a folder with its contents, a file alone.
void DeleteEntry(const std::wstring& path, const std::wstring& place, bool isFolder, bool isLink,
                 bool clearReadOnly) {
    if (isLink) {
        RemoveLink(path);
    } else if (isFolder) {
        DeleteContents(path, clearReadOnly);
        RemoveDirectoryW(path.c_str());
    } else {
        DeleteFileItself(path, place, clearReadOnly);
    }
}

void DeleteContents(const std::wstring& folder, bool clearReadOnly) {
    const std::wstring place = FolderPlace(folder);
    ForEachEntry(folder, [&](const std::wstring& name, bool isFolder, bool isLink) {
        DeleteEntry(CombinePath(folder, name), place, isFolder, isLink, clearReadOnly);
        return true;
    });
}

bool ShellOperation(UINT func, const std::wstring& from, const std::wstring& to) {
    // The shell takes lists of names, each ended by a NUL and the list by a second one.
    std::vector<wchar_t> src(from.begin(), from.end()), dst(to.begin(), to.end());
    src.insert(src.end(), 2, L'\0');
    dst.insert(dst.end(), 2, L'\0');
    SHFILEOPSTRUCTW op = {};
    op.hwnd = nullptr;
    op.wFunc = func;
    op.pFrom = src.data();
    op.pTo = to.empty() ? nullptr : dst.data();
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;
    return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

}  // namespace

bool DeletePath(const std::wstring& given, const std::string& text) {
    // A plain path finds itself, a pattern what it matches in its folder; "sub\" names sub.
    std::wstring path = given;
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    const std::size_t cut = path.find_last_of(L"\\/");
    const std::wstring folder = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
    WIN32_FIND_DATAW fd;
    zq::UniqueFind find(FindFirstFileW(path.c_str(), &fd));
    if (!find) return true;   // nothing is there
    const std::wstring place = FolderPlace(folder);
    std::vector<std::wstring> left;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring full = folder + name;
        DeleteEntry(full, place, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                    IsLinkAttribute(fd.dwFileAttributes), true);
        if (GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES) left.push_back(full);
    } while (FindNextFileW(find.get(), &fd));
    if (left.empty()) return true;
    ShowUpdateError("删除%s失败.", text.c_str());
    return false;
}

bool MovePath(const std::wstring& source, const std::wstring& target, const std::string& sourceText,
              const std::string& targetText) {
    if (ShellOperation(FO_MOVE, source, target)) return true;
    ShowUpdateError("移动 %s 到 %s 失败.", sourceText.c_str(), targetText.c_str());
    return false;
}

bool CopyPath(const std::wstring& source, const std::wstring& target, const std::string& sourceText,
              const std::string& targetText) {
    if (ShellOperation(FO_COPY, source, target)) return true;
    ShowUpdateError("复制 %s 到 %s 失败.", sourceText.c_str(), targetText.c_str());
    return false;
}

bool RunProgram(const std::wstring& program, const std::wstring& arguments, const std::string& commandLineText) {
    const std::wstring game = GameDirWide();
    SetCurrentDirectoryW(game.c_str());
    // The program is named to the system on its own, so it starts exactly the file that was
    // checked and is never searched for; like the command line start, a name without an
    // extension means an .exe.
    std::wstring file = program;
    const std::size_t sep = file.find_last_of(L"\\/");
    if (file.find(L'.', sep == std::wstring::npos ? 0 : sep) == std::wstring::npos) file += L".exe";
    std::wstring line = L"\"" + file + L"\"";
    if (!arguments.empty()) line += L" " + arguments;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi = {};
    if (CreateProcessW(file.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, game.c_str(), &si, &pi)) {
        zq::UniqueHandle process(pi.hProcess), thread(pi.hThread);
        return true;
    }
    switch (GetLastError()) {
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: ShowUpdateError("系统内存不够."); break;
        case ERROR_FILE_NOT_FOUND: ShowUpdateError("找不到%s文件.", commandLineText.c_str()); break;
        case ERROR_PATH_NOT_FOUND: ShowUpdateError("路径错误."); break;
        case ERROR_BAD_EXE_FORMAT: ShowUpdateError("%s文件不是有效运行程序.", commandLineText.c_str()); break;
        default: ShowUpdateError("无"); break;
    }
    return false;
}

bool MoveDirectoryTree(const std::wstring& source, const std::wstring& target) {
    bool all = true;
    const bool searched = ForEachEntry(source, [&](const std::wstring& name, bool isFolder, bool isLink) {
        const std::wstring from = CombinePath(source, name), to = CombinePath(target, name);
        if (isLink) {   // the link itself, on the same volume only: a copy would follow it
            if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) all = false;
        } else if (isFolder) {
            if (!PathExists(to)) CreateDirectoryW(to.c_str(), nullptr);
            if (!MoveDirectoryTree(from, to)) all = false;
        } else {
            ClearReadOnly(to);
            if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) all = false;
        }
        return true;
    });
    return searched && all;
}

bool DeleteDirectoryTree(const std::wstring& folder) {
    if (IsLinkAttribute(GetFileAttributesW(folder.c_str()))) {
        RemoveLink(folder);
        return true;
    }
    const std::wstring place = FolderPlace(folder);
    const bool searched = ForEachEntry(folder, [&](const std::wstring& name, bool isFolder, bool isLink) {
        DeleteEntry(CombinePath(folder, name), place, isFolder, isLink, false);
        return true;
    });
    RemoveDirectoryW(folder.c_str());
    return searched;
}
