// Pure parsing: rich-text markup, escaping, image strings, colours, attribute lists.
#include "TestUtil.h"

using namespace DuiLib;

namespace {

// Turns a run list into one line that can be compared with a literal. Runs are joined by "|", and
// a text run is followed by its colour and then its font, as in "签名@#0F0F0C@f1".
std::wstring Describe(const std::vector<THtmlRun>& runs) {
    std::wstring s;
    for (auto& r : runs) {
        if (!s.empty()) s += L"|";
        if (r.kind == THtmlRun::NewLine) { s += L"NL"; continue; }
        if (r.kind == THtmlRun::Image) {
            s += L"IMG(" + r.sText.Str();
            // The frame count and index are printed only for a strip: "{i a.png 10 3}" gives
            // "IMG(a.png 10 3)", while a single picture shows just its path.
            if (r.nImageCount > 1) s += L" " + std::to_wstring(r.nImageCount) + L" " + std::to_wstring(r.nImageIndex);
            s += L")";
            continue;
        }
        s += r.sText.Str();
        // A colour of zero means the run has none, so nothing is added for it.
        if (r.dwColor) {
            wchar_t buf[16];
            swprintf(buf, 16, L"#%06X", (unsigned)(r.dwColor & 0xFFFFFF));
            s += L"@";
            s += buf;
        }
        // A negative font index means that no font was chosen.
        if (r.iFont >= 0) s += L"@f" + std::to_wstring(r.iFont);
    }
    return s;
}

TEST(Markup, RichTextRunsFromTags) {
    // The last case shows that colours nest: closing the inner tag brings back the outer red for
    // "c" instead of the default.
    struct Case { const wchar_t* in; const wchar_t* out; } cases[] = {
        {L"plain", L"plain"},
        {L"<c #ffc200>家族</c> end", L"家族@#FFC200| end"},
        {L"{i FamilyGroup\\icon_SignFlag.png}{f 1}<c #0f0f0c>签名", L"IMG(FamilyGroup\\icon_SignFlag.png)|签名@#0F0F0C@f1"},
        {L"{i a.png 10 3}x", L"IMG(a.png 10 3)|x"},
        {L"a<n>b", L"a|NL|b"},
        {L"<x unknown>text</zz>", L"text"},        // unknown tags are dropped
        {L"<c #000001>unclosed", L"unclosed@#000001"},
        {L"a<b", L"a<b"},                          // not a tag: kept as text
        {L"<c #ff0000>a<c #00ff00>b</c>c</c>", L"a@#FF0000|b@#00FF00|c@#FF0000"},
    };
    for (auto& c : cases) EXPECT_EQ(Describe(CRenderEngine::ParseHtml(c.in)), c.out) << std::wstring(c.in).size();
}

TEST(Markup, EscapedServerTextNeverBecomesATag) {
    const wchar_t* hostile[] = {
        L"</c><c #ff0000>fake", L"{i \\\\evil\\share\\x.png}", L"{f 9}big", L"<<already>>", L"{{}}", L"<n>",
    };
    for (const wchar_t* name : hostile) {
        // The name sits inside a known colour, so a tag that took effect would show up as a second
        // run, another colour or a font.
        CDuiString markup = L"<c #ffc200>" + EscapeMarkup(name) + L"</c>";
        auto runs = CRenderEngine::ParseHtml(markup);
        ASSERT_EQ(runs.size(), 1u) << Describe(runs).size();
        EXPECT_EQ(runs[0].kind, THtmlRun::Text);
        // The text must come back exactly as it went in, so the parser has to undo what
        // EscapeMarkup added.
        EXPECT_EQ(runs[0].sText, name);
        EXPECT_EQ(runs[0].dwColor & 0xFFFFFF, 0xFFC200u);
        EXPECT_EQ(runs[0].iFont, -1);
    }
}

TEST(Markup, InlineImagesOnlyFromUnderTheResourceFolder) {
    // Pairs a path with the expected verdict. Both slash styles are accepted, and so are names
    // that merely contain a device name, such as "console" or "icon_nul". "com10" passes because
    // device numbers have a single digit.
    struct Case { const wchar_t* path; bool ok; } cases[] = {
        {L"FamilyGroup\\icon_groupSmall.png", true},
        {L"FamilyGroup/viplevel/vip_level_3.png", true},
        {L"\\\\host\\share\\x.png", false},
        {L"//host/share/x.png", false},
        {L"C:\\Windows\\x.png", false},
        {L"\\abs.png", false},
        {L"..\\outside.png", false},
        {L"a\\..\\..\\b.png", false},
        {L"a.png:stream", false},
        {L"", false},
        // Device names open a device in any folder and with any extension.
        {L"nul.png", false},
        {L"FamilyGroup\\COM1.png", false},
        {L"con", false},
        {L"aux .png", false},
        {L"FamilyGroup\\lpt9", false},
        {L"FamilyGroup\\console.png", true},
        {L"FamilyGroup\\icon_nul.png", true},
        {L"com10.png", true},
        // Windows strips trailing dots and spaces: "..." or ".. " can end up as "..".
        {L"...\\outside.png", false},
        {L"a\\.. \\b.png", false},
        {L".\\icon.png", true},
    };
    for (auto& c : cases) EXPECT_EQ(CRenderEngine::IsSafeResourcePath(c.path), c.ok) << wcslen(c.path);
}

TEST(Markup, ImageStringsPlainOrWithAttributes) {
    TDrawInfo d;
    // Without attributes the whole string is the file name, however many dots it contains.
    ASSERT_TRUE(CRenderEngine::ParseImageString(L"hall\\hall.bkg.plaza1.png", d));
    EXPECT_EQ(d.sFile, L"hall\\hall.bkg.plaza1.png");
    EXPECT_FALSE(d.bHasSource);
    ASSERT_TRUE(CRenderEngine::ParseImageString(
        L"file='hall\\hall.bkg.plaza1.png' source='320,0,1600,567' dest='1,2,3,4' corner='5,5,5,5' fade='128'", d));
    EXPECT_EQ(d.sFile, L"hall\\hall.bkg.plaza1.png");
    EXPECT_TRUE(d.bHasSource);
    EXPECT_EQ(d.rcSource.left, 320);
    // The four numbers are left, top, right and bottom, not a width and height, so right is 1600
    // itself.
    EXPECT_EQ(d.rcSource.right, 1600);
    EXPECT_EQ(d.rcSource.bottom, 567);
    EXPECT_EQ(d.rcDest.right, 3);
    EXPECT_EQ(d.rcCorner.top, 5);
    EXPECT_EQ(d.uFade, 128);
    EXPECT_FALSE(CRenderEngine::ParseImageString(L"", d));
    // Attributes alone are not enough: a string that names no file is refused.
    EXPECT_FALSE(CRenderEngine::ParseImageString(L"source='1,2,3,4'", d));  // no file
}

TEST(Markup, ColoursAndFrames) {
    // Six digits carry no alpha, so it is filled in as 0xFF; eight digits keep their own, as the
    // next check shows.
    EXPECT_EQ(CRenderEngine::ParseColor(L"#000001"), 0xFF000001u);
    EXPECT_EQ(CRenderEngine::ParseColor(L"#80FF0000"), 0x80FF0000u);
    EXPECT_EQ(CRenderEngine::ParseColor(L"0xFFFFFFFF"), 0xFFFFFFFFu);
    // COLORREF stores red in the lowest byte, so 0xFF102030 becomes 0x00302010 and the alpha is
    // dropped.
    EXPECT_EQ(ArgbToColorRef(0xFF102030), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(ArgbToColorRef(0x00FFFFFF), RGB(0xFF, 0xFF, 0xFF));
    // A strip 76 wide has four frames of 19, so frame 1 runs from 19 to 38 over the full height.
    RECT f = CRenderEngine::StripFrame(76, 17, 1);
    EXPECT_EQ(f.left, 19);
    EXPECT_EQ(f.right, 38);
    EXPECT_EQ(f.bottom, 17);
}

TEST(Markup, AttributeListsWithBothQuoteKinds) {
    CLabelUI l;
    // After the C++ escapes the parser sees \' and \" inside the values, and each must yield a
    // plain quote without ending its value. The last attribute has no value, and those before it
    // must still be applied.
    l.ApplyAttributeList(L"name=\"n\" text='it\\'s' tooltip=\"say \\\"hi\\\"\" broken=");
    EXPECT_EQ(l.GetName(), L"n");
    EXPECT_EQ(l.GetText(), L"it's");
    EXPECT_EQ(l.GetToolTip(), L"say \"hi\"");
}

} // namespace
