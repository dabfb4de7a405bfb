// Interface of the enciphered-INI library "zqIniEncryptFile.dll" as the logic base calls it.
// The library shares the logic base's C++ run-time (SetFile takes a std::string by value).
// Every read or write is preceded by SetFile with the same path.
#pragma once
#include <string>

struct IIniEncryptFileManager {
    virtual int Reserved() = 0;   // not used by the logic base
    virtual void SetFile(std::string path) = 0;
    // True when the value was read into out (terminated, at most size - 1 bytes).
    virtual bool GetString(const char* section, const char* key, const char* defaultValue,
                           char* out, unsigned long size, const char* path, int flags) = 0;
    virtual int GetInt(const char* section, const char* key, int defaultValue, const char* path,
                       int flags) = 0;
    // A null key or value has the Win32 profile meaning (delete the section or the key).
    virtual int WriteString(const char* section, const char* key, const char* value,
                            const char* path) = 0;

protected:
    ~IIniEncryptFileManager() = default;
};

// Exported by name, undecorated.
extern "C" {
typedef IIniEncryptFileManager* (*CreateIniEncryptFileManagerProc)();
typedef void (*DestroyIniEncryptFileManagerProc)(IIniEncryptFileManager** manager);
}
