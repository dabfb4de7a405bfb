// The game tree's look-up: depth-first, children in order, the node itself first.
#include <gtest/gtest.h>

#include "mainlogic/GameTree.h"

namespace {
SGameTreeItem* Add(SGameTreeItem& parent, int kind, int id) {
    auto* node = new SGameTreeItem;
    node->kind = kind;
    node->id = id;
    node->parent = &parent;
    parent.children.push_back(node);
    return node;
}
}  // namespace

TEST(GameTree, FindWalksDepthFirstAndReturnsTheFirstMatch) {
    SGameTreeItem root;
    EXPECT_EQ(root.name, "根");
    SGameTreeItem* gameA = Add(root, 2, 10);
    SGameTreeItem* gameB = Add(root, 2, 11);
    SGameTreeItem* deep = Add(*gameA, 3, 7);
    Add(*gameB, 3, 7);
    SGameTreeItem* other = Add(*gameB, 3, 8);
    EXPECT_EQ(root.Find(0, 0), &root);
    EXPECT_EQ(root.Find(3, 7), deep) << "the room under the first game comes first";
    EXPECT_EQ(root.Find(3, 8), other);
    EXPECT_EQ(root.Find(2, 11), gameB);
    EXPECT_EQ(root.Find(3, 10), nullptr) << "kind and id must both match";
    EXPECT_EQ(gameB->Find(3, 7)->parent, gameB);
}
