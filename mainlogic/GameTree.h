// The game tree the main module keeps for the modules that list games and rooms: a root named
// "根" with game-name nodes (kind 2) and room nodes (kind 3) below. The modules that fill it own
// their nodes through the root; this module adds none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SGameTreeItem {
    SGameTreeItem() = default;
    SGameTreeItem(const SGameTreeItem&) = delete;
    SGameTreeItem& operator=(const SGameTreeItem&) = delete;
    virtual ~SGameTreeItem();

    // This node when kind and id match, else the first match of a depth-first walk over the
    // children in order, else null.
    SGameTreeItem* Find(int findKind, int findId);

    std::string name = "根";
    int32_t kind = 0;   // 0 root, 2 game name, 3 room
    int32_t id = 0;     // game name id or room id
    int32_t value1 = 0; // kept for the modules that fill the tree
    int32_t value2 = 0;
    int32_t sortId = 0;
    SGameTreeItem* parent = nullptr;
    std::vector<SGameTreeItem*> children;   // owned
};
