// Opening pages: the one address builder behind OpenWebUrl, OpenWkeWebUrl and OpenWebNewUrl,
// the shell (a recorder here) and a fake browser inside a real toolkit ActiveX control.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "UIlib.h"
#include "logicbase/XClientCommon.h"
#include "testing/support/FakeWebBrowser.h"
#include "WebTestSupport.h"

using namespace webtest;

namespace {

// The Url and Wke rows name these keys, while defaulturl serves as the base when the chosen page
// is empty. The script and local values each contain "http" away from their start, so a check that
// merely searched for it would let them through.
const char kPages[] =
    "[url]\r\ndefaulturl=http://default.test\r\nmaintainmsg=notice/maintain.html\r\n"
    "whole=https://whole.test/x\r\nquery=https://q.test/p?a=1&b=2#top\r\n"
    "spaced=a b+c%d.html\r\nchinese=页面.html\r\n"
    "script=javascript:alert('http')\r\nlocal=file:///c:/http.exe\r\n";

// Each character that would end or change the login query's values.
const char kSecret[] = "S3cr&t#+%k n";

}  // namespace

// Each row sets the pages and the user, makes one call and then checks three things: the returned
// flag, what the browser was told to show and what the shell was handed. A row expects its address
// in exactly one of the two places, or in neither when it is refused.
TEST(PageAddresses, TableOfFlagsBasesFallbacksAndEncoding) {
    // The log is read before the calls, so that the text already in it can be cut off later and
    // only this test's lines are searched.
    const std::string logBefore = TodaysLog();
    WriteFile("config\\url.ini", kPages);
    ShellRecorder shell;
    DebugRecorder debug;
    FakeWebBrowser browser;
    // The fake is installed before the control is created from its class. Locals are destroyed in
    // reverse order, so the control goes first, then the installation and last the browser they
    // refer to; keep the declarations in this order.
    FakeWebBrowser::Install installed(browser);
    DuiLib::CActiveXUI control;
    // DuiLib otherwise puts off creating the ActiveX object until the control is painted, and
    // nothing paints it here.
    control.SetDelayCreate(false);
    ASSERT_TRUE(control.CreateControl(kFakeWebBrowserClass));
    // The living control may hold references of its own, so the count after creation is the
    // baseline for the leak check, not zero.
    const LONG held = browser.refs;

    // The enumerator's number is what a failure prints after "fn=": 0 for Url, 1 for Wke and 2 for
    // New.
    enum Fn { Url, Wke, New };
    enum Where { Shell, Browser, Refused };
    // For Url and Wke, page is a key of the [url] section; for New it is the path or whole address
    // itself. A refused row has a null address, which the loop never reads.
    struct Case {
        Fn fn; const char* home; const char* brand; const char* popup; const char* page;
        const char* token; bool login, external, brandFlag;
        Where where; const wchar_t* address;
    };
    // In the login rows '&', '#', '+', '%' and the space are encoded, while ':', '/', '?' and '='
    // stay. So "p?a=1&b=2#top" becomes "p?a=1%26b=2%23top": left bare, the '&' would start a new
    // parameter of the login query and the '#' would end the query.
    const Case cases[] = {
        // Without the login: a relative value behind the base, a whole one as it is.
        {Url, "http://home.test", "", "", "maintainmsg", "", false, true, false, Shell,
         L"http://home.test/notice/maintain.html"},
        {Url, "", "", "", "maintainmsg", "", false, true, false, Shell,
         L"http://default.test/notice/maintain.html"},
        {Url, "", "", "", "whole", "", false, true, false, Shell, L"https://whole.test/x"},
        {Url, "http://home.test", "", "", "spaced", "", false, true, false, Shell,
         L"http://home.test/a b+c%d.html"},
        {Url, "http://home.test", "https://brand.test", "", "maintainmsg", "", false, true, true, Shell,
         L"https://brand.test/notice/maintain.html"},
        // An empty brand page has no fallback without the login: "/notice/..." is no web page.
        {Url, "http://home.test", "", "", "maintainmsg", "", false, true, true, Refused, nullptr},
        {Url, "http://home.test", "", "", "script", "", false, true, false, Refused, nullptr},
        {Url, "http://home.test", "", "", "local", "", false, true, false, Refused, nullptr},
        // With the login: the token and the url= value encoded, the rest as it is.
        {Url, "http://home.test", "", "", "maintainmsg", "Tk9", true, true, false, Shell,
         L"http://home.test/Client/WebLogin.ashx?userid=42&token=Tk9&url=http://home.test/notice/maintain.html"},
        {Url, "http://home.test", "", "", "query", "Tk9", true, true, false, Shell,
         L"http://home.test/Client/WebLogin.ashx?userid=42&token=Tk9&url=https://q.test/p?a=1%26b=2%23top"},
        {Url, "http://home.test", "", "", "spaced", kSecret, true, true, false, Shell,
         L"http://home.test/Client/WebLogin.ashx?userid=42&token=S3cr%26t%23%2B%25k%20n"
         L"&url=http://home.test/a%20b%2Bc%25d.html"},
        {Url, "http://home.test", "", "", "maintainmsg", "Tk9", true, true, true, Shell,
         L"http://default.test/Client/WebLogin.ashx?userid=42&token=Tk9&url=http://default.test/notice/maintain.html"},
        // Not external: the popup page is the base and the control's browser shows it.
        {Url, "http://home.test", "", "http://popup.test", "chinese", "", false, false, false, Browser,
         L"http://popup.test/页面.html"},
        {Url, "", "", "", "maintainmsg", kSecret, true, false, false, Browser,
         L"/Client/WebLogin.ashx?userid=42&token=S3cr%26t%23%2B%25k%20n&url=/notice/maintain.html"},
        {Wke, "http://home.test", "", "http://popup.test", "maintainmsg", "", false, false, false, Browser,
         L"http://popup.test/notice/maintain.html"},
        {Wke, "", "", "", "maintainmsg", "", false, true, false, Shell,
         L"http://default.test/notice/maintain.html"},
        // OpenWebNewUrl: the path itself, no home-page fallback, never the shell.
        {New, "", "", "", "notice/maintain.html", "", false, true, false, Browser, L"/notice/maintain.html"},
        {New, "http://home.test", "", "", "x.html", "Tk9", true, true, false, Browser,
         L"http://home.test/Client/WebLogin.ashx?userid=42&token=Tk9&url=http://home.test/x.html"},
        {New, "", "", "", "http://whole.test/a b", "", false, true, false, Browser, L"http://whole.test/a b"},
    };
    // The rows share one control, browser and user, so each pass sets the pages and the token
    // again and empties both records. Without that, an address left by the row before would count
    // for this one.
    for (const Case& c : cases) {
        SetPages(c.home, c.brand, c.popup);
        SetUser(42, c.token);
        Opened().clear();
        browser.history.clear();
        bool used = false;
        if (c.fn == Url) used = XClientCommon::OpenWebUrl(&control, c.page, c.login, c.external, c.brandFlag);
        if (c.fn == Wke) used = XClientCommon::OpenWkeWebUrl(&control, c.page, c.login, c.external, c.brandFlag);
        if (c.fn == New) used = XClientCommon::OpenWebNewUrl(&control, c.page, c.login, c.external, c.brandFlag);
        const std::string label = std::string(c.page) + " home=" + c.home + " fn=" + std::to_string(c.fn);
        EXPECT_EQ(used, c.where != Refused) << label;
        // The expected history is either the one address or nothing, so comparing whole vectors
        // also catches a second navigation or one that a refused or shell row should not make.
        const std::vector<std::wstring> inBrowser =
            c.where == Browser ? std::vector<std::wstring>{c.address} : std::vector<std::wstring>{};
        EXPECT_EQ(browser.history, inBrowser) << label;
        if (c.where == Shell) {
            // This is an assertion that stops the test, because the next line reads the first
            // element and an empty list has none.
            ASSERT_EQ(Opened().size(), 1u) << label;
            EXPECT_EQ(Wide(Opened()[0]), c.address) << label;
        } else {
            EXPECT_TRUE(Opened().empty()) << label;
        }
    }
    EXPECT_EQ(browser.silent, VARIANT_TRUE);
    EXPECT_EQ(browser.refs, held) << "every browser interface is released";

    // The debug lines show each address with the token's value left out; no debug line and no
    // log line holds any part of a token.
    bool sawLogin = false;
    // Both tokens used in the table are searched for. "S3cr" is the start of the secret that no
    // encoding changes, so it would be found in the encoded form as well as in the plain one.
    for (const std::wstring& line : DebugLines()) {
        EXPECT_EQ(line.find(L"S3cr"), std::wstring::npos) << Narrow(line);
        EXPECT_EQ(line.find(L"Tk9"), std::wstring::npos) << Narrow(line);
        // The line must start with this text, which comes from the row with no popup page: its
        // address begins at "/Client". The flag proves that login addresses were traced at all;
        // without it the two searches above would also pass on an empty list.
        if (line.find(L"openurl /Client/WebLogin.ashx?userid=42&token=&url=/notice") == 0) sawLogin = true;
    }
    EXPECT_TRUE(sawLogin);
    // Skipping as many bytes as the log held before leaves what the calls appended. This relies on
    // the log only growing during the test; a shorter one would make substr throw.
    const std::string logged = TodaysLog().substr(logBefore.size());
    EXPECT_NE(logged.find("scheme \"javascript\""), std::string::npos) << "a refusal is logged";
    EXPECT_EQ(logged.find("S3cr"), std::string::npos);
    RemoveFile("config\\url.ini");
}

// Covers the answers when there is no browser to use, the schemes OpenWeb turns away and the
// length limit at its exact edge. The return values differ by function: with an empty control
// OpenWebUrl gives false and OpenWkeWebUrl true.
TEST(PageAddresses, ControlsWithoutABrowserOtherSchemesAndLongAddresses) {
    WriteFile("config\\url.ini", kPages);
    ShellRecorder shell;
    SetPages("http://home.test", "", "http://popup.test");
    SetUser(42, "Tk9");
    // This control is never given an object to create, so it exists but has no browser behind it.
    DuiLib::CActiveXUI empty;
    EXPECT_FALSE(XClientCommon::OpenWebUrl(nullptr, "maintainmsg", false, false, false));
    EXPECT_FALSE(XClientCommon::OpenWebUrl(&empty, "maintainmsg", false, false, false));
    EXPECT_FALSE(XClientCommon::OpenWkeWebUrl(nullptr, "maintainmsg", false, false, false));
    EXPECT_TRUE(XClientCommon::OpenWkeWebUrl(&empty, "maintainmsg", false, false, false))
        << "a control is given even without a browser";
    EXPECT_FALSE(XClientCommon::OpenWebNewUrl(&empty, "x.html", false, true, false));
    EXPECT_FALSE(XClientCommon::OpenWeb(nullptr, "", true)) << "an empty address";
    EXPECT_TRUE(Opened().empty());

    // OpenWeb hands the shell web pages only.
    EXPECT_TRUE(XClientCommon::OpenWeb(nullptr, "HTTPS://Up.test/a", true));
    // A local program, another scheme and a leading space are each refused, so the shell never
    // gets the chance to run or interpret them.
    EXPECT_FALSE(XClientCommon::OpenWeb(nullptr, "C:\\Windows\\notepad.exe", true));
    EXPECT_FALSE(XClientCommon::OpenWeb(nullptr, "mailto:x@y.test", true));
    EXPECT_FALSE(XClientCommon::OpenWeb(nullptr, " http://lead.test", true));
    // The scheme is accepted in capitals, yet the address is handed on with its letters unchanged.
    // The single entry also shows that the three refused addresses left nothing behind.
    EXPECT_EQ(Opened(), std::vector<std::string>{"HTTPS://Up.test/a"});

    // 2,048 bytes open whole; one more is refused rather than cut.
    FakeWebBrowser browser;
    FakeWebBrowser::Install installed(browser);
    DuiLib::CActiveXUI control;
    control.SetDelayCreate(false);
    ASSERT_TRUE(control.CreateControl(kFakeWebBrowserClass));
    const std::string head = "http://popup.test/";
    // The head is 18 bytes, so 2,030 letters bring the address to exactly 2,048.
    const std::string longest = head + std::string(2048 - head.size(), 'p');
    EXPECT_TRUE(XClientCommon::OpenWeb(&control, longest, false));
    EXPECT_EQ(browser.navigated, Wide(longest));
    EXPECT_FALSE(XClientCommon::OpenWeb(&control, longest + "p", false));
    // The limit applies to the built address, not to the path: 17 bytes of base, a slash and 2,048
    // bytes make 2,066. With the 2,030 letters of the next call the sum is 2,048 and the page
    // opens.
    EXPECT_FALSE(XClientCommon::OpenWebNewUrl(&control, std::string(2048, 'p'), false, false, false))
        << "the popup base, a slash and 2,048 bytes";
    EXPECT_TRUE(XClientCommon::OpenWebNewUrl(&control, std::string(2048 - head.size(), 'p'), false, false,
                                             false));
    // One navigation came from OpenWeb and one from OpenWebNewUrl; the two refused addresses never
    // reached the browser.
    EXPECT_EQ(browser.navigations, 2);
    RemoveFile("config\\url.ini");
}

// Back is called twice and the others once, so a back call that ended up at another method would
// show in the counts.
TEST(PageAddresses, BackForwardAndRefreshReachTheBrowser) {
    FakeWebBrowser browser;
    FakeWebBrowser::Install installed(browser);
    DuiLib::CActiveXUI control;
    control.SetDelayCreate(false);
    ASSERT_TRUE(control.CreateControl(kFakeWebBrowserClass));
    const LONG held = browser.refs;
    XClientCommon::WebBack(&control);
    XClientCommon::WebBack(&control);
    XClientCommon::WebForward(&control);
    XClientCommon::WebRefreash(&control);
    EXPECT_EQ(browser.backs, 2);
    EXPECT_EQ(browser.forwards, 1);
    EXPECT_EQ(browser.refreshes, 1);
    EXPECT_EQ(browser.refs, held);
    DuiLib::CActiveXUI empty;
    // The functions take a void pointer, and the casts give the list one element type. An empty
    // control and a null one must both be ignored without a crash.
    for (void* c : {static_cast<void*>(&empty), static_cast<void*>(nullptr)}) {
        XClientCommon::WebBack(c);
        XClientCommon::WebForward(c);
        XClientCommon::WebRefreash(c);
    }
    // The sum is still 2 + 1 + 1 from the calls on the real control, so the six calls in the loop
    // reached no browser.
    EXPECT_EQ(browser.backs + browser.forwards + browser.refreshes, 4);
}

// What the shell is handed must be a web address as a whole, whatever the centre server sent:
// the scheme with its two slashes, and nothing that would end the handler's argument.
TEST(PageAddresses, ShellTakesOnlyWholeWebAddresses) {
    // The first half of each check builds its address from maintainmsg, so the file must be there
    // before the loop.
    WriteFile("config\\url.ini", kPages);
    ShellRecorder shell;
    SetUser(42, "Tk9");
    struct Case { const char* home; bool opened; };
    const Case cases[] = {
        {"http://home.test", true},
        {"HtTpS://home.test", true},
        {"http:/home.test", false},
        {"HTTP:\\\\home.test", false},
        {"http:home.test", false},
        {"https:\\/home.test", false},
        {"  http://home.test", false},
        {"\thttp://home.test", false},
        {"%68ttp://home.test", false},
        {"http%3A//home.test", false},
        {"file:///c:/windows/notepad.exe", false},
        {"http://home.test\r\nx", false},
        {"http://home.test\x01", false},
        {"http://home.test\x7F", false},
        {"http://home.test\" --new-window \"file:///c:/x", false},
    };
    // Each text is tried twice: as the home page in front of a page path and as a whole address
    // given to OpenWeb. "http:/home.test", for example, becomes
    // "http:/home.test/notice/maintain.html" on the first way and must be refused there too.
    for (const Case& c : cases) {
        SetPages(c.home, "", "");
        Opened().clear();
        // A null control is enough here, because an external page goes to the shell and needs no
        // browser.
        EXPECT_EQ(XClientCommon::OpenWebUrl(nullptr, "maintainmsg", false, true, false), c.opened) << c.home;
        EXPECT_EQ(Opened().size(), c.opened ? 1u : 0u) << c.home;
        Opened().clear();
        EXPECT_EQ(XClientCommon::OpenWeb(nullptr, c.home, true), c.opened) << c.home;
        EXPECT_EQ(Opened().size(), c.opened ? 1u : 0u) << c.home;
    }
    RemoveFile("config\\url.ini");
}

// The 2,048-byte limit counts bytes of the code page, not characters: double-byte characters
// up to exactly 2,048 bytes reach the browser whole.
TEST(PageAddresses, LimitCountsBytesOfDoubleByteCharacters) {
    FakeWebBrowser browser;
    FakeWebBrowser::Install installed(browser);
    DuiLib::CActiveXUI control;
    control.SetDelayCreate(false);
    ASSERT_TRUE(control.CreateControl(kFakeWebBrowserClass));
    ShellRecorder shell;
    const std::string head = "http://popup.test/";  // 18 bytes
    std::string pages;
    // (2,048 - 18) / 2 gives 1,015 characters of two bytes each.
    for (size_t i = 0; i < (2048 - head.size()) / 2; ++i) pages += "页";
    const std::string longest = head + pages;
    // This holds only when the literal is two bytes long in the compiled program. In UTF-8 it
    // would be three, the text would be 3,063 bytes, and the checks below would no longer test the
    // limit.
    ASSERT_EQ(longest.size(), 2048u);
    EXPECT_TRUE(XClientCommon::OpenWeb(&control, longest, false));
    EXPECT_EQ(browser.navigated, Wide(longest));
    // In wide form the same address is 18 + 1,015 = 1,033 characters, so a limit counted after the
    // conversion would be far from reached.
    EXPECT_EQ(browser.navigated.size(), head.size() + (2048 - head.size()) / 2);
    EXPECT_TRUE(XClientCommon::OpenWeb(nullptr, longest, true));
    EXPECT_EQ(Opened(), std::vector<std::string>{longest});
    // One more double-byte character makes 2,050 bytes, and the single letter in the next call
    // makes 2,049; both are over, for the browser and for the shell.
    EXPECT_FALSE(XClientCommon::OpenWeb(&control, longest + "页", false));
    EXPECT_FALSE(XClientCommon::OpenWeb(nullptr, longest + "x", true));
    // The count stays at the one accepted address, so a refused text is not shown in a shortened
    // form either.
    EXPECT_EQ(browser.navigations, 1);
    EXPECT_EQ(Opened().size(), 1u);
}
