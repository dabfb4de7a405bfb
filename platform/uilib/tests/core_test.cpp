// The paint manager, the builder and notification dispatch on trees without a window.
#include "TestUtil.h"

using namespace DuiLib;

namespace {

// These tests check the paint manager and the builder on trees that have no window. A tree comes
// from markup or is put together by hand, and attaching it to a manager, or adding it to an
// attached tree, makes its names, defaults, timers and focus work. Synchronous notifications run
// inside SendNotify, while asynchronous ones and the destruction of removed controls wait for
// PumpAsync. The resource path is static and shared by the managers, so a test that sets it
// affects later ones unless it restores it.
const wchar_t* kRowSkin =
    L"<HorizontalLayout name=\"row\" height=\"30\">"
    L"<Label name=\"icon\" width=\"20\"/><Label name=\"title\" text=\"t\"/>"
    L"<Button name=\"close\" width=\"16\"/></HorizontalLayout>";

// Gives each test a fresh manager with an empty vertical root of 300 by 200. The root is not
// deleted by the tests once it is attached; only trees that were never attached are deleted by
// hand.
struct Fixture : ::testing::Test {
    CPaintManagerUI pm;
    CVerticalLayoutUI* root = new CVerticalLayoutUI;
    void SetUp() override {
        root->SetName(L"root");
        pm.AttachDialog(root);
        pm.SetClientSizeForTest(300, 200);
    }
    // Builds a new row without a manager; the row gets one when it is added to the root. Repeated
    // calls give separate trees with the same control names, so a lookup by name cannot tell two
    // rows apart.
    CControlUI* Row() {
        CDialogBuilder b;
        return b.Create(kRowSkin);
    }
};

TEST(Builder, BuildsATreeWithoutAManagerInDocumentOrder) {
    CDialogBuilder b;
    CControlUI* c = b.Create(
        L"<VerticalLayout name=\"v\"><Label name=\"a\"/><Unknown name=\"x\"><Label/></Unknown>"
        L"<Button name=\"b\" text=\"OK\" tooltip=\"tip\" userdata=\"cmd\"/><Edit name=\"e\"/></VerticalLayout>");
    ASSERT_NE(c, nullptr);
    // GetInterface asks the control itself for its container side by name, and the result is
    // checked before use because it can be null.
    auto* v = static_cast<CContainerUI*>(c->GetInterface(L"Container"));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetCount(), 3);  // the unknown element is skipped with its children
    EXPECT_EQ(v->GetItemAt(0)->GetName(), L"a");
    EXPECT_STREQ(v->GetItemAt(1)->GetClass(), L"ButtonUI");
    EXPECT_EQ(v->GetItemAt(1)->GetText(), L"OK");
    EXPECT_EQ(v->GetItemAt(1)->GetToolTip(), L"tip");
    EXPECT_EQ(v->GetItemAt(1)->GetUserData(), L"cmd");
    EXPECT_STREQ(v->GetItemAt(2)->GetClass(), L"EditUI");
    // This search walks the subtree, so it works although no manager has registered the names.
    EXPECT_EQ(v->FindSubControl(L"b"), v->GetItemAt(1));
    delete c;  // never attached: plain delete works
}

TEST(Builder, FailsCleanlyOnBadInput) {
    CDialogBuilder b;
    // The file names below are relative, so the resource path has to point at the test data before
    // Create is called.
    CPaintManagerUI::SetResourcePath(uitest::DataDir().c_str());
    CControlUI* loop = b.Create(L"self_include.xml");  // includes itself: cut off, no overflow
    ASSERT_NE(loop, nullptr);
    delete loop;
    // Four includes of itself: a cycle is refused at once, not built 4^depth times.
    CControlUI* fan = b.Create(L"fanout_include.xml");
    ASSERT_NE(fan, nullptr);
    EXPECT_EQ(static_cast<CContainerUI*>(fan)->GetCount(), 1);
    delete fan;
    CLabelUI odd;
    // Neither a negative width nor a height that is not a number may reach the layout; both end as
    // 0. The padding and font values have no check of their own: they only have to be processed
    // without a crash.
    odd.ApplyAttributeList(L"width=\"-5\" height=\"abc\" bkcolor=\"#zz\" padding=\"1,x\" font=\"99999\"");
    EXPECT_EQ(odd.GetFixedWidth(), 0);
    EXPECT_EQ(odd.GetFixedHeight(), 0);
    EXPECT_EQ(odd.GetBkColor(), 0u);  // not a colour: none
    // Three ways to get null: markup with a mismatched end tag, a file that does not exist, and a
    // Window element with no control inside.
    EXPECT_EQ(b.Create(L"<VerticalLayout><Label></VerticalLayout>"), nullptr);
    EXPECT_EQ(b.Create(L"no_such_skin_file.xml"), nullptr);
    EXPECT_EQ(b.Create(L"<Window size=\"10,10\"/>"), nullptr);
}

// Creates a control for one element name and declines the others with null. It logs each request,
// so a test can see which names the builder could not resolve itself.
struct Callback : IDialogBuilderCallback {
    std::vector<std::wstring> asked;
    CControlUI* CreateControl(LPCTSTR cls) override {
        asked.push_back(cls);
        return _wcsicmp(cls, L"FaceCtrl") == 0 ? new CControlUI : nullptr;
    }
};

TEST(Builder, AsksTheCallbackForUnknownElementsOnly) {
    Callback cb;
    CDialogBuilder b;
    CControlUI* c = b.Create(L"<VerticalLayout><FaceCtrl name=\"f\"/><Label/><Menu/></VerticalLayout>", (UINT)0, &cb);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((std::vector<std::wstring>{L"FaceCtrl", L"Menu"}), cb.asked);
    // FaceCtrl and Label are built. Menu was offered to the callback, which returned null, so that
    // element is skipped.
    EXPECT_EQ(static_cast<CContainerUI*>(c)->GetCount(), 2);
    delete c;
}

TEST(Builder, WindowElementSetsManagerValuesAndDefaultsApplyBeforeOwnAttributes) {
    CPaintManagerUI pm;
    CDialogBuilder b;
    // The Window element becomes no control: its values go to the manager, and the returned root
    // is the VerticalLayout inside it.
    CControlUI* c = b.Create(
        L"<Window size=\"400,300\" caption=\"0,0,0,30\" sizebox=\"4,4,4,4\" roundcorner=\"3,3\" mininfo=\"200,100\">"
        L"<Font id=\"4\" name=\"宋体\" size=\"14\" bold=\"true\"/>"
        L"<Default name=\"Button\" value=\"textcolor=&quot;#FF0000&quot; tooltip=&quot;dflt&quot;\"/>"
        L"<VerticalLayout><Button name=\"b1\"/><Button name=\"b2\" tooltip=\"own\"/></VerticalLayout></Window>",
        (UINT)0, nullptr, &pm);
    ASSERT_NE(c, nullptr);
    pm.AttachDialog(c);
    EXPECT_EQ(pm.GetInitSize().cx, 400);
    EXPECT_EQ(pm.GetCaptionRect().bottom, 30);
    EXPECT_EQ(pm.GetSizeBox().left, 4);
    EXPECT_EQ(pm.GetRoundCorner().cx, 3);
    EXPECT_EQ(pm.GetMinInfo().cx, 200);
    EXPECT_TRUE(pm.FindFont(4));
    EXPECT_EQ(pm.FindControl(L"b1")->GetToolTip(), L"dflt");
    // B2 has both the default and its own tooltip; its own one has to win, so defaults must not
    // overwrite it.
    EXPECT_EQ(pm.FindControl(L"b2")->GetToolTip(), L"own");
    // The parser turns the escaped quotes into plain ones, so the stored list reads like ordinary
    // attributes.
    EXPECT_STREQ(pm.GetDefaultAttributeList(L"Button"), L"textcolor=\"#FF0000\" tooltip=\"dflt\"");
}

TEST(Builder, TheScrollBarsOfContainersTakeTheWindowsScrollBarDefaultsUnderTheirOwnStyle) {
    CPaintManagerUI pm;
    CDialogBuilder b;
    CControlUI* c = b.Create(
        L"<Window><Default name=\"ScrollBar\" value=\"width=&quot;8&quot; showbutton1=&quot;false&quot;\"/>"
        L"<Default name=\"HScrollBar\" value=\"height=&quot;9&quot;\"/>"
        L"<VerticalLayout><RichEdit name=\"re\" vscrollbar=\"true\"/>"
        L"<VerticalLayout name=\"list\" vscrollbar=\"true\" vscrollbarstyle=\"width=&quot;12&quot;\" hscrollbar=\"true\"/>"
        L"</VerticalLayout></Window>",
        (UINT)0, nullptr, &pm);
    ASSERT_NE(c, nullptr);
    pm.AttachDialog(c);
    CScrollBarUI* edit = static_cast<CContainerUI*>(pm.FindControl(L"re"))->GetVerticalScrollBar();
    auto* list = static_cast<CContainerUI*>(pm.FindControl(L"list"));
    // Checks the three bars together, since the lines below dereference them.
    ASSERT_TRUE(edit && list->GetVerticalScrollBar() && list->GetHorizontalScrollBar());
    EXPECT_EQ(edit->GetFixedWidth(), 8);
    EXPECT_FALSE(edit->GetShowButton1());
    EXPECT_TRUE(edit->GetShowButton2());
    EXPECT_TRUE(edit->IsVisible()) << "an edit's bar stays shown";
    EXPECT_EQ(list->GetVerticalScrollBar()->GetFixedWidth(), 12) << "the container's own style wins";
    // The container's own style sets only the width, so showbutton1 still comes from the window's
    // default. The two are merged attribute by attribute; one does not replace the other.
    EXPECT_FALSE(list->GetVerticalScrollBar()->GetShowButton1());
    EXPECT_EQ(list->GetHorizontalScrollBar()->GetFixedHeight(), 9);
    EXPECT_FALSE(list->GetHorizontalScrollBar()->IsVisible()) << "shown by the list when it overflows";
}

TEST(Builder, DefaultsOfATemplateBuiltWithoutManagerApplyWhenAttached) {
    CPaintManagerUI pm;
    pm.AddDefaultAttributeList(L"Label", L"tooltip=\"from-default\" text=\"d\"");
    CDialogBuilder b;
    // The row is built before any manager is known, so the defaults arrive only after the controls
    // have their own values. They may fill gaps, as in l1, but must not replace the text of l2. In
    // l3 a backslash stands right before the closing quote and must not be read as escaping it.
    CControlUI* row = b.Create(L"<HorizontalLayout><Label name=\"l1\"/><Label name=\"l2\" text=\"mine\"/>"
                               L"<Label name=\"l3\" text=\"C:\\\" tooltip='say \"\\\"hi' /></HorizontalLayout>");
    ASSERT_NE(row, nullptr);
    pm.AttachDialog(row);
    EXPECT_EQ(pm.FindControl(L"l1")->GetToolTip(), L"from-default");
    EXPECT_EQ(pm.FindControl(L"l1")->GetText(), L"d");
    EXPECT_EQ(pm.FindControl(L"l2")->GetText(), L"mine");
    // Own values come back as written, backslashes and quotes included.
    EXPECT_EQ(pm.FindControl(L"l3")->GetText(), L"C:\\");
    EXPECT_EQ(pm.FindControl(L"l3")->GetToolTip(), L"say \"\\\"hi");
}

TEST_F(Fixture, NamesOfSubtreesAddedLaterAreFoundAndRemovedOnRemoval) {
    CControlUI* r1 = Row();
    CControlUI* r2 = Row();
    root->Add(r1);
    root->AddAt(r2, 0);
    EXPECT_EQ(root->GetItemAt(0), r2);
    // Both rows contain a control with this name, so the lookup returns one of the two. The test
    // removes both rows, so it does not matter which.
    CControlUI* close = pm.FindControl(L"close");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(pm.IsValidControl(close));
    EXPECT_EQ(close->GetManager(), &pm);
    root->Remove(r1);
    root->Remove(r2);
    EXPECT_EQ(pm.FindControl(L"close"), nullptr);
    EXPECT_EQ(pm.FindControl(L"row"), nullptr);
    // The pointer still refers to an existing object here, because destruction waits for
    // PumpAsync; the manager already refuses it since it has left the tree.
    EXPECT_FALSE(pm.IsValidControl(close));
    EXPECT_EQ(UITest::PumpAsync(&pm), 2);  // both rows destroyed later, not inside Remove
}

// A delegate target that writes its tag and the notification type to a shared log, so one list
// shows the order across several receivers. It returns true, and the delegates after it still run.
struct Recorder {
    std::vector<std::wstring>* log;
    std::wstring tag;
    bool OnNotify(void* p) {
        TNotifyUI* m = static_cast<TNotifyUI*>(p);
        log->push_back(tag + L":" + m->sType);
        return true;
    }
};

// The virtual base rules out brace initialisation, so log has to be set after construction and
// before the object is registered as a notifier.
struct LogNotifier : INotifyUI {
    std::vector<std::wstring>* log;
    std::wstring tag;
    void Notify(TNotifyUI& m) override { log->push_back(tag + L":" + m.sType); }
};

TEST_F(Fixture, SyncNotifyRunsDelegatesInOrderThenNotifiers) {
    std::vector<std::wstring> log;
    CControlUI* row = Row();
    root->Add(row);
    Recorder d1{&log, L"d1"}, d2{&log, L"d2"};
    LogNotifier n1, n2;
    n1.log = n2.log = &log;
    n1.tag = L"n1";
    n2.tag = L"n2";
    pm.AddNotifier(&n1);
    pm.AddNotifier(&n2);
    CControlUI* close = pm.FindControl(L"close");
    close->OnNotify += MakeDelegate(&d1, &Recorder::OnNotify);
    close->OnNotify += MakeDelegate(&d2, &Recorder::OnNotify);
    close->OnNotify += MakeDelegate(&d1, &Recorder::OnNotify);  // the same handler twice counts once
    pm.SendNotify(close, L"click");
    EXPECT_EQ((std::vector<std::wstring>{L"d1:click", L"d2:click", L"n1:click", L"n2:click"}), log);
    log.clear();
    // A newly made delegate removes the earlier one, so delegates are matched by object and
    // method. D1 was added twice but counted once, so a single removal is enough.
    close->OnNotify -= MakeDelegate(&d1, &Recorder::OnNotify);
    pm.SendNotify(close, L"dbclick");
    EXPECT_EQ((std::vector<std::wstring>{L"d2:dbclick", L"n1:dbclick", L"n2:dbclick"}), log);
}

TEST_F(Fixture, AsyncNotifyIsFifoAfterTheCallAndDroppedWhenTheSenderLeft) {
    CNotifyRecorder rec(&pm);
    CControlUI* r1 = Row();
    CControlUI* r2 = Row();
    root->Add(r1);
    root->Add(r2);
    // Index 2 is the close button, after icon and title. It is fetched by position because both
    // rows use the same names.
    CControlUI* c1 = static_cast<CContainerUI*>(r1)->GetItemAt(2);
    CControlUI* c2 = static_cast<CContainerUI*>(r2)->GetItemAt(2);
    // The last argument queues the notification instead of sending it at once, which is why the
    // log is still empty after the three calls.
    pm.SendNotify(c1, L"first", 1, 0, true);
    pm.SendNotify(c2, L"second", 2, 0, true);
    pm.SendNotify(c1, L"third", 3, 0, true);
    EXPECT_TRUE(rec.m_log.empty());
    root->Remove(r1);  // c1 leaves before delivery: its notifications are dropped
    UITest::PumpAsync(&pm);
    // First and third came from c1 and are dropped with it, so only second is left, with its
    // wParam of 2 intact.
    ASSERT_EQ(rec.m_log.size(), 1u);
    EXPECT_EQ(rec.m_log[0].sType, L"second");
    EXPECT_EQ(rec.m_log[0].wParam, 2u);
}

TEST(Manager, NotifyGoesThroughTheSendersOwnManager) {
    CPaintManagerUI a, b;
    CVerticalLayoutUI* ra = new CVerticalLayoutUI;
    CVerticalLayoutUI* rb = new CVerticalLayoutUI;
    CButtonUI* target = new CButtonUI;
    target->SetName(L"edit_in_b");
    rb->Add(target);
    a.AttachDialog(ra);
    b.AttachDialog(rb);
    CNotifyRecorder ra_rec(&a), rb_rec(&b);
    // Called on manager a, but the target lives in the tree of b, so b's receivers have to get it.
    a.SendNotify(target, L"menu_msg", 0, 7);
    a.SendNotify(target, L"menu_async", 0, 0, true);
    EXPECT_EQ(ra_rec.m_log.size(), 0u);
    ASSERT_EQ(rb_rec.m_log.size(), 1u);
    EXPECT_EQ(rb_rec.m_log[0].lParam, 7);
    // The asynchronous one was queued in b as well, so a has nothing to deliver.
    EXPECT_EQ(UITest::PumpAsync(&a), 0);
    UITest::PumpAsync(&b);
    EXPECT_EQ(rb_rec.Count(L"menu_async"), 1);
}

TEST_F(Fixture, ARowRemovedInsideItsButtonsClickDiesLaterAndDispatchGoesOn) {
    CControlUI* row = Row();
    root->Add(row);
    // Two click handlers on one button: the first removes the row that contains the button, and
    // the second only counts. Two calls in total show that dispatch got past the removal of its
    // own sender.
    struct Handler {
        CContainerUI* list;
        CControlUI* row;
        int calls = 0;
        bool Remove(void* p) {
            if (wcscmp(static_cast<TNotifyUI*>(p)->sType, L"click") != 0) return true;
            ++calls;
            // The sender leaves the tree in the middle of its own click. It has to stay in memory
            // until the dispatch is over, so the destruction is only queued.
            list->Remove(row);
            return true;
        }
        bool After(void* p) {
            if (wcscmp(static_cast<TNotifyUI*>(p)->sType, L"click") == 0) ++calls;
            return true;
        }
    } h{root, row};
    CControlUI* close = pm.FindControl(L"close");
    close->OnNotify += MakeDelegate(&h, &Handler::Remove);
    close->OnNotify += MakeDelegate(&h, &Handler::After);
    CNotifyRecorder rec(&pm);
    // Puts the hover on the button first, so that the removal has something to clear.
    pm.SetTestHover(close, UITest::Center(close));
    ASSERT_TRUE(UITest::ClickControl(close));
    EXPECT_EQ(h.calls, 2);
    EXPECT_EQ(rec.Count(L"click"), 1);
    EXPECT_EQ(pm.GetEventHover(), nullptr);  // removal cleared the hover
    EXPECT_EQ(root->GetCount(), 0);
    EXPECT_GE(UITest::PumpAsync(&pm), 1);
}

TEST_F(Fixture, ControlTimersUseThePrivateIdRangeAndDieWithTheControl) {
    CControlUI* row = Row();
    root->Add(row);
    CControlUI* a = pm.FindControl(L"icon");
    CControlUI* b = pm.FindControl(L"title");
    ASSERT_TRUE(pm.SetTimer(a, 1000, 50));
    ASSERT_TRUE(pm.SetTimer(b, 1000, 50));
    ASSERT_TRUE(pm.SetTimer(a, 5, 50));
    // A and b both use id 1000, and a also uses 5. The manager maps each pair of control and id to
    // a Win32 id of its own, so equal ids on different controls do not collide.
    UINT_PTR ids[3] = {pm.GetTimerWin32Id(a, 1000), pm.GetTimerWin32Id(b, 1000), pm.GetTimerWin32Id(a, 5)};
    for (UINT_PTR id : ids) {
        // The low word is kept at 0xF000 or above.
        EXPECT_GE(LOWORD(id), 0xF000u);
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], ids[2]);
    EXPECT_TRUE(pm.KillTimer(a, 5));
    // Zero means that no such timer exists.
    EXPECT_EQ(pm.GetTimerWin32Id(a, 5), 0u);
    root->Remove(row);
    // Removal alone has to end the timers. The queue has not been pumped yet, so a and b still
    // exist and can be used as keys here.
    EXPECT_EQ(pm.GetTimerWin32Id(a, 1000), 0u);
    EXPECT_EQ(pm.GetTimerWin32Id(b, 1000), 0u);
}

TEST_F(Fixture, FocusIsClearedWhenTheFocusedControlIsRemovedOrHidden) {
    CEditUI* e1 = new CEditUI;
    CEditUI* e2 = new CEditUI;
    root->Add(e1);
    root->Add(e2);
    pm.SetFocus(e1);
    EXPECT_EQ(pm.GetFocus(), e1);
    EXPECT_TRUE(e1->IsFocused());
    pm.SetFocus(e2);
    // Focus belongs to one control at a time, so giving it to e2 takes it from e1.
    EXPECT_FALSE(e1->IsFocused());
    e2->SetVisible(false);
    EXPECT_EQ(pm.GetFocus(), nullptr);
    // Focus is set again because hiding e2 cleared it; the removal below needs a focused control
    // to have an effect.
    pm.SetFocus(e1);
    root->Remove(e1);
    EXPECT_EQ(pm.GetFocus(), nullptr);
}

TEST_F(Fixture, FindControlByPointPrefersLaterAndFloatingChildren) {
    CDialogBuilder b;
    CControlUI* c = b.Create(
        L"<Container name=\"box\" height=\"100\"><Label name=\"under\"/><Label name=\"over\"/>"
        L"<Button name=\"float\" float=\"true\" pos=\"10,10,40,40\"/></Container>");
    root->Add(c);
    pm.UpdateLayout();
    // The point 20,20 lies inside the floating button, which covers 10 to 40 both ways. At 100,50
    // only the two labels overlap, and the later one wins.
    EXPECT_EQ(pm.FindControl(POINT{20, 20})->GetName(), L"float");
    EXPECT_EQ(pm.FindControl(POINT{100, 50})->GetName(), L"over");
    static_cast<CContainerUI*>(c)->SetMouseChildEnabled(false);
    // With mouse handling by children turned off, the same point gives the container itself.
    EXPECT_EQ(pm.FindControl(POINT{100, 50})->GetName(), L"box");
}

} // namespace

namespace {

TEST(Manager, ChildManagerFallsBackToItsParentsResources) {
    // The child is declared last, so it is destroyed before the parent whose resources it uses.
    CPaintManagerUI parent, child;
    HFONT f4 = parent.AddFont(4, L"宋体", 16, true, false, false);
    parent.AddDefaultAttributeList(L"Menu", L"bkcolor=\"#FFFFFFFF\"");
    EXPECT_EQ(child.GetDefaultAttributeList(L"Menu"), nullptr);
    // An unknown font id gives the default font instead of failing, so the test compares handles
    // to see where the font came from.
    EXPECT_NE(child.GetFont(4), f4);  // the default font
    ASSERT_TRUE(child.UseParentResource(&parent));
    // The child already falls back to this parent. A link the other way would send a lookup for a
    // missing id round in circles.
    EXPECT_FALSE(parent.UseParentResource(&child));  // no cycles
    EXPECT_EQ(child.GetFont(4), f4);
    EXPECT_STREQ(child.GetDefaultAttributeList(L"Menu"), L"bkcolor=\"#FFFFFFFF\"");
    EXPECT_EQ(child.GetFontInfo(4)->iSize, 16);
}

TEST(Manager, PathsHaveTrailingBackslashes) {
    CDuiString inst = CPaintManagerUI::GetInstancePath();
    ASSERT_FALSE(inst.IsEmpty());
    EXPECT_EQ(inst.Right(1), L"\\");
    // The resource path is static, so it is saved here and put back at the end for the tests that
    // follow.
    CDuiString saved = CPaintManagerUI::GetResourcePath();
    // Passed without a trailing backslash; the getter has to return it with one, so callers can
    // append a file name directly.
    CPaintManagerUI::SetResourcePath((inst + L"ClientRes").GetData());
    EXPECT_EQ(CPaintManagerUI::GetResourcePath(), (inst + L"ClientRes\\").GetData());
    CPaintManagerUI::SetResourcePath(saved);
}

} // namespace

namespace {

// Writes size bytes to a file in the temp directory, replacing one of the same name, and returns
// the path so that the caller can delete it. The function shares its name with the Windows API
// call, which is why the body calls that one with a leading ::.
std::wstring WriteFile(const wchar_t* name, const void* data, DWORD size) {
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPath(MAX_PATH, dir);
    // GetTempPath returns a path that ends in a backslash, so the name can be appended as it is.
    std::wstring path = std::wstring(dir) + name;
    HANDLE h = ::CreateFile(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD w = 0;
    ::WriteFile(h, data, size, &w, NULL);
    ::CloseHandle(h);
    return path;
}

TEST(Builder, ReadsUtf16SkinsAndRebuildsFromItsKeptMarkup) {
    // The first character is the byte order mark that identifies the file as UTF-16. The hex
    // escape ends at the < because that is not a hex digit.
    std::wstring xml = L"\xFEFF<HorizontalLayout><Label name=\"宽字符\" text=\"家族\"/></HorizontalLayout>";
    // The size is in bytes, two for each wchar_t on Windows, and leaves out the terminating null.
    std::wstring path = WriteFile(L"zq_uilib_utf16.xml", xml.data(), (DWORD)(xml.size() * sizeof(wchar_t)));
    CDialogBuilder b;
    CControlUI* first = b.Create(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<CContainerUI*>(first)->FindSubControl(L"宽字符")->GetText(), L"家族");
    ::DeleteFile(path.c_str());
    ASSERT_TRUE(b.GetMarkup()->IsValid());
    CControlUI* second = b.Create();  // from the kept markup: no file needed
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(static_cast<CContainerUI*>(second)->GetCount(), 1);
    // The two trees are independent and neither was attached to a manager, so each is deleted
    // here.
    delete first;
    delete second;
}

} // namespace
