// Picture objects in the toolkit's real rich edit: registration, where they draw, frames,
// loading, reloading, saving and the limits on what they open.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <psapi.h>

#include <algorithm>

#include "host/HostStartup.h"
#include "platform/imageole/tests/TestSupport.h"

using namespace oletest;

namespace {

// Drives a picture server DLL and the objects it creates inside a rich edit, checking
// registration, measured rectangles, drawn pixels, animation, reloading, saving and refused input.
// A global environment starts OLE and GDI+ and registers the server before the first test. Tests
// on an edit insert pictures, ask GetRect for their place, render the window to a bitmap and
// compare pixels there, so layout and drawing are checked against each other. Others read the
// object's own bitmap through its data interface. Registry entries and the server's clock outlive
// a single test, so a test that changes them must put them back before the next one runs.
class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // OLE comes first because creating the pictures needs COM on this thread; an ASSERT here
        // stops the set-up before the server is registered.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        Gdiplus::GdiplusStartupInput input;
        // The tests use GDI+ themselves, for instance to read back a saved JPEG, so this start-up
        // is needed whatever the server does for itself.
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
        RegisterPictureServer(BinFolder());
    }
    void TearDown() override {
        // Shut down in the reverse order of SetUp, with the token that GdiplusStartup filled in.
        Gdiplus::GdiplusShutdown(m_token);
        OleUninitialize();
    }
    ULONG_PTR m_token = 0;
};
// The variable exists for its initialiser, which hands the environment to the test framework
// before main runs. The framework owns the object from then on, so nothing here may delete it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

using Picture = EditFixture;

// Colours are 0xRRGGBB, the reverse byte order of a COLORREF, so a raw GetPixel result must be
// converted before it is compared with these.
const DWORD kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// The full path picks the copy in BinFolder over a DLL of the same name elsewhere. Each successful
// call adds a reference to the module, which the caller has to release.
HMODULE LoadServer() { return LoadLibraryW((BinFolder() + L"\\ImageOleCtrl.dll").c_str()); }

std::wstring ReadRegString(HKEY root, const std::wstring& key, const wchar_t* name) {
    wchar_t buf[1024] = {};
    DWORD size = sizeof(buf);
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return L"<none>";
    return buf;
}

// Relative to HKEY_CLASSES_ROOT; for a user's own entry the same path goes under Software\Classes
// in HKEY_CURRENT_USER.
const wchar_t kServerKey[] = L"CLSID\\{C5B3A481-21E3-4CAB-8ABD-3C6A85892AD2}\\InprocServer32";

TEST(Registration, HostRegistersTheServerAfterItWasRemoved) {
    // Keeps the module loaded while its exported function is called through a bare pointer.
    zq::UniqueModule server(LoadServer());
    ASSERT_TRUE(server);
    // The step through void* avoids a direct cast between unrelated function pointer types, which
    // compilers may warn about.
    auto unregister = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(server.get(), "DllUnregisterServer")));
    ASSERT_NE(unregister, nullptr);
    ASSERT_EQ(unregister(), S_OK);
    zq::ComPtr<IImageOleObject> pic;
    // Shows that unregistering took effect; without this the creation after the new registration
    // would prove nothing.
    EXPECT_EQ(CreatePicture(&pic), REGDB_E_CLASSNOTREG);

    RegisterPictureServer(BinFolder());
    ASSERT_EQ(CreatePicture(&pic), S_OK);
    EXPECT_EQ(ReadRegString(HKEY_CLASSES_ROOT, kServerKey, nullptr), BinFolder() + L"\\ImageOleCtrl.dll");
    EXPECT_EQ(ReadRegString(HKEY_CLASSES_ROOT, kServerKey, L"ThreadingModel"), L"Apartment");
    // The callback is the same class asked for its own interface, and is the edit's callback.
    zq::ComPtr<IImageOleCallback> callback;
    ASSERT_EQ(CoCreateInstance(CLSID_ImageOle, nullptr, CLSCTX_INPROC_SERVER, IID_IImageOleCallback,
                               callback.put_void()), S_OK);
    // The two interfaces tell the roles apart: the callback object must offer the rich edit
    // callback and the picture must not, although both come from the same class.
    EXPECT_TRUE(callback.As<IRichEditOleCallback>(IID_IRichEditOleCallback));
    EXPECT_FALSE(pic.As<IRichEditOleCallback>(IID_IRichEditOleCallback));
    EXPECT_TRUE(pic.As<IOleObject>(IID_IOleObject) && pic.As<IViewObject2>(IID_IViewObject2) &&
                pic.As<IDataObject>(IID_IDataObject));
}

// The class follows the server that registered last: from a folder with blanks and Chinese
// letters, and over a user's own entry left from an older registration.
TEST(Registration, TheLastServerRegisteredIsTheOneCreated) {
    // Windows merges this user branch into HKEY_CLASSES_ROOT and lets it win over the machine's
    // entry, so a stale path here would hide a registration made for the machine alone.
    const std::wstring userClass = L"Software\\Classes\\CLSID\\{C5B3A481-21E3-4CAB-8ABD-3C6A85892AD2}";
    {
        // The inner scope closes the key before the server registers itself over it.
        zq::RegKey stale;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (userClass + L"\\InprocServer32").c_str(), 0, nullptr, 0,
                                  KEY_WRITE, nullptr, stale.put(), nullptr), ERROR_SUCCESS);
        const wchar_t gone[] = L"C:\\gone\\ImageOleCtrl.dll";
        // The size is in bytes and includes the terminating null, as a REG_SZ value needs; sizeof
        // on the array gives both.
        RegSetValueExW(stale.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(gone), sizeof(gone));
    }
    const std::wstring folder = TempFolder(L"dir with \u7A7A\u683C \u56FE\u7247");
    const std::wstring copy = folder + L"\\ImageOleCtrl.dll";
    ASSERT_TRUE(CopyFileW((BinFolder() + L"\\ImageOleCtrl.dll").c_str(), copy.c_str(), FALSE));
    RegisterPictureServer(folder);
    EXPECT_EQ(ReadRegString(HKEY_CLASSES_ROOT, kServerKey, nullptr), copy);
    {
        // The picture is released at the end of this scope, before COM is asked to unload unused
        // servers; a live object would keep the copied DLL in use.
        zq::ComPtr<IImageOleObject> pic;
        EXPECT_EQ(CreatePicture(&pic), S_OK);
        // The full path matters: a bare file name could match the DLL loaded from BinFolder and
        // hide that the wrong server answered.
        EXPECT_TRUE(GetModuleHandleW(copy.c_str())) << "the copy serves the class";
    }
    CoFreeUnusedLibraries();
    // The user entry goes first and the usual server is registered after it, so later tests create
    // their pictures from BinFolder again and not from the temporary copy.
    RegDeleteTreeW(HKEY_CURRENT_USER, userClass.c_str());
    RegisterPictureServer(BinFolder());
}

TEST(Registration, RefusedMachineClassesGoToTheUsersOwn) {
    // HKEY_CLASSES_ROOT made to stand for a key that refuses every write (it was deleted), as
    // the machine's classes refuse a user without rights.
    zq::RegKey readOnly;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\ZqImageOleReadOnly", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, readOnly.put(), nullptr), ERROR_SUCCESS);
    // The key is deleted while its handle is still open. The handle stays usable as an override
    // target, but writing through it fails.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ZqImageOleReadOnly"), ERROR_SUCCESS);
    const std::wstring userKey = std::wstring(L"Software\\Classes\\") + kServerKey;
    // Clears an entry left by an earlier registration, so the values read at the end can only come
    // from the call made under the override.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{C5B3A481-21E3-4CAB-8ABD-3C6A85892AD2}");
    // Loading the DLL and finding its export happen before the override, which leaves the
    // registration call alone to run under it.
    zq::UniqueModule server(LoadServer());
    auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(server.get(), "DllRegisterServer")));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, readOnly.get()), ERROR_SUCCESS);
    // The result is held and checked after the override is lifted. The override applies to the
    // whole process, so an early return in between would leave later tests with a dead classes
    // root.
    const HRESULT hr = reg();
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, userKey, nullptr), BinFolder() + L"\\ImageOleCtrl.dll");
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, userKey, L"ThreadingModel"), L"Apartment");
    // A user entry left behind would take precedence over the machine's, so it is removed before
    // the normal registration is restored.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{C5B3A481-21E3-4CAB-8ABD-3C6A85892AD2}");
    RegisterPictureServer(BinFolder());
}

TEST_F(Picture, EachPictureShowsWhereGetRectSaysAlsoScrolledAndZoomed) {
    Append(L"ab");
    auto red = Insert(DataFile(L"red.png"));
    Append(L"cd\r\nsecond line ");
    auto blue = Insert(DataFile(L"blue.png"));
    RECT r = {}, b = {};
    ASSERT_EQ(red->GetRect(&r), S_OK);
    ASSERT_EQ(blue->GetRect(&b), S_OK);
    // red.png is 40 x 30 pixels and is shown unscaled, so these numbers are also the base for the
    // zoomed check further down.
    EXPECT_EQ(r.right - r.left, 40);
    EXPECT_EQ(r.bottom - r.top, 30);
    EXPECT_GT(b.top, r.top);
    zq::UniqueBitmap shot(Render());
    Save(shot.get(), L"imageole_pictures.png");
    EXPECT_TRUE(ShowsAt(shot.get(), r, kRed));
    EXPECT_TRUE(ShowsAt(shot.get(), b, kBlue));

    // Scrolled: many lines push the first pictures out of view, a third one shows at the end.
    for (int i = 0; i < 40; ++i) Append(L"\r\nline");
    Append(L"\r\nend ");
    auto last = Insert(DataFile(L"red.png"));
    // Moves the view to the end of the text, which brings the last picture into view and pushes
    // the first one above it.
    re->EndDown();
    shot.reset(Render());
    // Rectangles are asked for again after scrolling, since the ones read earlier describe the old
    // scroll position.
    RECT l = {}, r2 = {};
    ASSERT_EQ(last->GetRect(&l), S_OK);
    ASSERT_EQ(red->GetRect(&r2), S_OK);
    // A rectangle above the view is still reported, with negative coordinates, rather than being
    // clipped or refused.
    EXPECT_LT(r2.bottom, 0) << "the first picture scrolled up out of view";
    EXPECT_GT(l.top, 0);
    EXPECT_LT(l.bottom, kHeight);
    Save(shot.get(), L"imageole_scrolled.png");
    EXPECT_TRUE(ShowsAt(shot.get(), l, kRed));

    // Zoomed: twice the size, still where GetRect says.
    ASSERT_TRUE(re->SetZoom(2, 1));
    re->EndDown();
    shot.reset(Render());
    ASSERT_EQ(last->GetRect(&l), S_OK);
    EXPECT_EQ(l.right - l.left, 80);
    EXPECT_EQ(l.bottom - l.top, 60);
    Save(shot.get(), L"imageole_zoomed.png");
    EXPECT_TRUE(ShowsAt(shot.get(), l, kRed));
}

TEST_F(Picture, WidePictureIsScaledToTheEditWidthLessTheMarginKeepingItsAspect) {
    auto wide = Insert(DataFile(L"wide.png"));
    RECT rc = {}, client = {};
    ASSERT_EQ(wide->GetRect(&rc), S_OK);
    ASSERT_EQ(re->GetTextHost()->TxGetClientRect(&client), S_OK);
    // The client width less a margin of 40 pixels is the widest a picture may be. With a client
    // width of 400, the 600 x 60 picture would become 360 wide and 60 * 360 / 600 = 36 high.
    const LONG room = client.right - client.left - 40;
    EXPECT_EQ(rc.right - rc.left, room);
    // Multiplying before dividing keeps the precision; the integer division then rounds down, so a
    // room of 355 gives 35 and not 35.5.
    EXPECT_EQ(rc.bottom - rc.top, 60 * room / 600);
    zq::UniqueBitmap shot(Render());
    EXPECT_TRUE(ShowsAt(shot.get(), rc, 0x00C000));

    // The edit keeps the size it was given: a wider edit shows the same picture, and GetRect says so.
    const LONG width = rc.right - rc.left;
    // Renders the same window 100 pixels wider. Had the size been worked out again from the new
    // width, the picture would have grown and the width check would fail.
    shot.reset(DuiLib::UITest::Render(&w->m_pm, kWidth + 100, kHeight));
    ASSERT_EQ(wide->GetRect(&rc), S_OK);
    EXPECT_EQ(rc.right - rc.left, width);
    EXPECT_TRUE(ShowsAt(shot.get(), rc, 0x00C000));
    // Back to the usual size, so the next picture is inserted into the same layout as the first.
    shot.reset(Render());

    // A small picture keeps its size.
    auto small = Insert(DataFile(L"red.png"));
    ASSERT_EQ(small->GetRect(&rc), S_OK);
    EXPECT_EQ(rc.right - rc.left, 40);
}

TEST_F(Picture, AFaceIsFittedIntoItsSquareKeepingItsAspectAndNeverEnlarged) {
    // cx and cy are the expected size in pixels after fitting into a square with sides of box. For
    // red.png in 24 the longer side sets the scale, 24 / 40, and the height becomes 30 * 24 / 40 =
    // 18.
    struct Case {
        const wchar_t* file;
        int box;
        LONG cx, cy;
        DWORD colour;
    } cases[] = {
        {L"blue.png", 24, 24, 24, kBlue},  // 30 x 30
        {L"red.png", 24, 24, 18, kRed},    // 40 x 30 goes down by its longer side
        {L"blue.png", 32, 30, 30, kBlue},  // smaller than the square: its own size
    };
    // Keeps the objects with their colours for a second pass, because each insertion can move the
    // ones already on the line. Pixels are compared only when the row is complete.
    std::vector<std::pair<zq::ComPtr<IImageOleObject>, DWORD>> shown;
    for (const Case& c : cases) {
        auto pic = Insert(DataFile(c.file), 3, true, 2, c.box);   // side by side: the edit draws them on one bottom
        RECT rc = {};
        ASSERT_EQ(pic->GetRect(&rc), S_OK) << c.file;
        EXPECT_EQ(rc.right - rc.left, c.cx) << c.file << " in " << c.box;
        EXPECT_EQ(rc.bottom - rc.top, c.cy) << c.file << " in " << c.box;
        shown.emplace_back(pic, c.colour);
    }
    zq::UniqueBitmap shot(Render());
    for (auto& s : shown) {
        // Read anew after the render; the rectangle from the insertion loop checked the size, not
        // the final position.
        RECT rc = {};
        ASSERT_EQ(s.first->GetRect(&rc), S_OK);
        EXPECT_TRUE(ShowsAt(shot.get(), rc, s.second));
    }
    zq::ComPtr<IImageOleObject> pic;
    ASSERT_EQ(CreatePicture(&pic), S_OK);
    // A sizing value outside the accepted ones must be refused with an error rather than taken as
    // some default.
    EXPECT_EQ(pic->SetSizing(3, 24), E_INVALIDARG);
}

// Objects of different heights share lines with text: each shows where GetRect says, also on
// the lines a long row of faces wraps to.
TEST_F(Picture, ObjectsShowWhereGetRectSaysOnSharedAndWrappedLines) {
    const struct {
        const char* what;
        int faces;   // 12 px faces after one natural-size picture
    } cases[] = {{"a picture and faces", 3}, {"a row of faces wrapping", 30}};
    for (const auto& c : cases) {
        // Empties the edit, so the second case starts on a fresh first line and not behind the
        // first case's row.
        re->SetText(L"");
        // The natural-size picture is at index 0, which is how the loop below knows to expect red
        // there and blue for the faces.
        std::vector<zq::ComPtr<IImageOleObject>> shown{Insert(DataFile(L"red.png"), 1, true, 0, 0)};
        for (int i = 0; i < c.faces; ++i) {
            shown.push_back(Insert(DataFile(L"blue.png"), 2, true, 2, 12));
            Append(L" ");
        }
        Append(L"end");
        zq::UniqueBitmap shot(Render());
        // All rectangles are checked after the whole row is in place, so objects on the first line
        // are tested with the final line heights and wrapping.
        for (size_t i = 0; i < shown.size(); ++i) {
            RECT rc = {};
            ASSERT_EQ(shown[i]->GetRect(&rc), S_OK) << c.what << " " << i;
            EXPECT_TRUE(ShowsAt(shot.get(), rc, i == 0 ? kRed : kBlue)) << c.what << " " << i;
        }
    }
}

// What the edit asks of the object to measure and draw it.
zq::UniqueBitmap BitmapOf(const zq::ComPtr<IImageOleObject>& pic) {
    zq::ComPtr<IDataObject> data = pic.As<IDataObject>(IID_IDataObject);
    FORMATETC f = {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM m = {};
    // A null pUnkForRelease means that the receiver must free the bitmap, which is what lets it be
    // handed to UniqueBitmap. For any other medium, or on failure, the result is empty.
    if (!data || FAILED(data->GetData(&f, &m)) || m.tymed != TYMED_GDI || m.pUnkForRelease) return zq::UniqueBitmap();
    return zq::UniqueBitmap(m.hBitmap);
}

// Turns a COLORREF into the 0xRRGGBB form of the colour constants. The point must lie inside the
// bitmap: GetPixel's failure value, CLR_INVALID, would come out of this conversion as white.
DWORD BitmapPixel(HBITMAP bmp, int x, int y) {
    zq::MemoryDC dc(CreateCompatibleDC(nullptr));
    // GDI lets a bitmap be selected into one device context at a time, so callers must have
    // deselected it from their own before calling this.
    zq::SelectedObject sel(dc.get(), bmp);
    const COLORREF c = GetPixel(dc.get(), x, y);
    return DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c);
}

TEST_F(Picture, GetDataGivesANewBitmapOfTheShownSizeOnTheBackColour) {
    zq::ComPtr<IImageOleObject> pic;
    ASSERT_EQ(CreatePicture(&pic), S_OK);
    EXPECT_FALSE(BitmapOf(pic)) << "nothing loaded, nothing to draw";
    Bstr path(DataFile(L"halfclear.png"));
    ASSERT_EQ(pic->LoadFile(path.p), S_OK);
    pic->SetBackColor(RGB(255, 255, 0));
    // Both bitmaps are alive together, so different handles prove separate bitmaps; after freeing
    // the first, its handle value could be used again for the second.
    zq::UniqueBitmap a = BitmapOf(pic), b = BitmapOf(pic);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    BITMAP info = {};
    ASSERT_TRUE(GetObjectW(a.get(), sizeof(info), &info));
    EXPECT_EQ(info.bmWidth, 20);
    EXPECT_EQ(info.bmHeight, 20);
    // The picture is 20 pixels wide with its left half opaque: x = 2 falls in the red half and x =
    // 17 in the clear one.
    EXPECT_EQ(BitmapPixel(a.get(), 2, 10), kRed);
    EXPECT_EQ(BitmapPixel(a.get(), 17, 10), 0xFFFF00u) << "the transparent half shows the back colour";
    GUID format = {};
    ASSERT_EQ(pic->GetRawFormat(&format), S_OK);
    EXPECT_TRUE(format == Gdiplus::ImageFormatPNG);
    BSTR got = nullptr;
    ASSERT_EQ(pic->GetFilePath(&got), S_OK);
    EXPECT_EQ(std::wstring(got), DataFile(L"halfclear.png"));
    // The path comes back as a string the caller owns, so each successful call has to be paired
    // with a free.
    SysFreeString(got);
}

TEST_F(Picture, TheViewDrawsTheCurrentFrameIntoTheBoundsItIsGiven) {
    zq::ComPtr<IImageOleObject> pic = LoadedPicture(DataFile(L"halfclear.png"));
    ASSERT_TRUE(pic);
    SIZEL extent = {};
    ASSERT_EQ(pic.As<IViewObject2>(IID_IViewObject2)->GetExtent(DVASPECT_CONTENT, -1, nullptr, &extent), S_OK);
    // HIMETRIC counts 2540 units to the inch, so 20 pixels at 96 per inch are about 529. The
    // tolerance of 30 is slightly more than one pixel, about 26 units, and absorbs rounding.
    EXPECT_NEAR(extent.cx, 20 * 2540 / 96, 30);   // HIMETRIC
    zq::WindowDC screen(nullptr);
    // Made from the screen's context on purpose: a new memory context holds a monochrome bitmap,
    // and a bitmap compatible with that would lose the colours.
    zq::UniqueBitmap target(CreateCompatibleBitmap(screen.get(), 60, 60));
    zq::MemoryDC dc(CreateCompatibleDC(screen.get()));
    {
        // This scope ends before the pixels are read, which frees the bitmap for BitmapPixel to
        // select into its own context.
        zq::SelectedObject sel(dc.get(), target.get());
        const RECT all = {0, 0, 60, 60};
        FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // The 20 pixel picture is stretched to 40, so its red half covers x from 10 to 29 and its
        // clear half 30 to 49. The points tested, 14 and 45, stay well away from that boundary.
        const RECT bounds = {10, 10, 50, 50};   // twice the picture's size
        ASSERT_EQ(OleDraw(pic.get(), DVASPECT_CONTENT, dc.get(), &bounds), S_OK);
    }
    EXPECT_EQ(BitmapPixel(target.get(), 5, 30), 0u) << "nothing outside the bounds";
    EXPECT_EQ(BitmapPixel(target.get(), 14, 30), kRed);
    EXPECT_EQ(BitmapPixel(target.get(), 45, 30), 0xFFFFFFu) << "the back colour under the clear half";
}

TEST_F(Picture, ObjectsOfOneFileShareItsPictureUntilTheFileIsWrittenAgain) {
    const std::wstring path = TempFolder(L"shared") + L"\\face.png";
    ASSERT_TRUE(CopyFileW(DataFile(L"red.png").c_str(), path.c_str(), FALSE));
    zq::ComPtr<IImageOleObject> first = LoadedPicture(path);
    // The original time of writing is kept so it can be put on the replacement file, making the
    // two look alike by path and time.
    FILETIME written = {};
    {
        zq::UniqueHandle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        GetFileTime(f.get(), nullptr, nullptr, &written);
    }
    // Other bytes of the same size under the same time of writing: still the shared picture.
    ASSERT_TRUE(CopyFileW(DataFile(L"blue.png").c_str(), path.c_str(), FALSE));
    {
        // Changing a file time needs just the right to write attributes. The handle closes with
        // the scope, before the file is opened again for loading.
        zq::UniqueHandle f(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(SetFileTime(f.get(), nullptr, nullptr, &written));
    }
    zq::ComPtr<IImageOleObject> second = LoadedPicture(path);
    // Red although the file now holds blue: the second object took the picture already loaded for
    // this path and time and did not read the new contents.
    EXPECT_EQ(BitmapPixel(BitmapOf(second).get(), 5, 5), kRed);
    // A new time of writing is a new picture.
    ULARGE_INTEGER later = {{written.dwLowDateTime, written.dwHighDateTime}};
    // File times count in units of 100 nanoseconds, so this moves the time on by one second. The
    // 64-bit union carries an overflow of the low half into the high half.
    later.QuadPart += 10000000;
    const FILETIME next = {later.LowPart, later.HighPart};
    {
        zq::UniqueHandle f(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(SetFileTime(f.get(), nullptr, nullptr, &next));
    }
    zq::ComPtr<IImageOleObject> third = LoadedPicture(path);
    EXPECT_EQ(BitmapPixel(BitmapOf(third).get(), 5, 5), kBlue);
    // The object loaded first keeps the old picture; a newer version of the file reaches new loads
    // and does not change what existing objects show.
    EXPECT_EQ(BitmapPixel(BitmapOf(first).get(), 5, 5), kRed);
}

TEST_F(Picture, ATimerStepMovesTheFramesByTheirDelays) {
    auto manual = ServerExport<PFN_ImageOleUseManualClock>("ImageOleUseManualClock");
    auto advance = ServerExport<PFN_ImageOleAdvanceClock>("ImageOleAdvanceClock");
    ASSERT_TRUE(manual && advance);
    // With the manual clock, time moves only by the amounts passed to advance, which makes checks
    // of single milliseconds repeatable.
    manual(TRUE);
    auto first = Insert(DataFile(L"anim.gif"));
    RECT rc = {};
    ASSERT_EQ(first->GetRect(&rc), S_OK);
    // Asks for the rectangle on every call, because inserting another picture can move this one,
    // and samples its centre, away from the edges.
    const auto shown = [&](const zq::ComPtr<IImageOleObject>& pic) {
        RECT r = {};
        pic->GetRect(&r);
        zq::UniqueBitmap shot(Render());
        return Rgb(shot.get(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // Delays of 0, 5 and 20 hundredths show for 100, 100 and 200 ms.
    struct Step { DWORD ms; DWORD colour; } steps[] = {
        {0, kRed}, {99, kRed}, {1, kGreen}, {99, kGreen}, {1, kBlue}, {199, kBlue}, {1, kRed}};
    for (const Step& s : steps) {
        advance(s.ms);
        EXPECT_EQ(shown(first), s.colour) << "after " << s.ms << " ms more";
    }
    // A second object of the same file has frames of its own.
    advance(100);
    auto second = Insert(DataFile(L"anim.gif"));
    EXPECT_EQ(shown(first), kGreen);
    EXPECT_EQ(shown(second), kRed);
    zq::UniqueBitmap bitmap = BitmapOf(first);
    // The object's own bitmap must follow the current frame too, not just the drawing in the edit.
    EXPECT_EQ(BitmapPixel(bitmap.get(), 20, 20), kGreen);
    zq::UniqueBitmap shot(Render());
    Save(shot.get(), L"imageole_frames.png");
    // Gives the clock back to real time; a test that leaves it manual would stop the animations of
    // those after it.
    manual(FALSE);
}

// The edit's host as an object sees it, with the rectangles it is asked to invalidate.
class RecordingHost : public ITextHost {
public:
    // Borrows the real host without taking a reference, so that host must outlive this object.
    explicit RecordingHost(ITextHost* real) : r(real) {}
    std::vector<RECT> invalidated;
    // Forwarded as it is, so an interface obtained this way belongs to the real host and calls
    // made through it are not recorded.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return r->QueryInterface(riid, ppv); }
    // The fixed counts mean that releasing never deletes this object; its lifetime is that of the
    // variable in the test.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    HDC TxGetDC() override { return r->TxGetDC(); }
    INT TxReleaseDC(HDC hdc) override { return r->TxReleaseDC(hdc); }
    WINBOOL TxShowScrollBar(INT a, WINBOOL b) override { return r->TxShowScrollBar(a, b); }
    WINBOOL TxEnableScrollBar(INT a, INT b) override { return r->TxEnableScrollBar(a, b); }
    WINBOOL TxSetScrollRange(INT a, LONG b, INT c, WINBOOL d) override { return r->TxSetScrollRange(a, b, c, d); }
    WINBOOL TxSetScrollPos(INT a, INT b, WINBOOL c) override { return r->TxSetScrollPos(a, b, c); }
    void TxInvalidateRect(LPCRECT prc, WINBOOL mode) override {
        // A null rectangle stands for the whole client area. It is recorded as -1 on all sides, so
        // it still counts as a call but cannot match an object's real rectangle.
        invalidated.push_back(prc ? *prc : RECT{-1, -1, -1, -1});
        // Passed on after recording, so the edit still repaints as it would without this wrapper.
        r->TxInvalidateRect(prc, mode);
    }
    void TxViewChange(WINBOOL a) override { r->TxViewChange(a); }
    WINBOOL TxCreateCaret(HBITMAP a, INT b, INT c) override { return r->TxCreateCaret(a, b, c); }
    WINBOOL TxShowCaret(WINBOOL a) override { return r->TxShowCaret(a); }
    WINBOOL TxSetCaretPos(INT a, INT b) override { return r->TxSetCaretPos(a, b); }
    WINBOOL TxSetTimer(UINT a, UINT b) override { return r->TxSetTimer(a, b); }
    void TxKillTimer(UINT a) override { r->TxKillTimer(a); }
    void TxScrollWindowEx(INT a, INT b, LPCRECT c, LPCRECT d, HRGN e, LPRECT f, UINT g) override {
        r->TxScrollWindowEx(a, b, c, d, e, f, g);
    }
    void TxSetCapture(WINBOOL a) override { r->TxSetCapture(a); }
    void TxSetFocus() override { r->TxSetFocus(); }
    void TxSetCursor(HCURSOR a, WINBOOL b) override { r->TxSetCursor(a, b); }
    WINBOOL TxScreenToClient(LPPOINT a) override { return r->TxScreenToClient(a); }
    WINBOOL TxClientToScreen(LPPOINT a) override { return r->TxClientToScreen(a); }
    HRESULT TxActivate(LONG* a) override { return r->TxActivate(a); }
    HRESULT TxDeactivate(LONG a) override { return r->TxDeactivate(a); }
    HRESULT TxGetClientRect(LPRECT a) override { return r->TxGetClientRect(a); }
    HRESULT TxGetViewInset(LPRECT a) override { return r->TxGetViewInset(a); }
    HRESULT TxGetCharFormat(const CHARFORMATW** a) override { return r->TxGetCharFormat(a); }
    HRESULT TxGetParaFormat(const PARAFORMAT** a) override { return r->TxGetParaFormat(a); }
    COLORREF TxGetSysColor(int a) override { return r->TxGetSysColor(a); }
    HRESULT TxGetBackStyle(TXTBACKSTYLE* a) override { return r->TxGetBackStyle(a); }
    HRESULT TxGetMaxLength(DWORD* a) override { return r->TxGetMaxLength(a); }
    HRESULT TxGetScrollBars(DWORD* a) override { return r->TxGetScrollBars(a); }
    HRESULT TxGetPasswordChar(TCHAR* a) override { return r->TxGetPasswordChar(a); }
    HRESULT TxGetAcceleratorPos(LONG* a) override { return r->TxGetAcceleratorPos(a); }
    HRESULT TxGetExtent(LPSIZEL a) override { return r->TxGetExtent(a); }
    HRESULT OnTxCharFormatChange(const CHARFORMATW* a) override { return r->OnTxCharFormatChange(a); }
    HRESULT OnTxParaFormatChange(const PARAFORMAT* a) override { return r->OnTxParaFormatChange(a); }
    HRESULT TxGetPropertyBits(DWORD a, DWORD* b) override { return r->TxGetPropertyBits(a, b); }
    HRESULT TxNotify(DWORD a, void* b) override { return r->TxNotify(a, b); }
    HIMC TxImmGetContext() override { return r->TxImmGetContext(); }
    void TxImmReleaseContext(HIMC a) override { r->TxImmReleaseContext(a); }
    HRESULT TxGetSelectionBarWidth(LONG* a) override { return r->TxGetSelectionBarWidth(a); }

private:
    ITextHost* r;
};

TEST_F(Picture, AFrameChangeInvalidatesTheObjectsOwnRectangleWhileItIsInView) {
    auto manual = ServerExport<PFN_ImageOleUseManualClock>("ImageOleUseManualClock");
    auto advance = ServerExport<PFN_ImageOleAdvanceClock>("ImageOleAdvanceClock");
    ASSERT_TRUE(manual && advance);
    manual(TRUE);
    RecordingHost host(re->GetTextHost());
    Append(L"still ");
    auto still = Insert(DataFile(L"red.png"));
    Append(L" moving ");
    auto moving = Insert(DataFile(L"anim.gif"));
    // Replaces the host each picture was given on insertion. The edit itself keeps its real host,
    // so what is recorded comes from the pictures and not from the edit's own repainting.
    still->SetTextHost(&host);
    moving->SetTextHost(&host);
    advance(50);
    EXPECT_TRUE(host.invalidated.empty()) << "no frame changed yet";
    // Together with the 50 ms before, this reaches the 100 ms of the first frame, so exactly one
    // change is due.
    advance(50);
    RECT rc = {};
    ASSERT_EQ(moving->GetRect(&rc), S_OK);
    // One entry, although both pictures report to this host: the still one must not ask for a
    // repaint when the clock moves.
    ASSERT_EQ(host.invalidated.size(), 1u);
    EXPECT_TRUE(EqualRect(&host.invalidated[0], &rc));

    for (int i = 0; i < 40; ++i) Append(L"\r\nline");
    re->EndDown();
    // Drops the record of the earlier frame change, so anything found below was caused by the next
    // step of the clock.
    host.invalidated.clear();
    // From 100 ms to 400 ms the animation passes two frame changes, at 200 and 400, and neither
    // may cause a repaint while the picture is out of view.
    advance(300);
    EXPECT_TRUE(host.invalidated.empty()) << "scrolled out of view";
    manual(FALSE);
}

TEST_F(Picture, AnEmptyFileShowsLoadingUntilItIsReloaded) {
    const std::wstring path = TempFolder(L"loading") + L"\\received.png";
    // A file of zero bytes stands for one still being received, and inserting it must succeed,
    // unlike a file whose contents are not a picture.
    ASSERT_TRUE(WriteBytes(path, {}));
    Append(L"receiving ");
    auto pic = Insert(path, 12);
    RECT rc = {};
    ASSERT_EQ(pic->GetRect(&rc), S_OK);
    EXPECT_EQ(rc.right - rc.left, 32) << "the loading picture's size";
    zq::UniqueBitmap shot(Render());
    Save(shot.get(), L"imageole_loading.png");
    // Counts pixels whose lowest byte, the blue part, is under half. This shows that something
    // dark was drawn without tying the test to the exact image.
    int dark = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) dark += (Rgb(shot.get(), x, y) & 0xFF) < 0x80;
    EXPECT_GT(dark, 4) << "the loading picture's dark dots";
    BSTR got = nullptr;
    ASSERT_EQ(pic->GetFilePath(&got), S_OK);
    EXPECT_EQ(std::wstring(got), path);
    SysFreeString(got);

    // The file arrives: reloading shows it at its own size.
    ASSERT_TRUE(CopyFileW(DataFile(L"red.png").c_str(), path.c_str(), FALSE));
    Bstr b(path);
    ASSERT_EQ(pic->LoadFile(b.p), S_OK);
    // Loading replaces the picture held by the object, and Redraw then makes the edit measure and
    // paint it; the size and pixels are checked after both.
    ASSERT_EQ(pic->Redraw(), S_OK);
    ASSERT_EQ(pic->GetRect(&rc), S_OK);
    EXPECT_EQ(rc.right - rc.left, 40);
    EXPECT_EQ(rc.bottom - rc.top, 30);
    shot.reset(Render());
    Save(shot.get(), L"imageole_loaded.png");
    EXPECT_TRUE(ShowsAt(shot.get(), rc, kRed));
}

// The message view is read-only: a picture that arrives there takes its own size, and stays one
// character of the text.
TEST_F(Picture, AReceivedPictureTakesItsSizeInAReadOnlyEdit) {
    const std::wstring path = TempFolder(L"readonly") + L"\\received.png";
    ASSERT_TRUE(WriteBytes(path, {}));
    Append(L"a");
    auto pic = Insert(path, 12);
    Append(L"b");
    // Set after the text and the picture are in, so the reload and the redraw are the operations
    // that meet the read-only state.
    re->SetReadOnly(true);
    ASSERT_TRUE(CopyFileW(DataFile(L"red.png").c_str(), path.c_str(), FALSE));
    Bstr b(path);
    ASSERT_EQ(pic->LoadFile(b.p), S_OK);
    EXPECT_EQ(pic->Redraw(), S_OK);
    // Attach takes over the reference that came with the returned pointer instead of adding
    // another, so it is released exactly once.
    zq::ComPtr<IRichEditOle> reole = zq::ComPtr<IRichEditOle>::Attach(re->GetRichEditOle());
    ASSERT_TRUE(reole);
    EXPECT_EQ(reole->GetObjectCount(), 1);
    // The letter a, one character for the object and the letter b. A replacement that inserted a
    // second object or left a blank behind would change this count.
    EXPECT_EQ(re->GetTextLength(), 3);
    EXPECT_TRUE(re->IsReadOnly());
    RECT rc = {};
    ASSERT_EQ(pic->GetRect(&rc), S_OK);
    EXPECT_EQ(rc.right - rc.left, 40);
    EXPECT_EQ(rc.bottom - rc.top, 30);
    zq::UniqueBitmap shot(Render());
    EXPECT_TRUE(ShowsAt(shot.get(), rc, kRed));
}

TEST_F(Picture, ReloadingSwapsTheFileShown) {
    re->SetReadOnly(true);   // as the message view
    Append(L"x ");
    auto pic = Insert(DataFile(L"red.png"), 5);
    Append(L" y");
    Bstr blue(DataFile(L"blue.png"));
    ASSERT_EQ(pic->LoadFile(blue.p), S_OK);
    ASSERT_EQ(pic->Redraw(), S_OK);
    RECT rc = {};
    ASSERT_EQ(pic->GetRect(&rc), S_OK);
    EXPECT_EQ(rc.right - rc.left, 30);
    zq::UniqueBitmap shot(Render());
    EXPECT_TRUE(ShowsAt(shot.get(), rc, kBlue));
    // Looks over the whole window at every second pixel both ways. A remainder of the old picture
    // two pixels wide and high is enough to be found.
    for (int y = 0; y < kHeight; y += 2)
        for (int x = 0; x < kWidth; x += 2) ASSERT_NE(Rgb(shot.get(), x, y), kRed) << x << "," << y;
    // Wine's rich edit gives the object's character as a blank.
    EXPECT_EQ(std::wstring(re->GetText().GetData()), L"x   y") << "the text around the object is untouched";
    int id = 0;
    pic->GetId(&id);
    // The identifier given on insertion belongs to the object and survives the change of file.
    EXPECT_EQ(id, 5);
}

TEST_F(Picture, AnObjectKeptAfterItsEditIsGoneNoLongerUsesTheEdit) {
    Append(L"kept ");
    auto kept = Insert(DataFile(L"anim.gif"));
    RECT rc = {};
    ASSERT_EQ(kept->GetRect(&rc), S_OK);
    CloseEdit();
    EXPECT_FALSE(SUCCEEDED(kept->GetRect(&rc)));
    // Checked as an exact value because S_FALSE also counts as success: with no edit left,
    // redrawing is a harmless no-op and not an error.
    EXPECT_EQ(kept->Redraw(), S_FALSE);
    auto advance = ServerExport<PFN_ImageOleAdvanceClock>("ImageOleAdvanceClock");
    ASSERT_NE(advance, nullptr);
    advance(1000);   // would invalidate through the host that is gone
    BSTR got = nullptr;
    // What the object knows by itself, such as its path, must stay available without an edit.
    ASSERT_EQ(kept->GetFilePath(&got), S_OK);
    SysFreeString(got);
}

TEST_F(Picture, SaveAsWritesTheFormatTheExtensionNames) {
    zq::ComPtr<IImageOleObject> pic = LoadedPicture(DataFile(L"red.png"));
    ASSERT_TRUE(pic);
    // The upper-case extension also checks that the format is chosen without regard to case.
    const std::wstring out = TempFolder(L"save") + L"\\copy.JPG";
    // Removes a copy left by an earlier run, which could otherwise satisfy the checks even if
    // nothing was written.
    DeleteFileW(out.c_str());
    Bstr jpg(out);
    ASSERT_EQ(pic->SaveAs(jpg.p), S_OK);
    Gdiplus::Bitmap saved(out.c_str());
    ASSERT_EQ(saved.GetLastStatus(), Gdiplus::Ok);
    GUID format = {};
    saved.GetRawFormat(&format);
    EXPECT_TRUE(format == Gdiplus::ImageFormatJPEG);
    EXPECT_EQ(saved.GetWidth(), 40u);
    Gdiplus::Color c;
    saved.GetPixel(20, 15, &c);
    // JPEG is lossy, so the centre pixel is tested for being clearly red and not for an exact
    // value.
    EXPECT_GT(c.GetR(), 200);
    EXPECT_LT(c.GetG(), 60);
    Bstr unknown(TempFolder(L"save") + L"\\copy.xyz");
    EXPECT_FALSE(SUCCEEDED(pic->SaveAs(unknown.p)));
}

// Files a received message could name: none may be opened or decoded.
std::vector<uint8_t> PngHeader(uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Writes width and then height with the highest byte first, as PNG stores them; 4097 becomes
    // 0, 0, 0x10, 0x01.
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    // The data stops after the header, with no image behind it, so the declared size is the one
    // thing large about these files.
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

// Every frame adds 15 bytes, so 1000 frames make a file of about 15 KB: the frame count can be
// tested without the file size coming into play.
std::vector<uint8_t> GifWithFrames(int frames) {
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    for (int i = 0; i < frames; ++i)
        b.insert(b.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0});
    b.push_back(0x3B);
    return b;
}

TEST_F(Picture, LoadFileRefusesRemotePathsAndPicturesOverTheLimits) {
    const std::wstring dir = TempFolder(L"bombs");
    const auto file = [&](const wchar_t* name, const std::vector<uint8_t>& bytes) {
        const std::wstring p = dir + L"\\" + name;
        EXPECT_TRUE(WriteBytes(p, bytes));
        return p;
    };
    const std::wstring huge = dir + L"\\huge.png";
    {
        // A small declared size of 16 x 16 leaves the length of the file as what sets this case
        // apart.
        std::vector<uint8_t> head = PngHeader(16, 16);
        zq::UniqueHandle f(CreateFileW(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD n = 0;
        WriteFile(f.get(), head.data(), DWORD(head.size()), &n, nullptr);
        LARGE_INTEGER end;
        // One byte over 32 MiB. Moving the end of the file sets the length without writing that
        // much data from here.
        end.QuadPart = 32ll * 1024 * 1024 + 1;
        SetFilePointerEx(f.get(), end, nullptr, FILE_BEGIN);
        SetEndOfFile(f.get());
    }
    std::vector<uint8_t> tallJpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0x13, 0x89, 0, 16, 1, 1, 0x11, 0};
    // The prefixed path names a picture that opens normally by its plain path, so its refusal
    // comes from the form of the path. The sizes of 4097 and the 1001 frames are declared in tiny
    // files and must be refused although little data is present.
    const std::wstring cases[] = {
        L"http://127.0.0.1/a.png",
        L"\\\\127.0.0.1\\share\\a.png",
        L"//127.0.0.1/share/a.png",
        L"\\\\?\\" + DataFile(L"red.png"),
        dir + L"\\nul",
        dir + L"\\missing.png",
        file(L"text.png", {'h', 'e', 'l', 'l', 'o'}),
        huge,
        file(L"wide.png", PngHeader(4097, 10)),
        file(L"tall.png", PngHeader(10, 4097)),
        file(L"tall.jpg", tallJpeg),
        file(L"frames.gif", GifWithFrames(1001)),
    };
    for (const std::wstring& path : cases) {
        zq::ComPtr<IImageOleObject> pic;
        ASSERT_EQ(CreatePicture(&pic), S_OK);
        Bstr b(path);
        EXPECT_FALSE(SUCCEEDED(pic->LoadFile(b.p))) << std::string(path.begin(), path.end());
        BSTR got = nullptr;
        // After a refused load the object must report no path, so a caller cannot mistake it for
        // one that holds the file.
        EXPECT_EQ(pic->GetFilePath(&got), S_FALSE);
    }
    // At the limits themselves the pictures open.
    for (const std::wstring& path : {file(L"thousand.gif", GifWithFrames(1000)), DataFile(L"red.png")})
        EXPECT_TRUE(LoadedPicture(path));
}

}  // namespace

namespace {

// A GIF whose first frame covers its w x h screen in colour 1 (white) and whose other frames
// each set one pixel: a few bytes per frame, and every frame drawn covers the whole screen.
std::vector<uint8_t> ScreenGif(uint16_t w, uint16_t h, int frames) {
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                              0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 2});
    // Codes of 3 bits: a clear code before every two pixels keeps the table from growing.
    std::vector<uint8_t> data;
    // bits holds the codes not yet written, lowest bit first, and count says how many of its bits
    // are in use; after each call fewer than 8 remain.
    uint32_t bits = 0, count = 0;
    const auto put = [&](uint32_t code) {
        // Putting 4, 1 and 1 gives 4 + (1 << 3) + (1 << 6) = 0x4C in nine bits: one byte is
        // written out and one bit waits for the next code.
        bits |= code << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8) data.push_back(uint8_t(bits));
    };
    // Two pixels per round at nine bits. 360 x 360 pixels take 64800 rounds, about 73 KB. The test
    // inside the loop leaves out the second pixel when the total is odd.
    for (uint32_t i = 0; i < uint32_t(w) * h; i += 2) {
        put(4);
        put(1);
        if (i + 1 < uint32_t(w) * h) put(1);
    }
    put(5);
    // Writes the remaining bits as a last byte, padded with zeros; without it the end code could
    // be cut off.
    if (count) data.push_back(uint8_t(bits));
    // GIF image data is split into blocks led by a one-byte length, so a block holds at most 255
    // bytes, and a block of length zero ends the data.
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        b.push_back(uint8_t(n));
        b.insert(b.end(), data.begin() + at, data.begin() + at + n);
    }
    b.push_back(0);
    // Starts at 1 because the full-screen frame is already written. Each later frame sets a pixel
    // in the top row and leaves the rest of the screen as it was.
    for (int i = 1; i < frames; ++i)
        b.insert(b.end(), {0x2C, uint8_t(i % 256), 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0});
    b.push_back(0x3B);
    return b;
}

// Returns the memory committed by the whole process, so what the server allocates inside this
// process is counted along with the test's own use.
SIZE_T TouchedBytes() {
    PROCESS_MEMORY_COUNTERS c = {};
    c.cb = sizeof(c);
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c));
    return c.PagefileUsage;
}

// Received animations are many small files whose frames draw large: the frames the server
// keeps drawn are bounded for the whole process, not per file.
TEST(PictureCache, FramesKeptDrawnAreBoundedAcrossFiles) {
    auto manual = ServerExport<PFN_ImageOleUseManualClock>("ImageOleUseManualClock");
    auto advance = ServerExport<PFN_ImageOleAdvanceClock>("ImageOleAdvanceClock");
    ASSERT_TRUE(manual && advance);
    manual(TRUE);
    const std::wstring dir = TempFolder(L"cache");
    std::vector<zq::ComPtr<IImageOleObject>> pics;
    for (int i = 0; i < 6; ++i) {
        const std::wstring path = dir + L"\\anim" + std::to_wstring(i) + L".gif";
        // The files have 48 to 53 frames and so differ in contents as well as in name; all have at
        // least the 48 frames played below.
        ASSERT_TRUE(WriteBytes(path, ScreenGif(360, 360, 48 + i)));
        pics.push_back(LoadedPicture(path));
        ASSERT_TRUE(pics.back());
    }
    // Taken after loading, so the cost of opening the files is left out and the growth measured
    // comes from drawing frames.
    const SIZE_T before = TouchedBytes();
    // 6 files x 48 frames x 360 x 360 x 4 bytes: 149 MB if every frame were kept.
    for (int frame = 0; frame < 48; ++frame) {
        // The bitmap returned is freed at once, so the memory that stays in use is what the server
        // keeps and not what the test holds.
        for (const auto& pic : pics) ASSERT_TRUE(BitmapOf(pic));
        advance(100);
    }
    // Taking the smaller of the two values keeps the unsigned subtraction from wrapping to a huge
    // number if memory use has fallen since the start.
    const SIZE_T grown = TouchedBytes() - std::min(before, TouchedBytes());
    // The bound of 96 MiB lies well below the 149 MB of all frames. At 518400 bytes a frame it
    // leaves room for about 194 of the 288 drawn, plus whatever else the process allocates.
    EXPECT_LT(grown, SIZE_T(96) << 20) << grown / (1 << 20) << " MiB";
    // Frames beyond what is kept still draw.
    zq::UniqueBitmap last = BitmapOf(pics.back());
    ASSERT_TRUE(last);
    // The point lies far below the top row that the later frames touch, so it must be white from
    // the first frame whichever frame is current.
    EXPECT_EQ(BitmapPixel(last.get(), 100, 100), 0xFFFFFFu);

    manual(FALSE);
}

}  // namespace

