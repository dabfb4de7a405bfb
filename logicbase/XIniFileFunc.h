// INI access for every module: the enciphered-INI library when it sits in the program folder,
// the Win32 profile functions otherwise. The choice is made once per process.
#pragma once
#include <string>

#include "logicbase/LogicBaseApi.h"

namespace XIniFileFunc {

// File first. Without the library a value is read into 128 characters (127 plus terminator);
// with it up to 2047 bytes. A missing key gives the default on both paths.
ZQ_LOGICBASE_API std::wstring GetKeyVal(std::wstring file, std::wstring section, std::wstring key,
                                        std::wstring defaultValue);
ZQ_LOGICBASE_API std::string GetKeyVal(std::string file, std::string section, std::string key,
                                       std::string defaultValue);
ZQ_LOGICBASE_API int GetKeyValInt(std::wstring file, std::wstring section, std::wstring key,
                                  int defaultValue);
ZQ_LOGICBASE_API int GetKeyValInt(std::string file, std::string section, std::string key,
                                  int defaultValue);

// Win32 argument order. The string readers always return true and copy at most size - 1
// characters with a terminator (nothing when size is 0). Null texts count as empty.
ZQ_LOGICBASE_API bool GetMyPrivateProfileStringA(const char* section, const char* key,
                                                 const char* defaultValue, char* out,
                                                 unsigned long size, const char* file);
ZQ_LOGICBASE_API bool GetMyPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                                 const wchar_t* defaultValue, wchar_t* out,
                                                 unsigned long size, const wchar_t* file);
ZQ_LOGICBASE_API unsigned int GetMyPrivateProfileIntA(const char* section, const char* key,
                                                      int defaultValue, const char* file);
ZQ_LOGICBASE_API unsigned int GetMyPrivateProfileIntW(const wchar_t* section, const wchar_t* key,
                                                      int defaultValue, const wchar_t* file);

// A null value deletes the key (a null key the section), on both paths.
ZQ_LOGICBASE_API int WriteMyPrivateProfileStringA(const char* section, const char* key,
                                                  const char* value, const char* file);
ZQ_LOGICBASE_API int WriteMyPrivateProfileStringW(const wchar_t* section, const wchar_t* key,
                                                  const wchar_t* value, const wchar_t* file);

}  // namespace XIniFileFunc

namespace zq {
// Drops the library at a dynamic unload of the logic base (called from its DllMain; never at
// process exit, where the loader lock is held and the library may be gone already).
void ReleaseIniEncryptLibrary();
}  // namespace zq
