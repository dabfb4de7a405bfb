#include "updater/UpdateEngine.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "updater/FsOps.h"
#include "updater/HttpGet.h"
#include "updater/PackCipher.h"
#include "updater/PackFiles.h"
#include "updater/PathText.h"
#include "updater/UpdateList.h"
#include "updater/UpdateLog.h"

namespace {

const DWORD kFailed = static_cast<DWORD>(-1);
const int kControlAttempts = 20;
const int kEntryAttempts = 100;
const unsigned kRetryPauseMs = 500;

void RealSleep(unsigned ms) { Sleep(ms); }
UpdateSleepFn g_sleep = &RealSleep;

#define TRACE(...) WriteLogLine(GetLogInstance(), __VA_ARGS__)

bool Cancelled() { return g_bCancel.load(); }

std::string GameDir() { return g_szGameDir; }

std::string GameDirNoSlash() {
    std::string d = g_szGameDir;
    while (d.size() > 3 && d.back() == '\\') d.pop_back();
    return d;
}

// The retry rule: false after the last failed attempt or at a cancel.
bool DownloadWithRetry(const char* url, const char* target, std::string& local, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            if (Cancelled()) return false;
            g_sleep(kRetryPauseMs);
        }
        if (InternetGetFile(url, target, local, attempt > 0) == 0) return true;
        if (Cancelled()) return false;   // what was fetched stays for the caller
        // Each attempt without a target makes a new temporary file; a failed one is litter.
        if (!target && !local.empty() && attempt + 1 < attempts) {
            DeleteFileA(local.c_str());
            local.clear();
        }
    }
    return false;
}

// Deletes a file when it goes out of scope (the temporary control files).
struct TempFile {
    std::string path;
    ~TempFile() {
        if (!path.empty()) DeleteFileA(path.c_str());
    }
};

// A list path joined to the game folder; the first pass has refused every other path.
std::string InGame(const std::string& relative) {
    std::string full;
    JoinInsideFolder(GameDir(), relative, full);
    return full;
}

bool ShellOperation(UINT func, const std::string& from, const std::string& to) {
    // The shell takes lists of names, each ended by a NUL and the list by a second one.
    std::vector<char> src(from.begin(), from.end()), dst(to.begin(), to.end());
    src.push_back('\0');
    src.push_back('\0');
    dst.push_back('\0');
    dst.push_back('\0');
    SHFILEOPSTRUCTA op = {};
    op.hwnd = nullptr;
    op.wFunc = func;
    op.pFrom = src.data();
    op.pTo = to.empty() ? nullptr : dst.data();
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;
    return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}

enum class DecResult { Done, Failed, Cancelled };

DecResult ApplyPack(const ListEntry& e) {
    const std::string& D = e.destfile;
    const std::string& P = e.packName;
    const std::string packFull = InGame(D);
    CDecrypFiles files(g_pUpdateDlg);
    TRACE("update ....2  UpdatePackName=%s", P.c_str());
    if (P.empty()) {
        TRACE("update ....2 1  destfile=%s", D.c_str());
        if (!files.UnpackPackFile(packFull, GameDirNoSlash(), 0, nullptr)) {
            ShowUpdateError("解压更新包失败,文件:%s.", D.c_str());
            return DecResult::Failed;   // the pack stays for a later run
        }
        TRACE("update ....2 1 1");
        TRACE("update ....2 1 2 szPath=%s", GameDirNoSlash().c_str());
        TRACE("update ....2 1 3");
        DeleteFileA(packFull.c_str());
        TRACE("update ....2 1 4 FullPath=%s", packFull.c_str());
        return DecResult::Done;
    }

    TRACE("update ....2 2");
    const std::size_t dot = P.rfind('.');
    if (dot != std::string::npos) TRACE("update ....2 3  cur=%d", static_cast<int>(dot));
    const std::string B = PackBaseName(P);
    TRACE("update ....3");
    TRACE("update ....4");
    char tempDir[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, tempDir);
    if (n == 0 || n > MAX_PATH) {
        ShowUpdateError("解压更新包失败,文件:%s.", D.c_str());
        return DecResult::Failed;
    }
    // The temporary folder is shared with other programs, so the work folder B lies in a
    // folder of the updater's own there: what another program keeps under B is left alone.
    char own[32];
    std::snprintf(own, sizeof own, "zqupdate%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    const std::string work = std::string(tempDir) + own;
    const std::string T = CombinePath(work, B);
    TRACE("update ....5");
    DeleteDirectoryTree(work.c_str());   // nothing of an earlier run may mix in
    auto fail = [&](const std::string& what) {
        DeleteDirectoryTree(work.c_str());
        ShowUpdateError("解压更新包失败,文件:%s.", what.c_str());
        return DecResult::Failed;
    };
    auto cancelPoint = [&]() {
        if (!Cancelled()) return false;
        DeleteDirectoryTree(work.c_str());
        return true;
    };

    if (!files.UnpackPackFile(packFull, T, 0, nullptr)) return fail(D);
    TRACE("update ....6");
    DeleteFileA(packFull.c_str());
    TRACE("update ....7");
    TRACE("update ....8");
    const std::string patch = CombinePath(CombinePath(T, B), P);
    TRACE("update ....9");
    if (PathExists(patch.c_str())) {
        const std::string M = CombinePath(CombinePath(T, B), B);
        const std::string R = CombinePath(B, P);
        if (cancelPoint()) return DecResult::Cancelled;
        TRACE("update ....10");
        TRACE("update ....11");
        if (cancelPoint()) return DecResult::Cancelled;
        TRACE("update ....12");
        const std::string gamePack = InGame(R);
        // A game pack that is missing is made new; one that is there must be read whole.
        if (PathExists(gamePack.c_str()) && !files.UnpackPackFile(gamePack, M, 0, nullptr)) return fail(R);
        TRACE("update ....13");
        if (!files.UnpackPackFile(patch, M, 0, nullptr)) return fail(R);
        DeleteFileA(patch.c_str());
        TRACE("update ....14");
        TRACE("update ....15");
        TRACE("update ....16");
        if (cancelPoint()) return DecResult::Cancelled;
        TRACE("update ....17");
        const std::string tem = M + ".tem";
        if (!files.PackDirectory(M.c_str(), tem.c_str())) return fail(R);
        if (cancelPoint()) return DecResult::Cancelled;
        TRACE("update ....18");
        std::string plain = tem;
        // A pack whose path holds ".zip" is read back as a gzip stream, so the merged pack
        // that takes such a name in the game folder must be one.
        if (InGame(CombinePath(B, B + ".r")).find(".zip") != std::string::npos) {
            plain = M + ".gz";
            const bool packed = GzipFile(tem.c_str(), plain.c_str());
            DeleteFileA(tem.c_str());
            if (!packed) return fail(R);
        }
        if (!files.CryptPackFile(plain.c_str(), GetPackPassword(), true)) return fail(R);
        DeleteDirectoryTree(M.c_str());
        TRACE("update ....19");
    }
    if (cancelPoint()) return DecResult::Cancelled;
    TRACE("update ....20  1");
    const bool moved = MoveDirectoryTree(T.c_str(), GameDirNoSlash().c_str());
    DeleteDirectoryTree(work.c_str());
    if (!moved) {
        ShowUpdateError("解压更新包失败,文件:%s.", D.c_str());
        return DecResult::Failed;
    }
    TRACE("update ....20");
    return DecResult::Done;
}

// Runs one command; false when it failed (it has shown its box) or was cancelled.
bool RunCommand(const ListEntry& e, bool& cancelled) {
    const std::string& cmd = e.cmd;
    if (cmd == "DEL") return DeletePath(InGame(e.destfile).c_str());
    if (cmd == "MOVE" || cmd == "COPY" || cmd == "REN") {
        if (e.srcfile.empty()) {
            ShowUpdateError(cmd == "MOVE"   ? "执行更新列表文件错误,动作为移动文件但源文件路径为空."
                            : cmd == "COPY" ? "执行更新列表文件错误,动作为复制文件但源文件路径为空."
                                            : "执行更新列表文件错误,动作为重命名但源文件路径为空.");
            return false;
        }
        const std::string src = InGame(e.srcfile), dst = InGame(e.destfile);
        if (cmd == "MOVE") return MovePath(src.c_str(), dst.c_str());
        if (cmd == "COPY") return CopyPath(src.c_str(), dst.c_str());
        if (!MoveFileA(src.c_str(), dst.c_str())) {   // like rename: an existing target fails
            ShowUpdateError("rename执行失败,源文件:%s,目标文件:%s.错误号:%d", src.c_str(), dst.c_str(),
                            static_cast<int>(GetLastError()));
            return false;
        }
        return true;
    }
    if (cmd == "CRE") {
        const std::string dir = InGame(e.destfile);
        if (!CreateDirectoryA(dir.c_str(), nullptr)) {
            const DWORD err = GetLastError();
            if (!(err == ERROR_ALREADY_EXISTS && IsDirectory(dir.c_str()))) {
                ShowUpdateError("CreateDirectory执行失败,目录:%s.错误号:%d", dir.c_str(), static_cast<int>(err));
                return false;
            }
        }
        return true;
    }
    if (cmd == "EXEC") {
        std::string program, arguments;
        SplitCommandLine(e.destfile, program, arguments);
        std::string line = "\"" + InGame(program) + "\"";
        if (!arguments.empty()) line += " " + arguments;
        return RunProgram(line.c_str());
    }
    if (cmd == "DEC") {
        const DecResult r = ApplyPack(e);
        cancelled = r == DecResult::Cancelled;
        return r == DecResult::Done;
    }
    ShowUpdateError("未知的更新命令. %s", cmd.c_str());
    return false;
}

DWORD RunUpdate() {
    TRACE("Entry StartUpdate");
    SetCurrentDirectoryA(g_szGameDir);
    TRACE("StartUpdate    1");
    SetStatus("正在校验版本号");
    TRACE("StartUpdate    2  g_url=%s,name=%d", g_szConfigUrl, static_cast<int>(std::strlen(g_szGameName)));

    TempFile configFile;
    if (!DownloadWithRetry(g_szConfigUrl, nullptr, configFile.path, kControlAttempts) && !Cancelled()) {
        TRACE("StartUpdate->InternetGetFile  Failed");
        ShowUpdateError("下载  配置文件失败，请检查网络");
        return kFailed;
    }
    TRACE("StartUpdate    3");
    IniDocument config;
    config.Load(configFile.path);
    TRACE("StartUpdate    4");
    const std::string listUrl = LookUpListUrl(config, g_szVersion);
    if (listUrl.empty()) {
        ShowUpdateError("从%s文件中,获取版本对应的更新URL错误.", configFile.path.c_str());
        return kFailed;
    }
    DeleteFileA(configFile.path.c_str());
    configFile.path.clear();

    TRACE("StartUpdate    5");
    SetStatus("正在获取更新列表");
    TempFile listFile;
    if (!DownloadWithRetry(listUrl.c_str(), nullptr, listFile.path, kControlAttempts)) {
        if (Cancelled()) return kFailed;
        TRACE("StartUpdate->InternetGetFile  Failed");
        ShowUpdateError("下载  配置文件2失败，请检查网络");
        return kFailed;
    }
    TRACE("StartUpdate    6");
    SetStatus("正在解析更新列表");
    TRACE("StartUpdate    7");
    if (Cancelled()) return kFailed;
    IniDocument list;
    list.Load(listFile.path);
    DeleteFileA(listFile.path.c_str());
    listFile.path.clear();

    // First pass: nothing runs unless every entry may.
    for (int n = 0;; ++n) {
        const ListEntry e = ReadListEntry(list, n);
        if (e.action == 0) break;
        const std::string error = CheckListEntry(e);
        if (!error.empty()) {
            ShowUpdateError("%s", error.c_str());
            return kFailed;
        }
        if (Cancelled()) return kFailed;
    }
    TRACE("StartUpdate    8");
    SetStatus("正在下载更新文件");
    if (Cancelled()) return kFailed;

    for (int n = 0;; ++n) {
        const ListEntry e = ReadListEntry(list, n);
        if (e.action == 0) {
            TRACE("update ....21");
            return 0;
        }
        if (e.action == -1) {
            ShowUpdateError("解析更新列表文件错误.");
            return kFailed;
        }
        if (g_traceOut.is_open()) {
            g_traceOut << "执行命令:" << e.srcfile << "-----" << e.destfile << "-----" << e.action << "-----" << e.cmd
                       << std::endl;
        }
        if ((e.action & 1) && e.cmd.empty()) {
            ShowUpdateError("解析更新列表文件错误,动作有命令但命令为空.");
            return kFailed;
        }
        if ((e.action & 2) && (e.srcfile.empty() || e.destfile.empty())) {
            ShowUpdateError("解析更新列表文件错误,动作为下载文件但文件路径为空.");
            return kFailed;
        }
        TRACE("update ....1");
        if (e.action & 2) {
            SetStatus("下载文件: %s", e.destfile.c_str());
            std::string local;
            if (!DownloadWithRetry(e.srcfile.c_str(), e.destfile.c_str(), local, kEntryAttempts)) {
                if (Cancelled()) return kFailed;
                ShowUpdateError("网络连接中断，请重新下载.");
                return kFailed;
            }
            if (!e.md5.empty() && !SameMd5Hex(FileMd5Hex(local), e.md5)) {
                // A wrong file must not be resumed by the next run.
                DeleteFileA(local.c_str());
                ShowUpdateError("下载文件校验失败,文件:%s.", e.destfile.c_str());
                return kFailed;
            }
        }
        if (e.action & 1) {
            bool cancelled = false;
            if (!RunCommand(e, cancelled)) return kFailed;
        }
        if (Cancelled()) return kFailed;
    }
}

}  // namespace

UpdateSleepFn SetUpdateSleep(UpdateSleepFn fn) {
    UpdateSleepFn old = g_sleep;
    g_sleep = fn ? fn : &RealSleep;
    return old;
}

DWORD WINAPI StartUpdate(LPVOID) {
    const DWORD rc = RunUpdate();
    SetCurrentDirectoryA(g_szGameDir);
    return rc;
}

bool DeletePath(const char* path) {
    if (!PathExists(path)) return true;
    if (ShellOperation(FO_DELETE, path, std::string())) return true;
    ShowUpdateError("删除%s失败.", path);
    return false;
}

bool MovePath(const char* source, const char* target) {
    if (ShellOperation(FO_MOVE, source, target)) return true;
    ShowUpdateError("移动 %s 到 %s 失败.", source, target);
    return false;
}

bool CopyPath(const char* source, const char* target) {
    if (ShellOperation(FO_COPY, source, target)) return true;
    ShowUpdateError("复制 %s 到 %s 失败.", source, target);
    return false;
}

bool RunProgram(const char* commandLine) {
    SetCurrentDirectoryA(g_szGameDir);
    const UINT rc = WinExec(commandLine, SW_SHOWNORMAL);
    if (rc > 31) return true;
    switch (rc) {
        case 0: ShowUpdateError("系统内存不够."); break;
        case ERROR_FILE_NOT_FOUND: ShowUpdateError("找不到%s文件.", commandLine); break;
        case ERROR_PATH_NOT_FOUND: ShowUpdateError("路径错误."); break;
        case ERROR_BAD_FORMAT: ShowUpdateError("%s文件不是有效运行程序.", commandLine); break;
        default: ShowUpdateError("无"); break;
    }
    return false;
}

bool MoveDirectoryTree(const char* source, const char* target) {
    bool all = true;
    const std::string S = source, G = target;
    const bool searched = ForEachEntry(S, [&](const std::string& name, bool isFolder) {
        const std::string from = CombinePath(S, name), to = CombinePath(G, name);
        if (isFolder) {
            if (!PathExists(to.c_str())) CreateDirectoryA(to.c_str(), nullptr);
            if (!MoveDirectoryTree(from.c_str(), to.c_str())) all = false;
        } else {
            ClearReadOnly(to.c_str());
            if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) all = false;
        }
        return true;
    });
    return searched && all;
}

bool DeleteDirectoryTree(const char* folder) {
    const std::string F = folder;
    const bool searched = ForEachEntry(F, [&](const std::string& name, bool isFolder) {
        const std::string path = CombinePath(F, name);
        if (isFolder) DeleteDirectoryTree(path.c_str());
        else DeleteFileA(path.c_str());
        return true;
    });
    RemoveDirectoryA(folder);
    return searched;
}
