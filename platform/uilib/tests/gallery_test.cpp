// Renders the gallery skin (every control) off screen and saves it as a PNG, so anyone can
// see what the toolkit draws; also checks a few pixels of the result.
#include "TestUtil.h"
#include <cmath>

using namespace DuiLib;
using uitest::TestWindow;

namespace {

// Writes the few pictures the gallery uses into <dir>\gallery\.
void DrawGalleryImages(const std::wstring& dir) {
    ::CreateDirectory(dir.c_str(), NULL);
    ::CreateDirectory((dir + L"gallery").c_str(), NULL);
    HDC dc = ::CreateCompatibleDC(NULL);
    // Gives each painter the raw 32-bit pixels of a fresh bitmap, then writes them out as a PNG
    // under the gallery folder. ASSERT_TRUE returns from this lambda only, so DrawGalleryImages
    // carries on with the next picture.
    auto save = [&](int cx, int cy, const wchar_t* name, auto paint) {
        BYTE* bits = nullptr;
        HBITMAP bmp = CRenderEngine::CreateARGB32Bitmap(dc, cx, cy, &bits);
        HBITMAP old = (HBITMAP)::SelectObject(dc, bmp);
        paint(bits, cx, cy);
        ::SelectObject(dc, old);
        ASSERT_TRUE(CRenderEngine::SaveBitmapPng(bmp, (dir + L"gallery\\" + name).c_str()));
        ::DeleteObject(bmp);
    };
    // A four-frame button strip: normal, hot, pushed, disabled.
    save(320, 28, L"btn.png", [](BYTE* b, int cx, int cy) {
        const DWORD top[4] = {0xFFFFFFFF, 0xFFF2F8FF, 0xFFD6E6F8, 0xFFF0F0F0};
        const DWORD bottom[4] = {0xFFE3EAF2, 0xFFD4E6FA, 0xFFC2D8F0, 0xFFE6E6E6};
        const DWORD border[4] = {0xFF9FB3C8, 0xFF5C9BDB, 0xFF3D7CC0, 0xFFC8C8C8};
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x) {
                // The 320-pixel strip holds four frames of 80: x = 165 falls in frame 2 (pushed)
                // at fx = 5.
                int f = x / 80, fx = x % 80;
                DWORD t = top[f], bo = bottom[f];
                // Blends one colour channel by row. In frame 0 the red at y = 14 of 28 is (255 *
                // 14 + 227 * 14) / 28 = 241. The row y = 0 takes the pure top colour.
                auto mix = [&](int sh) { return (((t >> sh) & 0xFF) * (cy - y) + ((bo >> sh) & 0xFF) * y) / cy; };
                DWORD c = 0xFF000000 | (mix(16) << 16) | (mix(8) << 8) | mix(0);
                bool edge = fx == 0 || fx == 79 || y == 0 || y == cy - 1;
                bool corner = (fx == 0 || fx == 79) && (y == 0 || y == cy - 1);
                // The corner pixels use the window background colour tested further down, so the
                // button looks slightly rounded without needing transparency.
                if (edge) c = corner ? 0xFFF3F6FA : border[f];
                ((DWORD*)b)[y * cx + x] = c;
            }
    });
    // A small round icon.
    save(16, 16, L"icon.png", [](BYTE* b, int cx, int cy) {
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x) {
                // The centre of pixels 0 to 15 is 7.5. Distances below 6.5 are filled, those up to
                // 7.5 form a one-pixel ring, and the rest is blue: the corner (0,0) is about 10.6
                // away.
                double d = std::hypot(x - 7.5, y - 7.5);
                DWORD c = d < 6.5 ? 0xFFFFB300 : (d < 7.5 ? 0xFFE08A00 : 0xFF3A86D6);
                ((DWORD*)b)[y * cx + x] = c;
            }
    });
    // A check box: unchecked and checked.
    save(32, 16, L"check.png", [](BYTE* b, int cx, int cy) {
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x) {
                int fx = x % 16;
                bool checked = x >= 16;
                DWORD c = 0xFFF3F6FA;
                if (fx >= 1 && fx <= 14 && y >= 1 && y <= 14) {
                    bool edge = fx == 1 || fx == 14 || y == 1 || y == 14;
                    c = edge ? 0xFF7F97B2 : (checked ? 0xFF3A86D6 : 0xFFFFFFFF);
                    // The first stroke covers y = fx + 2 and fx + 3, from (4,6) to (7,10); the
                    // second covers sums 16 and 17, from (7,9) up to (11,5). Both include fx = 7,
                    // so they join there.
                    int d1 = y - fx;  // a tick: down-right then up-right
                    if (checked && ((fx >= 4 && fx <= 7 && (d1 == 2 || d1 == 3)) || (fx >= 7 && fx <= 11 && (fx + y == 16 || fx + y == 17))))
                        c = 0xFFFFFFFF;
                }
                ((DWORD*)b)[y * cx + x] = c;
            }
    });
    ::DeleteDC(dc);
}

TEST(Gallery, RendersEveryControlAndSavesAScreenshot) {
    // The trailing separator matters: DrawGalleryImages appends "gallery" and the file names
    // straight to this string.
    std::wstring res = uitest::WinPath(ZQ_SCREENS_DIR) + L"\\gallery_res\\";
    ::CreateDirectory(uitest::WinPath(ZQ_SCREENS_DIR).c_str(), NULL);
    // The pictures are written, and the resource path set, before the window builds the skin that
    // refers to them.
    DrawGalleryImages(res);
    CPaintManagerUI::SetResourcePath(res.c_str());
    std::wstring skin = uitest::WinPath(ZQ_UILIB_GALLERY) + L"\\gallery.xml";
    TestWindow w(skin.c_str());
    ASSERT_NE(w.Create(NULL, L"gallery", WS_POPUP, 0, 0, 0, 720, 520), (HWND)NULL);
    CPaintManagerUI& pm = w.m_pm;
    ASSERT_NE(pm.GetRoot(), nullptr);

    // Content the skin cannot hold: rows, combo items, rich edit text.
    auto* desk = static_cast<DeskListUI*>(pm.FindControl(L"desk"));
    const wchar_t* names[] = {L"龙腾四海", L"星辰大海", L"逍遥派", L"江湖客栈", L"风云再起", L"青云阁", L"天下第一", L"月光宝盒", L"水墨江南"};
    int i = 0;
    for (const wchar_t* n : names) {
        CDialogBuilder b;
        CControlUI* row = b.Create(
            L"<HorizontalLayout height=\"30\" inset=\"8,0,8,0\" childpadding=\"6\">"
            L"<Label width=\"16\" bkimage=\"file='gallery\\icon.png' dest='0,7,16,23'\"/>"
            L"<Label name=\"name\" showhtml=\"true\"/><Label name=\"count\" width=\"60\" textcolor=\"#FF7A8794\"/>"
            L"<Button name=\"join\" text=\"加入\" width=\"52\" height=\"24\"/></HorizontalLayout>");
        ASSERT_NE(row, nullptr);
        CDuiString markup;
        // The name is escaped before it goes between the colour tags, so a character such as < in
        // it stays text. Only the first row gets the orange colour.
        markup.Format(L"<c %s>%s</c>", i == 0 ? L"#d83b01" : L"#1f3d5c", EscapeMarkup(n).GetData());
        // Children are reached by their position in the markup above: 0 is the icon, 1 the name, 2
        // the count and 3 the button. Reordering the markup breaks these indexes.
        static_cast<CContainerUI*>(row)->GetItemAt(1)->SetText(markup);
        CDuiString count;
        count.Format(L"%d 人", 12 + i * 7);
        static_cast<CContainerUI*>(row)->GetItemAt(2)->SetText(count);
        if (i % 2) row->SetBkColor(0xFFF7F9FC);
        desk->Add(row);
        ++i;
    }
    auto* combo = static_cast<CComboUI*>(pm.FindControl(L"combo"));
    for (const wchar_t* t : {L"定时 5 分钟", L"定时 10 分钟", L"定时 30 分钟"}) {
        auto* e = new CListLabelElementUI;
        e->SetText(t);
        combo->Add(e);
    }
    combo->SelectItem(1);
    auto* rich = static_cast<CRichEditUI*>(pm.FindControl(L"rich"));
    rich->SetText(L"富文本编辑 RichEdit：\r家族公告：本周六晚八点家族战，请大家准时上线！\r链接 http://example.com");
    static_cast<CListUI*>(pm.FindControl(L"list"))->SelectItem(1);
    // The layout has to run before the hover is set, because Center works from the position the
    // button has been given.
    pm.UpdateLayout();
    pm.SetTestHover(pm.FindControl(L"btn_hot"), UITest::Center(pm.FindControl(L"btn_hot")));

    HBITMAP bmp = UITest::Render(&pm, 720, 520);
    ASSERT_NE(bmp, (HBITMAP)NULL);
    std::wstring out = uitest::WinPath(ZQ_SCREENS_DIR) + L"\\uilib_gallery.png";
    EXPECT_TRUE(UITest::SaveBitmap(bmp, out.c_str()));
    EXPECT_NE(::GetFileAttributes(out.c_str()), INVALID_FILE_ATTRIBUTES);
    // The caption's gradient, the window background and a button face.
    DWORD cap = UITest::PixelAt(bmp, 300, 2);
    // Compares the blue byte with the red one. White has both at 255 and would fail, so a caption
    // that was not drawn is noticed.
    EXPECT_GT(cap & 0xFF, ((cap >> 16) & 0xFF) + 80);  // blue, not the white background
    EXPECT_EQ(UITest::PixelAt(bmp, 705, 505) & 0xFFFFFF, 0xF3F6FAu);
    RECT ok = pm.FindControl(L"btn_ok")->GetPos();
    // Samples inside the button's outer edge: the normal frame's border in btn.png has a blue
    // value of 0xC8, which would fail the check below.
    DWORD face = UITest::PixelAt(bmp, ok.left + 4, ok.top + 3) & 0xFFFFFF;
    EXPECT_GT(face & 0xFF, 0xE0u);
    ::DeleteObject(bmp);
    ::DestroyWindow(w.GetHWND());
}

} // namespace
