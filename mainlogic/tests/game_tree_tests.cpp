// The game tree's look-up: depth-first, children in order, the node itself first.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>

#include "mainlogic/GameTree.h"

namespace {
// Sets both links, parent to child and child to parent. The parent owns the node from here on and
// deletes it in its destructor, so a test must not delete it or keep using it once the parent is
// gone.
SGameTreeItem* Add(SGameTreeItem& parent, int kind, int id) {
    auto* node = new SGameTreeItem;
    node->kind = kind;
    node->id = id;
    node->parent = &parent;
    parent.children.push_back(node);
    return node;
}
}  // namespace

// Two rooms share kind 3 and id 7, one under each game, so the result shows which branch is walked
// first.
TEST(GameTree, FindWalksDepthFirstAndReturnsTheFirstMatch) {
    SGameTreeItem root;
    EXPECT_EQ(root.name, "根");
    SGameTreeItem* gameA = Add(root, 2, 10);
    SGameTreeItem* gameB = Add(root, 2, 11);
    SGameTreeItem* deep = Add(*gameA, 3, 7);
    Add(*gameB, 3, 7);
    SGameTreeItem* other = Add(*gameB, 3, 8);
    // A plain node starts with kind 0 and id 0, so the root matches itself before its children are
    // looked at.
    EXPECT_EQ(root.Find(0, 0), &root);
    EXPECT_EQ(root.Find(3, 7), deep) << "the room under the first game comes first";
    EXPECT_EQ(root.Find(3, 8), other);
    EXPECT_EQ(root.Find(2, 11), gameB);
    EXPECT_EQ(root.Find(3, 10), nullptr) << "kind and id must both match";
    // A search covers only the subtree it starts from: from gameB the other room 7 is found.
    EXPECT_EQ(gameB->Find(3, 7)->parent, gameB);
}

namespace {
// Nodes of the three kinds that note their own destruction.
std::set<const void*> g_alive;
// The override on the destructor compiles only if the base's is virtual, which the tree needs
// because it deletes children through base pointers.
template <class Base>
struct Counted : Base {
    Counted() { g_alive.insert(this); }
    ~Counted() override { g_alive.erase(this); }
};
}  // namespace

TEST(GameTree, DestroyingANodeFreesEverySubtreeBelowIt) {
    g_alive.clear();
    {
        // The inner scope ends the root's life before the set is checked.
        SGameTreeItem root;
        for (int g = 0; g < 3; ++g) {
            auto* game = new Counted<SGameNameItem>;
            game->id = g;
            game->parent = &root;
            root.children.push_back(game);
            for (int r = 0; r < 4; ++r) {
                auto* room = new Counted<SGameRoomItem>;
                room->id = g * 10 + r;
                room->parent = game;
                game->children.push_back(room);
                // A node below a room: the walk does not stop at kind 3.
                auto* below = new Counted<SGameTreeItem>;
                below->parent = room;
                room->children.push_back(below);
            }
        }
        // Three games, four rooms in each, and one node below every room: 27 in all.
        EXPECT_EQ(g_alive.size(), 3u + 12u + 12u);
        // Room 23 was made as 2 * 10 + 3, so its parent is game 2.
        EXPECT_EQ(root.Find(3, 23)->parent->id, 2);
    }
    EXPECT_TRUE(g_alive.empty()) << g_alive.size() << " nodes outlived the root";
}

TEST(GameTree, RecordsSitRightAfterTheNodeWithTheirFieldsInPlace) {
    SGameNameItem game;
    SGameRoomItem room;
    EXPECT_EQ(game.kind, 2);
    EXPECT_EQ(room.kind, 3);
    EXPECT_EQ(game.name, "根") << "the name is the filler's to set";
    auto at = [](const void* object, const void* field) {
        return static_cast<const char*>(field) - static_cast<const char*>(object);
    };
    // The filling modules put their record directly behind the node's members.
    EXPECT_EQ(at(&game, &game.record), std::ptrdiff_t(sizeof(SGameTreeItem)));
    EXPECT_EQ(at(&room, &room.record), std::ptrdiff_t(sizeof(SGameTreeItem)));
    // A new record is zero: an empty name and an empty proxy list.
    const auto* gameBytes = reinterpret_cast<const unsigned char*>(&game.record);
    // Both pointers look into the live records, so the fields written further down show through
    // them.
    const auto* roomBytes = reinterpret_cast<const unsigned char*>(&room.record);
    for (size_t i = 0; i < sizeof game.record; ++i) ASSERT_EQ(gameBytes[i], 0) << i;
    for (size_t i = 0; i < sizeof room.record; ++i) ASSERT_EQ(roomBytes[i], 0) << i;

    // Each field the system reads lands on its byte offset within the record.
    std::strcpy(game.record.szGameName, "斗地主");
    // Every byte of these numbers differs, so a shifted field or a swapped byte order cannot pass
    // by chance.
    room.record.nGameNameID = 0x01020304;
    room.record.nPort = 0x11121314;
    std::strcpy(room.record.szRoomName, "新手房");
    room.record.uRoomType = 0x21222324;
    room.record.nWealthLimit = 0x31323334;
    room.record.uProxyAddr[0] = 0x41424344;
    EXPECT_EQ(std::memcmp(gameBytes + 24, "斗地主", sizeof "斗地主"), 0);
    // Copies instead of casting, since offsets such as 121 and 138 are not aligned for a 4-byte
    // read.
    auto le32 = [&](size_t offset) {
        uint32_t v = 0;
        std::memcpy(&v, roomBytes + offset, 4);
        return v;
    };
    EXPECT_EQ(le32(20), 0x01020304u);
    EXPECT_EQ(le32(40), 0x11121314u);
    EXPECT_EQ(std::memcmp(roomBytes + 48, "新手房", sizeof "新手房"), 0);
    EXPECT_EQ(le32(121), 0x21222324u);
    EXPECT_EQ(le32(138), 0x31323334u);
    EXPECT_EQ(le32(186), 0x41424344u);
}
