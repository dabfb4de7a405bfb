// Paths, logs and charset of the logic base, driven through its exports.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "logicbase/XClientCommon.h"
#include "private_folder.h"
#include "testing/support/HostLinks.h"

using basetest::Exists;
using basetest::PrivateFolder;
using basetest::ReadFileBytes;
using basetest::WriteFileBytes;

// ---------------------------------------------------------------- joining

TEST(Join, Table) {
    // Each row gives the two inputs and what both joiners must return for them. JoinUrl drops all
    // slashes at the end of a and at the start of b and puts one slash between, so "a//" and "//b"
    // give "a/b". JoinPath does the same with backslashes only. Neither touches the other's
    // separator, which is why the third row's URL and the fourth row's path keep the inner
    // separators.
    struct Case {
        const char* a;
        const char* b;
        const char* url;
        const char* path;
    } cases[] = {
        {"a//", "//b", "a/b", "a//\\//b"},
        {"", "b", "/b", "\\b"},
        {"C:\\x\\", "\\y", "C:\\x\\/\\y", "C:\\x\\y"},
        {"http://h/", "/p/q", "http://h/p/q", "http://h/\\/p/q"},
        {"///", "///", "/", "///\\///"},
        {"", "", "/", "\\"},
        {"a", "", "a/", "a\\"},
    };
    // One input pair runs through both functions, so a rule that leaks from one separator to the
    // other shows up in the same row.
    for (const auto& c : cases) {
        EXPECT_EQ(XClientCommon::JoinUrl(c.a, c.b), c.url) << c.a << " + " << c.b;
        EXPECT_EQ(XClientCommon::JoinPath(c.a, c.b), c.path) << c.a << " + " << c.b;
    }
    // Both inputs are two backslashes. Each side is trimmed to nothing and only the inserted
    // separator is left.
    EXPECT_EQ(XClientCommon::JoinPath("\\\\", "\\\\"), "\\");
}

// ---------------------------------------------------------------- charset

TEST(Charset, AllocatedCopyHasAnExtraZero) {
    // The caller owns the returned array and frees it with delete[].
    wchar_t* w = XClientCommon::charToTchar("中文abc");
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w, L"中文abc");
    // The text has five characters, so index 5 holds the normal terminator and index 6 the extra
    // zero. The allocation must therefore have room for at least seven wide characters.
    EXPECT_EQ(w[6], L'\0');
    delete[] w;
    // A null source still gives an allocated, empty text, so callers can use and free the result
    // without a null check.
    w = XClientCommon::charToTchar(nullptr);
    EXPECT_STREQ(w, L"");
    delete[] w;
}

TEST(Charset, UnsizedFormsConvertWholeTexts) {
    wchar_t wide[16];
    XClientCommon::char2Tchar("家族ok", wide);
    EXPECT_STREQ(wide, L"家族ok");
    char narrow[16];
    // The buffer is filled with 'x' first, so the comparison passes only if the conversion writes
    // its own terminator.
    std::memset(narrow, 'x', sizeof narrow);
    // A writable array is needed here because this overload takes a plain wchar_t pointer, not a
    // const one. The std::wstring overload below covers constant texts.
    wchar_t src[] = L"家族ok";
    XClientCommon::Tchar2char(src, narrow);
    EXPECT_STREQ(narrow, "家族ok");
    XClientCommon::Tchar2char(std::wstring(L"群"), narrow);
    EXPECT_STREQ(narrow, "群");
    XClientCommon::Tchar2char(src, nullptr);   // nothing to write into: nothing happens
}

TEST(Charset, SizedFormsCutAtCharacterBoundaries) {
    char narrow[8];
    std::memset(narrow, 'x', sizeof narrow);
    // The size is in bytes and includes the terminator. The result is true only when the whole
    // text fitted.
    EXPECT_TRUE(XClientCommon::Tchar2char(L"中文", narrow, 5));   // 4 bytes + terminator
    EXPECT_STREQ(narrow, "中文");
    std::memset(narrow, 'x', sizeof narrow);
    // Size 4 leaves three bytes for text. The first character takes two and the second would need
    // two more, so it is dropped whole, the text is terminated after the first, and false reports
    // the cut.
    EXPECT_FALSE(XClientCommon::Tchar2char(L"中文", narrow, 4));  // the second character would split
    EXPECT_STREQ(narrow, "中");
    std::memset(narrow, 'x', sizeof narrow);
    // Only one byte is free beside the terminator. The letter fills it and the two-byte character
    // is left out.
    EXPECT_FALSE(XClientCommon::Tchar2char(L"a中", narrow, 2));
    EXPECT_STREQ(narrow, "a");
    std::memset(narrow, 'x', sizeof narrow);
    EXPECT_FALSE(XClientCommon::Tchar2char(L"abc", narrow, 0));   // no room at all: untouched
    EXPECT_EQ(narrow[0], 'x');

    wchar_t wide[4];
    // In this direction the size counts wide characters, not bytes: two characters and the
    // terminator fit exactly in 3.
    EXPECT_TRUE(XClientCommon::char2Tchar("中文", wide, 3));
    EXPECT_STREQ(wide, L"中文");
    // Size 4 keeps three letters and the terminator, and the lost rest is reported as false.
    EXPECT_FALSE(XClientCommon::char2Tchar("abcdef", wide, 4));
    EXPECT_STREQ(wide, L"abc");
    // A null source counts as an empty text that fits, so the old content is replaced and the
    // result is true.
    EXPECT_TRUE(XClientCommon::char2Tchar(nullptr, wide, 4));
    EXPECT_STREQ(wide, L"");
}

// The debugger output is observed the way a debugger sees it: as the exception that
// OutputDebugString raises before it returns.
namespace {
// The exception handler is a plain function without a context argument, so it finds the active
// capture through this pointer. Null means that nobody is listening.
std::vector<std::wstring>* g_debugOut = nullptr;

// Runs for exceptions raised anywhere in the process while it is registered, so it only copies the
// text and lets the search go on. Claiming the exception would change how OutputDebugString, or an
// unrelated fault, is handled.
LONG CALLBACK CatchDebugString(EXCEPTION_POINTERS* ep) {
    const DWORD code = ep->ExceptionRecord->ExceptionCode;
    // Both texts are read from parameters 0 and 1, so an exception with fewer parameters must be
    // passed on before they are touched.
    if (!g_debugOut || ep->ExceptionRecord->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    // Parameter 0 is the length with the terminator and parameter 1 the address of the text. The
    // length is reduced by one only when it is not zero, since the unsigned value would otherwise
    // wrap to a huge count.
    const ULONG_PTR* p = ep->ExceptionRecord->ExceptionInformation;
    if (code == 0x4001000A /* DBG_PRINTEXCEPTION_WIDE_C */)
        g_debugOut->push_back(std::wstring(reinterpret_cast<const wchar_t*>(p[1]), p[0] ? p[0] - 1 : 0));
    else if (code == DBG_PRINTEXCEPTION_C) {
        // The copy guarantees a terminator, which the conversion below relies on because it is
        // given -1 as the length.
        const std::string s(reinterpret_cast<const char*>(p[1]), p[0] ? p[0] - 1 : 0);
        wchar_t w[70000];
        // The narrow report is in the ANSI code page. A failed conversion returns 0 and is stored
        // as an empty line, so it cannot match an expected text.
        const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w, 70000);
        g_debugOut->push_back(n > 0 ? std::wstring(w) : std::wstring());
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// Collects debugger output for as long as the object lives. Captures must not overlap, because
// they share one global pointer: a second would redirect the first and then clear the pointer.
struct DebugCapture {
    std::vector<std::wstring> lines;
    PVOID handler;
    DebugCapture() {
        // The target is set before the handler is registered, so no report can arrive without a
        // place to go. The destructor undoes the two steps in reverse order.
        g_debugOut = &lines;
        handler = AddVectoredExceptionHandler(1, CatchDebugString);
    }
    ~DebugCapture() {
        RemoveVectoredExceptionHandler(handler);
        g_debugOut = nullptr;
    }
    // A wide string may be reported both wide and again narrow: the last one is enough.
    bool Saw(const std::wstring& text) const {
        // Whole lines are compared, so a text that was cut or split over several reports does not
        // count as seen.
        for (const auto& l : lines)
            if (l == text)
                return true;
        return false;
    }
};
}  // namespace

TEST(DebugLog, NarrowAndWideReachTheDebuggerWhole) {
    DebugCapture cap;
    XClientCommon::log("%s-%d", "家族", 5);
    XClientCommon::log(L"%s=%d", L"宽", 7);   // %s takes a wide text in the wide form
    // 5000 narrow and 3000 wide characters check that long texts are not cut at some buffer size
    // on the way to the debugger.
    const std::string longText(5000, 'n');
    XClientCommon::log("%s", longText.c_str());
    XClientCommon::log(L"%s", std::wstring(3000, L'w').c_str());
    // Without a single captured line the handler saw nothing at all, which says nothing about the
    // log functions, so the test is skipped and not failed.
    if (cap.lines.empty())
        GTEST_SKIP() << "no debugger output is raised on this system";
    EXPECT_TRUE(cap.Saw(L"家族-5"));
    EXPECT_TRUE(cap.Saw(L"宽=7"));
    EXPECT_TRUE(cap.Saw(std::wstring(5000, L'n')));
    EXPECT_TRUE(cap.Saw(std::wstring(3000, L'w')));
}

// ---------------------------------------------------------------- folders

TEST(Folders, CreateDirMakesEveryFolderBeforeABackslash) {
    PrivateFolder root(L"mk");
    const std::wstring r = root.path();
    // Only the parts that end in a backslash become folders. "c.txt" has none behind it, so it is
    // taken as a file name and left alone.
    XClientCommon::CreateDir((r + L"\\a\\b\\c.txt").c_str());
    EXPECT_TRUE(Exists(r + L"\\a\\b"));
    EXPECT_FALSE(Exists(r + L"\\a\\b\\c.txt"));

    // With a backslash at the end the last part is a folder too, so e is made.
    XClientCommon::CreateDir((r + L"\\d\\e\\").c_str());
    EXPECT_TRUE(Exists(r + L"\\d\\e"));

    // An existing file along the way stays a file.
    WriteFileBytes(r + L"\\f", "data");
    XClientCommon::CreateDir((r + L"\\f\\g\\").c_str());
    EXPECT_EQ(ReadFileBytes(r + L"\\f"), "data");
    EXPECT_FALSE(Exists(r + L"\\f\\g"));

    // No backslash at all: nothing is made (relative to the current folder).
    XClientCommon::CreateDir(L"zq_no_backslash_dir");
    // A relative name is looked up in the current folder, which is where a wrongly made folder
    // would appear.
    EXPECT_FALSE(Exists(L"zq_no_backslash_dir"));
    XClientCommon::CreateDir(nullptr);
}

namespace {
// Builds three levels with one file each, whose different contents let a test tell which level
// survived. The folders come first, and the closing backslash is what makes CreateDir create
// "deeper" as well.
void MakeTree(const std::wstring& top) {
    XClientCommon::CreateDir((top + L"\\sub\\deeper\\").c_str());
    WriteFileBytes(top + L"\\one.jpg", "1");
    WriteFileBytes(top + L"\\sub\\two.jpg", "2");
    WriteFileBytes(top + L"\\sub\\deeper\\three.jpg", "3");
}
}  // namespace

TEST(Folders, DelDirectoryRemovesTheTreeAndSparesTheSibling) {
    // The folder is named once with and once without a closing backslash, and both must delete the
    // same tree. The second is the risky one: gluing "sub" or "one.jpg" straight onto "Family"
    // gives "Familysub" and "Familyone.jpg", which are the siblings created below.
    for (const wchar_t* tail : {L"\\", L""}) {
        PrivateFolder root(L"del");
        const std::wstring family = root.path() + L"\\Family";
        MakeTree(family);
        // The sibling whose name starts with the folder's name.
        XClientCommon::CreateDir((root.path() + L"\\Familysub\\").c_str());
        WriteFileBytes(root.path() + L"\\Familysub\\keep.txt", "keep");
        WriteFileBytes(root.path() + L"\\Familyone.jpg", "keep");

        XClientCommon::DelDirectory((family + tail).c_str());
        EXPECT_FALSE(Exists(family)) << "tail '" << (tail[0] ? "\\" : "") << "'";
        EXPECT_EQ(ReadFileBytes(root.path() + L"\\Familysub\\keep.txt"), "keep");
        EXPECT_EQ(ReadFileBytes(root.path() + L"\\Familyone.jpg"), "keep");
    }
    // Null and empty names must simply return.
    XClientCommon::DelDirectory(nullptr);
    XClientCommon::DelDirectory(L"");
}

TEST(Folders, DelDirectoryRemovesLinksWithoutFollowingThem) {
    PrivateFolder root(L"link");
    const std::wstring target = root.path() + L"\\target";
    const std::wstring doomed = root.path() + L"\\doomed";
    MakeTree(target);
    XClientCommon::CreateDir((doomed + L"\\sub\\").c_str());
    WriteFileBytes(doomed + L"\\sub\\own.jpg", "own");
    WriteFileBytes(doomed + L"\\own.jpg", "own");
    // A link at the top and one further down, as the walk meets them.
    const std::wstring links[] = {doomed + L"\\link", doomed + L"\\sub\\deeplink"};
    // Whatever happens, no link is left for the folder's removal to trip over.
    struct Unlink {
        const std::wstring* links;
        ~Unlink() {
            for (int i = 0; i < 2; ++i) zqtest::RemoveLink(links[i]);
        }
    } unlink{links};
    // The two links lead to different levels of the target. Following either would delete files
    // that are checked below.
    ASSERT_TRUE(zqtest::MakeFolderLink(links[0], target));
    ASSERT_TRUE(zqtest::MakeFolderLink(links[1], target + L"\\sub"));

    XClientCommon::DelDirectory((doomed + L"\\").c_str());
    // The target's files must still have their contents, while the doomed folder's own files must
    // be gone at both levels. That shows the walk continued past the links instead of stopping at
    // them.
    EXPECT_EQ(ReadFileBytes(target + L"\\sub\\deeper\\three.jpg"), "3");
    EXPECT_EQ(ReadFileBytes(target + L"\\sub\\two.jpg"), "2");
    EXPECT_EQ(ReadFileBytes(target + L"\\one.jpg"), "1");
    EXPECT_FALSE(Exists(doomed + L"\\own.jpg"));
    EXPECT_FALSE(Exists(doomed + L"\\sub\\own.jpg"));
    if (zqtest::UnderWine()) {
        // Wine cannot remove a host link through the system's calls: the links stay, and so
        // do the folders that hold them.
        for (const auto& link : links) EXPECT_TRUE(zqtest::IsLink(link));
    } else {
        EXPECT_FALSE(Exists(doomed));
    }
}

// ---------------------------------------------------------------- program folder and logs

namespace {

// Local date as year, month and day, zero-padded, in the form the log file names use.
std::string Today() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
    return buf;
}

// Widening byte by byte is enough because the date holds only digits and hyphens.
std::wstring TodayW() {
    const std::string d = Today();
    return std::wstring(d.begin(), d.end());
}

// Folder of the running executable without a closing backslash, unlike basetest::ExeFolder(), to
// which names are appended directly.
std::string ExeFolderA() {
    char buf[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, buf, MAX_PATH);
    std::string p(buf);
    return p.substr(0, p.find_last_of('\\'));
}

// Pattern of the time stamp before each log line, in the form [2000-01-02 03:04:05]--. A match is
// exactly 23 characters long, and the line check in ThreadsWriteWholeLines depends on that number.
const char* const kHead = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]--)";

}  // namespace

TEST(ProgramFolderChild, IsTheExecutablesFolder) {
    BASE_CHILD_ONLY();
    const char* p = XClientCommon::GetAppPath();
    EXPECT_EQ(std::string(p), ExeFolderA());   // not the folder of zqHuxLogicBase.dll
    EXPECT_NE(std::string(p).back(), '\\');
    // Both sides are char pointers, so this compares addresses and not texts.
    EXPECT_EQ(XClientCommon::GetAppPath(), p);   // one buffer, one text
}

TEST(LogChild, MissingFolderDropsLinesUntilItExists) {
    BASE_CHILD_ONLY();
    const std::string app = XClientCommon::GetAppPath();
    const std::wstring logDir = basetest::ExeFolder() + L"Log";
    // The test needs a program folder without a Log folder. ThreadsWriteWholeLines creates one, so
    // this test has to run first when both share a folder.
    ASSERT_FALSE(Exists(logDir));
    XClientCommon::DebugPrintf("%s", "lost");
    XClientCommon::Print_Log("Family_", "%s", "lost");
    XClientCommon::Print_LogLines("Family_", {"lost", "too"});
    EXPECT_FALSE(Exists(logDir));   // never created by the writers

    ASSERT_TRUE(CreateDirectoryW(logDir.c_str(), nullptr));
    // DebugPrintf and Print_Log with an empty or null prefix write to the same file, named by the
    // date alone. Another prefix goes in front of the date and so selects a separate file.
    XClientCommon::DebugPrintf("create logic mode %d failed %s", 5, "zqHuxPropLogic.dll");
    XClientCommon::Print_Log("", "%s", "empty prefix");
    XClientCommon::Print_Log(nullptr, "%s", "null prefix");
    // The newline is text like any other: it comes out as CR LF and is followed by the line's own
    // CR LF, hence the doubled ending in the pattern.
    XClientCommon::DebugPrintf("\n");
    XClientCommon::Print_Log("Family_", "%s", "家族登录");
    XClientCommon::Print_LogLines("Family_", {"group list 7 groupName:x", "group list 8 groupName:y"});

    const std::wstring day = logDir + L"\\" + TodayW() + L".txt";
    const std::string text = ReadFileBytes(day);
    const std::string h = kHead;
    // The pattern must match the entire file, so the earlier "lost" lines may not turn up later
    // from some buffer.
    const std::regex expected(h + "create logic mode 5 failed zqHuxPropLogic\\.dll\r\n" + h +
                              "empty prefix\r\n" + h + "null prefix\r\n" + h + "\r\n\r\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;

    const std::wstring family =
        logDir + L"\\Family_" + TodayW() + L".txt";
    const std::string ftext = ReadFileBytes(family);
    // Print_LogLines gives each element its own time stamp and line ending, just like separate
    // Print_Log calls.
    EXPECT_TRUE(std::regex_match(ftext, std::regex(h + "家族登录\r\n" + h + "group list 7 groupName:x\r\n" + h +
                                                    "group list 8 groupName:y\r\n")))
        << ftext;
}

TEST(LogChild, ThreadsWriteWholeLines) {
    BASE_CHILD_ONLY();
    const std::wstring logDir = basetest::ExeFolder() + L"Log";
    CreateDirectoryW(logDir.c_str(), nullptr);
    const std::wstring file =
        logDir + L"\\T_" + TodayW() + L".txt";
    // Lines are counted at the end, so a file left from an earlier run has to go first.
    DeleteFileW(file.c_str());

    constexpr int kThreads = 6, kLines = 80;
    std::atomic<bool> pathChanged{false};
    const std::string app = XClientCommon::GetAppPath();
    std::vector<std::thread> workers;
    for (int i = 0; i < kThreads; ++i)
        workers.emplace_back([&, i] {
            // Each thread has its own letter and its own length, from 2500 for 'a' to 3155 for
            // 'f'. Mixed output from two threads then shows as a wrong letter or a wrong length.
            // The index is captured by value because the loop variable moves on while the thread
            // runs.
            const std::string body(2500 + 131 * i, static_cast<char>('a' + i));
            for (int j = 0; j < kLines; ++j) {
                XClientCommon::Print_Log("T_", "%s", body.c_str());
                // Compares the text behind the shared path pointer while other threads log, to
                // catch a buffer that is rewritten during use.
                if (app != XClientCommon::GetAppPath())
                    pathChanged = true;
            }
        });
    // The file is complete only after the join, and the flag is final then too.
    for (auto& w : workers)
        w.join();
    EXPECT_FALSE(pathChanged);

    const std::string text = ReadFileBytes(file);
    int count[kThreads] = {};
    std::size_t pos = 0;
    const std::regex head(kHead);
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        // More than 23 characters guarantees that a body character exists at index 23, which is
        // read below to find the writing thread.
        ASSERT_GT(line.size(), 23u);
        ASSERT_TRUE(std::regex_match(line.substr(0, 23), head)) << line.substr(0, 40);
        const int i = line[23] - 'a';
        ASSERT_TRUE(i >= 0 && i < kThreads);
        ASSERT_EQ(line.substr(23), std::string(2500 + 131 * i, static_cast<char>('a' + i)));
        ++count[i];
    }
    // All 80 lines of each thread must be there, so a dropped line fails as surely as a torn one.
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(count[i], kLines);
}

TEST(ProgramFolderAndLogs, InAPrivateProgramFolder) {
    // A child that ran this test would start a child of its own, so only the parent process goes
    // on.
    if (basetest::InChild())
        GTEST_SKIP();
    PrivateFolder folder(L"log");
    EXPECT_TRUE(basetest::RunChildTests(folder.path(), {"ProgramFolderChild.IsTheExecutablesFolder",
                                                        "LogChild.MissingFolderDropsLinesUntilItExists",
                                                        "LogChild.ThreadsWriteWholeLines"}));
}
