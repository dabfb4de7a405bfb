// Product texts, the area switches of "wbConfig.ini" and opening pages of "config\url.ini".
#include <windows.h>
#include <exdisp.h>
#include <shellapi.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "UIlib.h"
#include "logicbase/AnsiText.h"
#include "logicbase/WebAddress.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "logicbase/XIniFileFunc.h"

namespace XClientCommon {

namespace {

constexpr size_t kProductTextChars = 512;
constexpr size_t kIniValueBytes = 260;
constexpr size_t kAddressBytes = 256;

std::string InProgramFolder(const char* relative) {
    return std::string(GetAppPath()) + "\\" + relative;
}

std::wstring WbConfigPath() { return zq::AnsiToWide(InProgramFolder("wbConfig.ini").c_str()); }

// Reads one key of the product file into its own buffer: ANSI text of at most 259 bytes, as
// UTF-16, always terminated.
const wchar_t* ReadProductText(const char* key, wchar_t (&buffer)[kProductTextChars]) {
    char value[kIniValueBytes] = {};
    GetPrivateProfileStringA("hallsetting", key, "", value, sizeof value,
                             InProgramFolder("config\\HallSetting.ini").c_str());
    zq::CopyWide(zq::AnsiToWide(value), buffer, kProductTextChars);
    return buffer;
}

std::string ReadUrlKey(const char* key) {
    char value[kIniValueBytes] = {};
    XIniFileFunc::GetMyPrivateProfileStringA("url", key, "", value, sizeof value,
                                             InProgramFolder("config\\url.ini").c_str());
    return value;
}

// A field of a stored record, up to its terminator or its end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

void OpenWithShell(const char* address) {
    ShellExecuteA(nullptr, nullptr, address, nullptr, nullptr, SW_SHOWNORMAL);
}

std::atomic<ShellOpenHandler> g_shellOpen{nullptr};

std::string Format(const char* format, ...) ZQ_PRINTF_FORMAT(1, 2);
std::string Format(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1);
}

// The page address, and the same with the login token left out for the debug line.
struct PageAddress {
    std::string address;
    std::string shown;
};

PageAddress BuildPageAddress(const std::string& page, bool login, bool external, bool brand) {
    const std::string fallback = ReadUrlKey("defaulturl");
    XConfigData* config = XConfigData::Inst();
    const bool whole = page.find("http") != std::string::npos;
    std::string base;
    if (brand) {
        base = FieldText(config->GetServerMsg()->szKWTBHomePage);
        if (login && !whole && base.empty()) base = fallback;
    } else if (external) {
        base = FieldText(config->GetServerMsg()->szHomePage);
        if (!login && !whole && base.empty()) base = fallback;
    } else {
        base = FieldText(config->GetServerMsg()->szTanChuAddr);
    }
    PageAddress out;
    if (login) {
        const SUserDetailInfo* user = config->GetUserDetailInfo();
        const std::string token = FieldText(user->szWebLoginToken);
        const int userId = static_cast<int>(user->dwUserID);
        auto build = [&](const std::string& t) {
            return whole ? Format("%s/Client/WebLogin.ashx?userid=%d&token=%s&url=%s", base.c_str(),
                                  userId, t.c_str(), page.c_str())
                         : Format("%s/Client/WebLogin.ashx?userid=%d&token=%s&url=%s/%s", base.c_str(),
                                  userId, t.c_str(), base.c_str(), page.c_str());
        };
        out.address = build(token);
        out.shown = build("");
    } else {
        out.address = whole ? page : base + "/" + page;
        out.shown = out.address;
    }
    return out;
}

}  // namespace

const wchar_t* GetProudectTitle() {
    static wchar_t buffer[kProductTextChars];
    return ReadProductText("ProductTitle", buffer);
}

const wchar_t* GetProudectName() {
    static wchar_t buffer[kProductTextChars];
    return ReadProductText("ProductName", buffer);
}

int IsMixedSrv() {
    return static_cast<int>(GetPrivateProfileIntW(L"Area", L"Mixed", 0, WbConfigPath().c_str()));
}

int GetAreaID() {
    static std::atomic<int> cached{-1};
    const int known = cached.load();
    if (known >= 0) return known;
    const int read = static_cast<int>(GetPrivateProfileIntW(L"Area", L"AreaID", 0, WbConfigPath().c_str()));
    if (read >= 0) cached.store(read);
    return read;
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler) { return g_shellOpen.exchange(handler); }

bool OpenWebUrl(void* control, std::string pageKey, bool login, bool external, bool brand) {
    const PageAddress page = BuildPageAddress(ReadUrlKey(pageKey.c_str()), login, external, brand);
    log(L"openurl %S", page.shown.c_str());
    // The page's buffer holds 255 bytes; a longer address would open some other, cut page.
    if (page.address.size() >= kAddressBytes) {
        DebugPrintf("OpenWebUrl %s: address of %u bytes is too long", pageKey.c_str(),
                    unsigned(page.address.size()));
        return false;
    }
    if (external) {
        // The shell runs whatever the text names: only web pages go to it.
        if (!IsHttpWebAddress(page.address)) {
            DebugPrintf("OpenWebUrl %s: refused an address of scheme \"%s\"", pageKey.c_str(),
                        WebAddressScheme(page.address).c_str());
            return false;
        }
        const ShellOpenHandler handler = g_shellOpen.load();
        (handler ? handler : OpenWithShell)(page.address.c_str());
        return true;
    }
    if (!control) return false;
    IWebBrowser2* browser = nullptr;
    if (!static_cast<DuiLib::CActiveXUI*>(control)->GetControl(IID_IWebBrowser2,
                                                               reinterpret_cast<void**>(&browser)) ||
        !browser) {
        return false;
    }
    browser->put_Silent(VARIANT_TRUE);
    BSTR url = SysAllocString(zq::AnsiToWide(page.address.c_str()).c_str());
    VARIANT empty;
    VariantInit(&empty);
    browser->Navigate(url, &empty, &empty, &empty, &empty);
    SysFreeString(url);
    browser->Release();
    return true;
}

}  // namespace XClientCommon
