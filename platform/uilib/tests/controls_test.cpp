// Buttons, options, lists, combo, tab layout, desk list and scrolling, driven through the
// controls' own event path (UITest) on a manager without a window.
#include "TestUtil.h"

using namespace DuiLib;

namespace {

// These tests drive controls with synthetic events and check the notifications, selection and
// geometry that result. Build parses markup, attaches the tree to the manager, gives it a client
// size in place of a window, and then empties the recorder. A test looks up controls by name, acts
// on them through UITest or directly, and reads the recorder or the positions. Asynchronous
// notifications reach the recorder only after PumpAsync. The recorder is declared after the
// manager it points to, so it is constructed later and destroyed first.
struct Built : ::testing::Test {
    CPaintManagerUI pm;
    CNotifyRecorder rec{&pm};
    // Returns void because the ASSERT macros can only be used in functions without a return value.
    void Build(const wchar_t* xml, int cx = 400, int cy = 300) {
        CDialogBuilder b;
        CControlUI* root = b.Create(xml, (UINT)0, nullptr, &pm);
        ASSERT_NE(root, nullptr);
        pm.AttachDialog(root);
        pm.SetClientSizeForTest(cx, cy);
        // Drops what building and the first layout have already sent, so a test counts only its
        // own notifications. Queued ones are not in the log yet and still arrive with the next
        // PumpAsync.
        rec.Clear();
    }
    // The cast is unchecked: T has to fit the element used in the markup. An unknown name gives
    // null.
    template <class T> T* Get(const wchar_t* name) { return static_cast<T*>(pm.FindControl(name)); }
};

TEST_F(Built, ButtonSendsMouseEnterClickAndLeave) {
    Build(L"<VerticalLayout><Button name=\"b\" height=\"30\"/><Button name=\"off\" height=\"30\" enabled=\"false\"/></VerticalLayout>");
    ASSERT_TRUE(UITest::Click(&pm, L"b"));
    ASSERT_TRUE(UITest::Leave(&pm, L"b"));
    // Click brings the mouse onto the button first, which is why mouseenter precedes click. The
    // mouseleave comes from the separate Leave call.
    EXPECT_EQ((std::vector<std::wstring>{L"mouseenter:b", L"click:b", L"mouseleave:b"}), rec.Lines());
    rec.Clear();
    // The return value is ignored on purpose; for a disabled button only the absence of a click
    // notification counts.
    UITest::Click(&pm, L"off");
    EXPECT_EQ(rec.Count(L"click"), 0);
}

TEST_F(Built, DoubleClickGivesClickDbclickClick) {
    Build(L"<VerticalLayout><Button name=\"b\" height=\"30\"/></VerticalLayout>");
    UITest::DoubleClick(&pm, L"b");
    std::vector<std::wstring> types;
    for (auto& r : rec.m_log)
        if (r.sType != L"mouseenter") types.push_back(r.sType);
    EXPECT_EQ((std::vector<std::wstring>{L"click", L"dbclick", L"click"}), types);
}

TEST_F(Built, ContextMenuNotificationOnlyWhenEnabledWithTheMousePoint) {
    Build(L"<VerticalLayout><Option name=\"with\" height=\"30\" menu=\"true\"/><Button name=\"without\" height=\"30\"/></VerticalLayout>");
    UITest::RightClick(&pm, L"with");
    UITest::RightClick(&pm, L"without");
    // Both controls were right-clicked, so a count of 1 shows that the button without the menu
    // attribute stayed silent.
    ASSERT_EQ(rec.Count(L"menu"), 1);
    for (auto& r : rec.m_log) {
        if (r.sType != L"menu") continue;
        EXPECT_EQ(r.sSender, L"with");
        // The notification has to carry the point of the right click, which the helper places at
        // the centre of the control.
        POINT c = UITest::Center(pm.FindControl(L"with"));
        EXPECT_EQ(r.ptMouse.x, c.x);
        EXPECT_EQ(r.ptMouse.y, c.y);
        EXPECT_EQ(r.lParam, 0);
    }
}

// A click handler that does the toggling in place of the option. It stores the state it finds
// before changing it, so a test can tell whether the option had already toggled itself. If it had,
// the two toggles would cancel out and the option would end up unchanged.
struct Toggler {
    COptionUI* opt;
    bool seen = false;
    bool OnClick(void* p) {
        if (wcscmp(static_cast<TNotifyUI*>(p)->sType, L"click") == 0) {
            seen = opt->IsSelected();
            opt->Selected(!opt->IsSelected());  // the handler toggles itself
        }
        return true;
    }
};

TEST_F(Built, OptionTogglesOnceAClickAndAutocheckOffLeavesItToTheHandler) {
    Build(L"<VerticalLayout><Option name=\"auto\" height=\"30\"/><Option name=\"manual\" height=\"30\" autocheck=\"false\"/></VerticalLayout>");
    // The option starts unselected, so the two clicks take it from off to on and back to off.
    auto* a = Get<COptionUI>(L"auto");
    UITest::Click(&pm, L"auto");
    EXPECT_TRUE(a->IsSelected());
    UITest::Click(&pm, L"auto");
    EXPECT_FALSE(a->IsSelected());

    auto* m = Get<COptionUI>(L"manual");
    Toggler t{m};
    m->OnNotify += MakeDelegate(&t, &Toggler::OnClick);
    UITest::Click(&pm, L"manual");
    EXPECT_FALSE(t.seen);        // the handler saw the state before its own toggle
    EXPECT_TRUE(m->IsSelected());  // exactly one toggle
    // The second click goes from selected to unselected, again through the handler alone.
    UITest::Click(&pm, L"manual");
    EXPECT_FALSE(m->IsSelected());
}

TEST_F(Built, GroupedOptionsSelectOneAndAClickNeverDeselects) {
    Build(L"<VerticalLayout><Option name=\"o1\" group=\"g\" height=\"20\" selected=\"true\"/>"
          L"<Option name=\"o2\" group=\"g\" height=\"20\"/></VerticalLayout>");
    auto* o1 = Get<COptionUI>(L"o1");
    auto* o2 = Get<COptionUI>(L"o2");
    EXPECT_TRUE(o1->IsSelected());
    UITest::Click(&pm, L"o2");
    EXPECT_TRUE(o2->IsSelected());
    EXPECT_FALSE(o1->IsSelected());
    // The same second click would switch an ungrouped option off; in a group the selection has to
    // stay, or the group would be left with none.
    UITest::Click(&pm, L"o2");
    EXPECT_TRUE(o2->IsSelected());
    o2->Selected(false);  // code may still deselect
    EXPECT_FALSE(o2->IsSelected());
}

TEST_F(Built, ListElementSendsItemclickBeforeTheListsItemselect) {
    Build(L"<List name=\"menu\"><ListContainerElement name=\"menu_exitGroup\" height=\"25\"/>"
          L"<ListLabelElement name=\"second\" text=\"2\"/></List>");
    UITest::Click(&pm, L"menu_exitGroup");
    std::vector<std::wstring> lines;
    for (auto& l : rec.Lines())
        if (l.rfind(L"mouse", 0) != 0) lines.push_back(l);
    EXPECT_EQ((std::vector<std::wstring>{L"itemclick:menu_exitGroup", L"itemselect:menu"}), lines);
    auto* list = Get<CListUI>(L"menu");
    EXPECT_EQ(list->GetCurSel(), 0);
    rec.Clear();
    UITest::Click(&pm, L"second");
    ASSERT_EQ(rec.Count(L"itemselect"), 1);
    for (auto& r : rec.m_log)
        if (r.sType == L"itemselect") {
            // The first click left item 0 selected. The second click therefore reports 1 as the
            // new index in wParam and 0 as the previous one in lParam.
            EXPECT_EQ(r.wParam, 1u);
            EXPECT_EQ(r.lParam, 0);
        }
}

TEST_F(Built, ListKeepsIndexesWhenItemsMove) {
    Build(L"<List name=\"l\"><ListLabelElement name=\"a\"/><ListLabelElement name=\"b\"/><ListLabelElement name=\"c\"/></List>");
    auto* list = Get<CListUI>(L"l");
    // Selects c, the last of a, b, c. Moving c to the front gives c, a, b: the selection has to
    // follow the control from index 2 to 0, and b moves from 1 to 2.
    list->SelectItem(2);
    CControlUI* c = Get<CControlUI>(L"c");
    ASSERT_TRUE(list->SetItemIndex(c, 0));
    EXPECT_EQ(list->GetItemAt(0), c);
    EXPECT_EQ(list->GetCurSel(), 0);
    // Each item also stores its own index, so this checks that the stored number was renewed and
    // not only the order in the list.
    EXPECT_EQ(static_cast<IListItemUI*>(Get<CControlUI>(L"b")->GetInterface(L"ListItem"))->GetIndex(), 2);
}

TEST_F(Built, ComboHoldsItemsAndReportsNoSelectionAsMinusOne) {
    Build(L"<VerticalLayout><Combo name=\"ComboUI_Times\" height=\"24\"/></VerticalLayout>");
    auto* combo = Get<CComboUI>(L"ComboUI_Times");
    EXPECT_EQ(combo->GetCurSel(), -1);
    for (const wchar_t* t : {L"10", L"20", L"30"}) {
        auto* e = new CListLabelElementUI;
        e->SetText(t);
        combo->Add(e);
    }
    EXPECT_EQ(combo->GetCount(), 3);
    EXPECT_TRUE(combo->SelectItem(1));
    EXPECT_EQ(combo->GetCurSel(), 1);
    // The combo's text is that of the selected item: index 1 is the second one added, \"20\".
    EXPECT_EQ(combo->GetText(), L"20");
    combo->RemoveAll();
    EXPECT_EQ(combo->GetCount(), 0);
    EXPECT_EQ(combo->GetCurSel(), -1);
    // Runs whatever the removal has queued while the manager still exists.
    UITest::PumpAsync(&pm);
}

TEST_F(Built, TabLayoutSelectsFromSkinAndSendsTabsetposAsyncOnlyOnChange) {
    Build(L"<VerticalLayout><TabLayout name=\"tab_btn_layout\" selectedid=\"1\">"
          L"<HorizontalLayout name=\"row0\"/><HorizontalLayout name=\"row1\"/><HorizontalLayout name=\"row2\"/>"
          L"</TabLayout></VerticalLayout>");
    auto* tab = Get<CTabLayoutUI>(L"tab_btn_layout");
    // Comes from selectedid in the markup, not from the default of the first page; the other pages
    // are hidden from the start.
    EXPECT_EQ(tab->GetCurSel(), 1);
    EXPECT_FALSE(Get<CControlUI>(L"row0")->IsVisible());
    EXPECT_TRUE(Get<CControlUI>(L"row1")->IsVisible());
    EXPECT_EQ(rec.Count(L"tabsetpos"), 0);  // queued by the layout, not sent inside it
    UITest::PumpAsync(&pm);
    EXPECT_EQ(rec.Count(L"tabsetpos"), 1);
    // Forces another layout pass with the size unchanged, to separate a repeated layout from a
    // real change of the rectangle.
    pm.NeedUpdate();
    pm.UpdateLayout();
    UITest::PumpAsync(&pm);
    EXPECT_EQ(rec.Count(L"tabsetpos"), 1);  // same rectangle: nothing new
    // The width grows from 400 to 500, so the tab layout gets a new rectangle and one more
    // notification is due.
    pm.SetClientSizeForTest(500, 300);
    UITest::PumpAsync(&pm);
    EXPECT_EQ(rec.Count(L"tabsetpos"), 2);
    tab->SelectItem(2);
    EXPECT_TRUE(Get<CControlUI>(L"row2")->IsVisible());
    EXPECT_FALSE(Get<CControlUI>(L"row1")->IsVisible());
    // Pages removed by index (through the container interface) keep the selection right.
    static_cast<IContainerUI*>(tab)->RemoveAt(0);
    // Row2 was shown at index 2. With row0 gone the same page sits at index 1, so the number
    // changes but the page does not.
    EXPECT_EQ(tab->GetCurSel(), 1);
    static_cast<IContainerUI*>(tab)->RemoveAt(1);  // the page shown: another one is shown
    // Row1 and row2 were left and row2 was removed, so only row1 remains, now at index 0.
    EXPECT_EQ(tab->GetCurSel(), 0);
    EXPECT_TRUE(Get<CControlUI>(L"row1")->IsVisible());
    UITest::PumpAsync(&pm);
}

TEST_F(Built, LayoutsShareSpaceBetweenFixedAndFlexibleChildren) {
    Build(L"<VerticalLayout inset=\"10,10,10,10\" childpadding=\"5\">"
          L"<HorizontalLayout name=\"top\" height=\"40\"><Label name=\"l\" width=\"100\"/><Label name=\"r\"/></HorizontalLayout>"
          L"<Control name=\"mid\"/><Control name=\"bottom\" height=\"20\" padding=\"0,3,0,0\"/></VerticalLayout>");
    // The inset leaves x from 10 to 390 and y from 10 to 290. The top row takes 40, and 5 of child
    // padding puts mid at 55. Bottom is 20 high and ends at 290, so it starts at 270; its own top
    // padding of 3 and the child padding of 5 end mid at 270 - 3 - 5 = 262. The childpadding of
    // the outer layout does not reach into the top row, so l and r touch at 110.
    struct Case { const wchar_t* name; RECT rc; } cases[] = {
        {L"top", {10, 10, 390, 50}},
        {L"l", {10, 10, 110, 50}},
        {L"r", {110, 10, 390, 50}},
        {L"mid", {10, 55, 390, 262}},
        {L"bottom", {10, 270, 390, 290}},
    };
    for (auto& c : cases) {
        RECT rc = pm.FindControl(c.name)->GetPos();
        // The names are plain ASCII, so narrowing them character by character loses nothing in the
        // failure message.
        EXPECT_TRUE(EqualRect(&rc, &c.rc)) << std::string(c.name, c.name + wcslen(c.name)) << ": " << rc.left << ","
                                           << rc.top << "," << rc.right << "," << rc.bottom;
    }
}

TEST_F(Built, LabelTextChangeRelaysOutItsNeighbours) {
    Build(L"<HorizontalLayout><Label name=\"name\" autocalcwidth=\"true\"/><Label name=\"after\" width=\"10\"/></HorizontalLayout>");
    auto* name = Get<CLabelUI>(L"name");
    name->SetText(L" ");
    // No UpdateLayout is called between SetText and GetPos, so the neighbour's new position has to
    // be in place by the time it is read.
    int x1 = Get<CControlUI>(L"after")->GetPos().left;
    name->SetText(L"一个很长的家族名字");
    int x2 = Get<CControlUI>(L"after")->GetPos().left;
    // Asks for a clear shift, not an exact one, because the text width depends on the font in use.
    EXPECT_GT(x2, x1 + 40);
}

TEST_F(Built, DeskListLaysOutColumnsAndScrollsToTheEnd) {
    Build(L"<VerticalLayout><DeskList name=\"DeskListUI_GroupList\" height=\"100\" vscrollbar=\"true\"/></VerticalLayout>", 200, 300);
    auto* list = Get<DeskListUI>(L"DeskListUI_GroupList");
    list->SetFixedColumns(2);
    for (int i = 0; i < 6; ++i) {
        auto* row = new CHorizontalLayoutUI;
        // Six items in two columns make three rows of 30, 50 and 30. That is 110 in a list 100
        // high, so the bar has to appear and can scroll by 10.
        row->SetFixedHeight(i == 2 ? 50 : 30);
        row->SetTag((UINT_PTR)i);
        list->Add(row);
    }
    pm.UpdateLayout();
    CScrollBarUI* sb = list->GetVerticalScrollBar();
    ASSERT_NE(sb, nullptr);
    EXPECT_TRUE(sb->IsVisible());
    // The scroll bar takes its width first, and the two columns share what is left of the 200.
    int w = (200 - sb->GetFixedWidth()) / 2;
    // Item 3 is in row 3 / 2 = 1 and column 3 % 2 = 1, so its left edge is one column width. It
    // asked for a height of 30 but is stretched to the 50 of item 2 beside it.
    RECT r3 = list->GetItemAt(3)->GetPos();
    EXPECT_EQ(r3.left, w);
    EXPECT_EQ(r3.top, 30);            // row 0 is 30 high
    EXPECT_EQ(r3.bottom - r3.top, 50);  // row 1 takes its highest item
    // The order becomes 5, 0, 1, 2, 3, 4. Items 1 and 2 now share the middle row, so the rows are
    // still 30, 50 and 30 high.
    list->SetItemIndex(list->GetItemAt(5), 0);
    EXPECT_EQ(list->GetItemAt(0)->GetTag(), 5u);
    list->EndDown();
    EXPECT_EQ(sb->GetScrollPos(), sb->GetScrollRange());
    EXPECT_EQ(list->GetItemAt(5)->GetPos().bottom, 100);  // last row flush with the bottom
    TEventUI wheel;
    wheel.Type = UIEVENT_SCROLLWHEEL;
    wheel.wParam = SB_LINEUP;
    list->GetItemAt(0)->Event(wheel);  // bubbles from the item to the list
    EXPECT_LT(sb->GetScrollPos(), sb->GetScrollRange());
}

TEST_F(Built, ScrolledToTheEndAndRowsRemovedTheLastRowStaysFlushWithTheBottom) {
    for (const wchar_t* cls : {L"VerticalLayout", L"DeskList"}) {
        // Names the class in failure messages, since both passes run the same checks.
        SCOPED_TRACE(cls);
        std::wstring xml = std::wstring(L"<VerticalLayout><") + cls + L" name=\"l\" height=\"100\" vscrollbar=\"true\"/></VerticalLayout>";
        Build(xml.c_str(), 200, 300);
        auto* list = Get<CContainerUI>(L"l");
        for (int i = 0; i < 10; ++i) {
            auto* row = new CHorizontalLayoutUI;
            row->SetFixedHeight(20);
            list->Add(row);
        }
        pm.UpdateLayout();
        list->EndDown();
        CScrollBarUI* sb = list->GetVerticalScrollBar();
        // Ten rows of 20 make 200 in a view of 100, so the end is at 100.
        ASSERT_EQ(sb->GetScrollPos(), 100);
        list->RemoveAt(9);
        list->RemoveAt(8);
        pm.UpdateLayout();
        // Eight rows make 160, so the range shrinks to 60 and the old position of 100 has to be
        // pulled back. Row 7 then ends at 8 * 20 - 60 = 100, and row 3 starts at 3 * 20 - 60 = 0.
        EXPECT_EQ(sb->GetScrollPos(), 60);
        EXPECT_EQ(list->GetItemAt(7)->GetPos().bottom, 100);  // no gap below the last row
        EXPECT_EQ(list->GetItemAt(3)->GetPos().top, 0);
        // Empties the queue, so that nothing from this tree is pending when the next pass builds
        // its own.
        UITest::PumpAsync(&pm);
    }
}

TEST_F(Built, ScrollBarStateImagesCutFourFrameStrips) {
    Build(L"<VerticalLayout vscrollbar=\"true\"><Button name=\"b\"/></VerticalLayout>");
    CScrollBarUI* sb = static_cast<CContainerUI*>(pm.GetRoot())->GetVerticalScrollBar();
    ASSERT_NE(sb, nullptr);
    sb->SetFixedWidth(19);
    sb->SetStateImage(L"thumb", L"srollbar\\thumb.png", 76, 40);
    auto* btn = Get<CButtonUI>(L"b");
    // The strip is 224 wide and holds four frames side by side, each 224 / 4 = 56 wide. Normal is
    // frame 0 (0 to 56), pushed is frame 2 (112 to 168) and disabled is frame 3 (168 to 224).
    btn->SetStateImage(L"", L"FamilyGroup\\TimeSend\\btn_OnTimeSend.png", 224, 18);
    EXPECT_EQ(CDuiString(btn->GetNormalImage()), L"file='FamilyGroup\\TimeSend\\btn_OnTimeSend.png' source='0,0,56,18'");
    EXPECT_EQ(CDuiString(btn->GetPushedImage()), L"file='FamilyGroup\\TimeSend\\btn_OnTimeSend.png' source='112,0,168,18'");
    EXPECT_EQ(CDuiString(btn->GetDisabledImage()), L"file='FamilyGroup\\TimeSend\\btn_OnTimeSend.png' source='168,0,224,18'");
}

TEST(Containers, NonOwningContainerLendsControlsAndTheOwnerGetsThemBack) {
    CPaintManagerUI owner, other;
    auto* home = new CVerticalLayoutUI;
    auto* item = new CListLabelElementUI;
    item->SetName(L"menu_item");
    home->Add(item);
    owner.AttachDialog(home);
    auto* borrower = new CListUI;
    // Has to be set before the borrower lets go of the item; otherwise RemoveAll would destroy a
    // control that home still holds.
    borrower->SetAutoDestroy(false);
    other.AttachDialog(borrower);
    borrower->Add(item);
    // Adding the item to the second tree moves its manager and its name there, although home still
    // lists it as a child.
    EXPECT_EQ(item->GetManager(), &other);
    EXPECT_EQ(other.FindControl(L"menu_item"), item);
    EXPECT_EQ(owner.FindControl(L"menu_item"), nullptr);
    borrower->RemoveAll();  // not owning: nothing is destroyed
    EXPECT_EQ(item->GetManager(), nullptr);
    // Home never dropped the item from its children, so it is not added a second time; restoring
    // manager and parent is enough to make the name resolvable again.
    item->SetManager(&owner, home, false);
    EXPECT_EQ(owner.FindControl(L"menu_item"), item);
    EXPECT_EQ(other.FindControl(L"menu_item"), nullptr);
    // Zero shows that the borrower's manager has no deferred destruction of the item waiting.
    EXPECT_EQ(UITest::PumpAsync(&other), 0);
}

TEST(Containers, ABorrowedControlOutlivesTheBorrowingManager) {
    CPaintManagerUI owner;
    auto* home = new CVerticalLayoutUI;
    auto* item = new CButtonUI;
    item->SetName(L"lent");
    home->Add(item);
    owner.AttachDialog(home);
    {
        // The inner scope destroys this manager while the owner and the item are still alive.
        CPaintManagerUI other;
        auto* borrower = new CVerticalLayoutUI;
        borrower->SetAutoDestroy(false);
        other.AttachDialog(borrower);
        borrower->Add(item);
    }  // the borrowing window dies without giving the control back
    // The dying manager has to clear the pointer in the borrowed control; a stale one would be
    // used by the SetText and Invalidate calls below.
    EXPECT_EQ(item->GetManager(), nullptr);
    item->SetText(L"still usable");
    item->Invalidate();
    item->SetManager(&owner, home, false);
    EXPECT_EQ(owner.FindControl(L"lent"), item);
}

} // namespace
