// Machine queries and small window helpers: the adapter address, a file's version, bringing
// windows up, a room's seat type and the digit strip of the toolkit's picture tags.
#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "logicbase/XClientCommon.h"

namespace XClientCommon {

namespace {

unsigned long SystemAdapterList(IP_ADAPTER_INFO* list, unsigned long* size) {
    return GetAdaptersInfo(list, size);
}

std::atomic<AdapterListSource> g_adapters{nullptr};

// Longest hardware address an adapter record holds.
constexpr unsigned kMaxAddressBytes = MAX_ADAPTER_ADDRESS_LENGTH;

constexpr size_t kStripChars = 260;
constexpr size_t kTagChars = 100;

}  // namespace

AdapterListSource SetAdapterListSource(AdapterListSource source) { return g_adapters.exchange(source); }

std::string innerGetMac() {
    const AdapterListSource chosen = g_adapters.load();
    const AdapterListSource source = chosen ? chosen : SystemAdapterList;
    // Room for one record first; a longer list is asked again with the size it reported.
    unsigned long size = sizeof(IP_ADAPTER_INFO);
    std::vector<IP_ADAPTER_INFO> records(1);
    if (source(records.data(), &size) != ERROR_SUCCESS) {
        records.assign(size / sizeof(IP_ADAPTER_INFO) + 1, IP_ADAPTER_INFO{});
        size = static_cast<unsigned long>(records.size() * sizeof(IP_ADAPTER_INFO));
        if (source(records.data(), &size) != ERROR_SUCCESS) return std::string();
    }
    for (const IP_ADAPTER_INFO* a = records.data(); a; a = a->Next) {
        if (a->Type != MIB_IF_TYPE_ETHERNET) continue;
        // The record holds 8 bytes whatever length it claims.
        const unsigned length = std::min<unsigned>(a->AddressLength, kMaxAddressBytes);
        std::string text;
        char digits[3];
        for (unsigned i = 0; i < length; ++i) {
            std::snprintf(digits, sizeof digits, "%02X", a->Address[i]);
            text += digits;
        }
        return text;
    }
    return std::string();
}

bool GetFileVersion(char* filePath, std::string& version) {
    if (!filePath) return false;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(filePath, &ignored);
    if (size == 0) return false;
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoA(filePath, 0, size, data.data())) return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD)
        return false;
    version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
              std::to_string(LOWORD(fixed->dwFileVersionMS));
    return true;
}

void BringGame2Top(const wchar_t* windowTitle) {
    if (!windowTitle) return;
    if (HWND window = FindWindowW(nullptr, windowTitle)) {
        ShowWindow(window, SW_SHOWNORMAL);
        BringWindowToTop(window);
    }
}

void BringWnd2Top(HWND window) {
    if (window && IsWindow(window) && IsIconic(window)) SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
}

_sit_type GetRoomSitType(unsigned int roomType) {
    return (roomType & 0x10) || (roomType & 0x41000) ? SIT_TYPE_0 : SIT_TYPE_1;
}

wchar_t* GetHtmlNumerForImage(const wchar_t* image, int number) {
    static wchar_t strip[kStripChars];
    std::vector<int> digits;
    int rest = number;
    do {
        digits.push_back(rest % 10);
        rest /= 10;
    } while (rest > 0);
    std::wstring text;
    for (auto d = digits.rbegin(); d != digits.rend(); ++d) {
        wchar_t tag[kTagChars];
        const int n = _snwprintf(tag, kTagChars, L"{i %s 10 %d}", image ? image : L"", *d);
        // Only whole tags go in: the strip ends before the first tag that does not fit its
        // buffer or the strip (half a tag would show as text).
        if (n < 0 || size_t(n) >= kTagChars || text.size() + size_t(n) >= kStripChars) break;
        text.append(tag, size_t(n));
    }
    std::wmemcpy(strip, text.c_str(), text.size() + 1);
    return strip;
}

}  // namespace XClientCommon
