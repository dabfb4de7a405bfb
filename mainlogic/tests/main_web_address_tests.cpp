// Second look at the web-page dialog's browser: addresses whose bytes are not UTF-8.
#include "MainTestSupport.h"

#include "testing/support/FakeWebBrowser.h"

namespace {

// The class the skin's "webpage_main_ie" names.
const CLSID kSkinBrowserClass = {
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

}  // namespace

// The hall sends UTF-8; an address in code page 936 converted as UTF-8 turns into replacement
// characters, and a 0x5C trail byte into a path separator: another page than the one named.
TEST(WebPageReview, AnAddressThatIsNotUtf8LeavesThePage) {
    // Code page 936 bytes: 公告 (B9 AB B8 E6), a character whose trail byte is 0x5C (81 5C), and
    // a lead byte cut off at the end.
    const struct { const char* name; const char* url; } cases[] = {
        {"gbk path", "https://family.example.cn/\xB9\xAB\xB8\xE6.html"},
        {"trail 0x5C", "https://family.example.cn/a\x81\x5C" "b.html"},
        {"cut lead byte", "https://family.example.cn/a\xB9"},
    };
    // The bytes are what the test says they are.
    wchar_t one[4] = {};
    ASSERT_EQ(MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, "\x81\x5C", 2, one, 4), 1);

    FakeWebBrowser browser;
    {
        FakeWebBrowser::Install factory(browser, kSkinBrowserClass);
        MainRig rig;
        zqDlgWebPage& dlg = rig.main->GetWebPageDialog();
        ASSERT_TRUE(dlg.GetBrowser() && dlg.GetBrowser()->IsCreated());
        rig.main->ShowWebPage(u8"家族公告", "https://family.example.cn/first");
        ASSERT_EQ(browser.navigations, 1);
        ClearLogs();
        for (const auto& c : cases) {
            rig.main->ShowWebPage(u8"家族公告", c.url);
            EXPECT_TRUE(IsWindowVisible(dlg.GetHWND())) << c.name;
            EXPECT_EQ(browser.navigations, 1) << c.name << ": went to " << std::string(
                browser.navigated.begin(), browser.navigated.end());
            EXPECT_EQ(dlg.GetUrl(), "https://family.example.cn/first") << c.name;
        }
        EXPECT_EQ(CountOf(ReadLogs(), "not UTF-8"), 3u) << ReadLogs();
    }
    EXPECT_EQ(browser.refs, 1);
}
