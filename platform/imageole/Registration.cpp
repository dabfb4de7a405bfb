/*
 * Writes and deletes the registry entries through which COM finds this in-process server. Both
 * entry points build the same key path from the class id, so removal looks for exactly the key
 * that registration wrote. Registration stops at the first root that takes the whole entry, while
 * removal visits both.
 */
#include "platform/imageole/Registration.h"

#include <olectl.h>

#include "common/WinHandles.h"
#include "platform/imageole/ImageOle.h"

namespace imageole {
namespace {

const wchar_t kClassName[] = L"ImageOle picture object";

std::wstring ClassKeyPath() {
    wchar_t clsid[64] = {};
    StringFromGUID2(CLSID_ImageOle, clsid, 64);
    return std::wstring(L"CLSID\\") + clsid;
}

// A null name sets the key's default value. The byte count includes the terminating null, as
// REG_SZ data needs: Apartment has 9 characters, so 20 bytes are written.
LSTATUS SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          DWORD((value.size() + 1) * sizeof(wchar_t)));
}

LSTATUS WriteClass(HKEY classesRoot, const std::wstring& serverPath) {
    zq::RegKey cls;
    LSTATUS rc = RegCreateKeyExW(classesRoot, ClassKeyPath().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                 cls.put(), nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    if ((rc = SetString(cls.get(), nullptr, kClassName)) != ERROR_SUCCESS) return rc;
    zq::RegKey server;
    rc = RegCreateKeyExW(cls.get(), L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, server.put(), nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    if ((rc = SetString(server.get(), nullptr, serverPath)) != ERROR_SUCCESS) return rc;
    return SetString(server.get(), L"ThreadingModel", L"Apartment");
}

LSTATUS DeleteClass(HKEY classesRoot) {
    const LSTATUS rc = RegDeleteTreeW(classesRoot, ClassKeyPath().c_str());
    // A missing key counts as removed, so unregistering twice succeeds, and so does the user pass
    // when the merged view has already deleted the user's entry.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

}  // namespace

HRESULT RegisterServer(const std::wstring& serverPath) {
    if (serverPath.empty()) return SELFREG_E_CLASS;
    // HKEY_CLASSES_ROOT is a merged view in which a new class goes to the machine's classes;
    // writing there needs elevation, hence the second attempt.
    if (WriteClass(HKEY_CLASSES_ROOT, serverPath) == ERROR_SUCCESS) return S_OK;
    zq::RegKey userClasses;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr,
                        userClasses.put(), nullptr) != ERROR_SUCCESS) {
        return SELFREG_E_CLASS;
    }
    return WriteClass(userClasses.get(), serverPath) == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterServer() {
    LSTATUS machine = DeleteClass(HKEY_CLASSES_ROOT);
    LSTATUS user = ERROR_SUCCESS;
    zq::RegKey userClasses;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, KEY_READ | KEY_WRITE, userClasses.put()) ==
        ERROR_SUCCESS) {
        user = DeleteClass(userClasses.get());
    }
    // An unelevated user cannot remove the machine's entry; removing their own is still a success.
    return (machine == ERROR_SUCCESS || machine == ERROR_ACCESS_DENIED) && user == ERROR_SUCCESS ? S_OK
                                                                                                 : SELFREG_E_CLASS;
}

}  // namespace imageole
