// The game tree the main module keeps for the modules that list games and rooms: a root named
// "根" (kind 0) with game-name nodes (kind 2) and room nodes (kind 3) below. The modules that
// fill it own their nodes through the root. No Windows in here: it builds in both trees.
//
// Everything is inline, so every library that makes or walks nodes carries the same code; the
// process shares one heap, so a node made in one library is destroyed by any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SGameTreeItem {
    SGameTreeItem() = default;
    SGameTreeItem(const SGameTreeItem&) = delete;
    SGameTreeItem& operator=(const SGameTreeItem&) = delete;

    // Clears the parent link and the name, then destroys every child through this destructor.
    virtual ~SGameTreeItem() {
        parent = nullptr;
        name.clear();
        std::vector<SGameTreeItem*> owned;
        owned.swap(children);
        for (SGameTreeItem* child : owned) delete child;
    }

    // This node when kind and id match, else the first match of a depth-first walk over the
    // children in order, else null.
    SGameTreeItem* Find(int findKind, int findId) {
        if (kind == findKind && id == findId) return this;
        for (SGameTreeItem* child : children) {
            if (!child) continue;
            if (SGameTreeItem* found = child->Find(findKind, findId)) return found;
        }
        return nullptr;
    }

    std::string name = "根";
    int32_t kind = 0;    // 0 root, 2 game name, 3 room
    int32_t id = 0;      // game name id or room id
    int32_t value1 = 0;  // kept for the modules that fill the tree
    int32_t value2 = 0;
    int32_t sortId = 0;  // order key of the two sort predicates
    SGameTreeItem* parent = nullptr;
    std::vector<SGameTreeItem*> children;  // owned, in insertion order
};

constexpr int32_t kGameTreeKindRoot = 0;
constexpr int32_t kGameTreeKindName = 2;
constexpr int32_t kGameTreeKindRoom = 3;

// The byte-packed records the filling modules put directly after the node's members. Only the
// named fields are read here; the rest is theirs.
#pragma pack(push, 1)

// The game name has no length of its own in the record; 64 bytes hold every name the hall lists,
// and readers stop at the array's end when no terminator comes.
struct SGameNameRecord {
    unsigned char reserved0[24];
    char szGameName[64];  // offset 24, ANSI, NUL-terminated
};

// Room records carry their proxies as a list ended by a zero entry: at most 20 addresses and
// their zero. Readers also stop at the last address slot, so a list without its zero never runs
// past the record.
constexpr std::size_t kRoomProxySlots = 21;

struct SGameRoomRecord {
    unsigned char reserved0[20];
    int32_t nGameNameID;            // offset 20, id of the game-name node above
    unsigned char reserved24[16];
    int32_t nPort;                  // offset 40, port of the room's servers
    unsigned char reserved44[4];
    char szRoomName[73];            // offset 48, ANSI, NUL-terminated
    uint32_t uRoomType;             // offset 121, bit mask of the room tests
    unsigned char reserved125[13];
    int32_t nWealthLimit;           // offset 138
    unsigned char reserved142[44];
    uint32_t uProxyAddr[kRoomProxySlots];  // offset 186, IPv4 addresses, ended by 0
};

#pragma pack(pop)

static_assert(offsetof(SGameNameRecord, szGameName) == 24, "game name record layout");
static_assert(sizeof(SGameNameRecord) == 88, "game name record layout");
static_assert(offsetof(SGameRoomRecord, nGameNameID) == 20, "room record layout");
static_assert(offsetof(SGameRoomRecord, nPort) == 40, "room record layout");
static_assert(offsetof(SGameRoomRecord, szRoomName) == 48, "room record layout");
static_assert(offsetof(SGameRoomRecord, uRoomType) == 121, "room record layout");
static_assert(offsetof(SGameRoomRecord, nWealthLimit) == 138, "room record layout");
static_assert(offsetof(SGameRoomRecord, uProxyAddr) == 186, "room record layout");
static_assert(sizeof(SGameRoomRecord) == 186 + 4 * kRoomProxySlots, "room record layout");
// Packed records have no alignment of their own, so each one starts right after the node's
// members (the tests check the placement in the built objects).
static_assert(alignof(SGameNameRecord) == 1 && alignof(SGameRoomRecord) == 1, "packed records");

struct SGameNameItem : SGameTreeItem {
    SGameNameItem() { kind = kGameTreeKindName; }
    SGameNameRecord record = {};
};

struct SGameRoomItem : SGameTreeItem {
    SGameRoomItem() { kind = kGameTreeKindRoom; }
    SGameRoomRecord record = {};
};
