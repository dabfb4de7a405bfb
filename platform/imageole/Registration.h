// The server's class in the registry: HKEY_CLASSES_ROOT, or the user's own classes
// (HKEY_CURRENT_USER\Software\Classes) when the machine's are refused to an unelevated user.
#pragma once
#include <windows.h>

#include <string>

namespace imageole {

// Records the server's full path and the apartment threading model under the class id.
HRESULT RegisterServer(const std::wstring& serverPath);
// Removes the class from both places; S_OK also when it was not there.
HRESULT UnregisterServer();

}  // namespace imageole
