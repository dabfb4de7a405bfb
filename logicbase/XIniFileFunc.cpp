/*
 * Reads and writes INI values through one of two back ends: the manager object created by a
 * library beside the program, or the Win32 profile functions when there is no manager. The narrow
 * and the Win32-style readers convert their arguments and end in the wide GetKeyVal() or
 * GetKeyValInt(), which ask Manager() for the back end. The two writers ask it themselves, because
 * a null argument has to reach the back end unchanged. The library takes ANSI text, so wide
 * arguments are converted on that path.
 */
#include "logicbase/XIniFileFunc.h"

#include <windows.h>

#include <mutex>

#include "logicbase/AnsiText.h"
#include "logicbase/XClientCommon.h"
#include "platform/iniencrypt/IniEncryptFileManager.h"

namespace {

struct IniLibrary {
    HMODULE module = nullptr;
    IIniEncryptFileManager* manager = nullptr;
};

IniLibrary g_library;
std::once_flag g_libraryTried;

// The library is taken only from the program folder, by full path: a copy planted in the
// current folder or anywhere on the search path must never run. A failed attempt is final.
IIniEncryptFileManager* Manager() {
    // Threads that arrive together wait here until the first has finished, so none of them sees a
    // half-filled g_library.
    std::call_once(g_libraryTried, [] {
        const std::string folder = XClientCommon::GetAppPath();
        // Without a folder the path would begin with a backslash and name the root of the current
        // drive, so nothing is loaded and the Win32 functions serve.
        if (folder.empty())
            return;
        const std::string path = folder + "\\zqIniEncryptFile.dll";
        g_library.module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!g_library.module)
            return;
        auto create = reinterpret_cast<CreateIniEncryptFileManagerProc>(
            reinterpret_cast<void*>(GetProcAddress(g_library.module, "CreateIniEncryptFileManager")));
        // Without this export the module stays loaded but manager stays null, which callers take
        // as the sign to use the Win32 functions.
        if (create)
            g_library.manager = create();
    });
    return g_library.manager;
}

// Reads on the library path go into this many bytes (2047 plus the terminator).
constexpr unsigned long kLibraryValueSize = 2048;
// Reads on the Win32 path go into this many characters (127 plus the terminator).
constexpr DWORD kProfileValueChars = 128;

// A standard string must not be built from a null pointer, so the Win32-style readers pass their
// texts through here first.
const char* OrEmpty(const char* s) { return s ? s : ""; }
const wchar_t* OrEmpty(const wchar_t* s) { return s ? s : L""; }

// ANSI copy of a text that may be null; null stays null (the profile meaning of a null key or
// value is kept on the library path).
struct AnsiArg {
    explicit AnsiArg(const wchar_t* w) : isNull(w == nullptr), text(zq::WideToAnsi(w)) {}
    const char* get() const { return isNull ? nullptr : text.c_str(); }
    bool isNull;
    std::string text;
};

}  // namespace

namespace XIniFileFunc {

std::wstring GetKeyVal(std::wstring file, std::wstring section, std::wstring key,
                       std::wstring defaultValue) {
    if (IIniEncryptFileManager* m = Manager()) {
        const std::string fileA = zq::WideToAnsi(file.c_str());
        const std::string sectionA = zq::WideToAnsi(section.c_str());
        const std::string keyA = zq::WideToAnsi(key.c_str());
        const std::string defaultA = zq::WideToAnsi(defaultValue.c_str());
        char value[kLibraryValueSize] = {};
        // One manager serves all files and may still be set to the file of an earlier call, so the
        // file is set before each access.
        m->SetFile(fileA);
        // On failure the caller's wide default is returned as it came, which spares it a trip
        // through ANSI and the loss of characters the code page lacks.
        if (!m->GetString(sectionA.c_str(), keyA.c_str(), defaultA.c_str(), value,
                          kLibraryValueSize, fileA.c_str(), 0))
            return defaultValue;
        // AnsiToWide() needs a terminator, and this one is there even if the library filled all
        // 2048 bytes.
        value[kLibraryValueSize - 1] = '\0';
        return zq::AnsiToWide(value);
    }
    wchar_t value[kProfileValueChars] = {};
    // The function cuts to the buffer and still terminates: a value of 200 characters comes back
    // as its first 127.
    GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultValue.c_str(), value,
                             kProfileValueChars, file.c_str());
    return value;
}

std::string GetKeyVal(std::string file, std::string section, std::string key,
                      std::string defaultValue) {
    const std::wstring value =
        GetKeyVal(zq::AnsiToWide(file.c_str()), zq::AnsiToWide(section.c_str()),
                  zq::AnsiToWide(key.c_str()), zq::AnsiToWide(defaultValue.c_str()));
    std::string out = zq::WideToAnsi(value.c_str());
    // The limit of 2047 bytes is applied to the converted text, because a default that came back
    // unread has no limit of its own and the way through wide text can change the byte count.
    out.resize(zq::AnsiCutLength(out.data(), out.size(), kLibraryValueSize - 1));
    return out;
}

int GetKeyValInt(std::wstring file, std::wstring section, std::wstring key, int defaultValue) {
    if (IIniEncryptFileManager* m = Manager()) {
        const std::string fileA = zq::WideToAnsi(file.c_str());
        const std::string sectionA = zq::WideToAnsi(section.c_str());
        const std::string keyA = zq::WideToAnsi(key.c_str());
        m->SetFile(fileA);
        return m->GetInt(sectionA.c_str(), keyA.c_str(), defaultValue, fileA.c_str(), 0);
    }
    return static_cast<int>(
        GetPrivateProfileIntW(section.c_str(), key.c_str(), defaultValue, file.c_str()));
}

int GetKeyValInt(std::string file, std::string section, std::string key, int defaultValue) {
    return GetKeyValInt(zq::AnsiToWide(file.c_str()), zq::AnsiToWide(section.c_str()),
                        zq::AnsiToWide(key.c_str()), defaultValue);
}

bool GetMyPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                char* out, unsigned long size, const char* file) {
    const std::string value =
        GetKeyVal(std::string(OrEmpty(file)), std::string(OrEmpty(section)),
                  std::string(OrEmpty(key)), std::string(OrEmpty(defaultValue)));
    zq::CopyAnsi(value, out, size);
    // The fixed result gives no sign of a missing key; the caller only sees its own default in the
    // buffer.
    return true;
}

bool GetMyPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                const wchar_t* defaultValue, wchar_t* out, unsigned long size,
                                const wchar_t* file) {
    const std::wstring value =
        GetKeyVal(std::wstring(OrEmpty(file)), std::wstring(OrEmpty(section)),
                  std::wstring(OrEmpty(key)), std::wstring(OrEmpty(defaultValue)));
    zq::CopyWide(value, out, size);
    return true;
}

unsigned int GetMyPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                                     const char* file) {
    // The cast keeps the bits of a negative number: a default of -1 comes back as 4294967295 and
    // is -1 again once cast to int.
    return static_cast<unsigned int>(GetKeyValInt(std::string(OrEmpty(file)),
                                                  std::string(OrEmpty(section)),
                                                  std::string(OrEmpty(key)), defaultValue));
}

unsigned int GetMyPrivateProfileIntW(const wchar_t* section, const wchar_t* key, int defaultValue,
                                     const wchar_t* file) {
    return static_cast<unsigned int>(GetKeyValInt(std::wstring(OrEmpty(file)),
                                                  std::wstring(OrEmpty(section)),
                                                  std::wstring(OrEmpty(key)), defaultValue));
}

int WriteMyPrivateProfileStringA(const char* section, const char* key, const char* value,
                                 const char* file) {
    if (IIniEncryptFileManager* m = Manager()) {
        // Only the file name has null replaced by empty text; section, key and value go on as they
        // are, since null asks for a deletion there.
        const std::string fileA = OrEmpty(file);
        m->SetFile(fileA);
        return m->WriteString(section, key, value, fileA.c_str());
    }
    return WritePrivateProfileStringA(section, key, value, file);
}

int WriteMyPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                 const wchar_t* value, const wchar_t* file) {
    if (IIniEncryptFileManager* m = Manager()) {
        const std::string fileA = zq::WideToAnsi(file);
        // These must be named locals: get() returns pointers into them, and WriteString() still
        // needs those pointers.
        const AnsiArg sectionA(section), keyA(key), valueA(value);
        m->SetFile(fileA);
        return m->WriteString(sectionA.get(), keyA.get(), valueA.get(), fileA.c_str());
    }
    return WritePrivateProfileStringW(section, key, value, file);
}

}  // namespace XIniFileFunc

namespace zq {

// Looks at g_library directly, because Manager() would load the library just to drop it if nothing
// had used it yet. The manager is destroyed before FreeLibrary(), as its code lives in that
// module.
void ReleaseIniEncryptLibrary() {
    if (!g_library.module)
        return;
    auto destroy = reinterpret_cast<DestroyIniEncryptFileManagerProc>(
        reinterpret_cast<void*>(GetProcAddress(g_library.module, "DestroyIniEncryptFileManager")));
    if (destroy && g_library.manager) {
        destroy(&g_library.manager);
        // With the pointer cleared, a later Manager() returns null and access goes to the Win32
        // functions; the once flag stays set, so the library is not loaded again.
        g_library.manager = nullptr;
    }
    FreeLibrary(g_library.module);
    g_library.module = nullptr;
}

}  // namespace zq
