// Room types, prop kinds, room and game texts, the game tree searches and sort predicates.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ProgramFolder.h"
#include "RecordingModes.h"
#include "logicbase/XCommonLogicFunc.h"

namespace X = XCommonLogicFunc;

// A row gives the answers expected for one type value, so a bit that leaks into another test shows
// up as a wrong column. The last row, with all bits set, shows which answers win when bits
// combine.
TEST(RoomTypes, EachBitAnswersItsTests) {
    struct Case {
        unsigned type;
        bool vip, match, pk, u3d, test;
        // Held as int, not bool, so that the result must be exactly 1. For 0xFFFFFFFF a function
        // that returned the masked bits would fail here.
        int autoSit;
        bool talk, normal;
    };
    // Talking and normal are separate answers: 0x400 stops talk but stays a normal room, while 0x4
    // still allows talk and is not normal. 0x14 joins 0x4 and 0x10, so it is VIP and auto-sit at
    // once.
    const Case cases[] = {
        {0, false, false, false, false, false, 0, true, true},
        {0x4, true, false, false, false, false, 0, true, false},
        {0x10, false, false, false, false, false, 1, false, false},
        {0x400, false, false, false, false, false, 0, false, true},
        {0x1000, false, true, false, false, false, 1, false, false},
        {0x40000, false, false, false, false, false, 1, false, false},
        {0x100000, false, false, false, true, false, 0, true, true},
        {0x4000000, false, false, true, false, false, 0, true, true},
        {0x10000000, false, false, false, false, true, 0, true, true},
        {0x14, true, false, false, false, false, 1, false, false},
        {0xFFFFFFFFu, true, true, true, true, true, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(X::IsVIPRoom(c.type), c.vip);
        EXPECT_EQ(X::IsMatchRoom(c.type), c.match);
        EXPECT_EQ(X::IsPKRoom(c.type), c.pk);
        EXPECT_EQ(X::IsU3DRoom(c.type), c.u3d);
        EXPECT_EQ(X::IsTestRoom(c.type), c.test);
        EXPECT_EQ(X::IsAutoSit(c.type), c.autoSit);
        EXPECT_EQ(X::IsCanTalkRoom(c.type), c.talk);
        EXPECT_EQ(X::IsNormalRoom(c.type), c.normal);
    }
}

// Both ends of both ranges are checked from inside and outside: match games run from 10003302 to
// 10003304, fish rooms from 40000100 to 40000299, ends included.
TEST(RoomTypes, GameIdRangesEndExactly) {
    EXPECT_FALSE(X::IsMatchGame(10003301));
    EXPECT_TRUE(X::IsMatchGame(10003302));
    EXPECT_TRUE(X::IsMatchGame(10003304));
    EXPECT_FALSE(X::IsMatchGame(10003305));
    EXPECT_FALSE(X::IsFishGameRoomType(40000099));
    EXPECT_TRUE(X::IsFishGameRoomType(40000100));
    EXPECT_TRUE(X::IsFishGameRoomType(40000299));
    EXPECT_FALSE(X::IsFishGameRoomType(40000300));
    EXPECT_FALSE(X::GetIsGamePlaying());
}

// The high 16 bits of the sub-kind must not matter: 0x70003 has the low half 3 and counts as
// clothes with kind 3, and 0x10004 has the low half 4 and counts as a background with kind 4. The
// kind must match too, so 4/3 is neither.
TEST(RoomTypes, PropKindsReadTheLowHalfOfTheSubKind) {
    struct Case { int kind, sub; bool clothes, background; };
    const Case cases[] = {
        {3, 3, true, false},       {3, 4095, true, false}, {3, 0x70003, true, false},
        {3, 4, false, false},      {4, 4, false, true},    {4, 0x10004, false, true},
        {4, 3, false, false},      {0, 0, false, false},
    };
    for (const Case& c : cases) {
        // Zeroing the whole prop leaves the two fields set below as the sole difference between
        // rows.
        IPCData::Prop::_PROP prop = {};
        prop.nKind = c.kind;
        prop.nSubKind = c.sub;
        EXPECT_EQ(X::PropIsClothes(&prop), c.clothes) << c.kind << "/" << c.sub;
        EXPECT_EQ(X::PropIsBkImg(&prop), c.background) << c.kind << "/" << c.sub;
    }
    EXPECT_FALSE(X::PropIsClothes(nullptr));
    EXPECT_FALSE(X::PropIsBkImg(nullptr));
}

// A missing file means on, but once the value is written just 1 means on, so 2 reads as off.
TEST(RoomTypes, ShowResultSwitchDefaultsToOn) {
    const std::string folder = ProgramFolder() + "\\config";
    const std::string file = folder + "\\HallSetting.ini";
    // WritePrivateProfileStringA creates a missing file but not a missing folder. If the folder
    // exists the call merely fails, which is why its result is ignored.
    CreateDirectoryA(folder.c_str(), nullptr);
    // A file left from an earlier run would hide the default that the next check reads.
    DeleteFileA(file.c_str());
    EXPECT_TRUE(X::IsShowResultInChatReg()) << "no file";
    for (const char* value : {"0", "1", "2"}) {
        WritePrivateProfileStringA("hallsetting", "IsShowResult", value, file.c_str());
        EXPECT_EQ(X::IsShowResultInChatReg(), std::string(value) == "1") << value;
    }
    DeleteFileA(file.c_str());
}

// Names of up to five UTF-16 units stay whole: "ABCDE" is kept, "ABCDEF" becomes "ABCDE...". VIP
// is named ahead of the other kinds, as 0x14 shows, and a negative score keeps its sign.
TEST(RoomTexts, RoomNameInfoCutsTheGameAndNamesTheKind) {
    struct Case { const wchar_t* game; unsigned type; int score; const wchar_t* text; };
    const Case cases[] = {
        {L"ABCDEF", 0x10, 5, L"ABCDE...> 竞技场> 底分5"},
        {L"ABCDEF", 0x14, 5, L"ABCDE...> VIP场> 底分5"},
        {L"ABCDE", 0, 0, L"ABCDE> 普通场> 底分0"},
        {L"斗地主", 0x1000, -3, L"斗地主> 比赛场> 底分-3"},
        {L"斗地主", 0x40000, 100, L"斗地主> 竞技场> 底分100"},
        {L"", 0x400, 1, L"> 普通场> 底分1"},
        // The cut never leaves half of a surrogate pair.
        {L"ABCD\xD83D\xDE00x", 0, 1, L"ABCD...> 普通场> 底分1"},
    };
    for (const Case& c : cases) {
        wchar_t out[X::kTextChars];
        // The result is the caller's own buffer, so comparing pointers proves that no other
        // storage is handed out.
        EXPECT_EQ(X::GetRoomNameInfo(c.game, c.type, c.score, out), out);
        EXPECT_STREQ(out, c.text);
    }
    // The preset text shows that a null game name returns null before anything is written to the
    // buffer.
    wchar_t out[X::kTextChars] = L"kept";
    EXPECT_EQ(X::GetRoomNameInfo(nullptr, 0, 0, out), nullptr);
    EXPECT_STREQ(out, L"kept");
    EXPECT_EQ(X::GetRoomNameInfo(L"A", 0, 0, nullptr), nullptr);
}

TEST(RoomTexts, SkinBackgroundPaths) {
    wchar_t out[X::kTextChars];
    EXPECT_STREQ(X::GetChangeSkinBgImg(7, out), L"hall\\Shading\\bg7.jpg");
    EXPECT_STREQ(X::GetChangeSkinBgPix(12, out), L"file='hall\\Shading\\bg12.jpg'");
    EXPECT_EQ(X::GetChangeSkinBgImg(1, nullptr), nullptr);
    EXPECT_EQ(X::GetChangeSkinBgPix(1, nullptr), nullptr);
}

namespace {

// Links the new node both ways, since room lookups go down through children and game names are
// found through parent. The parent's destructor frees the node, so the returned pointer must not
// be deleted and ends with the tree.
template <class Node>
Node* AddNode(SGameTreeItem& parent, int id, const char* name = nullptr) {
    auto* node = new Node;
    node->id = id;
    node->parent = &parent;
    parent.children.push_back(node);
    if (name) {
        // The branch is chosen at compile time because a plain SGameTreeItem has no record to copy
        // into. The match is on the exact type, so a name given for a derived node type would be
        // ignored. The name and its terminator must fit the record field.
        if constexpr (std::is_same_v<Node, SGameNameItem>)
            std::strcpy(node->record.szGameName, name);
        else if constexpr (std::is_same_v<Node, SGameRoomItem>)
            std::strcpy(node->record.szRoomName, name);
    }
    return node;
}

// root -> 10 "斗地主" (rooms 100 "新手场", 101), 11 without rooms, -1 (a real node the searches
// refuse), and a plain kind-2 node 12 that is not a game-name item, with room 120 below.
struct Tree {
    // Must stay the first member: members are built in declaration order, and the initializers
    // below push their nodes into root. The other members are plain pointers to nodes that root
    // frees.
    SGameTreeItem root;
    SGameNameItem* game10 = AddNode<SGameNameItem>(root, 10, "斗地主");
    SGameRoomItem* room100 = AddNode<SGameRoomItem>(*game10, 100, "新手场");
    SGameRoomItem* room101 = AddNode<SGameRoomItem>(*game10, 101, "高手场");
    SGameNameItem* game11 = AddNode<SGameNameItem>(root, 11, "麻将");
    SGameNameItem* gameNegative = AddNode<SGameNameItem>(root, -1, "负");
    // Has the kind of a game name without being an SGameNameItem, which separates searches that
    // look at the kind from those that need the real type.
    SGameTreeItem* plain12 = [this] {
        SGameTreeItem* n = AddNode<SGameTreeItem>(root, 12);
        n->kind = kGameTreeKindName;
        return n;
    }();
    SGameRoomItem* room120 = AddNode<SGameRoomItem>(*plain12, 120, "房间");
};

}  // namespace

// Four searches over one tree: two look for the game node itself, two look at the rooms below it.
// A search that finds nothing answers false, 0 or null.
TEST(GameTree, SearchesFindGameNameNodesById) {
    Tree t;
    recording::RecordingMainMode main;
    // The searches reach the tree through this field of the double, so it must be set before they
    // run.
    main.treeRoot = &t.root;

    EXPECT_TRUE(X::IsHaveGame(&main, 10));
    EXPECT_TRUE(X::IsHaveGame(&main, 11));
    EXPECT_TRUE(X::IsHaveGame(&main, 12)) << "any kind-2 node counts";
    EXPECT_FALSE(X::IsHaveGame(&main, 100)) << "rooms are not game names";
    EXPECT_FALSE(X::IsHaveGame(&main, -1)) << "ids below 0 are refused";

    EXPECT_EQ(X::GetGameNameItemByNameID(&main, 10), t.game10);
    // The kind matches, but handing node 12 out as an SGameNameItem would let callers read a
    // record that it lacks.
    EXPECT_EQ(X::GetGameNameItemByNameID(&main, 12), nullptr) << "not a game-name item";
    EXPECT_EQ(X::GetGameNameItemByNameID(&main, -1), nullptr);

    EXPECT_EQ(X::GameRoomCount(&main, 10), 2);
    EXPECT_EQ(X::GameRoomCount(&main, 11), 0);
    // A count of 0 does not tell an unknown id from a game without rooms, such as 11 above.
    EXPECT_EQ(X::GameRoomCount(&main, 99), 0);

    // The id is that of the game, not of the room. Game 10 has rooms 100 and 101, and the first
    // child is returned.
    EXPECT_EQ(X::GetGameRoomItemByNameID(&main, 10), t.room100);
    EXPECT_EQ(X::GetGameRoomItemByNameID(&main, 11), nullptr) << "no rooms";
    // Room lookup goes by kind, so it works below node 12 although the game-name lookup refuses
    // that node.
    EXPECT_EQ(X::GetGameRoomItemByNameID(&main, 12), t.room120);

    // A missing root is handled like an empty tree, and a missing main module like a missing root.
    main.treeRoot = nullptr;
    EXPECT_FALSE(X::IsHaveGame(&main, 10));
    EXPECT_EQ(X::GameRoomCount(&main, 10), 0);
    EXPECT_FALSE(X::IsHaveGame(nullptr, 10));
    EXPECT_EQ(X::GetGameNameItemByNameID(nullptr, 10), nullptr);
    EXPECT_EQ(X::GameRoomCount(nullptr, 10), 0);
    EXPECT_EQ(X::GetGameRoomItemByNameID(nullptr, 10), nullptr);
}

TEST(GameTree, RecordsFollowTheNodeAndChildrenAreOwned) {
    // Static because the destructor of a local class cannot use an automatic variable of the
    // enclosing function.
    static int destroyed = 0;
    struct CountedRoom : SGameRoomItem {
        ~CountedRoom() override { ++destroyed; }
    };
    SGameNameItem game;
    SGameRoomItem room;
    // The cast to the base comes first so that the offset is measured from the start of the node
    // part. An offset equal to the base's size means the record follows with no gap.
    const auto* nodeStart = reinterpret_cast<const char*>(static_cast<SGameTreeItem*>(&game));
    EXPECT_EQ(reinterpret_cast<const char*>(&game.record) - nodeStart,
              static_cast<std::ptrdiff_t>(sizeof(SGameTreeItem)));
    EXPECT_EQ(reinterpret_cast<const char*>(&room.record) -
                  reinterpret_cast<const char*>(static_cast<SGameTreeItem*>(&room)),
              static_cast<std::ptrdiff_t>(sizeof(SGameTreeItem)));
    EXPECT_EQ(game.kind, kGameTreeKindName);
    EXPECT_EQ(room.kind, kGameTreeKindRoom);

    // On the heap so that the delete below runs at a known point, before the count is checked.
    auto* root = new SGameTreeItem;
    SGameNameItem* g = AddNode<SGameNameItem>(*root, 1);
    AddNode<CountedRoom>(*g, 2);
    AddNode<CountedRoom>(*g, 3);
    AddNode<CountedRoom>(*root, 4);
    // Room 4 goes directly with the root, rooms 2 and 3 through g, which makes 3. The game node g
    // is freed too but is not a counted type.
    delete root;
    EXPECT_EQ(destroyed, 3) << "every node below the root, through the virtual destructor";
}

TEST(GameTree, NamesReadOnlyTheirRecordField) {
    Tree t;
    wchar_t out[X::kTextChars];
    EXPECT_STREQ(X::GetGameName(out, t.game10), L"斗地主");
    // Given a room, the game name is taken from its parent.
    EXPECT_STREQ(X::GetGameName(out, t.room101), L"斗地主");
    EXPECT_STREQ(X::GetGameRoomName(out, t.room100), L"斗地主 > 新手场");
    EXPECT_STREQ(X::GetGameRoomName(out, t.room120), L" > 房间") << "no game-name parent";

    std::wcscpy(out, L"kept");
    // Without a game-name parent this overload fails and leaves the buffer alone, while
    // GetGameRoomName above still gives the room with an empty game part.
    EXPECT_EQ(X::GetGameName(out, t.room120), nullptr);
    EXPECT_STREQ(out, L"kept");
    // The casts pick the overload, since a bare nullptr would fit both the game and the room
    // version.
    EXPECT_EQ(X::GetGameName(out, static_cast<SGameNameItem*>(nullptr)), nullptr);
    EXPECT_EQ(X::GetGameName(out, static_cast<SGameRoomItem*>(nullptr)), nullptr);
    EXPECT_EQ(X::GetGameRoomName(out, nullptr), nullptr);
    EXPECT_EQ(X::GetGameName(nullptr, t.game10), nullptr);
    EXPECT_STREQ(out, L"kept");

    // Fields without a terminator end at their record field: the bytes behind are not read.
    std::memset(t.game10->record.szGameName, 'A', sizeof t.game10->record.szGameName);
    std::memset(t.room100->record.szRoomName, 'B', sizeof t.room100->record.szRoomName);
    // Puts the letter C (0x43) into another field of the record, so a read that ran on into it
    // would lengthen the name.
    t.room100->record.uRoomType = 0x43434343;
    // One ASCII byte gives one wide character, so the lengths are the field sizes: 64 for the
    // game, 73 for the room, and 140 for the joined text with its separator.
    EXPECT_EQ(std::wstring(X::GetGameName(out, t.game10)), std::wstring(64, L'A'));
    EXPECT_EQ(std::wstring(X::GetGameRoomName(out, t.room100)),
              std::wstring(64, L'A') + L" > " + std::wstring(73, L'B'));
}

// The two predicates sort in opposite directions: GameNameSortBySortID gives 3, 2, 1 and
// GameItemSortBySortID gives 1, 2, 3. Nulls go last in both, and having two of them also covers
// comparing null with null.
TEST(GameTree, SortPredicatesOrderBySortIdWithNullsLast) {
    SGameTreeItem a, b, c;
    a.sortId = 3;
    b.sortId = 1;
    c.sortId = 2;
    std::vector<SGameTreeItem*> nodes = {&a, nullptr, &b, &c, nullptr};
    std::sort(nodes.begin(), nodes.end(), GameNameSortBySortID);
    EXPECT_EQ(nodes, (std::vector<SGameTreeItem*>{&a, &c, &b, nullptr, nullptr}));
    std::sort(nodes.begin(), nodes.end(), GameItemSortBySortID);
    EXPECT_EQ(nodes, (std::vector<SGameTreeItem*>{&b, &c, &a, nullptr, nullptr}));
    // std::sort needs a strict ordering, so an item must not come before itself.
    EXPECT_EQ(GameNameSortBySortID(&a, &a), 0);
    EXPECT_EQ(GameItemSortBySortID(&a, &a), 0);
}
