// The exports other libraries bind to by name, and the program folder the library lives in.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Folder of a loaded module without a closing backslash, so that two results can be compared
// directly.
std::wstring FolderOf(HMODULE m) {
    wchar_t buf[MAX_PATH * 2] = {};
    GetModuleFileNameW(m, buf, MAX_PATH * 2);
    std::wstring p(buf);
    return p.substr(0, p.find_last_of(L'\\'));
}

}  // namespace

TEST(Exports, PathsLogsCharsetAndIniByName) {
    // This only finds a library that is already loaded, so a null result means the test program is
    // not bound to it.
    HMODULE base = GetModuleHandleW(L"zqHuxLogicBase.dll");
    ASSERT_NE(base, nullptr);
    // The names follow the Itanium C++ ABI and encode the parameter types. In "char2TcharEPKcPwj"
    // the final j is the unsigned size, which sets it apart from the unsized form. Changing a
    // parameter type therefore changes the name, and a library that looks up the old one no longer
    // finds it.
    const char* names[] = {
        "_ZN13XClientCommon10GetAppPathEv",
        "_ZN13XClientCommon11DebugPrintfEPKcz",
        "_ZN13XClientCommon9Print_LogEPKcS1_z",
        "_ZN13XClientCommon3logEPKcz",
        "_ZN13XClientCommon3logEPKwz",
        "_ZN13XClientCommon11charToTcharEPKc",
        "_ZN13XClientCommon10char2TcharEPKcPw",
        "_ZN13XClientCommon10char2TcharEPKcPwj",
        "_ZN13XClientCommon10Tchar2charEPwPc",
        "_ZN13XClientCommon10Tchar2charERKNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEEPc",
        "_ZN13XClientCommon10Tchar2charEPKwPcj",
        "_ZN13XClientCommon7JoinUrlENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES5_",
        "_ZN13XClientCommon8JoinPathENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES5_",
        "_ZN13XClientCommon9CreateDirEPKw",
        "_ZN13XClientCommon12DelDirectoryEPKw",
        "_ZN12XIniFileFunc9GetKeyValENSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEES5_S5_S5_",
        "_ZN12XIniFileFunc9GetKeyValENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES5_S5_S5_",
        "_ZN12XIniFileFunc12GetKeyValIntENSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEES5_S5_i",
        "_ZN12XIniFileFunc12GetKeyValIntENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES5_S5_i",
        "_ZN12XIniFileFunc26GetMyPrivateProfileStringAEPKcS1_S1_PcmS1_",
        "_ZN12XIniFileFunc26GetMyPrivateProfileStringWEPKwS1_S1_PwmS1_",
        "_ZN12XIniFileFunc23GetMyPrivateProfileIntAEPKcS1_iS1_",
        "_ZN12XIniFileFunc23GetMyPrivateProfileIntWEPKwS1_iS1_",
        "_ZN12XIniFileFunc28WriteMyPrivateProfileStringAEPKcS1_S1_S1_",
        "_ZN12XIniFileFunc28WriteMyPrivateProfileStringWEPKwS1_S1_S1_",
    };
    for (const char* n : names)
        EXPECT_NE(GetProcAddress(base, n), nullptr) << n;
}

TEST(Exports, LibraryAndItsRuntimeSitInTheProgramFolder) {
    HMODULE base = GetModuleHandleW(L"zqHuxLogicBase.dll");
    ASSERT_NE(base, nullptr);
    const std::wstring bin = FolderOf(base);
    // Only the last folder name is compared, so the tree may lie anywhere.
    EXPECT_EQ(bin.substr(bin.find_last_of(L'\\') + 1), L"bin");
    // These files are looked for on disk only. Whether the loaded copy is the right one is checked
    // separately below.
    for (const wchar_t* dll : {L"libstdc++-6.dll", L"libgcc_s_dw2-1.dll", L"libwinpthread-1.dll"}) {
        const std::wstring path = bin + L"\\" + dll;
        EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << path.c_str();
    }
    // Finds the run-time the process really uses, which could have come from another folder on the
    // search path.
    HMODULE rt = GetModuleHandleW(L"libstdc++-6.dll");
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(FolderOf(rt), bin);   // one shared run-time, from the program folder
}
