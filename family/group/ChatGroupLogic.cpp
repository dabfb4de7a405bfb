/*
 * Turns family server messages, row clicks and menu choices into changes of the store, of the
 * member list's rows and of requests to the server. A membership change is written to the store
 * first; AddMemberItem or UpdateMemberItem then paints the row from it, and OrderMembers moves
 * rows to their place. The map m_memberItems ties a user id to its row and is guarded by
 * m_memberLock, which nested calls take again on the same thread. In virtual mode a row starts as
 * an empty shell, and OnMakeMemberRow builds its controls when the list asks for them. Init has to
 * run before rows are added, since AddMemberItem makes no row without a list.
 */
#include "family/group/ChatGroupLogic.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string>
#include <unordered_map>

#include "family/group/GroupHost.h"
#include "family/protocol/FamilyMessages.h"
#include "family/store/FamilyDataStore.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "logicbase/interfaces/LogicRecords.h"

using namespace DuiLib;

namespace {

// Gives 0 while no user details are loaded, so a caller comparing ids has to allow for 0, as
// IsOwnMaster does.
uint32_t MyUserId() {
    const SUserDetailInfo* me = XConfigData::Inst()->GetUserDetailInfo();
    return me ? uint32_t(me->dwUserID) : 0;
}

// Puts `text` in place of the first "%S" by plain concatenation, not by a printf call: a percent
// sign in a player's name is copied as it is, and no buffer limits the length. A format without
// the mark comes back unchanged.
std::wstring Formatted(const wchar_t* format, const std::wstring& text) {
    std::wstring out;
    const wchar_t* mark = wcsstr(format, L"%S");
    if (!mark) return format;
    out.assign(format, mark);
    out += text;
    // Skips the two characters of the mark itself.
    out += mark + 2;
    return out;
}

// The returned wstring copies the characters before the temporary that EscapeMarkup returned is
// destroyed.
std::wstring Escaped(const std::wstring& text) { return EscapeMarkup(text.c_str()).GetData(); }

// The name may fill all 24 bytes without a terminator, so the length is bounded by the field and
// not left to strlen.
std::string NameOf(const char (&field)[24]) { return std::string(field, strnlen(field, sizeof field)); }

bool Is(const TNotifyUI& msg, const wchar_t* type) { return msg.sType && wcscmp(msg.sType, type) == 0; }

bool SenderIs(const TNotifyUI& msg, const wchar_t* name) {
    return msg.pSender && msg.pSender->GetName() == name;
}

// A label lays its row out again on every SetText: a row brought up to date after each member
// list that did not change must cost nothing.
void SetTextIfChanged(CControlUI* control, const wchar_t* text) {
    if (control->GetText() != text) control->SetText(text);
}

// The Agree and Refuse buttons carry no user id of their own; FillMemberItem tags their parent,
// the root of the row skin, and the id is read from there. Without a parent the result is 0.
uint32_t ParentTag(CControlUI* control) {
    CControlUI* parent = control ? control->GetParent() : nullptr;
    return parent ? uint32_t(parent->GetTag()) : 0;
}

}  // namespace

namespace {

// OrderMemberIds as positions in `members`: the panel orders the rows it has just looked up.
std::vector<size_t> OrderMemberPositions(const std::vector<MemberSortKey>& members, uint32_t masterId, uint32_t me) {
    // Example with master 10 and me 7: ids 5 (online, VIP 0), 7, 9 (pending), 10, 3 (offline, VIP
    // 9), 4 (online, VIP 2) give the positions 3, 1, 2, 5, 0, 4, that is the ids 10, 7, 9, 4, 5,
    // 3.
    std::vector<size_t> order;
    order.reserve(members.size());
    // Keeps a master who is also the signed-in user from being listed twice.
    const bool meIsMaster = me == masterId;
    auto find = [&](uint32_t id) {
        return size_t(std::find_if(members.begin(), members.end(), [id](const MemberSortKey& k) { return k.userId == id; }) -
                      members.begin());
    };
    // An id that is not found gives members.size(), which the range test below turns into no
    // entry.
    const size_t master = find(masterId);
    if (master < members.size()) order.push_back(master);
    if (!meIsMaster) {
        const size_t self = find(me);
        if (self < members.size()) order.push_back(self);
    }
    std::vector<size_t> others;
    others.reserve(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const MemberSortKey& k = members[i];
        // Both have been placed above. This comes before the pending test, so a user who is
        // himself an applicant keeps the second place.
        if (k.userId == masterId || k.userId == me) continue;
        if (k.pending) order.push_back(i);   // applicants keep the store's order
        else others.push_back(i);
    }
    // The user id as last key settles ties, so members with different ids get the same order
    // whatever order the store gave them in, although std::sort is not stable.
    std::sort(others.begin(), others.end(), [&members](size_t x, size_t y) {
        const MemberSortKey& a = members[x];
        const MemberSortKey& b = members[y];
        if (a.online != b.online) return a.online > b.online;
        if (a.vipLevel != b.vipLevel) return a.vipLevel > b.vipLevel;
        return a.userId < b.userId;
    });
    order.insert(order.end(), others.begin(), others.end());
    return order;
}

// The braces fill MemberSortKey by position, so this order has to follow the order of its fields.
MemberSortKey SortKeyOf(const FamilyUserItem& m) { return {m.userId, m.memberKind, m.pending, m.vipLevel, m.online}; }

}  // namespace

// Shares OrderMemberPositions with the panel, so the ids returned here and the rows on screen
// follow one rule.
std::vector<uint32_t> OrderMemberIds(const std::vector<MemberSortKey>& members, uint32_t masterId, uint32_t me) {
    std::vector<uint32_t> order;
    order.reserve(members.size());
    for (size_t i : OrderMemberPositions(members, masterId, me)) order.push_back(members[i].userId);
    return order;
}

zqChatGroupLogic::zqChatGroupLogic(IMainLogicMode* mainMode, ILogicModeMgr* manager, FamilyDataStore* store)
    : m_pMainMode(mainMode), m_pManager(manager), m_pStore(store ? store : FamilyDataStore::Inst()) {}

// Frees only the row records; the controls they point at belong to the list.
zqChatGroupLogic::~zqChatGroupLogic() {
    LockGuard guard(m_memberLock);
    for (auto& entry : m_memberItems) delete entry.second;
    m_memberItems.clear();
}

// A control missing from the skin leaves its pointer null, and the methods that use the pointer
// test it. The list is virtual only if it is a DeskList; with another container AddMemberItem
// builds each row in full at once.
void zqChatGroupLogic::Init(IGroupChatHost* owner, CPaintManagerUI* paintManager) {
    m_pOwner = owner;
    m_pPaintManager = paintManager;
    auto find = [paintManager](const wchar_t* name) { return paintManager ? paintManager->FindControl(name) : nullptr; };
    m_pRatingSwitch = find(L"switch_PingJia");
    if (CControlUI* list = find(L"DeskListUI_UserList")) {
        // GetInterface answers null when the control is not of the asked kind, so the cast is made
        // only on a matching object.
        m_pMemberList = static_cast<CContainerUI*>(list->GetInterface(L"Container"));
        if (auto* desk = static_cast<DeskListUI*>(list->GetInterface(L"DeskList"))) {
            desk->SetFixedColumns(1);
            // A family may hold 5,000 members: a row is built from its skin only when it comes
            // into view.
            desk->SetVirtual(true);
            desk->OnMakeRow += MakeDelegate(this, &zqChatGroupLogic::OnMakeMemberRow);
            // From here on AddMemberItem makes shells, which need the delegate registered just
            // above to be filled.
            m_bVirtual = true;
        }
    }
    if (CControlUI* notice = find(L"RichEditUI_NotifyContent")) {
        m_pNoticeView = static_cast<CRichEditUI*>(notice->GetInterface(L"RichEdit"));
    }
    if (m_pNoticeView) m_pNoticeView->SetTextColor(0xFF000000);
    m_pCountLabel = find(L"LabelUI_Group_PeopleCount");
    m_pNoNoticeLabel = find(L"LabelUI_TipNoMsg");
}

// ------------------------------------------------------------------ helpers

void zqChatGroupLogic::SendFamily(uint32_t sub, const std::vector<uint8_t>& body) {
    // Without a main mode the request is dropped silently and the caller is not told.
    if (!m_pMainMode) return;
    m_pMainMode->SendData(m_pMainMode->GetSocket(3), body.data(), int(body.size()), int(FAMILY_MAIN_ID), int(sub), 0, 0);
}

void zqChatGroupLogic::Tip(const wchar_t* text) {
    familygroup::ShowTip(text, m_pOwner ? m_pOwner->GetChatHwnd() : nullptr);
}

// False when the user has no family or the store lacks its record. The sign is tested before the
// cast, because a negative id would become a huge unsigned one.
bool zqChatGroupLogic::OwnFamily(FamilyGroupRecord& out) {
    const int own = m_pStore->GetOwnGroupId();
    return own >= 0 && m_pStore->GetGroup(uint32_t(own), out);
}

// The test for 0 keeps a user whose details are not loaded from matching a family whose master id
// is 0.
bool zqChatGroupLogic::IsOwnMaster() {
    FamilyGroupRecord family;
    const uint32_t me = MyUserId();
    return me != 0 && OwnFamily(family) && family.uMasterID == me;
}

void zqChatGroupLogic::OpenPrivateChat(uint32_t userId) {
    if (!m_pOwner) return;
    m_pOwner->OpenChatItem(int(userId));
    m_pOwner->SelectChat(int(userId));
}

// The pointer is used after the lock is released. It stays valid until RemoveMemberItem,
// ClearMemberItems or the destructor deletes the record.
const FamilyMemberItem* zqChatGroupLogic::FindItem(uint32_t userId) {
    LockGuard guard(m_memberLock);
    return MadeItemLocked(userId);
}

// The caller holds m_memberLock. MakeRow has the list build the shell, and OnMakeMemberRow takes
// the lock again, so the lock must be re-entrant. The record is held by pointer and filled in
// place, so `item` remains good across the call.
FamilyMemberItem* zqChatGroupLogic::MadeItemLocked(uint32_t userId) {
    const auto it = m_memberItems.find(userId);
    if (it == m_memberItems.end()) return nullptr;
    FamilyMemberItem* item = it->second;
    if (!item->child[0] && m_pMemberList) {
        if (auto* desk = static_cast<DeskListUI*>(m_pMemberList->GetInterface(L"DeskList"))) desk->MakeRow(item->root);
    }
    // FillMemberItem sets all the children or none, so the first child tells whether the whole row
    // is built. Null here means that the skin could not be built.
    return item->child[0] ? item : nullptr;
}

// Counts rows, whether built or still shells, and not the store's members.
size_t zqChatGroupLogic::ItemCount() {
    LockGuard guard(m_memberLock);
    return m_memberItems.size();
}

// ------------------------------------------------------------------ rows

// Takes the eight children of a built row skin and sets them up; `root` (the children's parent)
// is tagged with the user id. False when a child is missing.
bool zqChatGroupLogic::FillMemberItem(FamilyMemberItem& item, CControlUI* root) {
    // Children are taken by position, so their order in the skin must match the enum Child.
    auto* container = root ? static_cast<CContainerUI*>(root->GetInterface(L"Container")) : nullptr;
    bool complete = container && container->GetCount() >= FamilyMemberItem::ChildCount;
    for (int i = 0; complete && i < FamilyMemberItem::ChildCount; ++i) {
        item.child[i] = container->GetItemAt(i);
        complete = item.child[i] != nullptr;
    }
    if (!complete) {
        // Clears a half-filled set, since other methods take a non-null child[0] to mean that all
        // eight are there.
        for (CControlUI*& child : item.child) child = nullptr;
        return false;
    }
    for (int i : {FamilyMemberItem::Select, FamilyMemberItem::MasterChat, FamilyMemberItem::Agree,
                  FamilyMemberItem::Refuse}) {
        item.child[i]->OnNotify += MakeDelegate(this, &zqChatGroupLogic::OnRowEvent);
    }
    // These start hidden. UpdateItemLocked decides on the two answer buttons and the master chat
    // button, HighlightMember and OnMakeMemberRow on the highlight.
    for (int i : {FamilyMemberItem::Highlight, FamilyMemberItem::MasterChat, FamilyMemberItem::Agree,
                  FamilyMemberItem::Refuse}) {
        item.child[i]->SetVisible(false);
    }
    item.child[FamilyMemberItem::Select]->SetContextMenuUsed(true);
    // A click and the context menu read the id from this button itself, whereas a double click and
    // the answer buttons read it from the parent, so both get the tag.
    item.child[FamilyMemberItem::Select]->SetTag(item.userId);
    item.child[FamilyMemberItem::Agree]->SetToolTip(L"同意");
    item.child[FamilyMemberItem::Refuse]->SetToolTip(L"拒绝");
    root->SetTag(item.userId);
    return true;
}

// The height of a row of the skin, from one build of it: 0 when the skin is missing or lacks a
// child (no row is then shown), as every build of it would.
int zqChatGroupLogic::MemberItemHeight() {
    // A negative value means not measured yet. A failed measurement is kept as 0, so a bad skin is
    // not built again for each member.
    if (m_itemHeight >= 0) return m_itemHeight;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"zqFamilyGroup_ItemUser.xml", static_cast<UINT>(0), nullptr, nullptr);
    FamilyMemberItem probe;
    const bool complete = FillMemberItem(probe, root);
    // A complete skin with no fixed height counts as 1, because 0 is reserved for an unusable
    // skin: 36 stays 36, 0 becomes 1, and a missing child gives 0.
    m_itemHeight = complete ? std::max(1, root->GetFixedHeight()) : 0;
    // Takes the children that `probe` points at with it; the probe is not used after this.
    delete root;
    return m_itemHeight;
}

// Adding a user who has a row only repaints it, so repeated messages make no duplicates. A new row
// goes to the end of the list, and its place is set later by OrderMembers or RefreshMembers.
void zqChatGroupLogic::AddMemberItem(uint32_t userId) {
    LockGuard guard(m_memberLock);
    if (m_memberItems.count(userId)) {
        UpdateMemberItem(userId);
        return;
    }
    if (!m_pMemberList) return;
    auto* item = new FamilyMemberItem;
    item->userId = userId;
    CControlUI* root = nullptr;
    if (m_bVirtual) {
        // A shell of the row's height holds the member's place (and the list's scroll range)
        // until the row comes into view; OnMakeMemberRow then builds the skin into it.
        if (const int height = MemberItemHeight()) {
            root = new CContainerUI;
            root->SetFixedHeight(height);
        }
    } else {
        CDialogBuilder builder;
        root = builder.Create(L"zqFamilyGroup_ItemUser.xml", static_cast<UINT>(0), nullptr, nullptr);
        if (!FillMemberItem(*item, root)) {
            delete root;
            root = nullptr;
        }
    }
    // Neither the list nor the map knows the row yet, so deleting the record is all the clean-up
    // needed.
    if (!root) {
        XClientCommon::Print_Log("Family_", "zqChatGroupLogic::AddMemberItem bad row skin");
        delete item;
        return;
    }
    item->root = root;
    // Must come before UpdateMemberItem, which finds the row through the map.
    m_memberItems[userId] = item;
    m_pMemberList->Add(root);
    // OnMakeMemberRow finds the member of a shell by this tag.
    root->SetTag(userId);
    UpdateMemberItem(userId);
}

// Called with the shell that is to be filled. The result is true on every path, also when nothing
// was built.
bool zqChatGroupLogic::OnMakeMemberRow(void* param) {
    auto* shell = static_cast<CControlUI*>(param);
    auto* into = shell ? static_cast<CContainerUI*>(shell->GetInterface(L"Container")) : nullptr;
    LockGuard guard(m_memberLock);
    const auto it = into ? m_memberItems.find(uint32_t(shell->GetTag())) : m_memberItems.end();
    // Leaves alone a shell whose tag has no record, one that is not the root of the record found,
    // and one already filled; a second build would put two skins into one row.
    if (it == m_memberItems.end() || it->second->root != shell || it->second->child[0]) return true;
    FamilyMemberItem& item = *it->second;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"zqFamilyGroup_ItemUser.xml", static_cast<UINT>(0), nullptr, nullptr);
    // On failure the shell stays empty and keeps its place in the list, and the record still
    // counts as not made.
    if (!FillMemberItem(item, root)) {
        delete root;
        return true;
    }
    into->Add(root);
    // What the row would show had it been made with the list: the last highlight, the texts.
    item.child[FamilyMemberItem::Highlight]->SetVisible(m_highlightId != 0 && item.userId == m_highlightId);
    UpdateMemberItem(item.userId);
    return true;
}

// Also takes the lock when the caller has it, as AddMemberItem and OnMakeMemberRow do. Without an
// own family or a stored member the row keeps what it shows.
void zqChatGroupLogic::UpdateMemberItem(uint32_t userId) {
    LockGuard guard(m_memberLock);
    const auto it = m_memberItems.find(userId);
    FamilyUserItem member;
    FamilyGroupRecord family;
    // A row not made yet shows nothing: it is brought up to date when it is made.
    if (it == m_memberItems.end() || !it->second->child[0] || !m_pStore->GetMember(userId, member) ||
        !OwnFamily(family)) {
        return;
    }
    UpdateItemLocked(*it->second, member, family);
}

void zqChatGroupLogic::UpdateItemLocked(FamilyMemberItem& item, const FamilyUserItem& member,
                                        const FamilyGroupRecord& family) {
    // The caller holds the lock and has checked that the row is built, as the children are used
    // here without a test.
    const uint32_t me = MyUserId();
    CControlUI* vip = item.child[FamilyMemberItem::Vip];
    // The icon is set only for a level above 0; level 3 names vip_level_3.png. At level 0 the old
    // icon text stays but the control is hidden.
    if (member.vipLevel > 0) {
        wchar_t icon[96];
        swprintf(icon, 96, L"{i FamilyGroup\\viplevel\\vip_level_%d.png}", int(member.vipLevel));
        SetTextIfChanged(vip, icon);
    }
    vip->SetVisible(member.vipLevel > 0);
    // The master is tested first for icon and colour, so he gets the master's look even when he is
    // the signed-in user.
    const bool isMaster = member.userId == family.uMasterID;
    const wchar_t* role = isMaster ? L"{i FamilyGroup\\ZQChat\\icon_zuzhang.png}"
                          : member.pending ? L"{i FamilyGroup\\ZQChat\\icon_notAgree.png}"
                                           : L"{i FamilyGroup\\ZQChat\\icon_user.png}";
    SetTextIfChanged(item.child[FamilyMemberItem::Role], role);
    // The button opens a chat with the master, so it shows on his row alone, and not when he is
    // the one looking.
    item.child[FamilyMemberItem::MasterChat]->SetVisible(isMaster && me != family.uMasterID);
    // A name holding "<" or "{" shows as typed and never becomes markup.
    const wchar_t* colour = isMaster ? L"<c #fc1e20>" : member.userId == me ? L"<c #0000c0>" : L"<c #000001>";
    SetTextIfChanged(item.child[FamilyMemberItem::Name],
                     (colour + Escaped(familygroup::AnsiToWide(member.name)) + L"</c>").c_str());
    item.child[FamilyMemberItem::Agree]->SetVisible(member.pending != 0);
    item.child[FamilyMemberItem::Refuse]->SetVisible(member.pending != 0);
}

// The member leaves the store even if he has no row.
void zqChatGroupLogic::RemoveMemberItem(uint32_t userId) {
    m_pStore->RemoveMember(userId);
    LockGuard guard(m_memberLock);
    const auto it = m_memberItems.find(userId);
    if (it == m_memberItems.end()) return;
    // The list lets go of the control while the record still holds its pointer; the record is
    // deleted after that.
    if (m_pMemberList) m_pMemberList->Remove(it->second->root);
    delete it->second;
    m_memberItems.erase(it);
}

// Touches the rows only; a caller who wants the members gone clears the store as well, as
// AfterOwnRemoval does. The last highlight id is kept.
void zqChatGroupLogic::ClearMemberItems() {
    LockGuard guard(m_memberLock);
    for (auto& entry : m_memberItems) delete entry.second;
    m_memberItems.clear();
    if (m_pMemberList) m_pMemberList->RemoveAll();
}

// Adds and repaints rows but removes none: a row whose user has left the store stays until
// RemoveMemberItem or ClearMemberItems takes it.
void zqChatGroupLogic::RefreshMembers() {
    // One copy of the store's members and one look-up of each row serve the whole refresh: a
    // family of thousands comes in dozens of parts, each refreshing every row it already has.
    const std::vector<FamilyUserItem> members = m_pStore->GetMembers();
    FamilyGroupRecord family;
    const bool own = OwnFamily(family);
    LockGuard guard(m_memberLock);
    // Brings one member's row up to date, making it if needed, and returns its list item, or null
    // when it could not be made.
    auto refresh = [&](const FamilyUserItem& m) -> CControlUI* {
        const auto it = m_memberItems.find(m.userId);
        if (it == m_memberItems.end()) {
            AddMemberItem(m.userId);
            // AddMemberItem reports no result, so a second look-up shows whether the row came into
            // being.
            const auto added = m_memberItems.find(m.userId);
            return added == m_memberItems.end() ? nullptr : added->second->root;
        }
        // A row not made yet shows nothing: it is brought up to date when it is made.
        if (own && it->second->child[0]) UpdateItemLocked(*it->second, m, family);
        return it->second->root;
    };
    // Without the family's record the master is unknown, so rows are made in store order and not
    // sorted.
    if (!own) {
        for (const FamilyUserItem& m : members) refresh(m);
        return;
    }
    // New rows are made in the panel's order, so a list of thousands is not made in the
    // server's order and then moved row by row.
    std::vector<MemberSortKey> keys;
    keys.reserve(members.size());
    for (const FamilyUserItem& m : members) keys.push_back(SortKeyOf(m));
    std::vector<CControlUI*> rows;
    rows.reserve(members.size());
    for (size_t i : OrderMemberPositions(keys, family.uMasterID, MyUserId())) {
        if (CControlUI* root = refresh(members[i])) rows.push_back(root);
    }
    PlaceRowsLocked(rows);
}

// Moves existing rows only; members without a row are passed over and get none here.
void zqChatGroupLogic::OrderMembers() {
    FamilyGroupRecord family;
    if (!OwnFamily(family) || !m_pMemberList) return;
    const std::vector<FamilyUserItem> members = m_pStore->GetMembers();
    LockGuard guard(m_memberLock);
    std::vector<MemberSortKey> keys;
    std::vector<CControlUI*> roots;
    keys.reserve(members.size());
    roots.reserve(members.size());
    for (const FamilyUserItem& m : members) {
        const auto it = m_memberItems.find(m.userId);
        if (it == m_memberItems.end()) continue;
        // `keys` and `roots` grow together, so a position returned for one is valid for the other.
        keys.push_back(SortKeyOf(m));
        roots.push_back(it->second->root);
    }
    std::vector<CControlUI*> rows;
    rows.reserve(roots.size());
    for (size_t i : OrderMemberPositions(keys, family.uMasterID, MyUserId())) rows.push_back(roots[i]);
    PlaceRowsLocked(rows);
}

// The caller holds the lock. Example: the list holds A B C D E and the order wanted is A D B C E,
// so `now` becomes 0, 3, 1, 2, 4. The longest rising run is 0, 1, 2, 4, hence A, B, C and E stay
// and only D moves, to index 1.
void zqChatGroupLogic::PlaceRowsLocked(const std::vector<CControlUI*>& rows) {
    if (!m_pMemberList) return;
    // The longest run of rows already in the new relative order stays where it is; only the
    // others move. One member changing place moves one row, not every row he passes.
    std::vector<std::pair<CControlUI*, int>> listIndex;
    listIndex.reserve(size_t(m_pMemberList->GetCount()));
    for (int i = 0; i < m_pMemberList->GetCount(); ++i) listIndex.push_back({m_pMemberList->GetItemAt(i), i});
    // Sorted by address, so each row's index is found by binary search and not by walking the list
    // once per row.
    std::sort(listIndex.begin(), listIndex.end());
    const size_t n = rows.size();
    std::vector<int> now(n);
    for (size_t i = 0; i < n; ++i) {
        // INT_MIN sorts before any real index, so the search lands on the pair that holds this
        // very pointer.
        const auto at = std::lower_bound(listIndex.begin(), listIndex.end(), std::make_pair(rows[i], INT_MIN));
        now[i] = at != listIndex.end() && at->first == rows[i] ? at->second : 0;
    }
    // tails[k] is the position in `rows` where a rising run of k + 1 rows ends with the lowest
    // list index seen so far. `before` links each row to the one ahead of it in its run, with
    // SIZE_MAX at the start.
    std::vector<size_t> tails, before(n, SIZE_MAX);
    for (size_t i = 0; i < n; ++i) {
        // The list indexes behind `tails` are ascending, which the binary search relies on. In the
        // example, B with index 1 replaces D with index 3 as the end of the runs of two, so that C
        // with index 2 can follow.
        const auto at = std::lower_bound(tails.begin(), tails.end(), now[i],
                                         [&now](size_t t, int v) { return now[t] < v; });
        if (at != tails.begin()) before[i] = *(at - 1);
        if (at == tails.end()) tails.push_back(i);
        else *at = i;
    }
    std::vector<bool> stays(n, false);
    // Walks the longest run from its end back to its start. With no rows the loop does not run.
    for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i]) stays[i] = true;
    // Each moving row goes right behind the row due before it, which is already in place. A row
    // is sought outward from where it was before the moves: each move shifts a row by one place
    // at most, so it is near, where a search from the top would pass thousands of rows per move.
    CContainerUI& list = *m_pMemberList;
    // Tries places in widening steps: from 5 it looks at 5, 6, 4, 7, 3 and so on, and gives -1
    // once both ends of the list are passed.
    auto seek = [&list](CControlUI* row, int near) {
        const int count = list.GetCount();
        for (int d = 0; near - d >= 0 || near + d < count; ++d) {
            if (near + d < count && list.GetItemAt(near + d) == row) return near + d;
            if (d && near - d >= 0 && list.GetItemAt(near - d) == row) return near - d;
        }
        return -1;
    };
    int placed = -1;   // where the row due before the current one is, when it was just moved
    for (size_t i = 0; i < n; ++i) {
        if (stays[i]) {
            // Earlier moves may have shifted a row that stays, so the next moving row has to seek
            // it again.
            placed = -1;
            continue;
        }
        const int from = seek(rows[i], now[i]);
        int to = i == 0 ? 0 : (placed >= 0 ? placed : seek(rows[i - 1], now[i - 1])) + 1;
        // Taking the row out moves the rows behind it up by one, so a target further down shrinks
        // by one. To turn A B C into B C A, A goes from 0 to right behind C, which is 3, and is
        // set to 2.
        if (from < to) --to;
        if (from != to) list.SetItemIndex(rows[i], to);
        placed = from >= 0 ? to : -1;
    }
}

// Marks at most one row and clears the others; an id without a row clears all marks. The id is
// remembered because a shell has no mark yet and OnMakeMemberRow sets it later.
void zqChatGroupLogic::HighlightMember(uint32_t userId) {
    LockGuard guard(m_memberLock);
    m_highlightId = userId;
    for (auto& entry : m_memberItems) {
        if (CControlUI* mark = entry.second->child[FamilyMemberItem::Highlight]) mark->SetVisible(entry.first == userId);
    }
}

// ------------------------------------------------------------------ panel texts

void zqChatGroupLogic::ShowTitle() {
    if (!m_pPaintManager) return;
    CControlUI* title = m_pPaintManager->FindControl(L"LabelUI_ChatTitle");
    CControlUI* sign = m_pPaintManager->FindControl(L"LabelUI_ChatSign");
    FamilyGroupRecord family;
    // All or nothing: if a label or the family is missing, neither text changes.
    if (!title || !sign || !OwnFamily(family)) return;
    const std::wstring name = familygroup::AnsiToWide(family.szGroupName);
    auto* label = static_cast<CLabelUI*>(title->GetInterface(L"Label"));
    // Escaping is right only where the label reads markup; a plain label would show the escape
    // sequences. The signature below is written as markup itself, so it is escaped in every case.
    title->SetText((label && label->IsShowHtml() ? Escaped(name) : name).c_str());
    sign->SetText((L"{i FamilyGroup\\icon_SignFlag.png}{f 1}<c #0f0f0c>" +
                   Escaped(familygroup::AnsiToWide(family.szSignature)) + L"</c>").c_str());
}

// Shows either the notice or the label for an empty one and hides the other. Without an own family
// both are left as they are.
void zqChatGroupLogic::ShowNotice() {
    FamilyGroupRecord family;
    if (!OwnFamily(family)) return;
    const std::wstring notice = familygroup::AnsiToWide(family.szNotice);
    if (!notice.empty()) {
        if (m_pNoticeView) {
            m_pNoticeView->SetText(notice.c_str());
            m_pNoticeView->SetVisible(true);
        }
        if (m_pNoNoticeLabel) m_pNoNoticeLabel->SetVisible(false);
    } else {
        if (m_pNoticeView) m_pNoticeView->SetVisible(false);
        if (m_pNoNoticeLabel) m_pNoNoticeLabel->SetVisible(true);
    }
}

// Counts from the store and not from the rows, so it does not depend on what the list holds.
void zqChatGroupLogic::ShowMemberCount() {
    if (!m_pCountLabel) return;
    wchar_t text[32];
    swprintf(text, 32, L"（%d）", familygroup::CountJoinedMembers(*m_pStore));
    m_pCountLabel->SetText(text);
}

// ------------------------------------------------------------------ family messages

void zqChatGroupLogic::OnFamilyMessage(const NetMessageHead& head, const uint8_t* body) {
    // A message size below that of the head gives 0 and does not wrap round to a huge unsigned
    // length: 10 gives 0.
    const size_t size = head.uMessageSize >= sizeof head ? head.uMessageSize - sizeof head : 0;
    const uint32_t me = MyUserId();
    // Accepts a body longer than the struct, whereas a join request has to match its size exactly.
    auto fits = [&](size_t need) { return body && size >= need; };
    switch (head.uAssistantID) {
    case FAMILY_SUB_JOIN_APPLY:
        if (body && size == sizeof(FamilyJoinApply)) OnJoinApply(body);
        break;
    case FAMILY_SUB_JOIN_ANSWER:
        if (fits(sizeof(FamilyJoinAnswer))) OnJoinAnswer(body);
        break;
    case FAMILY_SUB_KICK:
        if (fits(sizeof(FamilyKick))) OnKick(head, body);
        break;
    // Taken as a refused exit and shown only to the user it names. A completed exit arrives as
    // FAMILY_SUB_MEMBER_EXITED, and that is where the list changes.
    case FAMILY_SUB_EXIT: {
        FamilyUserIdBody exit;
        if (!ReadFixedBody(head, body, exit) || exit.uUserID != me) break;
        wchar_t tip[64];
        swprintf(tip, 64, L"退出家族失败,code:%d", int(head.uHandleCode));
        Tip(tip);
        break;
    }
    case FAMILY_SUB_SET_NOTICE:
    case FAMILY_SUB_NOTICE_CHANGED:
        // Only the size of the body is checked; the texts are read from the store, which must hold
        // the new ones by now.
        if (fits(sizeof(FamilyNotice))) {
            ShowTitle();
            ShowNotice();
        }
        break;
    case FAMILY_SUB_MEMBER_EXITED: {
        FamilyUserIdBody exited;
        if (ReadFixedBody(head, body, exited)) OnMemberExited(exited.uUserID);
        break;
    }
    case FAMILY_SUB_NOTIFY: {
        FamilyNotify notify;
        if (ReadFixedBody(head, body, notify) && notify.uKind == 1 && m_pStore->IsMaster(me)) {
            RemoveMemberItem(notify.uUserID);
        }
        break;
    }
    case FAMILY_SUB_REMOVE_MEMBER: {
        FamilyRemoveMember remove;
        if (ReadFixedBody(head, body, remove) && remove.uUserID == me) RemoveMemberItem(remove.uRemovedID);
        break;
    }
    case FAMILY_SUB_ONLINE: {
        FamilyOnline online;
        if (!ReadFixedBody(head, body, online)) break;
        // The store is written first, because the repaint and the sorting below both read the
        // online state from it.
        m_pStore->SetMemberOnline(online.uUserID, online.bOnline);
        UpdateMemberItem(online.uUserID);
        OrderMembers();
        if (m_pOwner) m_pOwner->UpdateChatItem(int(online.uUserID));
        break;
    }
    case FAMILY_SUB_MEMBER_INFO: {
        FamilyMemberInfo info;
        if (!ReadFixedBody(head, body, info)) break;
        m_pStore->SetMemberInfo(&info, sizeof info);   // converts its own copy of the name
        UpdateMemberItem(info.uUserID);
        break;
    }
    default:
        break;
    }
}

void zqChatGroupLogic::OnJoinApply(const uint8_t* body) {
    FamilyJoinApply apply;
    // Copied out, since a byte pointer promises no alignment for the struct.
    std::memcpy(&apply, body, sizeof apply);
    FamilyGroupRecord mastered;
    // Only a master handles requests; for others the message ends here.
    if (!m_pStore->GetOwnMasterGroup(mastered)) return;
    // A request naming somebody who already is a member would turn him into an applicant.
    FamilyUserItem known;
    // A repeated request from someone still pending goes on and replaces his record, while his row
    // is reused.
    if (m_pStore->GetMember(apply.uUserID, known) && !known.pending) return;
    FamilyUserRecord record = {};
    record.uGroupID = mastered.uGroupID;
    record.uUserID = apply.uUserID;
    std::memcpy(record.szName, apply.szName, sizeof record.szName);
    record.uMemberKind = 0;
    record.uVipLevel = apply.uVipLevel;
    record.bOnline = 1;
    const FamilyUserItem applicant = MakeFamilyUserItem(record, 1);
    // Has to precede AddMemberItem, which paints the row from the store.
    m_pStore->AddOrReplaceMember(applicant);
    AddMemberItem(apply.uUserID);
    OrderMembers();
    if (m_pOwner) {
        m_pOwner->ShowSystemTip(Formatted(L"玩家 %S 请求加入家族.", familygroup::AnsiToWide(applicant.name)), 0);
        m_pOwner->PlayJoinSound();
    }
}

void zqChatGroupLogic::OnJoinAnswer(const uint8_t* body) {
    FamilyJoinAnswer answer;
    std::memcpy(&answer, body, sizeof answer);
    if (answer.uAnswer != 1) return;
    FamilyGroupRecord family;
    if (!m_pStore->GetGroupByMaster(answer.uMasterID, family)) return;
    // The store holds one family: the own one's new member, or the user's own new family.
    const int own = m_pStore->GetOwnGroupId();
    // Two cases pass: with own family 12, an answer about family 12 brings a new member; with no
    // own family, an answer naming the signed-in user brings him into his first. Answers about
    // another family are ignored.
    const bool ownFamily = own >= 0 && uint32_t(own) == family.uGroupID;
    const bool selfJoined = answer.uUserID == MyUserId() && own < 0;
    if (!ownFamily && !selfJoined) return;
    // Drops the applicant's record but not his row. AddMemberItem below finds that row and
    // repaints it as a member's, so the answer buttons disappear.
    m_pStore->RemoveMember(answer.uUserID);
    FamilyUserRecord record = {};
    record.uGroupID = family.uGroupID;
    record.uUserID = answer.uUserID;
    std::memcpy(record.szName, answer.szName, sizeof record.szName);
    record.uVipLevel = answer.uVipLevel;
    record.bOnline = 1;
    m_pStore->AddOrReplaceMember(MakeFamilyUserItem(record, 0));
    AddMemberItem(answer.uUserID);
    OrderMembers();
    ILogicMode* hall = m_pManager ? m_pManager->GetLogic(LOGIC_ID_HALL) : nullptr;
    if (hall) {
        // Head and value live on the stack, so they are valid only during the call.
        LogicMsgHead msg = {LMS_FAMILY_MEMBER_JOINED};
        int one = 1;
        hall->OnLogicMsg(&msg, &one, sizeof one, nullptr);
    }
}

void zqChatGroupLogic::OnKick(const NetMessageHead& head, const uint8_t* body) {
    FamilyKick kick;
    std::memcpy(&kick, body, sizeof kick);
    const uint32_t me = MyUserId();
    // A failed kick changes nothing in the list, and only the user who asked for it is told.
    if (head.uHandleCode != kKickDone) {
        if (kick.uKickerID == me) Tip(L"踢出失败！");
        return;
    }
    // Read before AfterOwnRemoval deletes the record, because the message below needs the name.
    FamilyUserItem removed;
    const bool known = m_pStore->GetMember(kick.uUserID, removed);
    if (kick.uKickerID == me) {
        Tip(L"踢出成功！");
    } else if (known && m_pOwner) {
        m_pOwner->ShowSystemTip(Formatted(L"玩家 %S 已被踢出此家族", familygroup::AnsiToWide(removed.name)), 0);
    }
    AfterOwnRemoval(kick.uUserID);
}

void zqChatGroupLogic::OnMemberExited(uint32_t userId) {
    if (userId == MyUserId()) Tip(L"退出家族成功！");
    AfterOwnRemoval(userId);
}

// A member left or was removed: the user himself takes the whole list with him.
void zqChatGroupLogic::AfterOwnRemoval(uint32_t userId) {
    // The store is emptied along with the rows; otherwise the next RefreshMembers would bring them
    // back.
    if (userId == MyUserId()) {
        m_pStore->ClearMembers();
        ClearMemberItems();
    } else {
        RemoveMemberItem(userId);
    }
    // Told last, when store and list no longer hold the member.
    if (m_pOwner) m_pOwner->OnMemberRemoved(userId);
}

void zqChatGroupLogic::OnVipChanged(uint32_t userId, uint32_t vipLevel) {
    FamilyUserItem member;
    if (!m_pStore->GetMember(userId, member)) return;
    // Only the user's own level is reported, and only when it differs from the stored one, so the
    // comparison must come before SetMemberVip. With 2 stored, a change to 3 is sent once; a
    // second call with 3 sends nothing.
    if (userId == MyUserId() && member.vipLevel != vipLevel) {
        // The name goes back as the server gave it: a character the ANSI code page lacks stays.
        SendFamily(FAMILY_SUB_MEMBER_INFO, BuildMemberInfo(userId, vipLevel, NameOf(member.nameUtf8)));
    }
    m_pStore->SetMemberVip(userId, int(vipLevel));
    UpdateMemberItem(userId);
    OrderMembers();
}

// ------------------------------------------------------------------ notifications

void zqChatGroupLogic::AnswerJoin(uint32_t userId, bool agree) {
    FamilyGroupRecord family;
    FamilyUserItem applicant;
    // Checked at the moment of the click, since the applicant may have been answered or the family
    // changed after the row was painted.
    if (!IsOwnMaster() || !OwnFamily(family) || !m_pStore->GetMember(userId, applicant) || !applicant.pending) return;
    SendFamily(FAMILY_SUB_JOIN_ANSWER,
               BuildJoinAnswer(family.uMasterID, userId, applicant.vipLevel, NameOf(applicant.nameUtf8), agree));
    // An agreed applicant stays until the server's answer makes him a member.
    if (!agree) RemoveMemberItem(userId);
}

// Bound to four of the row's controls by FillMemberItem. Returns true whether or not it acted on
// the event.
bool zqChatGroupLogic::OnRowEvent(void* param) {
    auto* msg = static_cast<TNotifyUI*>(param);
    if (!msg || !msg->pSender || !msg->sType) return true;
    const uint32_t me = MyUserId();
    FamilyGroupRecord family;
    if (SenderIs(*msg, L"ButtonUI_GroupUser_clickSelect")) {
        if (Is(*msg, L"click")) {
            HighlightMember(uint32_t(msg->pSender->GetTag()));
        } else if (Is(*msg, L"dbclick")) {
            const uint32_t userId = ParentTag(msg->pSender);
            if (!OwnFamily(family) || userId == me) return true;
            // The master may open a chat with any other member and each member with the master;
            // between two ordinary members the owner must have chat enabled.
            const bool allowed = family.uMasterID == me || userId == family.uMasterID ||
                                 (m_pOwner && m_pOwner->IsSelfChatEnabled());
            if (allowed) OpenPrivateChat(userId);
        }
    } else if (SenderIs(*msg, L"ButtonUI_GroupUser_ClickZuoZhang")) {
        if (Is(*msg, L"click") && OwnFamily(family) && family.uMasterID != me) OpenPrivateChat(family.uMasterID);
    } else if (SenderIs(*msg, L"ButtonUI_GroupUser_ClickAgree")) {
        if (Is(*msg, L"click")) AnswerJoin(ParentTag(msg->pSender), true);
    } else if (SenderIs(*msg, L"ButtonUI_GroupUser_ClickJuJue")) {
        if (Is(*msg, L"click")) AnswerJoin(ParentTag(msg->pSender), false);
    }
    return true;
}

// Clicks on the rows go to their own handler; here come the context menu and its choices.
void zqChatGroupLogic::Notify(TNotifyUI& msg) {
    // The menu's choices are also accepted only with the row's button as sender, which is why that
    // button is handed to OpenMenu.
    if (!msg.sType || !SenderIs(msg, L"ButtonUI_GroupUser_clickSelect")) return;
    const uint32_t me = MyUserId();
    const uint32_t userId = uint32_t(msg.pSender->GetTag());
    FamilyGroupRecord family;
    if (Is(msg, L"menu")) {
        const wchar_t* skin = nullptr;
        // The master gets a menu on rows other than his own, and a user who is no master gets one
        // on his own row only. Other combinations open nothing.
        if (IsOwnMaster()) {
            if (userId != me) skin = L"zqGroup_MenuMaster.xml";
        } else if (!m_pStore->IsMaster(me) && userId == me) {
            skin = L"zqGroup_MenuUser.xml";
        }
        if (!skin) return;
        POINT pt = msg.ptMouse;
        // The mouse position is relative to the chat window, while the menu is placed on the
        // screen.
        if (m_pOwner && m_pOwner->GetChatHwnd()) ClientToScreen(m_pOwner->GetChatHwnd(), &pt);
        familygroup::OpenMenu(skin, msg.pSender, pt);
    } else if (Is(msg, L"menu_GroupMaster_KickUser")) {
        FamilyUserItem member;
        // Checked again because role and membership may have changed while the menu was open. The
        // row is not removed here but in OnKick, once the server reports the kick as done.
        if (!IsOwnMaster() || userId == me || !OwnFamily(family) || !m_pStore->GetMember(userId, member)) return;
        SendFamily(FAMILY_SUB_KICK, BuildKickRequest(me, family.uMasterID, family.uGroupID, userId));
    } else if (Is(msg, L"menu_exitGroup")) {
        FamilyUserItem self;
        // A master cannot leave this way, nor can an applicant who is not yet a member. The list
        // is cleared when the server's exit message arrives, not here.
        if (m_pStore->IsMaster(me) || !OwnFamily(family) || family.uMasterID == me) return;
        if (!m_pStore->GetMember(me, self) || self.pending) return;
        SendFamily(FAMILY_SUB_EXIT, BuildExitRequest(me, family.uGroupID));
    }
}
