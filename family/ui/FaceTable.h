// The faces (emoticons) of "clientres\Face\FaceConfig.xml", read with the MSXML DOM. The chat
// window loads it once; the picker and the markup codec look faces up in it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "family/markup/MarkupContext.h"

namespace FamilyUi {

struct FaceItem {
    int id = 0;
    int number = -1;   // the file's base name when it is all digits (empty: 0), else -1
    std::wstring tip;
    std::wstring file;  // app dir + the file attribute
};

// Also the markup codec's face lookup, so rendering and encoding see the faces the picker shows.
class FaceTable : public markup::IFaceLookup {
public:
    // Clears the table and reads the file; COM must be initialised on the thread. A file
    // without a "/faceconfig" root loads as an empty table.
    bool Load(const std::wstring& path);
    void Clear();

    const FaceItem* At(size_t index) const { return index < items.size() ? items[index].get() : nullptr; }

    // markup::IFaceLookup
    size_t FaceCount() const override { return items.size(); }
    bool FaceAt(size_t index, markup::FaceEntry& out) const override;

    // The number a face file's base name gives.
    static int NumberFromFile(const std::wstring& file);

    int itemWidth = 0, itemHeight = 0, zoomWidth = 0, zoomHeight = 0, rows = 0, columns = 0;
    std::vector<std::unique_ptr<FaceItem>> items;
};

}  // namespace FamilyUi
