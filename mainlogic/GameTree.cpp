#include "mainlogic/GameTree.h"

SGameTreeItem::~SGameTreeItem() {
    parent = nullptr;
    name.clear();
    std::vector<SGameTreeItem*> owned;
    owned.swap(children);
    for (SGameTreeItem* child : owned) delete child;
}

SGameTreeItem* SGameTreeItem::Find(int findKind, int findId) {
    if (kind == findKind && id == findId) return this;
    for (SGameTreeItem* child : children) {
        if (!child) continue;
        if (SGameTreeItem* found = child->Find(findKind, findId)) return found;
    }
    return nullptr;
}
