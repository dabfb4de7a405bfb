// Machine queries and small helpers: the adapter address (real and through the adapter-list
// seam), a file's version, bringing windows up, the seat type and the digit strip.
#include <gtest/gtest.h>

#include <windows.h>
#include <iphlpapi.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "logicbase/XClientCommon.h"
#include "WebTestSupport.h"

using namespace webtest;
using XClientCommon::_sit_type;
using XClientCommon::SIT_TYPE_0;
using XClientCommon::SIT_TYPE_1;

namespace {

// Checks small machine helpers against real Windows objects and against made-up adapters. For the
// adapter address, g_adapters describes a list that FakeAdapterList lays out as Windows would, and
// g_asked counts the calls so that the retry can be checked. These globals and the installed
// source outlive a test, so the test that sets them puts the source and the failure flag back. The
// other tests use a file, a window, room type bits, a digit strip and the names exported by the
// library.
struct FakeAdapter { UINT type; UINT length; };
std::vector<FakeAdapter> g_adapters;
bool g_failAlways = false;
int g_asked = 0;

// GetAdaptersInfo's contract: too small a buffer reports the size needed.
unsigned long FakeAdapterList(IP_ADAPTER_INFO* list, unsigned long* size) {
    // Counted before any outcome is chosen, so failed calls and size reports count too.
    ++g_asked;
    if (g_failAlways) return ERROR_NO_DATA;
    const unsigned long need = static_cast<unsigned long>(g_adapters.size() * sizeof(IP_ADAPTER_INFO));
    // An empty list needs 0 bytes, so it passes here and succeeds without writing a record.
    if (*size < need) {
        *size = need;
        return ERROR_BUFFER_OVERFLOW;
    }
    for (size_t i = 0; i < g_adapters.size(); ++i) {
        IP_ADAPTER_INFO& a = list[i];
        std::memset(&a, 0, sizeof a);
        a.Type = g_adapters[i].type;
        a.AddressLength = g_adapters[i].length;
        // Adapter 0 gets A0 to A7, adapter 1 B0 to B7, so the text tells which record was read.
        // All eight bytes are filled whatever length is claimed.
        for (unsigned b = 0; b < MAX_ADAPTER_ADDRESS_LENGTH; ++b) a.Address[b] = BYTE(0xA0 + i * 16 + b);
        // The records lie side by side in the caller's buffer and are linked into it; the last one
        // ends the chain.
        a.Next = i + 1 < g_adapters.size() ? &list[i + 1] : nullptr;
    }
    return ERROR_SUCCESS;
}

}  // namespace

TEST(innerGetMac, TheMachinesFirstEthernetAdapter) {
    ULONG size = 0;
    // The first call has no buffer and only fetches the size needed.
    GetAdaptersInfo(nullptr, &size);
    // At least one byte, so that there is a valid pointer even when no size was reported.
    std::vector<unsigned char> buffer(size ? size : 1);
    auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    const IP_ADAPTER_INFO* ethernet = nullptr;
    if (size && GetAdaptersInfo(list, &size) == ERROR_SUCCESS)
        for (const IP_ADAPTER_INFO* a = list; a && !ethernet; a = a->Next)
            if (a->Type == MIB_IF_TYPE_ETHERNET) ethernet = a;
    const std::string mac = XClientCommon::innerGetMac();
    // The expected answer depends on the machine, so the test walks the list itself. Six bytes
    // give twelve uppercase hex digits without separators.
    if (ethernet && ethernet->AddressLength == 6) {
        EXPECT_TRUE(std::regex_match(mac, std::regex("^[0-9A-F]{12}$"))) << mac;
    } else {
        EXPECT_EQ(mac, "") << "this machine has no Ethernet adapter of six bytes";
        std::printf("note: no Ethernet adapter here, so only the empty answer was checked\n");
    }
}

TEST(innerGetMac, ThroughTheAdapterListSeam) {
    XClientCommon::SetAdapterListSource(FakeAdapterList);
    struct Case { std::vector<FakeAdapter> adapters; const char* mac; };
    // In the second case the wireless adapter is skipped, the Ethernet one at index 1 gives B0
    // onwards, and the third is not reached. A claimed length of 20 is held to 8 bytes, 16 digits.
    const Case cases[] = {
        {{{MIB_IF_TYPE_ETHERNET, 6}}, "A0A1A2A3A4A5"},
        {{{IF_TYPE_IEEE80211, 6}, {MIB_IF_TYPE_ETHERNET, 6}, {MIB_IF_TYPE_ETHERNET, 6}}, "B0B1B2B3B4B5"},
        {{{IF_TYPE_IEEE80211, 6}, {MIB_IF_TYPE_LOOPBACK, 6}}, ""},
        {{}, ""},
        {{{MIB_IF_TYPE_ETHERNET, 20}}, "A0A1A2A3A4A5A6A7"},   // at most the record's 8 bytes
        {{{MIB_IF_TYPE_ETHERNET, 0}}, ""},
    };
    for (const Case& c : cases) {
        g_adapters = c.adapters;
        g_asked = 0;
        EXPECT_EQ(XClientCommon::innerGetMac(), c.mac) << c.adapters.size();
        // The first buffer has room for one record, so lists of none or one are answered at once,
        // and the list of three needs a second call.
        EXPECT_EQ(g_asked, c.adapters.size() > 1 ? 2 : 1) << "asked again with the size reported";
    }
    g_failAlways = true;
    g_asked = 0;
    EXPECT_EQ(XClientCommon::innerGetMac(), "");
    // An error other than a short buffer is also tried once more, and then the answer is empty.
    EXPECT_EQ(g_asked, 2) << "one retry";
    g_failAlways = false;
    // Puts the real source back, as the setting holds for the whole process.
    XClientCommon::SetAdapterListSource(nullptr);
}

TEST(GetFileVersion, MajorAndMinorOfTheVersionResource) {
    std::string version = "kept";
    std::string fixture = Folder() + "\\lbweb_version_fixture.dll";
    // The path parameter is a plain char pointer, hence the address of the first character instead
    // of c_str().
    EXPECT_TRUE(XClientCommon::GetFileVersion(&fixture[0], version));
    EXPECT_EQ(version, "3.17");

    // Set again so that the last check can show that no failure touches the output.
    version = "kept";
    std::string missing = Folder() + "\\no_such_file.dll";
    EXPECT_FALSE(XClientCommon::GetFileVersion(&missing[0], version));
    std::string noResource = Folder() + "\\saved_plain.txt";
    // This file exists but holds no version resource, a different failure from the missing file
    // above.
    WriteFile("saved_plain.txt", "not a program");
    EXPECT_FALSE(XClientCommon::GetFileVersion(&noResource[0], version));
    EXPECT_FALSE(XClientCommon::GetFileVersion(nullptr, version));
    EXPECT_EQ(version, "kept");
    RemoveFile("saved_plain.txt");
}

TEST(Windows, BringingUpRestoresAndShows) {
    const wchar_t* title = L"lbweb bring-up test window";
    // STATIC is a class Windows provides, so none has to be registered. The style lacks
    // WS_VISIBLE, so the window is hidden until the call below shows it.
    HWND window = CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    XClientCommon::BringGame2Top(title);
    EXPECT_TRUE(IsWindowVisible(window));
    ShowWindow(window, SW_MINIMIZE);
    // Without this the later check could pass on a window that was never minimised.
    ASSERT_TRUE(IsIconic(window));
    XClientCommon::BringWnd2Top(window);
    EXPECT_FALSE(IsIconic(window));
    // An unknown or null title must simply return; there is no result to compare.
    XClientCommon::BringGame2Top(L"no window has this title");
    XClientCommon::BringGame2Top(nullptr);
    DestroyWindow(window);
    XClientCommon::BringWnd2Top(window);   // no longer a window: nothing
    XClientCommon::BringWnd2Top(nullptr);
}

TEST(GetRoomSitType, BitsThatMakeTheFirstType) {
    struct Case { unsigned type; _sit_type sit; };
    // Any one of 0x10, 0x1000 and 0x40000 is enough, and 0x41010 has all three. Zero, the
    // neighbouring bits 0x8 and 0x20 and the top bit give the other type.
    const Case cases[] = {
        {0, SIT_TYPE_1}, {0x10, SIT_TYPE_0}, {0x1000, SIT_TYPE_0}, {0x40000, SIT_TYPE_0},
        {0x41010, SIT_TYPE_0}, {0x20, SIT_TYPE_1}, {0x8, SIT_TYPE_1}, {0x80000000u, SIT_TYPE_1},
    };
    for (const Case& c : cases) EXPECT_EQ(XClientCommon::GetRoomSitType(c.type), c.sit) << c.type;
}

TEST(GetHtmlNumerForImage, OneWholeTagPerDigit) {
    struct Case { std::wstring image; int number; std::wstring strip; };
    const std::wstring name90(90, L'n'), name91(91, L'n'), name60(60, L'm');
    // A tag is the image name plus 9 characters for a single digit, which gives the sizes below:
    // 90 + 9 = 99, 60 + 9 = 69, 28 + 9 = 37.
    auto tag = [](const std::wstring& image, const wchar_t* digit) {
        return L"{i " + image + L" 10 " + digit + L"}";
    };
    const std::wstring name28(28, L'k');
    std::wstring strip28;
    // Serves both the number of seven digits and that of eight: 7 * 37 = 259 fills the strip, and
    // the digit dropped is the last, not the first.
    for (const wchar_t* d : {L"1", L"2", L"3", L"4", L"5", L"6", L"7"}) strip28 += tag(name28, d);
    const Case cases[] = {
        {L"num.png", 305, tag(L"num.png", L"3") + tag(L"num.png", L"0") + tag(L"num.png", L"5")},
        {L"num.png", 0, tag(L"num.png", L"0")},
        {L"num.png", -7, tag(L"num.png", L"-7")},
        {L"num.png", -17, tag(L"num.png", L"-7")},   // the negative remainder, once
        {L"数字.png", 12, tag(L"数字.png", L"1") + tag(L"数字.png", L"2")},
        {name90, 4, tag(name90, L"4")},                // a tag of 99 characters fits
        {name91, 4, L""},                              // one of 100 does not
        // Tags of 69 characters: three fit in 259, the fourth is left out whole.
        {name60, 12345, tag(name60, L"1") + tag(name60, L"2") + tag(name60, L"3")},
        // Seven tags of 37 characters fill the 259 exactly; an eighth is left out.
        {name28, 1234567, strip28},
        {name28, 12345678, strip28},
        {L"n", 2147483647, L"{i n 10 2}{i n 10 1}{i n 10 4}{i n 10 7}{i n 10 4}{i n 10 8}{i n 10 3}"
                           L"{i n 10 6}{i n 10 4}{i n 10 7}"},
    };
    // Kept to compare addresses: each call returns the same buffer, so a caller must copy a strip
    // before asking for the next.
    const wchar_t* first = XClientCommon::GetHtmlNumerForImage(L"a", 1);
    for (const Case& c : cases) {
        const wchar_t* strip = XClientCommon::GetHtmlNumerForImage(c.image.c_str(), c.number);
        EXPECT_EQ(strip, first) << "one buffer, overwritten";
        EXPECT_EQ(std::wstring(strip), c.strip) << c.number;
    }
    // A null image counts as an empty name, which leaves two spaces in a row.
    EXPECT_EQ(std::wstring(XClientCommon::GetHtmlNumerForImage(nullptr, 5)), L"{i  10 5}");
}

TEST(Exports, WebDownloadAndMachineFunctionsByName) {
    // This only finds a library already loaded into the process; it does not load one.
    HMODULE base = GetModuleHandleW(L"zqHuxLogicBase.dll");
    ASSERT_NE(base, nullptr);
    // Mangled names contain the parameter types, so changing a parameter changes the name and
    // breaks callers that look it up. The two Md5Pass entries differ only in narrow or wide input.
    const char* names[] = {
        "_ZN13XClientCommon10OpenWebUrlEPvNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEbbb",
        "_ZN13XClientCommon13OpenWkeWebUrlEPvNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEbbb",
        "_ZN13XClientCommon13OpenWebNewUrlEPvNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEbbb",
        "_ZN13XClientCommon7OpenWebEPvNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEb",
        "_ZN13XClientCommon10WebForwardEPv",
        "_ZN13XClientCommon7WebBackEPv",
        "_ZN13XClientCommon11WebRefreashEPv",
        "_ZN13XClientCommon9PlayFlashEPvPKwS2_S2_S2_",
        "_ZN13XClientCommon16GetProudectTitleEv",
        "_ZN13XClientCommon15GetProudectNameEv",
        "_ZN13XClientCommon11innerGetMacB5cxx11Ev",
        "_ZN13XClientCommon11IsWBRegUserEv",
        "_ZN13XClientCommon9GetAreaIDEv",
        "_ZN13XClientCommon10IsMixedSrvEv",
        "_ZN13XClientCommon18IsShowPassWordTipsEv",
        "_ZN13XClientCommon15DownLoadAndSaveEPKwS1_",
        "_ZN13XClientCommon17DownLoadAndSaveEXEPKwS1_",
        "_ZN13XClientCommon13BringGame2TopEPKw",
        "_ZN13XClientCommon12BringWnd2TopEP6HWND__",
        "_ZN13XClientCommon14GetFileVersionEPcRNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
        "_ZN13XClientCommon14GetRoomSitTypeEj",
        "_ZN13XClientCommon20GetHtmlNumerForImageEPKwi",
        "_ZN13XClientCommon17GetIpRealAddrNameEPKcPci",
        "_ZN13XClientCommon7Md5PassEPKcPc",
        "_ZN13XClientCommon7Md5PassEPKwPc",
    };
    for (const char* n : names) EXPECT_NE(GetProcAddress(base, n), nullptr) << n;
}
