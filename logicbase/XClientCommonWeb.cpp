// Product texts, the switches of "wbConfig.ini", the weak-password test, opening pages of
// "config\url.ini" in the shell or an embedded browser, and playing Flash in an embedded player.
#include <windows.h>
#include <exdisp.h>
#include <shellapi.h>

#include <atomic>
#include <cstring>
#include <string>

#include "UIlib.h"
#include "common/WinHandles.h"
#include "logicbase/AnsiText.h"
#include "logicbase/WebAddress.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "logicbase/XIniFileFunc.h"

namespace XClientCommon {

namespace {

constexpr size_t kProductTextChars = 512;
constexpr size_t kIniValueBytes = 260;

std::string InProgramFolder(const char* relative) {
    return std::string(GetAppPath()) + "\\" + relative;
}

std::wstring WbConfigPath() { return zq::AnsiToWide(InProgramFolder("wbConfig.ini").c_str()); }

// Reads one key of the product file into its own buffer: ANSI text of at most 259 bytes, as
// UTF-16, always terminated. It is read whole first and cut after, so a double-byte character
// across the 259th byte goes out whole instead of as half a character.
const wchar_t* ReadProductText(const char* key, wchar_t (&buffer)[kProductTextChars]) {
    char value[4 * kIniValueBytes] = {};
    const DWORD read = GetPrivateProfileStringA("hallsetting", key, "", value, sizeof value,
                                                InProgramFolder("config\\HallSetting.ini").c_str());
    value[zq::AnsiCutLength(value, strnlen(value, read), kIniValueBytes - 1)] = '\0';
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

// The characters that would end or change a query value: a token or a page address holding
// them must not spill into the login page's own query.
std::string EncodeQueryValue(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&' || c == '#' || c == '%' || c == '+' || c == ' ') {
            const unsigned char b = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// The address with the value of every "token=" left out, for debug lines and logs. The token is
// encoded in our addresses, so its value ends at the next '&' or '#'.
std::string WithoutToken(std::string address) {
    static const char kKey[] = "token=";
    for (size_t at = address.find(kKey); at != std::string::npos; at = address.find(kKey, at)) {
        at += sizeof kKey - 1;
        const size_t end = address.find_first_of("&#", at);
        address.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return address;
}

// Which page functions fall back to "defaulturl" for an empty home page without the login.
enum class HomeFallback { Yes, No };

// The one builder of page addresses: `page` is the page table's value (or the caller's path).
std::string BuildPageAddress(const std::string& page, bool login, bool external, bool brand,
                             HomeFallback homeFallback) {
    const std::string fallback = ReadUrlKey("defaulturl");
    XConfigData* config = XConfigData::Inst();
    const bool whole = page.find("http") != std::string::npos;
    std::string base;
    if (brand) {
        base = FieldText(config->GetServerMsg()->szKWTBHomePage);
        if (login && !whole && base.empty()) base = fallback;
    } else if (external) {
        base = FieldText(config->GetServerMsg()->szHomePage);
        if (!login && !whole && base.empty() && homeFallback == HomeFallback::Yes) base = fallback;
    } else {
        base = FieldText(config->GetServerMsg()->szTanChuAddr);
    }
    if (!login) return whole ? page : base + "/" + page;
    const SUserDetailInfo* user = config->GetUserDetailInfo();
    std::string address = base + "/Client/WebLogin.ashx?userid=" +
                          std::to_string(static_cast<int>(user->dwUserID)) + "&token=" +
                          EncodeQueryValue(FieldText(user->szWebLoginToken)) + "&url=";
    address += EncodeQueryValue(whole ? page : base + "/" + page);
    return address;
}

// An http(s) address the shell may take: the scheme's two slashes follow its colon (the shell
// reads "http:\\x" or "http:/x" its own way), and no control character or quote could end the
// browser's argument in the handler's command line and add arguments of its own.
bool IsWholeWebAddress(const std::string& address) {
    const size_t colon = address.find(':');
    if (colon == std::string::npos || address.compare(colon, 3, "://") != 0) return false;
    for (char c : address) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '"') return false;
    }
    return true;
}

// Longest address any page function opens; a longer one is refused rather than cut.
constexpr size_t kMaxAddressBytes = 2048;

zq::ComPtr<IWebBrowser2> BrowserOf(void* control) {
    zq::ComPtr<IWebBrowser2> browser;
    if (control)
        static_cast<DuiLib::CActiveXUI*>(control)->GetControl(IID_IWebBrowser2, browser.put_void());
    return browser;
}

// What a control without a browser counts as: OpenWkeWebUrl's engine control is used even so.
enum class NoBrowser { Unused, UsedWhenGiven };

bool OpenAddress(void* control, const std::string& address, bool external, NoBrowser noBrowser) {
    log(L"openurl %S", WithoutToken(address).c_str());
    if (address.empty()) return false;
    if (address.size() > kMaxAddressBytes) {
        DebugPrintf("openurl: an address of %u bytes is too long", unsigned(address.size()));
        return false;
    }
    if (external) {
        // The shell runs whatever the text names, and the bases come from a server: only web
        // pages go to it.
        if (!IsHttpWebAddress(address)) {
            DebugPrintf("openurl: refused an address of scheme \"%s\"",
                        WebAddressScheme(address).c_str());
            return false;
        }
        if (!IsWholeWebAddress(address)) {
            DebugPrintf("openurl: refused an address without \"//\" after its scheme or with a "
                        "control character or a quote");
            return false;
        }
        const ShellOpenHandler handler = g_shellOpen.load();
        (handler ? handler : OpenWithShell)(address.c_str());
        return true;
    }
    const zq::ComPtr<IWebBrowser2> browser = BrowserOf(control);
    if (!browser) return noBrowser == NoBrowser::UsedWhenGiven && control != nullptr;
    browser->put_Silent(VARIANT_TRUE);
    BSTR url = SysAllocString(zq::AnsiToWide(address.c_str()).c_str());
    VARIANT empty;
    VariantInit(&empty);
    browser->Navigate(url, &empty, &empty, &empty, &empty);
    SysFreeString(url);
    return true;
}

// The Flash control's interface, driven by name through IDispatch.
const IID kFlashIid = {0xD27CDB6C, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Sets a property or calls a method of `object` by name with at most one text argument.
void CallByName(IDispatch* object, const wchar_t* name, WORD kind, const wchar_t* text) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        log(L"flash [ no %s ]", name);
        return;
    }
    VARIANT arg;
    VariantInit(&arg);
    DISPPARAMS params = {};
    DISPID named = DISPID_PROPERTYPUT;
    if (text) {
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocString(text);
        params.rgvarg = &arg;
        params.cArgs = 1;
    }
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    VARIANT result;
    VariantInit(&result);
    object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, &result, nullptr, nullptr);
    VariantClear(&result);
    VariantClear(&arg);
}

bool Given(const wchar_t* text) { return text && *text; }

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

int IsWBRegUser() {
    return static_cast<int>(GetPrivateProfileIntW(L"WBID", L"ID", 1, WbConfigPath().c_str()));
}

bool IsShowPassWordTips() {
    const std::string tip = FieldText(XConfigData::Inst()->GetUserDetailInfo()->szPassWordTip);
    if (tip.size() < 6) return true;
    return tip.size() < 9 && tip.find_first_not_of("0123456789") == std::string::npos;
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
    const std::string address =
        BuildPageAddress(ReadUrlKey(pageKey.c_str()), login, external, brand, HomeFallback::Yes);
    return OpenAddress(control, address, external, NoBrowser::Unused);
}

bool OpenWkeWebUrl(void* control, std::string pageKey, bool login, bool external, bool brand) {
    const std::string address =
        BuildPageAddress(ReadUrlKey(pageKey.c_str()), login, external, brand, HomeFallback::Yes);
    return OpenAddress(control, address, external, NoBrowser::UsedWhenGiven);
}

bool OpenWebNewUrl(void* control, std::string path, bool login, bool external, bool brand) {
    const std::string address = BuildPageAddress(path, login, external, brand, HomeFallback::No);
    return OpenAddress(control, address, false, NoBrowser::Unused);
}

bool OpenWeb(void* control, std::string address, bool external) {
    return OpenAddress(control, address, external, NoBrowser::Unused);
}

void WebForward(void* control) {
    if (const zq::ComPtr<IWebBrowser2> browser = BrowserOf(control)) browser->GoForward();
}

void WebBack(void* control) {
    if (const zq::ComPtr<IWebBrowser2> browser = BrowserOf(control)) browser->GoBack();
}

void WebRefreash(void* control) {
    if (const zq::ComPtr<IWebBrowser2> browser = BrowserOf(control)) browser->Refresh();
}

bool PlayFlash(void* control, const wchar_t* movie, const wchar_t* request, const wchar_t* windowMode,
               const wchar_t* scriptAccess) {
    if (!Given(movie)) return false;
    log(L"flash [%s]", movie);
    zq::ComPtr<IDispatch> flash;
    if (!control || !static_cast<DuiLib::CActiveXUI*>(control)->GetControl(kFlashIid, flash.put_void()) ||
        !flash)
        return false;
    CallByName(flash.get(), L"WMode", DISPATCH_PROPERTYPUT, Given(windowMode) ? windowMode : L"Transparent");
    log(L"flash [ play ]");
    CallByName(flash.get(), L"Movie", DISPATCH_PROPERTYPUT, movie);
    CallByName(flash.get(), L"DisableLocalSecurity", DISPATCH_METHOD, nullptr);
    CallByName(flash.get(), L"AllowScriptAccess", DISPATCH_PROPERTYPUT,
               Given(scriptAccess) ? scriptAccess : L"always");
    if (Given(request)) CallByName(flash.get(), L"CallFunction", DISPATCH_METHOD, request);
    log(L"flash [ play  Release ]");
    return true;
}

}  // namespace XClientCommon
