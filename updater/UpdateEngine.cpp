#include "updater/UpdateEngine.h"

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
bool DownloadWithRetry(const char* url, const char* target, std::wstring& local, int attempts, uint64_t limit = 0) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            if (Cancelled()) return false;
            g_sleep(kRetryPauseMs);
        }
        if (InternetGetFile(url, target, local, attempt > 0, limit) == 0) return true;
        if (Cancelled()) return false;   // what was fetched stays for the caller
        // Each attempt without a target makes a new temporary file; a failed one is litter.
        if (!target && !local.empty() && attempt + 1 < attempts) {
            DeleteFileW(local.c_str());
            local.clear();
        }
    }
    return false;
}

// Deletes a file when it goes out of scope (the temporary control files).
struct TempFile {
    std::wstring path;
    ~TempFile() {
        if (!path.empty()) DeleteFileW(path.c_str());
    }
};

// A list path joined to the game folder: the UTF-16 path the system receives, and the text
// that names it in boxes and traces.
struct GamePath {
    std::wstring wide;
    std::string text;
};

// The first pass has refused every path that could leave the game folder; false only when
// the game folder itself does not convert.
bool InGame(const std::string& relative, GamePath& out) {
    out.text = CombinePath(GameDir(), relative);
    const std::wstring game = GameDirWide();
    return !game.empty() && JoinInsideFolder(game, relative, out.wide);
}

std::wstring Wide(const std::string& text) {
    std::wstring wide;
    AnsiToWide(text, wide);
    return wide;
}

enum class DecResult { Done, Failed, Cancelled };

DecResult ApplyPack(const ListEntry& e) {
    const std::string& D = e.destfile;
    const std::string& P = e.packName;
    GamePath packFull;
    const std::wstring game = GameDirWide();
    CDecrypFiles files(g_pUpdateDlg);
    TRACE("update ....2  UpdatePackName=%s", P.c_str());
    if (!InGame(D, packFull)) {
        ShowUpdateError("解压更新包失败,文件:%s.", D.c_str());
        return DecResult::Failed;
    }
    if (P.empty()) {
        TRACE("update ....2 1  destfile=%s", D.c_str());
        if (!files.UnpackPackFile(packFull.wide, game, 0, nullptr)) {
            ShowUpdateError("解压更新包失败,文件:%s.", D.c_str());
            return DecResult::Failed;   // the pack stays for a later run
        }
        TRACE("update ....2 1 1");
        TRACE("update ....2 1 2 szPath=%s", GameDirNoSlash().c_str());
        TRACE("update ....2 1 3");
        DeleteFileW(packFull.wide.c_str());
        TRACE("update ....2 1 4 FullPath=%s", packFull.text.c_str());
        return DecResult::Done;
    }

    TRACE("update ....2 2");
    const std::size_t dot = P.rfind('.');
    if (dot != std::string::npos) TRACE("update ....2 3  cur=%d", static_cast<int>(dot));
    const std::string B = PackBaseName(P);
    const std::wstring wideB = Wide(B), wideP = Wide(P);
    TRACE("update ....3");
    TRACE("update ....4");
    wchar_t tempDir[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, tempDir);
    if (n == 0 || n > MAX_PATH) {
        ShowUpdateError("解压更新包失败,文件:%s.", D.c_str());
        return DecResult::Failed;
    }
    // The temporary folder is shared with other programs, so the work folder B lies in a
    // folder of the updater's own there: what another program keeps under B is left alone.
    const std::wstring work = std::wstring(tempDir) + L"zqupdate" + std::to_wstring(GetCurrentProcessId());
    const std::wstring T = CombinePath(work, wideB);
    TRACE("update ....5");
    // Nothing of an earlier run may mix in, and the work folder must be new: what could not
    // be cleared away (a link that this system cannot remove) is never written through.
    DeleteDirectoryTree(work);
    if (!MakeDirectory(work)) {
        ShowUpdateError("解压更新包失败,文件:%s.", D.c_str());
        return DecResult::Failed;
    }
    auto fail = [&](const std::string& what) {
        DeleteDirectoryTree(work);
        ShowUpdateError("解压更新包失败,文件:%s.", what.c_str());
        return DecResult::Failed;
    };
    auto cancelPoint = [&]() {
        if (!Cancelled()) return false;
        DeleteDirectoryTree(work);
        return true;
    };

    if (!files.UnpackPackFile(packFull.wide, T, 0, nullptr)) return fail(D);
    TRACE("update ....6");
    DeleteFileW(packFull.wide.c_str());
    TRACE("update ....7");
    TRACE("update ....8");
    const std::wstring patch = CombinePath(CombinePath(T, wideB), wideP);
    TRACE("update ....9");
    if (PathExists(patch)) {
        const std::wstring M = CombinePath(CombinePath(T, wideB), wideB);
        const std::string R = CombinePath(B, P);
        if (cancelPoint()) return DecResult::Cancelled;
        TRACE("update ....10");
        TRACE("update ....11");
        if (cancelPoint()) return DecResult::Cancelled;
        TRACE("update ....12");
        GamePath gamePack, merged;
        if (!InGame(R, gamePack) || !InGame(CombinePath(B, B + ".r"), merged)) return fail(R);
        // A game pack that is missing is made new; one that is there must be read whole.
        if (PathExists(gamePack.wide) && !files.UnpackPackFile(gamePack.wide, M, 0, nullptr)) return fail(R);
        TRACE("update ....13");
        if (!files.UnpackPackFile(patch, M, 0, nullptr)) return fail(R);
        DeleteFileW(patch.c_str());
        TRACE("update ....14");
        TRACE("update ....15");
        TRACE("update ....16");
        if (cancelPoint()) return DecResult::Cancelled;
        TRACE("update ....17");
        const std::wstring tem = M + L".tem";
        if (!files.PackDirectory(M, tem)) return fail(R);
        if (cancelPoint()) return DecResult::Cancelled;
        TRACE("update ....18");
        std::wstring plain = tem;
        // A pack whose path holds ".zip" is read back as a gzip stream, so the merged pack
        // that takes such a name in the game folder must be one.
        if (merged.wide.find(L".zip") != std::wstring::npos) {
            plain = M + L".gz";
            const bool packed = GzipFile(tem, plain);
            DeleteFileW(tem.c_str());
            if (!packed) return fail(R);
        }
        if (!files.CryptPackFile(plain, GetPackPassword(), true)) return fail(R);
        DeleteDirectoryTree(M);
        TRACE("update ....19");
    }
    if (cancelPoint()) return DecResult::Cancelled;
    TRACE("update ....20  1");
    std::wstring gameNoSlash = game;
    while (gameNoSlash.size() > 3 && gameNoSlash.back() == L'\\') gameNoSlash.pop_back();
    const bool moved = MoveDirectoryTree(T, gameNoSlash);
    DeleteDirectoryTree(work);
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
    auto refused = [] {
        ShowUpdateError("解析更新列表文件错误.");
        return false;
    };
    if (cmd == "DEL") {
        GamePath target;
        if (!InGame(e.destfile, target)) return refused();
        return DeletePath(target.wide, target.text);
    }
    if (cmd == "MOVE" || cmd == "COPY" || cmd == "REN") {
        if (e.srcfile.empty()) {
            ShowUpdateError(cmd == "MOVE"   ? "执行更新列表文件错误,动作为移动文件但源文件路径为空."
                            : cmd == "COPY" ? "执行更新列表文件错误,动作为复制文件但源文件路径为空."
                                            : "执行更新列表文件错误,动作为重命名但源文件路径为空.");
            return false;
        }
        GamePath src, dst;
        if (!InGame(e.srcfile, src) || !InGame(e.destfile, dst)) return refused();
        if (cmd == "MOVE") return MovePath(src.wide, dst.wide, src.text, dst.text);
        if (cmd == "COPY") return CopyPath(src.wide, dst.wide, src.text, dst.text);
        if (!MoveFileW(src.wide.c_str(), dst.wide.c_str())) {   // like rename: an existing target fails
            ShowUpdateError("rename执行失败,源文件:%s,目标文件:%s.错误号:%d", src.text.c_str(), dst.text.c_str(),
                            static_cast<int>(GetLastError()));
            return false;
        }
        return true;
    }
    if (cmd == "CRE") {
        GamePath dir;
        if (!InGame(e.destfile, dir)) return refused();
        if (!CreateDirectoryW(dir.wide.c_str(), nullptr)) {
            const DWORD err = GetLastError();
            if (!(err == ERROR_ALREADY_EXISTS && IsDirectory(dir.wide))) {
                ShowUpdateError("CreateDirectory执行失败,目录:%s.错误号:%d", dir.text.c_str(), static_cast<int>(err));
                return false;
            }
        }
        return true;
    }
    if (cmd == "EXEC") {
        std::string program, arguments;
        SplitCommandLine(e.destfile, program, arguments);
        GamePath file;
        std::wstring wideArguments;
        if (!InGame(program, file) || !AnsiToWide(arguments, wideArguments)) return refused();
        std::string text = "\"" + file.text + "\"";
        if (!arguments.empty()) text += " " + arguments;
        return RunProgram(file.wide, wideArguments, text);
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
    SetCurrentDirectoryW(GameDirWide().c_str());
    TRACE("StartUpdate    1");
    SetStatus("正在校验版本号");
    TRACE("StartUpdate    2  g_url=%s,name=%d", g_szConfigUrl, static_cast<int>(std::strlen(g_szGameName)));

    // The control files are small: a larger download is cut, and refused when read.
    TempFile configFile;
    if (!DownloadWithRetry(g_szConfigUrl, nullptr, configFile.path, kControlAttempts, kControlFileLimit) &&
        !Cancelled()) {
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
        ShowUpdateError("从%s文件中,获取版本对应的更新URL错误.", WideToAnsi(configFile.path).c_str());
        return kFailed;
    }
    DeleteFileW(configFile.path.c_str());
    configFile.path.clear();

    TRACE("StartUpdate    5");
    SetStatus("正在获取更新列表");
    TempFile listFile;
    if (!DownloadWithRetry(listUrl.c_str(), nullptr, listFile.path, kControlAttempts, kControlFileLimit)) {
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
    const bool loaded = list.Load(listFile.path);
    DeleteFileW(listFile.path.c_str());
    listFile.path.clear();
    if (!loaded) {
        ShowUpdateError("解析更新列表文件错误.");
        return kFailed;
    }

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
            std::wstring local;
            if (!DownloadWithRetry(e.srcfile.c_str(), e.destfile.c_str(), local, kEntryAttempts)) {
                if (Cancelled()) return kFailed;
                ShowUpdateError("网络连接中断，请重新下载.");
                return kFailed;
            }
            if (!e.md5.empty() && !SameMd5Hex(FileMd5Hex(local), e.md5)) {
                // A wrong file must not be resumed by the next run.
                DeleteFileW(local.c_str());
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
    SetCurrentDirectoryW(GameDirWide().c_str());
    return rc;
}

namespace {
// A narrow path of the file commands, converted once; a path that does not convert gives an
// empty one, which no command finds.
std::wstring Converted(const char* path) { return WidePath(path); }
}  // namespace

bool DeletePath(const char* path) {
    const std::wstring wide = Converted(path);
    if (wide.empty()) {
        ShowUpdateError("删除%s失败.", path ? path : "");
        return false;
    }
    return DeletePath(wide, path);
}

bool MovePath(const char* source, const char* target) {
    return MovePath(Converted(source), Converted(target), source ? source : "", target ? target : "");
}

bool CopyPath(const char* source, const char* target) {
    return CopyPath(Converted(source), Converted(target), source ? source : "", target ? target : "");
}

bool RunProgram(const char* commandLine) {
    std::string program, arguments;
    SplitCommandLine(commandLine ? commandLine : "", program, arguments);
    std::wstring wideArguments;
    AnsiToWide(arguments, wideArguments);
    return RunProgram(Converted(program.c_str()), wideArguments, commandLine ? commandLine : "");
}

bool MoveDirectoryTree(const char* source, const char* target) {
    return MoveDirectoryTree(Converted(source), Converted(target));
}

bool DeleteDirectoryTree(const char* folder) { return DeleteDirectoryTree(Converted(folder)); }
