// The member panel on a headless toolkit tree with the real store, a recording main module and
// a recording chat window: order, joins, kicks and leaves, private chats, VIP changes, rights.
#include <algorithm>
#include <cstring>

#include "GroupTestSupport.h"
#include "common/WinHandles.h"
#include "family/protocol/FamilyValidator.h"

using namespace DuiLib;
using namespace grouptest;

namespace {

constexpr uint32_t kGroup = 41;
constexpr uint32_t kMaster = 9001;

// The copy allows any offset, aligned or not. The caller has to know that four bytes exist at that
// place.
uint32_t U32(const std::vector<uint8_t>& body, size_t at) {
    uint32_t v;
    std::memcpy(&v, body.data() + at, 4);
    return v;
}
// The length is capped at n, so a name that fills its field without a terminator is read without
// running into the next field.
std::string FieldOf(const std::vector<uint8_t>& body, size_t at, size_t n) {
    const char* p = reinterpret_cast<const char*>(body.data() + at);
    return std::string(p, strnlen(p, n));
}
// A missing control yields a text no test expects, so the comparison fails with a readable message
// instead of a crash.
std::wstring TextOf(CControlUI* c) { return c ? std::wstring(c->GetText().GetData()) : L"<none>"; }

class PanelTest : public ::testing::Test {
protected:
    // The hall is registered with the manager before the panel is created, and Init comes last
    // because it connects the finished panel to the chat window and the control tree.
    void SetUp() override {
        InstallSeams();
        store = std::make_unique<FamilyDataStore>(ProgramDir() + L"GroupPanel.ini", "", nullptr);
        manager.modules[LOGIC_ID_HALL] = &hall;
        panel = std::make_unique<zqChatGroupLogic>(&main, &manager, store.get());
        panel->Init(&host, &tree.pm);
    }
    // The family kGroup with its master kMaster, the members in store order, seen by `me`.
    void Seed(uint32_t me, const std::vector<M>& members) {
        // The user is set first because order, colours and buttons depend on who is looking. The
        // members are merged into what the store already holds; entries of an earlier Seed stay
        // unless the test cleared them.
        SetMe(me);
        store->AddOrReplaceGroup(Group(kGroup, kMaster));
        std::vector<FamilyUserItem> items;
        for (const M& m : members) items.push_back(Member(kGroup, m));
        store->MergeMembers(items);
        panel->RefreshMembers();
    }
    // A message as the module hands it on: only what the validator passed.
    void Deliver(Message m) {
        // A message the validator rejects disappears here without a failure. To test a check
        // inside the panel itself, a test has to call OnFamilyMessage directly.
        if (IsFamilyMessageValid(m.head(), m.body())) panel->OnFamilyMessage(m.head(), m.body());
    }
    // Gives null when the user has no row, so this also tells an absent row from an empty text.
    CControlUI* Child(uint32_t user, int child) {
        const FamilyMemberItem* item = panel->FindItem(user);
        return item ? item->child[child] : nullptr;
    }
    // The notification goes through the paint manager as a real event would, but without a mouse,
    // so it also reaches controls that are hidden.
    void Fire(uint32_t user, int child, const wchar_t* type) { tree.pm.SendNotify(Child(user, child), type); }
    // A notification the chat window offers the panel (the context menu and its choices).
    void Offer(uint32_t user, const wchar_t* type) {
        // The sender is the Select child of the user's row, and from it the panel has to work out
        // which member is meant.
        TNotifyUI msg = {};
        msg.sType = type;
        msg.pSender = Child(user, FamilyMemberItem::Select);
        // A fatal assertion in a helper leaves the helper alone; the calling test goes on with its
        // next line.
        ASSERT_TRUE(msg.pSender);
        panel->Notify(msg);
    }
    bool Stored(uint32_t user) {
        FamilyUserItem m;
        return store->GetMember(user, m);
    }

    FakeMain main;
    recording::RecordingManager manager;
    recording::RecordingLogicMode hall{LOGIC_ID_HALL};
    FakeHost host;
    PanelTree tree;
    std::unique_ptr<FamilyDataStore> store;
    // Declared last and therefore destroyed first, while the store, the tree, the host and the
    // modules it points to still exist.
    std::unique_ptr<zqChatGroupLogic> panel;
};

// Each entry is user, online, VIP, pending. The list holds ties on purpose: 4 and 7 are both
// online with VIP 5, 5 and 8 both offline with VIP 9. The master is offline and not first, so his
// place cannot come from either.
const std::vector<M> kMix = {
    {5, 0, 9, 0, ""}, {2, 1, 0, 1, ""}, {3, 1, 1, 0, ""}, {kMaster, 0, 2, 0, ""},
    {4, 1, 5, 0, ""}, {6, 1, 7, 1, ""}, {8, 0, 9, 0, ""}, {7, 1, 5, 0, ""},
};

}  // namespace

// Checks the sorting function alone, on plain keys, with no panel or store involved.
TEST(MemberOrder, MasterThenSelfThenApplicantsThenOnlineAndVip) {
    std::vector<MemberSortKey> keys;
    for (const M& m : kMix) keys.push_back({m.user, 0, m.pending, m.vip, m.online});
    struct Case {
        uint32_t me;
        std::vector<uint32_t> expected;
    };
    // Worked for the first case: the master leads although offline, then the applicants 2 and 6
    // regardless of VIP, then the online members 4 and 7 with VIP 5 and 3 with VIP 1, and last the
    // offline 5 and 8, whose VIP 9 does not lift them.
    const Case cases[] = {
        {kMaster, {kMaster, 2, 6, 4, 7, 3, 5, 8}},   // the master's view
        {7, {kMaster, 7, 2, 6, 4, 3, 5, 8}},         // a member's view: he comes second
        {5, {kMaster, 5, 2, 6, 4, 7, 3, 8}},         // an offline member sees himself second too
        {99, {kMaster, 2, 6, 4, 7, 3, 5, 8}},        // a user not in the list
    };
    for (const Case& c : cases) EXPECT_EQ(OrderMemberIds(keys, kMaster, c.me), c.expected) << c.me;
    // No master stored: the applicants lead.
    keys.erase(keys.begin() + 3);
    // The erased key was the master's, yet his id is still passed as master and as viewer. An id
    // without a key adds no entry to the result.
    EXPECT_EQ(OrderMemberIds(keys, kMaster, kMaster), (std::vector<uint32_t>{2, 6, 4, 7, 3, 5, 8}));
}

TEST_F(PanelTest, RowsFollowTheOrderAndShowRolesVipAndNames) {
    Seed(7, kMix);
    // User 7 is the viewer, so he stands second, ahead of the applicants, instead of beside 4.
    EXPECT_EQ(RowOrder(*panel), (std::vector<uint32_t>{kMaster, 7, 2, 6, 4, 3, 5, 8}));
    EXPECT_EQ(TextOf(Child(kMaster, FamilyMemberItem::Role)), L"{i FamilyGroup\\ZQChat\\icon_zuzhang.png}");
    EXPECT_EQ(TextOf(Child(2, FamilyMemberItem::Role)), L"{i FamilyGroup\\ZQChat\\icon_notAgree.png}");
    EXPECT_EQ(TextOf(Child(3, FamilyMemberItem::Role)), L"{i FamilyGroup\\ZQChat\\icon_user.png}");
    // The colour tells three kinds of member apart: the master, the viewer himself and everybody
    // else.
    EXPECT_EQ(TextOf(Child(kMaster, FamilyMemberItem::Name)), L"<c #fc1e20>u9001</c>");
    EXPECT_EQ(TextOf(Child(7, FamilyMemberItem::Name)), L"<c #0000c0>u7</c>");
    EXPECT_EQ(TextOf(Child(3, FamilyMemberItem::Name)), L"<c #000001>u3</c>");
    EXPECT_EQ(TextOf(Child(5, FamilyMemberItem::Vip)), L"{i FamilyGroup\\viplevel\\vip_level_9.png}");
    EXPECT_TRUE(Child(5, FamilyMemberItem::Vip)->IsVisible());
    EXPECT_FALSE(Child(2, FamilyMemberItem::Vip)->IsVisible());   // VIP 0
    // The chat-with-master button only on the master's row, for a member; agree and refuse only
    // on applicants' rows.
    EXPECT_TRUE(Child(kMaster, FamilyMemberItem::MasterChat)->IsVisible());
    EXPECT_FALSE(Child(3, FamilyMemberItem::MasterChat)->IsVisible());
    EXPECT_TRUE(Child(2, FamilyMemberItem::Agree)->IsVisible() && Child(2, FamilyMemberItem::Refuse)->IsVisible());
    EXPECT_FALSE(Child(3, FamilyMemberItem::Agree)->IsVisible() || Child(3, FamilyMemberItem::Refuse)->IsVisible());
    // The count leaves the applicants out.
    panel->ShowMemberCount();
    // Eight rows less the applicants 2 and 6 make six.
    EXPECT_EQ(TextOf(tree.pm.FindControl(L"LabelUI_Group_PeopleCount")), L"（6）");

    // A refresh after a second list adds no row twice, and a changed online state reorders.
    panel->RefreshMembers();
    EXPECT_EQ(panel->ItemCount(), kMix.size());
    // Once online, 8 with VIP 9 passes 4 with VIP 5, but stays behind the applicants.
    Deliver(Msg(FAMILY_SUB_ONLINE, BodyOf(FamilyOnline{8, 1})));
    EXPECT_EQ(RowOrder(*panel), (std::vector<uint32_t>{kMaster, 7, 2, 6, 8, 4, 3, 5}));
    // One change of state gives the chat window exactly one call; the refresh before it gave none.
    EXPECT_EQ(host.calls, std::vector<std::string>{"row:8"});

    // The master sees no chat-with-master button at all.
    panel->ClearMemberItems();
    // Seeding again brings the stored 8 back to offline, since the merged entry replaces the old
    // one, and so he is last once more.
    Seed(kMaster, kMix);
    EXPECT_FALSE(Child(kMaster, FamilyMemberItem::MasterChat)->IsVisible());
    EXPECT_EQ(RowOrder(*panel), (std::vector<uint32_t>{kMaster, 2, 6, 4, 7, 3, 5, 8}));
}

// A family of 300: only the rows in the panel's view are built; a row scrolled to is built then
// and shows its name, icons and the highlight given while it was not built yet.
TEST_F(PanelTest, RowsOfALongListAreMadeAsTheyComeIntoView) {
    // 299 members with VIP 0 to 6 in turn, plus the master.
    std::vector<M> many = {{kMaster, 1, 2, 0, ""}};
    for (uint32_t u = 1; u < 300; ++u) many.push_back({u, 1, u % 7, 0, ""});
    Seed(kMaster, many);
    auto* desk = static_cast<DeskListUI*>(panel->MemberList()->GetInterface(L"DeskList"));
    ASSERT_TRUE(desk && desk->IsVirtual());
    // Counts the built rows by asking the list about every item, as the item count includes rows
    // that are not built.
    auto made = [&] {
        int n = 0;
        for (int i = 0; i < panel->MemberList()->GetCount(); ++i) n += desk->IsRowMade(panel->MemberList()->GetItemAt(i));
        return n;
    };
    // Rows are built when the list is laid out for drawing, so a render has to come before the
    // count. The bitmap is not needed and is freed at once.
    DeleteObject(UITest::Render(&tree.pm, 200, 600));
    EXPECT_EQ(panel->MemberList()->GetCount(), 300);
    EXPECT_GT(made(), 0);
    // A loose upper bound, so that a change of the row height does not break the test.
    EXPECT_LT(made(), 40);
    // The last of the order: VIP 0, the highest id among them.
    const std::vector<uint32_t> order = RowOrder(*panel);
    // VIP is the id modulo 7, so the last is 294, the largest multiple of 7 below 300.
    const uint32_t last = order.back();
    CControlUI* lastRow = panel->MemberList()->GetItemAt(299);
    // Highlighting must not build the row, which the next line checks; the state has to be kept
    // until the row is made.
    panel->HighlightMember(last);
    EXPECT_FALSE(desk->IsRowMade(lastRow));
    // Scrolling alone is not enough: the second render is what brings the last row into view and
    // has it built.
    desk->EndDown();
    DeleteObject(UITest::Render(&tree.pm, 200, 600));
    ASSERT_TRUE(desk->IsRowMade(lastRow));
    EXPECT_TRUE(Child(last, FamilyMemberItem::Highlight)->IsVisible());
    EXPECT_EQ(TextOf(Child(last, FamilyMemberItem::Name)), L"<c #000001>u" + std::to_wstring(last) + L"</c>");
    EXPECT_EQ(TextOf(Child(last, FamilyMemberItem::Role)), L"{i FamilyGroup\\ZQChat\\icon_user.png}");
    // The first row serves as the counterexample: the highlight belongs to one member, not to
    // every row built.
    EXPECT_FALSE(Child(order.front(), FamilyMemberItem::Highlight)->IsVisible());
}

TEST_F(PanelTest, TextsFromTheServerAreShownAsTypedNeverAsMarkup) {
    SetMe(kMaster);
    store->AddOrReplaceGroup(Group(kGroup, kMaster, u8"<b>龙</b>{i x.png}", u8"", u8"签名<c #ff0000>红"));
    store->MergeMembers({Member(kGroup, {kMaster, 1, 0, 0, ""}), Member(kGroup, {3, 1, 0, 0, u8"<c #ff0000>{f 2}坏"})});
    panel->RefreshMembers();
    // In a label that reads markup each opening sign is doubled, < to << and { to {{, while the
    // closing signs stay as they are. The colour tag around the name is the panel's own.
    EXPECT_EQ(TextOf(Child(3, FamilyMemberItem::Name)), L"<c #000001><<c #ff0000>{{f 2}坏</c>");
    panel->ShowTitle();
    EXPECT_EQ(TextOf(tree.pm.FindControl(L"LabelUI_ChatTitle")), L"<b>龙</b>{i x.png}");   // a plain label
    // The icon, font and colour come from the panel and must work as markup, so the signature
    // alone is escaped.
    EXPECT_EQ(TextOf(tree.pm.FindControl(L"LabelUI_ChatSign")),
              L"{i FamilyGroup\\icon_SignFlag.png}{f 1}<c #0f0f0c>签名<<c #ff0000>红</c>");
    panel->ShowNotice();   // no notice: the "no notice" label instead
    EXPECT_FALSE(tree.pm.FindControl(L"RichEditUI_NotifyContent")->IsVisible());
    EXPECT_TRUE(tree.pm.FindControl(L"LabelUI_TipNoMsg")->IsVisible());
    FamilyNotice notice = {};
    notice.uMasterID = kMaster;
    notice.uGroupID = kGroup;
    PutUtf8Field(notice.szNotice, sizeof notice.szNotice, u8"周末比赛<b>");
    // Deliver reaches the panel alone, so the test puts the notice into the store itself, before
    // the message announces it.
    store->SetGroupTexts(&notice, sizeof notice);
    Deliver(Msg(FAMILY_SUB_NOTICE_CHANGED, BodyOf(notice)));
    EXPECT_TRUE(tree.pm.FindControl(L"RichEditUI_NotifyContent")->IsVisible());
    EXPECT_FALSE(tree.pm.FindControl(L"LabelUI_TipNoMsg")->IsVisible());
    // The notice is shown in a rich edit as plain text, so nothing is doubled here, unlike in the
    // names.
    EXPECT_EQ(TextOf(tree.pm.FindControl(L"RichEditUI_NotifyContent")), L"周末比赛<b>");
}

TEST_F(PanelTest, AJoinRequestOfExactly36BytesBecomesAnApplicantRow) {
    Seed(kMaster, {{kMaster, 1, 2, 0, ""}, {3, 1, 0, 0, ""}});
    std::vector<uint8_t> apply = JoinApply(50, 4, u8"新人");
    // Three bodies of 35, 36 and 37 bytes that differ in length alone, so nothing but the size can
    // decide.
    std::vector<uint8_t> longer = apply, shorter = apply;
    longer.push_back(0);
    shorter.pop_back();
    // Straight to the panel as well: it keeps its own size rule.
    for (auto* body : {&shorter, &longer}) {
        // Deliver covers the path with the validator in front, the direct call the panel without
        // it. Neither may store the applicant or show a line in the chat.
        Deliver(Msg(FAMILY_SUB_JOIN_APPLY, *body));
        Message m = Msg(FAMILY_SUB_JOIN_APPLY, *body);
        panel->OnFamilyMessage(m.head(), m.body());
    }
    EXPECT_FALSE(Stored(50));
    EXPECT_TRUE(host.systemTips.empty());
    Deliver(Msg(FAMILY_SUB_JOIN_APPLY, apply));
    FamilyUserItem applicant;
    ASSERT_TRUE(store->GetMember(50, applicant));
    EXPECT_EQ(applicant.pending, 1u);
    EXPECT_EQ(applicant.groupId, kGroup);
    EXPECT_EQ(applicant.vipLevel, 4u);
    // The applicant comes before member 3, although both are online and he arrived later.
    EXPECT_EQ(RowOrder(*panel), (std::vector<uint32_t>{kMaster, 50, 3}));
    ASSERT_EQ(host.systemTips.size(), 1u);
    EXPECT_EQ(host.systemTips[0], std::make_pair(std::wstring(L"玩家 新人 请求加入家族."), 0));
    EXPECT_EQ(host.joinSounds, 1);
    panel->ShowMemberCount();
    // There are three rows now, but the applicant is not counted until he is accepted.
    EXPECT_EQ(TextOf(tree.pm.FindControl(L"LabelUI_Group_PeopleCount")), L"（2）");

    // A request naming a member does not turn him into an applicant; a user who masters no
    // family takes no request.
    Deliver(Msg(FAMILY_SUB_JOIN_APPLY, JoinApply(3, 0, "x")));
    // The variable is reused and now holds member 3, whose pending flag must still be 0.
    store->GetMember(3, applicant);
    EXPECT_EQ(applicant.pending, 0u);
    // User 3 belongs to the family but does not master it, which is enough for the request to be
    // ignored.
    SetMe(3);
    Deliver(Msg(FAMILY_SUB_JOIN_APPLY, JoinApply(51, 0, "y")));
    EXPECT_FALSE(Stored(51));
}

TEST_F(PanelTest, AgreeSendsTheOriginalNameAndTheRowTurnsMemberOnTheServersAnswer) {
    Seed(kMaster, {{kMaster, 1, 2, 0, ""}});
    // A name that fills its field: eight three-byte characters and no terminator.
    std::vector<uint8_t> apply = JoinApply(50, 4, "");
    std::string full;
    for (int i = 0; i < 8; ++i) full += u8"家";
    // Written straight into the body at offset 8, so that all 24 bytes are text and the field has
    // no terminator.
    std::memcpy(apply.data() + 8, full.data(), 24);
    Deliver(Msg(FAMILY_SUB_JOIN_APPLY, apply));
    std::string emoji = std::string(u8"小") + "\xF0\x9F\x98\x80";
    Deliver(Msg(FAMILY_SUB_JOIN_APPLY, JoinApply(51, 0, emoji)));
    ASSERT_EQ(panel->ItemCount(), 3u);

    // 51 is accepted before 50, so the packets are in the order of the clicks and not in that of
    // the rows.
    ASSERT_TRUE(UITest::ClickControl(Child(51, FamilyMemberItem::Agree)));
    ASSERT_TRUE(UITest::ClickControl(Child(50, FamilyMemberItem::Agree)));
    ASSERT_EQ(main.sent.size(), 2u);
    const std::vector<uint8_t>& first = main.sent[0].body;
    EXPECT_EQ(main.sent[0].sub, uint32_t(FAMILY_SUB_JOIN_ANSWER));
    // The layout checked below: master at 0, applicant at 4, VIP at 8, the 24-byte name at 12 and
    // the answer at 36, which makes 40.
    ASSERT_EQ(first.size(), 40u);
    EXPECT_EQ(U32(first, 0), kMaster);
    EXPECT_EQ(U32(first, 4), 51u);
    EXPECT_EQ(U32(first, 8), 0u);
    EXPECT_EQ(FieldOf(first, 12, 24), emoji);   // not "?": the bytes that came
    EXPECT_EQ(U32(first, 36), 1u);
    const std::vector<uint8_t>& second = main.sent[1].body;
    EXPECT_EQ(U32(second, 8), 4u);
    // Seven characters take 21 bytes; the eighth would end at byte 24 and leave no room for the
    // terminator.
    EXPECT_EQ(FieldOf(second, 12, 24), full.substr(0, 21));   // cut at a character within 23 bytes
    // The rows wait for the server.
    FamilyUserItem m;
    // The click has sent the answer, but the stored entry remains pending, so a failure on the
    // server leaves nothing to undo.
    store->GetMember(51, m);
    EXPECT_EQ(m.pending, 1u);

    Deliver(Msg(FAMILY_SUB_JOIN_ANSWER, BuildJoinAnswer(kMaster, 51, 0, emoji, true)));
    store->GetMember(51, m);
    EXPECT_EQ(m.pending, 0u);
    EXPECT_EQ(TextOf(Child(51, FamilyMemberItem::Role)), L"{i FamilyGroup\\ZQChat\\icon_user.png}");
    EXPECT_FALSE(Child(51, FamilyMemberItem::Agree)->IsVisible());
    // As a member, 51 now stands behind 50, who is still an applicant.
    EXPECT_EQ(RowOrder(*panel), (std::vector<uint32_t>{kMaster, 50, 51}));
    ASSERT_EQ(hall.calls.size(), 1u);
    EXPECT_EQ(hall.calls[0].messageId, LMS_FAMILY_MEMBER_JOINED);
    EXPECT_EQ(hall.calls[0].data, (std::vector<unsigned char>{1, 0, 0, 0}));

    // Answers that change nothing: a refusal, another family's, a family nobody stores.
    store->AddOrReplaceGroup(Group(77, 8888));
    // The refusal names a real applicant, the other two name masters of a different and of an
    // unknown family. None may change an entry, add one or tell the hall again.
    Deliver(Msg(FAMILY_SUB_JOIN_ANSWER, BuildJoinAnswer(kMaster, 50, 4, "x", false)));
    Deliver(Msg(FAMILY_SUB_JOIN_ANSWER, BuildJoinAnswer(8888, 60, 0, "y", true)));
    Deliver(Msg(FAMILY_SUB_JOIN_ANSWER, BuildJoinAnswer(1234, 61, 0, "z", true)));
    store->GetMember(50, m);
    EXPECT_EQ(m.pending, 1u);
    EXPECT_FALSE(Stored(60) || Stored(61));
    EXPECT_EQ(hall.calls.size(), 1u);
}

TEST_F(PanelTest, RefuseSendsAnswerZeroAndDropsTheRowAtOnce) {
    Seed(kMaster, {{kMaster, 1, 2, 0, ""}});
    Deliver(Msg(FAMILY_SUB_JOIN_APPLY, JoinApply(50, 6, u8"路人")));
    // Unlike agreeing, refusing does not wait for the server: the entry leaves the store and the
    // panel with the click.
    ASSERT_TRUE(UITest::ClickControl(Child(50, FamilyMemberItem::Refuse)));
    ASSERT_EQ(main.sent.size(), 1u);
    // The applicant's VIP level and name go back as they came, and the zero at offset 36 is what
    // makes this a refusal.
    EXPECT_EQ(U32(main.sent[0].body, 8), 6u);
    EXPECT_EQ(FieldOf(main.sent[0].body, 12, 24), u8"路人");
    EXPECT_EQ(U32(main.sent[0].body, 36), 0u);
    EXPECT_FALSE(Stored(50));
    EXPECT_EQ(panel->FindItem(50), nullptr);
    EXPECT_EQ(RowOrder(*panel), std::vector<uint32_t>{kMaster});
}

TEST_F(PanelTest, TheAnswerThatMakesTheUserHimselfAMemberNeedsHimFamilyless) {
    // User 60 is in no member list yet, while the family itself is already stored.
    SetMe(60);
    store->AddOrReplaceGroup(Group(kGroup, kMaster));
    Deliver(Msg(FAMILY_SUB_JOIN_ANSWER, BuildJoinAnswer(kMaster, 60, 2, u8"我", true)));
    FamilyUserItem me;
    ASSERT_TRUE(store->GetMember(60, me));
    // The answer is built with the master's id and no family id, so the family 41 has to be found
    // through its stored master.
    EXPECT_EQ(me.groupId, kGroup);
    EXPECT_EQ(store->GetOwnGroupId(), int(kGroup));
    // Once in a family, another family's answer for him is not applied.
    store->AddOrReplaceGroup(Group(77, 8888));
    Deliver(Msg(FAMILY_SUB_JOIN_ANSWER, BuildJoinAnswer(8888, 60, 2, u8"我", true)));
    // The variable is read again from the store, so a change to family 77 would show here.
    store->GetMember(60, me);
    EXPECT_EQ(me.groupId, kGroup);
}

TEST_F(PanelTest, KicksAndLeavesByWhoActedWhoWentAndTheCode) {
    // The last three flags are separate results: the whole list is emptied, the one row goes, and
    // the chat window is told who was removed.
    struct Case {
        const char* name;
        uint32_t me, kicker, removed, code;
        const wchar_t* tip;         // tip on the chat window
        const wchar_t* systemTip;   // line in the family chat
        bool cleared, removedRow, told;
    };
    // Code 1 is success and 7 stands for a failure. The last case shows that the chat window is
    // told of a successful kick even when the user was not stored.
    const Case cases[] = {
        {"master kicks", kMaster, kMaster, 3, 1, L"踢出成功！", nullptr, false, true, true},
        {"master's kick fails", kMaster, kMaster, 3, 7, L"踢出失败！", nullptr, false, false, false},
        {"member sees a kick", 4, kMaster, 3, 1, nullptr, L"玩家 u3 已被踢出此家族", false, true, true},
        {"member sees a failed kick", 4, kMaster, 3, 7, nullptr, nullptr, false, false, false},
        {"member is kicked", 4, kMaster, 4, 1, nullptr, L"玩家 u4 已被踢出此家族", true, true, true},
        {"kick of nobody stored", 4, kMaster, 77, 1, nullptr, nullptr, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Recorders, store and panel are all reset, so no tip or row of one case can satisfy the
        // next.
        InstallSeams();
        host = FakeHost();
        store->ClearMembers();
        panel->ClearMemberItems();
        Seed(c.me, {{kMaster, 1, 2, 0, ""}, {3, 1, 0, 0, ""}, {4, 1, 0, 0, ""}});
        // The body has the layout of the request; the outcome is the code carried beside it.
        Deliver(Msg(FAMILY_SUB_KICK, BuildKickRequest(c.kicker, kMaster, kGroup, c.removed), c.code));
        EXPECT_EQ(Rec().tips, c.tip ? std::vector<std::wstring>{c.tip} : std::vector<std::wstring>{});
        if (c.tip) {
            EXPECT_EQ(Rec().tipParents[0], host.hwnd);
        }
        EXPECT_EQ(host.systemTips.size(), c.systemTip ? 1u : 0u);
        if (c.systemTip && !host.systemTips.empty()) {
            EXPECT_EQ(host.systemTips[0].first, c.systemTip);
        }
        // Of three members none are left when the list is cleared, two when one row went, three
        // otherwise. The flag for clearing is tested first, because the case of the kicked user
        // sets both.
        EXPECT_EQ(store->GetMemberCount(), c.cleared ? 0 : c.removedRow ? 2 : 3);
        // The rows must match the store after each case, whichever branch the panel took.
        EXPECT_EQ(panel->ItemCount(), size_t(store->GetMemberCount()));
        EXPECT_EQ(host.removed, c.told ? std::vector<uint32_t>{c.removed} : std::vector<uint32_t>{});
    }

    // Leaving: the leaver himself loses the whole list; the others lose his row.
    InstallSeams();
    host = FakeHost();
    Seed(4, {{kMaster, 1, 2, 0, ""}, {3, 1, 0, 0, ""}, {4, 1, 0, 0, ""}});
    Deliver(Msg(FAMILY_SUB_MEMBER_EXITED, BodyOf(FamilyUserIdBody{3})));
    EXPECT_TRUE(Rec().tips.empty());
    EXPECT_EQ(RowOrder(*panel), (std::vector<uint32_t>{kMaster, 4}));
    // Both are failed exits, but the second concerns user 3. A tip appears for the user's own
    // failure alone, so code 6 is not shown.
    Deliver(Msg(FAMILY_SUB_EXIT, BodyOf(FamilyUserIdBody{4}), 5));
    Deliver(Msg(FAMILY_SUB_EXIT, BodyOf(FamilyUserIdBody{3}), 6));
    EXPECT_EQ(Rec().tips, std::vector<std::wstring>{L"退出家族失败,code:5"});
    // The success tip comes with this message about the user himself, and the whole list goes with
    // it.
    Deliver(Msg(FAMILY_SUB_MEMBER_EXITED, BodyOf(FamilyUserIdBody{4})));
    EXPECT_EQ(Rec().tips.back(), L"退出家族成功！");
    EXPECT_EQ(store->GetMemberCount(), 0);
    EXPECT_EQ(panel->ItemCount(), 0u);
    EXPECT_EQ(host.removed, (std::vector<uint32_t>{3, 4}));
}

TEST_F(PanelTest, DoubleClickOpensPrivateChatsByRole) {
    struct Case {
        uint32_t me, target;
        bool selfChat, opens;
    };
    // The self-chat setting decides in one situation, a member opening a chat with another member.
    // Towards the master it is not needed, and one's own row opens nothing even with it on.
    const Case cases[] = {
        {kMaster, 3, false, true},  {kMaster, kMaster, true, false},   // a master: anybody but himself
        {4, kMaster, false, true},  {4, 3, false, false}, {4, 3, true, true}, {4, 4, true, false},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        host.selfChat = c.selfChat;
        panel->ClearMemberItems();
        store->ClearMembers();
        Seed(c.me, {{kMaster, 1, 2, 0, ""}, {3, 1, 0, 0, ""}, {4, 1, 0, 0, ""}});
        Fire(c.target, FamilyMemberItem::Select, L"dbclick");
        // Both calls are expected in this order: the chat is opened first and then selected.
        const std::vector<std::string> opened = {"open:" + std::to_string(c.target), "select:" + std::to_string(c.target)};
        EXPECT_EQ(host.calls, c.opens ? opened : std::vector<std::string>{})
            << c.me << " on " << c.target << " self chat " << c.selfChat;
    }
    // The chat-with-master button and a click that highlights the row.
    host.calls.clear();
    // The button is on the master's row when a member looks. The last case of the loop left user 4
    // as the viewer, and this click relies on it.
    ASSERT_TRUE(UITest::ClickControl(Child(kMaster, FamilyMemberItem::MasterChat)));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"open:9001", "select:9001"}));
    Fire(3, FamilyMemberItem::Select, L"click");
    EXPECT_TRUE(Child(3, FamilyMemberItem::Highlight)->IsVisible());
    EXPECT_FALSE(Child(4, FamilyMemberItem::Highlight)->IsVisible());
}

TEST_F(PanelTest, AVipChangeOfTheUserHimselfGoesBackWithHisOriginalName) {
    const std::string mine = std::string(u8"我") + "\xF0\x9F\x98\x80";
    Seed(4, {{kMaster, 1, 2, 0, ""}, {3, 1, 3, 0, ""}, {4, 1, 1, 0, mine}, {5, 1, 2, 0, ""}});
    // 4 is second as the viewer, despite having the lowest VIP of the four; 3 with VIP 3 then
    // comes before 5 with VIP 2.
    EXPECT_EQ(RowOrder(*panel), (std::vector<uint32_t>{kMaster, 4, 3, 5}));
    panel->OnVipChanged(4, 1);   // unchanged: nothing sent
    EXPECT_TRUE(main.sent.empty());
    panel->OnVipChanged(4, 6);
    ASSERT_EQ(main.sent.size(), 1u);
    EXPECT_EQ(main.sent[0].sub, uint32_t(FAMILY_SUB_MEMBER_INFO));
    // 32 bytes are the user id, the new VIP level and the 24-byte name.
    ASSERT_EQ(main.sent[0].body.size(), 32u);
    EXPECT_EQ(U32(main.sent[0].body, 0), 4u);
    EXPECT_EQ(U32(main.sent[0].body, 4), 6u);
    // The name has a character outside code page 936, so a detour through that page would show as
    // a difference here.
    EXPECT_EQ(FieldOf(main.sent[0].body, 8, 24), mine);
    // Another member: his row moves, nothing is sent; a user nobody stores changes nothing.
    panel->OnVipChanged(5, 8);
    panel->OnVipChanged(99, 8);
    EXPECT_EQ(main.sent.size(), 1u);
    // VIP 8 lifts 5 above 3. The viewer and the master keep their places.
    EXPECT_EQ(RowOrder(*panel), (std::vector<uint32_t>{kMaster, 4, 5, 3}));
    EXPECT_EQ(TextOf(Child(5, FamilyMemberItem::Vip)), L"{i FamilyGroup\\viplevel\\vip_level_8.png}");
}

TEST_F(PanelTest, ActionsWithoutTheRightSendNothing) {
    // A member: the master's actions.
    Seed(4, {{kMaster, 1, 2, 0, ""}, {3, 1, 0, 0, ""}, {4, 1, 0, 0, ""}, {50, 1, 0, 1, ""}});
    // The choice is offered without its menu having been opened, so the right has to be checked in
    // the action and not just when the menu is shown.
    Offer(3, L"menu_GroupMaster_KickUser");
    // Agree and refuse are visible on applicants' rows for plain members too, so these are real
    // clicks that the handler must turn down.
    ASSERT_TRUE(UITest::ClickControl(Child(50, FamilyMemberItem::Agree)));
    ASSERT_TRUE(UITest::ClickControl(Child(50, FamilyMemberItem::Refuse)));
    Offer(3, L"menu");   // no menu on another's row
    EXPECT_TRUE(main.sent.empty());
    EXPECT_TRUE(Stored(50));
    EXPECT_TRUE(Rec().menus.empty());
    // On his own row a member gets the menu for leaving.
    Offer(4, L"menu");
    EXPECT_EQ(Rec().menus, std::vector<std::wstring>{L"zqGroup_MenuUser.xml"});
    Offer(4, L"menu_exitGroup");
    ASSERT_EQ(main.sent.size(), 1u);
    EXPECT_EQ(main.sent[0].sub, uint32_t(FAMILY_SUB_EXIT));
    EXPECT_EQ(main.sent[0].body, BuildExitRequest(4, kGroup));

    // The master: no leaving, no kicking himself, no agreeing to a member.
    main.sent.clear();
    Rec().menus.clear();
    panel->ClearMemberItems();
    store->ClearMembers();
    Seed(kMaster, {{kMaster, 1, 2, 0, ""}, {3, 1, 0, 0, ""}});
    Offer(kMaster, L"menu_exitGroup");
    Offer(kMaster, L"menu_GroupMaster_KickUser");
    // The button is hidden on a member's row, so the click is sent as a notification to reach the
    // handler at all.
    Fire(3, FamilyMemberItem::Agree, L"click");
    Offer(kMaster, L"menu");
    EXPECT_TRUE(main.sent.empty());
    EXPECT_TRUE(Rec().menus.empty());
    Offer(3, L"menu");
    EXPECT_EQ(Rec().menus, std::vector<std::wstring>{L"zqGroup_MenuMaster.xml"});
    // The same choice that was refused for a member and for the master's own row is sent here,
    // with the master as the kicker.
    Offer(3, L"menu_GroupMaster_KickUser");
    ASSERT_EQ(main.sent.size(), 1u);
    EXPECT_EQ(main.sent[0].body, BuildKickRequest(kMaster, kMaster, kGroup, 3));

    // Nobody stored as a family: nothing at all.
    main.sent.clear();
    // This empties the store but not the panel. The rows can still send notifications, and the
    // actions have to cope with finding no family.
    store->ClearAll();
    Offer(3, L"menu_GroupMaster_KickUser");
    Fire(3, FamilyMemberItem::Select, L"dbclick");
    EXPECT_TRUE(main.sent.empty());
}

TEST_F(PanelTest, ServerNoticesOfApplicantsAndEntriesDropTheRow) {
    Seed(kMaster, {{kMaster, 1, 2, 0, ""}, {3, 1, 0, 0, ""}, {50, 1, 0, 1, ""}, {51, 1, 0, 1, ""}});
    Deliver(Msg(FAMILY_SUB_NOTIFY, BodyOf(FamilyNotify{50, 3})));   // kind 3: file sends, not rows
    EXPECT_TRUE(Stored(50));
    // The same user with kind 1 is dropped, so the kind decides and not the id.
    Deliver(Msg(FAMILY_SUB_NOTIFY, BodyOf(FamilyNotify{50, 1})));
    EXPECT_FALSE(Stored(50));
    Deliver(Msg(FAMILY_SUB_REMOVE_MEMBER, BodyOf(FamilyRemoveMember{1234, 51})));   // not for this user
    EXPECT_TRUE(Stored(51));
    // The first id is the user the message is meant for. With 1234 it was ignored; with the
    // signed-in user's own id it drops 51.
    Deliver(Msg(FAMILY_SUB_REMOVE_MEMBER, BodyOf(FamilyRemoveMember{kMaster, 51})));
    EXPECT_FALSE(Stored(51));
    EXPECT_EQ(RowOrder(*panel), (std::vector<uint32_t>{kMaster, 3}));
    // A member's new name and level: converted from a copy, shown escaped.
    FamilyMemberInfo info = {};
    info.uUserID = 3;
    info.uVipLevel = 2;
    PutUtf8Field(info.szName, sizeof info.szName, u8"<改名>");
    Message m = Msg(FAMILY_SUB_MEMBER_INFO, BodyOf(info));
    // The bytes belong to the caller, so the panel must not convert the name in place. The copy is
    // compared after the call.
    const std::vector<uint8_t> lent = m.bytes;
    // Called directly because Deliver takes the message by value, and a change to its copy would
    // not show in m.
    panel->OnFamilyMessage(m.head(), m.body());
    EXPECT_EQ(m.bytes, lent);
    EXPECT_EQ(TextOf(Child(3, FamilyMemberItem::Name)), L"<c #000001><<改名></c>");
    EXPECT_EQ(TextOf(Child(3, FamilyMemberItem::Vip)), L"{i FamilyGroup\\viplevel\\vip_level_2.png}");
}

TEST_F(PanelTest, PanelAndMenusLookFinished) {
    // The names are given here instead of left empty, and the members differ in role, VIP and
    // online state, so the picture shows each kind of row.
    Seed(kMaster, {{kMaster, 1, 6, 0, u8"族长老王"}, {3, 1, 3, 0, u8"小李飞刀"}, {4, 0, 0, 0, u8"张三"},
                   {5, 1, 10, 0, u8"王五"}, {50, 1, 2, 1, u8"新来的"}});
    panel->ShowTitle();
    panel->ShowNotice();
    panel->ShowMemberCount();
    // The click puts the highlight into the picture as well.
    Fire(3, FamilyMemberItem::Select, L"click");
    zq::UniqueBitmap bmp(UITest::Render(&tree.pm, 180, 380));
    ASSERT_TRUE(bmp);
    EXPECT_TRUE(UITest::SaveBitmap(bmp.get(), ScreenFile(L"family_group_panel.png").c_str()));
    for (const wchar_t* skin : {L"zqGroup_MenuMaster.xml", L"zqGroup_MenuUser.xml"}) {
        // Each menu gets a paint manager of its own, which owns the attached root and frees it at
        // the end of the round.
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* root = builder.Create(skin, static_cast<UINT>(0), nullptr, &pm);
        // A skin that cannot be loaded or parsed gives no root, and the message names the one that
        // failed.
        ASSERT_TRUE(root) << skin;
        pm.AttachDialog(root);
        zq::UniqueBitmap menu(UITest::Render(&pm, 120, 32));
        ASSERT_TRUE(menu);
        const std::wstring file = std::wstring(L"family_") + skin + L".png";
        EXPECT_TRUE(UITest::SaveBitmap(menu.get(), ScreenFile(file.c_str()).c_str()));
    }
}
