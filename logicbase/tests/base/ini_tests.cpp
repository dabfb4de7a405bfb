// INI access on both paths. The path is chosen once per process from the program folder, so
// the library path runs in a child process whose program folder holds the recording stand-in.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "logicbase/XClientCommon.h"
#include "logicbase/XIniFileFunc.h"
#include "private_folder.h"

using namespace XIniFileFunc;
using basetest::PrivateFolder;

namespace {

// The lengths are chosen around the two read limits. 200 characters exceed the 128 of the Win32
// path but fit the library path, and 3000 exceed both.
const std::string kLong200(200, 'v');
const std::string kLong3000(3000, 'w');

// Values written as the system's INI files hold them: ANSI code page bytes.
std::string WriteConfig(const std::wstring& folder) {
    // Writes the sample file into the folder, given without a closing backslash, and returns its
    // path as narrow text. Tests use that for the narrow functions and pass it through W for the
    // wide ones.
    const std::wstring file = folder + L"\\cfg.ini";
    basetest::WriteFileBytes(file, "[Data]\r\nenSeri=abc123\r\nlong=" + kLong200 +
                                       "\r\nhuge=" + kLong3000 +
                                       "\r\nexact=0123456789\r\ncn=家族\r\nnum=42\r\nneg=-5\r\n");
    // A character may take two bytes in the ANSI code page, hence twice MAX_PATH.
    char buf[MAX_PATH * 2];
    XClientCommon::Tchar2char(file.c_str(), buf, sizeof buf);
    return buf;
}

// The buffer has room for 4095 characters, more than the longest sample value of 3000. A longer
// text would be cut.
std::wstring W(const std::string& s) {
    wchar_t buf[4096];
    XClientCommon::char2Tchar(s.c_str(), buf, 4096);
    return buf;
}

std::wstring StandIn() { return basetest::ExeFolder() + L"iniencrypt\\zqIniEncryptFile.dll"; }

std::string Recorded() {
    HMODULE m = GetModuleHandleW(L"zqIniEncryptFile.dll");
    if (!m)
        return "<not loaded>";
    auto calls = reinterpret_cast<const char* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(m, "IniEncryptRecordedCalls")));
    return calls ? calls() : "<no record>";
}

// Empties the record so that a following comparison sees only later calls. Some INI call must have
// loaded the library before.
void ClearRecord() {
    HMODULE m = GetModuleHandleW(L"zqIniEncryptFile.dll");
    auto clear = reinterpret_cast<void (*)()>(
        reinterpret_cast<void*>(GetProcAddress(m, "IniEncryptClearRecord")));
    if (clear)
        clear();
}

// Reads that behave the same on both paths.
void ExpectCommonReads(const std::string& f) {
    const std::wstring wf = W(f);
    EXPECT_EQ(GetKeyVal(wf, L"Data", L"enSeri", L"d"), L"abc123");
    EXPECT_EQ(GetKeyVal(wf, L"Data", L"nokey", L"缺省"), L"缺省");
    EXPECT_EQ(GetKeyVal(f, "Data", "cn", ""), "家族");
    EXPECT_EQ(GetKeyVal(f, "Data", "nokey", "默认"), "默认");
    EXPECT_EQ(GetKeyValInt(wf, L"Data", L"num", 7), 42);
    EXPECT_EQ(GetKeyValInt(f, "Data", "nokey", 7), 7);
    // The function returns an unsigned value, so -5 arrives as 4294967291 and the expectation
    // needs the same conversion.
    EXPECT_EQ(GetMyPrivateProfileIntA("Data", "neg", 0, f.c_str()), static_cast<unsigned>(-5));
    EXPECT_EQ(GetMyPrivateProfileIntW(L"Data", L"num", 0, wf.c_str()), 42u);

    char out[16];
    std::memset(out, 'x', sizeof out);
    // Size 10 holds nine digits and the terminator. The cut is not reported: the result is still
    // true.
    EXPECT_TRUE(GetMyPrivateProfileStringA("Data", "exact", "", out, 10, f.c_str()));
    EXPECT_STREQ(out, "012345678");   // a value of exactly size characters loses the last
    EXPECT_TRUE(GetMyPrivateProfileStringA("Data", "exact", "", out, 11, f.c_str()));
    EXPECT_STREQ(out, "0123456789");
    std::memset(out, 'x', sizeof out);
    EXPECT_TRUE(GetMyPrivateProfileStringA("Data", "exact", "", out, 0, f.c_str()));
    EXPECT_EQ(out[0], 'x');   // size 0: nothing written
    // The value is two characters of two bytes each. Size 4 leaves three bytes for text, so the
    // second character would be split and is dropped.
    EXPECT_TRUE(GetMyPrivateProfileStringA("Data", "cn", "", out, 4, f.c_str()));
    EXPECT_STREQ(out, "家");   // never half a character
    // A null key gives the default here, whereas the Win32 function of similar name would list the
    // section's keys.
    EXPECT_TRUE(GetMyPrivateProfileStringA("Data", nullptr, "dflt", out, 16, f.c_str()));
    EXPECT_STREQ(out, "dflt");

    wchar_t wout[8];
    std::wmemset(wout, L'x', 8);
    EXPECT_TRUE(GetMyPrivateProfileStringW(L"Data", L"exact", L"", wout, 8, wf.c_str()));
    EXPECT_STREQ(wout, L"0123456");
    // A null default is accepted; it plays no part when the key exists.
    EXPECT_TRUE(GetMyPrivateProfileStringW(L"Data", L"cn", nullptr, wout, 8, wf.c_str()));
    EXPECT_STREQ(wout, L"家族");
}

// Writes a value and reads it back in each text width, then deletes both keys. A deleted key shows
// by the default coming back.
void ExpectWrites(const std::string& f) {
    const std::wstring wf = W(f);
    EXPECT_NE(WriteMyPrivateProfileStringA("S", "a", "narrow", f.c_str()), 0);
    EXPECT_NE(WriteMyPrivateProfileStringW(L"S", L"b", L"宽字", wf.c_str()), 0);
    EXPECT_EQ(GetKeyVal(f, "S", "a", ""), "narrow");
    EXPECT_EQ(GetKeyVal(wf, L"S", L"b", L""), L"宽字");
    WriteMyPrivateProfileStringW(L"S", L"b", nullptr, wf.c_str());   // null value: key deleted
    WriteMyPrivateProfileStringA("S", "a", nullptr, f.c_str());
    EXPECT_EQ(GetKeyVal(wf, L"S", L"b", L"gone"), L"gone");
    EXPECT_EQ(GetKeyVal(f, "S", "a", "gone"), "gone");
}

}  // namespace

// ---------------------------------------------------------------- Win32 path (this process)

TEST(IniWin32Path, ReadsAndWrites) {
    // The child process uses the library path, where the 128-character expectations below do not
    // hold.
    if (basetest::InChild())
        GTEST_SKIP();
    // The path depends on this file, so finding it here would make the rest of the test
    // meaningless.
    ASSERT_FALSE(basetest::Exists(basetest::ExeFolder() + L"zqIniEncryptFile.dll"));
    PrivateFolder folder(L"ini");
    const std::string f = WriteConfig(folder.path());
    ExpectCommonReads(f);
    ExpectWrites(f);

    // Values are read into 128 characters here.
    EXPECT_EQ(GetKeyVal(W(f), L"Data", L"long", L""), W(kLong200.substr(0, 127)));
    char out[512];
    GetMyPrivateProfileStringA("Data", "long", "", out, sizeof out, f.c_str());
    // The caller's buffer has 512 bytes, yet the value still ends at 127: the inner limit decides,
    // not the size passed in.
    EXPECT_EQ(std::string(out), kLong200.substr(0, 127));
    EXPECT_EQ(GetModuleHandleW(L"zqIniEncryptFile.dll"), nullptr);
}

// ---------------------------------------------------------------- library path (child)

TEST(IniLibraryChild, ReadsThroughTheLibrary) {
    BASE_CHILD_ONLY();
    const std::wstring here = basetest::ExeFolder();
    // WriteConfig adds its own backslash, so the one at the end of ExeFolder() is taken off.
    const std::string f = WriteConfig(here.substr(0, here.size() - 1));
    ExpectCommonReads(f);
    ASSERT_NE(GetModuleHandleW(L"zqIniEncryptFile.dll"), nullptr);
    const std::string calls = Recorded();
    // Position 0 proves that creation comes before all other calls, and the second search,
    // starting at 1, that it is not repeated. This must be read before ClearRecord drops the
    // entry.
    EXPECT_EQ(calls.find("Create()"), 0u);   // made once, by the first call
    EXPECT_EQ(calls.find("Create()", 1), std::string::npos);

    // The library reads up to 2047 bytes.
    EXPECT_EQ(GetKeyVal(W(f), L"Data", L"long", L""), W(kLong200));
    EXPECT_EQ(GetKeyVal(f, "Data", "huge", ""), kLong3000.substr(0, 2047));
    std::string big(4096, 'x');
    GetMyPrivateProfileStringA("Data", "huge", "", &big[0], 4096, f.c_str());
    // The string object keeps its 4096 characters, so it is rebuilt from c_str() to end at the
    // written terminator.
    EXPECT_EQ(std::string(big.c_str()), kLong3000.substr(0, 2047));

    // Every operation is preceded by SetFile with the same path; the reads pass 2048 and 0.
    ClearRecord();
    GetKeyVal(W(f), L"Data", L"enSeri", L"d");
    GetKeyValInt(f, "Data", "num", 3);
    const std::string q = "\"" + f + "\"";
    // The first read was made with wide texts and the second with narrow ones, yet both are
    // recorded with the same narrow path.
    EXPECT_EQ(Recorded(), "SetFile(" + q + ")\nGetString(\"Data\",\"enSeri\",\"d\",2048," + q +
                              ",0)\nSetFile(" + q + ")\nGetInt(\"Data\",\"num\",3," + q + ",0)\n");
}

TEST(IniLibraryChild, WritersPassTheSameArguments) {
    BASE_CHILD_ONLY();
    const std::wstring here = basetest::ExeFolder();
    const std::string f = WriteConfig(here.substr(0, here.size() - 1));
    ExpectWrites(f);

    ClearRecord();
    WriteMyPrivateProfileStringA("S", "k", "v", f.c_str());
    WriteMyPrivateProfileStringW(L"S", L"k", L"v", W(f).c_str());
    WriteMyPrivateProfileStringW(L"S", L"k", nullptr, W(f).c_str());
    const std::string q = "\"" + f + "\"";
    // The narrow and the wide writer must leave identical records, so this one text is expected
    // twice. The third write passes its null value on as null and not as an empty text, which
    // keeps deletion distinct from storing nothing.
    const std::string write = "SetFile(" + q + ")\nWriteString(\"S\",\"k\",\"v\"," + q + ")\n";
    EXPECT_EQ(Recorded(), write + write + "SetFile(" + q + ")\nWriteString(\"S\",\"k\",<null>," +
                              q + ")\n");
}

TEST(IniPlantedChild, CopyInTheCurrentFolderIsNeverLoaded) {
    BASE_CHILD_ONLY();
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    // Without a copy in the current folder the test would pass without proving anything.
    ASSERT_TRUE(basetest::Exists(std::wstring(cwd) + L"\\zqIniEncryptFile.dll"));
    const std::wstring here = basetest::ExeFolder();
    const std::string f = WriteConfig(here.substr(0, here.size() - 1));
    // The cut at 127 characters shows that the Win32 path is in use, besides the library not being
    // loaded.
    EXPECT_EQ(GetKeyVal(W(f), L"Data", L"long", L""), W(kLong200.substr(0, 127)));
    EXPECT_EQ(GetModuleHandleW(L"zqIniEncryptFile.dll"), nullptr);
}

TEST(IniLibraryPath, InItsOwnProcess) {
    if (basetest::InChild())
        GTEST_SKIP();
    ASSERT_TRUE(basetest::Exists(StandIn()));
    PrivateFolder folder(L"inilib");
    // The last argument names the file that goes into the child's program folder, which is what
    // puts that process on the library path.
    EXPECT_TRUE(basetest::RunChildTests(
        folder.path(), {"IniLibraryChild.ReadsThroughTheLibrary", "IniLibraryChild.WritersPassTheSameArguments"},
        {StandIn()}));
}

TEST(IniLibraryPath, PlantedCopyInTheCurrentFolderIsIgnored) {
    if (basetest::InChild())
        GTEST_SKIP();
    // Two separate folders are needed: the program folder stays without the library, as the empty
    // file list below says, while the child's current folder holds the copy.
    PrivateFolder program(L"iniprog"), planted(L"iniplant");
    ASSERT_TRUE(CopyFileW(StandIn().c_str(), (planted.path() + L"\\zqIniEncryptFile.dll").c_str(), FALSE));
    EXPECT_TRUE(basetest::RunChildTests(program.path(), {"IniPlantedChild.CopyInTheCurrentFolderIsNeverLoaded"}, {},
                                        planted.path()));
}
