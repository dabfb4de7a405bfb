// The rich edit hosts real windowless text services (riched20) in a hidden window.
#include "TestUtil.h"
#include <textserv.h>

using namespace DuiLib;
using uitest::TestWindow;

namespace {

// The edit belongs to the window's control tree, so `re` is only borrowed and TearDown deletes the
// window alone. A failed ASSERT in SetUp skips the test body but still runs TearDown.
struct Rich : ::testing::Test {
    TestWindow* w = nullptr;
    CRichEditUI* re = nullptr;
    void SetUp() override {
        w = new TestWindow(
            L"<VerticalLayout><RichEdit name=\"RichEditUI_RecvMsg\" vscrollbar=\"true\" textpadding=\"2,2,2,2\"/>"
            L"<Control height=\"20\"/></VerticalLayout>");
        ASSERT_NE(w->Create(NULL, L"rich", WS_POPUP, 0, 0, 0, 300, 200), (HWND)NULL);
        re = static_cast<CRichEditUI*>(w->m_pm.FindControl(L"RichEditUI_RecvMsg"));
        ASSERT_NE(re, nullptr);
        // The layout has to run before a test starts, because several tests read positions or send
        // mouse points that come from it.
        w->m_pm.UpdateLayout();
        ASSERT_NE(re->GetTextServices(), nullptr);
        ASSERT_NE(re->GetTextHost(), nullptr);
    }
    void TearDown() override {
        ::DestroyWindow(w->GetHWND());
        // DestroyWindow delivers its last messages to the window object synchronously, so the
        // object may be deleted only after it returns.
        delete w;
    }
};

TEST_F(Rich, SetTextIsPlainTextEvenWhenItLooksLikeRtf) {
    // The text opens with the signature by which rich edits recognise RTF. If it were parsed as
    // RTF, the braces and control words would vanish and both the text and its length would
    // differ.
    const wchar_t* notice = L"{\\rtf1\\ansi {\\b bold}} 公告";
    re->SetText(notice);
    EXPECT_EQ(re->GetText(), notice);
    EXPECT_EQ(re->GetTextLength(), (long)wcslen(notice));
    re->SetText(L"");
    EXPECT_EQ(re->GetTextLength(), 0);
}

TEST_F(Rich, LimitSelectionReplaceAndTextServicesMessages) {
    re->SetLimitText(5);
    re->SetText(L"");
    // The characters are typed one by one so that the limit meets user input: seven arrive, the
    // first five stay and the last two are refused.
    for (const wchar_t* p = L"一二三四五六七"; *p; ++p) re->TxSendMessage(WM_CHAR, *p, 0);
    EXPECT_EQ(re->GetText(), L"一二三四五");
    re->SetLimitText(200);
    // The range is half open, so 1 to 3 covers the characters at 1 and 2. Replacing those two with
    // one leaves 5 - 2 + 1 = 4 characters, the length that WM_GETTEXTLENGTH reports below.
    re->SetSel(1, 3);
    EXPECT_EQ(re->GetSelText(), L"二三");
    re->ReplaceSel(L"X", false);
    EXPECT_EQ(re->GetText(), L"一X四五");
    // TxSendMessage returns an HRESULT about the delivery, while the message's own result comes
    // back through the last argument.
    LRESULT len = 0;
    ASSERT_EQ(re->TxSendMessage(WM_GETTEXTLENGTH, 0, 0, &len), S_OK);
    EXPECT_EQ(len, 4);
    EXPECT_TRUE(re->SetZoom(2, 1));
    int num = 0, den = 0;
    re->GetZoom(num, den);
    EXPECT_EQ(num, 2);
    EXPECT_EQ(den, 1);
}

TEST_F(Rich, SkinFontAndArgbTextColourReachTheTextServices) {
    w->m_pm.AddFont(4, L"宋体", 16, true, false, false);
    re->SetFont(4);
    // The colour is ARGB with an opaque alpha byte on top. A COLORREF has no alpha, so that byte
    // must be gone when the format is read back below.
    re->SetTextColor(0xFFFFFFFF);
    re->SetText(L"公告");
    CHARFORMAT2 cf = {};
    cf.dwMask = CFM_COLOR | CFM_SIZE | CFM_BOLD;
    re->SetSel(0, 1);
    re->GetSelectionCharFormat(cf);
    EXPECT_EQ(cf.crTextColor, RGB(255, 255, 255));
    // Character heights are in twips, 1440 to the inch. At 96 dots per inch a pixel is 15 twips,
    // so the 16-pixel font reads back as 240.
    EXPECT_EQ(cf.yHeight, 16 * 15);
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
}

TEST_F(Rich, TextHostClientRectIsTheControlRectInWindowCoordinates) {
    RECT rc = {};
    ASSERT_EQ(re->GetTextHost()->TxGetClientRect(&rc), S_OK);
    RECT pos = re->GetPos();
    // The scroll bar takes its width from the right side only. The other 2 pixels on each side are
    // the textpadding given in the fixture's XML.
    int sb = re->GetVerticalScrollBar()->GetFixedWidth();
    EXPECT_EQ(rc.left, pos.left + 2);
    EXPECT_EQ(rc.top, pos.top + 2);
    EXPECT_EQ(rc.right, pos.right - 2 - sb);
    EXPECT_EQ(rc.bottom, pos.bottom - 2);
}

TEST_F(Rich, EndDownScrollsToTheLastLine) {
    std::wstring text;
    // A bare carriage return ends a paragraph in a rich edit. Sixty lines are far more than the
    // 200-pixel window can show, so there is something to scroll.
    for (int i = 0; i < 60; ++i) text += L"第" + std::to_wstring(i) + L"行\r";
    re->SetText(text.c_str());
    re->HomeUp();
    EXPECT_EQ(re->GetScrollPos().cy, 0);
    re->EndDown();
    // Without this check the comparison below would also hold for a text that does not scroll at
    // all, as 0 equals 0.
    EXPECT_GT(re->GetScrollPos().cy, 0);
    EXPECT_EQ(re->GetScrollPos().cy, re->GetScrollRange().cy);
}

// Records what a delegate on the edit's notifications sees. Results are kept in fields because the
// handler runs inside re->Event and the test can look at them only afterwards.
struct LinkCatcher {
    CRichEditUI* re = nullptr;
    int links = 0;
    int nonZeroLParams = 0;
    CHARRANGE range = {0, 0};
    std::wstring selected;
    bool OnNotify(void* p) {
        TNotifyUI* m = static_cast<TNotifyUI*>(p);
        if (wcscmp(m->sType, L"link") == 0) {
            ++links;
            ENLINK* e = reinterpret_cast<ENLINK*>(m->lParam);
            EXPECT_EQ(e->msg, (UINT)WM_LBUTTONUP);
            // The range is copied out, since the ENLINK is reached through a pointer that belongs
            // to the sender of the notification.
            range = e->chrg;
            re->SetSel(e->chrg.cpMin, e->chrg.cpMax);  // the handler re-enters the services
            selected = re->GetSelText().Str();
        } else if (m->lParam != 0) {
            // A handler may cast lParam to an ENLINK, so notifications other than "link" are
            // expected to carry zero there.
            ++nonZeroLParams;
        }
        return true;
    }
};

TEST_F(Rich, LinkNotificationOnAClickOnlyCarryingEnlink) {
    // ENM_LINK lets link messages through, and ENM_CHANGE makes the later SetText produce a
    // notification that is not a link.
    re->SetEventMask(ENM_LINK | ENM_CHANGE);
    // Detection is switched on before the text is set, so that the URL is already marked as a link
    // when the mouse events arrive.
    re->SetAutoURLDetect(true);
    re->SetText(L"看 http://example.com/a 吧");
    w->m_pm.UpdateLayout();
    LinkCatcher c;
    c.re = re;
    // Attached after the first SetText, so that the notifications of the setup are not counted.
    re->OnNotify += MakeDelegate(&c, &LinkCatcher::OnNotify);
    // The Chinese character and the space take positions 0 and 1, so the 20-character URL covers 2
    // up to 22. Position 8 is the second slash, well inside it.
    POINT pt = re->PosFromChar(8);
    // PosFromChar gives the top edge of the character; 3 pixels down puts the point on the text
    // itself.
    pt.y += 3;
    TEventUI e;
    e.ptMouse = pt;
    e.Type = UIEVENT_MOUSEMOVE;
    re->Event(e);
    e.Type = UIEVENT_BUTTONDOWN;
    e.wParam = MK_LBUTTON;
    re->Event(e);
    EXPECT_EQ(c.links, 0);  // moving and pressing are not a click
    e.Type = UIEVENT_BUTTONUP;
    e.wParam = 0;
    re->Event(e);
    EXPECT_EQ(c.links, 1);
    EXPECT_EQ(c.range.cpMin, 2);
    EXPECT_EQ(c.selected, L"http://example.com/a");
    // This raises a change notification while the catcher is attached, which gives the check below
    // something to look at.
    re->SetText(L"changed");
    EXPECT_EQ(c.nonZeroLParams, 0);
}

// A do-nothing OLE object, enough to sit in the text.
struct FakeOle : IOleObject {
    // The object lives on the test's stack, so Release only counts and does not delete at zero.
    // The initial 1 is the test's own reference.
    LONG ref = 1;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IOleObject) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)++ref; }
    STDMETHODIMP_(ULONG) Release() override { return (ULONG)--ref; }
    STDMETHODIMP SetClientSite(IOleClientSite*) override { return S_OK; }
    // COM callers expect an out pointer to be null when a call fails, so it is cleared before the
    // error is returned.
    STDMETHODIMP GetClientSite(IOleClientSite** pp) override { *pp = nullptr; return E_FAIL; }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override { return S_OK; }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    STDMETHODIMP DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return S_OK; }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* p) override { *p = GUID_NULL; return S_OK; }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return S_OK; }
    // Extents are in hundredths of a millimetre, so the object claims 5 by 5 mm and takes up real
    // space in the line.
    STDMETHODIMP GetExtent(DWORD, SIZEL* s) override { s->cx = 500; s->cy = 500; return S_OK; }
    STDMETHODIMP Advise(IAdviseSink*, DWORD* c) override { *c = 1; return S_OK; }
    STDMETHODIMP Unadvise(DWORD) override { return S_OK; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* s) override { *s = 0; return S_OK; }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }
};

TEST_F(Rich, OleObjectsInsertCountAndGetByPosition) {
    re->SetText(L"ab");
    // An empty selection between "a" and "b" is the insertion point. REO_CP_SELECTION refers to
    // it, which is why the object is later found at position 1.
    re->SetSel(1, 1);
    FakeOle obj;
    REOBJECT ro = {};
    ro.cbStruct = sizeof(ro);
    ro.cp = REO_CP_SELECTION;
    ro.clsid = GUID_NULL;
    ro.poleobj = &obj;
    ro.dvaspect = DVASPECT_CONTENT;
    // An arbitrary value, stored only to check that it comes back unchanged from GetObjectAt.
    ro.dwUser = 0x1234;
    EXPECT_EQ(re->GetObjectCount(), 0);
    ASSERT_TRUE(re->InsertObject(&ro));
    EXPECT_EQ(re->GetObjectCount(), 1);
    REOBJECT got = {};
    // The flag asks for the object's pointer as well as its data. That pointer comes with a
    // reference, which the test gives back below.
    ASSERT_TRUE(re->GetObjectAt(0, &got, REO_GETOBJ_POLEOBJ));
    EXPECT_EQ(got.poleobj, static_cast<IOleObject*>(&obj));
    EXPECT_EQ(got.dwUser, 0x1234u);
    EXPECT_EQ(got.cp, 1);
    if (got.poleobj) got.poleobj->Release();
    re->SetText(L"");
    EXPECT_EQ(re->GetObjectCount(), 0);
}

TEST_F(Rich, DropTargetIsHandedOutNotRegistered) {
    // What the control hands out is the text services' own drop target, with a reference of
    // the caller's own, or nothing when the services have none (Wine's give none).
    IDropTarget* direct = nullptr;
    const HRESULT hr = re->GetTextServices()->TxGetDropTarget(&direct);
    IDropTarget* dt = re->GetTxDropTarget();
    if (FAILED(hr) || !direct) {
        EXPECT_EQ(dt, nullptr);
    } else {
        ASSERT_NE(dt, nullptr);
        // COM guarantees a stable pointer only for IUnknown, so two interface pointers are
        // compared for identity through it and not directly.
        IUnknown* a = nullptr;
        IUnknown* b = nullptr;
        ASSERT_EQ(dt->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
        ASSERT_EQ(direct->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
        EXPECT_EQ(a, b);
        a->Release();
        b->Release();
        dt->Release();
        // The services' object outlives the caller's reference.
        EXPECT_EQ(direct->DragLeave(), S_OK);
        direct->Release();
    }
    // The toolkit registers no drop target of its own on the window.
    EXPECT_EQ(::RevokeDragDrop(w->GetHWND()), DRAGDROP_E_NOTREGISTERED);
}

} // namespace

namespace {

TEST_F(Rich, ImeCharacterThroughTheWindowArrivesOnce) {
    re->SetText(L"");
    // The manager sends characters to the focused control, so without this the text would stay
    // empty.
    w->m_pm.SetFocus(re);
    ASSERT_EQ(w->m_pm.GetFocus(), re);
    ::SendMessage(w->GetHWND(), WM_IME_CHAR, L'家', 1);
    // DefWindowProc turns an IME character into WM_CHAR. Pumping the queue lets such a second copy
    // arrive, which would make the text two characters long.
    UITest::PumpMessages(20);
    EXPECT_EQ(re->GetText(), L"家");
}

} // namespace

namespace {

TEST_F(Rich, KeysReachTheFocusedEditThroughTheManager) {
    re->SetText(L"");
    w->m_pm.SetFocus(re);
    // Two letters and a backspace leave one letter, in lower case because Shift is not down.
    ASSERT_TRUE(UITest::Key(&w->m_pm, 'H'));
    ASSERT_TRUE(UITest::Key(&w->m_pm, 'I'));
    ASSERT_TRUE(UITest::Key(&w->m_pm, VK_BACK));
    EXPECT_EQ(re->GetText(), L"h");
    w->m_pm.SetFocus(nullptr);
    EXPECT_FALSE(UITest::Key(&w->m_pm, 'X'));  // nothing focused: nothing typed
    EXPECT_EQ(re->GetText(), L"h");
}

} // namespace

namespace {

// The caret is the window's, placed by the text services: when the layout moves the edit it must
// move along, not stay drawn where the edit was.
TEST_F(Rich, TheCaretFollowsTheEditWhenTheLayoutMovesIt) {
    re->SetText(L"");
    w->m_pm.SetFocus(re);
    ASSERT_TRUE(UITest::Key(&w->m_pm, 'A'));
    POINT before = {};
    ASSERT_TRUE(::GetCaretPos(&before));
    const RECT pos = re->GetPos();
    RECT client = {};
    ASSERT_EQ(re->GetTextHost()->TxGetClientRect(&client), S_OK);
    // Both the caret position and this rectangle are in the window's client coordinates, so they
    // can be compared without conversion.
    ASSERT_TRUE(::PtInRect(&client, before)) << before.x << "," << before.y;

    const int dx = 118, dy = 7;
    // The size is unchanged, so the text is not wrapped anew and the caret must move by exactly dx
    // and dy. The two differ, so swapped axes would show.
    re->SetPos(RECT{pos.left + dx, pos.top + dy, pos.right + dx, pos.bottom + dy});
    POINT after = {};
    ASSERT_TRUE(::GetCaretPos(&after));
    EXPECT_EQ(after.x, before.x + dx);
    EXPECT_EQ(after.y, before.y + dy);

    // Placing the caret again does not scroll a view that was scrolled away from it.
    std::wstring lines;
    for (int i = 0; i < 60; ++i) lines += L"line\r\n";
    re->SetSel(-1, -1);
    re->ReplaceSelW(lines.c_str(), false);
    // Inserting the lines leaves the caret at their end. HomeUp scrolls the view to the top, which
    // leaves the caret far outside it.
    re->HomeUp();
    ASSERT_EQ(re->GetScrollPos().cy, 0);
    re->SetPos(pos);
    EXPECT_EQ(re->GetScrollPos().cy, 0);
}

} // namespace

namespace {

// A selection made from right to left keeps its anchor at its right end when the layout moves
// the edit: placing the caret again must not turn the selection around, or Shift+Left then
// shrinks it from the wrong end.
TEST_F(Rich, AMovedEditKeepsTheDirectionOfASelection) {
    re->SetText(L"abcdefgh");
    w->m_pm.SetFocus(re);
    // Dragged with the mouse from "abcdef|" back to "a|b": the anchor is at 6.
    POINT from = {}, to = {};
    // In a rich edit this message takes the point to fill in wParam and the character index in
    // lParam.
    re->TxSendMessage(EM_POSFROMCHAR, (WPARAM)&from, 6, nullptr);
    re->TxSendMessage(EM_POSFROMCHAR, (WPARAM)&to, 1, nullptr);
    re->TxSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y + 3), nullptr);
    re->TxSendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y + 3), nullptr);
    re->TxSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y + 3), nullptr);
    CHARRANGE sel = {};
    // GetSel reports the lower and the higher end, whichever of them is the anchor. The direction
    // can therefore be seen only through what Shift+Left does below.
    re->GetSel(sel);
    ASSERT_EQ(sel.cpMin, 1);
    ASSERT_EQ(sel.cpMax, 6);
    const RECT pos = re->GetPos();
    re->SetPos(RECT{pos.left + 40, pos.top + 5, pos.right + 40, pos.bottom + 5});
    // Shift+Left, with Shift down in the thread's key state as the services read it.
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    // The high bit marks a key as held down. The message itself carries no Shift state, so it has
    // to be in the thread's key state.
    keys[VK_SHIFT] = 0x80;
    ::SetKeyboardState(keys);
    re->TxSendMessage(WM_KEYDOWN, VK_LEFT, 0, nullptr);
    // Shift is released again, because the key state belongs to the thread and would otherwise
    // leak into later tests.
    keys[VK_SHIFT] = 0;
    ::SetKeyboardState(keys);
    re->GetSel(sel);
    // With the anchor at 6 the moving end goes from 1 to 0 and the selection is 0 to 6. Turned
    // around, the anchor would be 1 and the result 1 to 5.
    EXPECT_EQ(sel.cpMin, 0) << "the selection was turned around";
    EXPECT_EQ(sel.cpMax, 6);
}

} // namespace
