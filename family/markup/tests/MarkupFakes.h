// Small stand-ins for what the chat window passes to the markup code.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "family/markup/MarkupBuilders.h"
#include "family/markup/MarkupRender.h"

namespace markup_test {

using markup::Text;

// items is open to the test, which can change the table between calls. An index past the end
// leaves out untouched.
struct Faces : markup::IFaceLookup {
    std::vector<markup::FaceEntry> items;
    Faces() = default;
    Faces(std::initializer_list<markup::FaceEntry> list) : items(list) {}
    size_t FaceCount() const override { return items.size(); }
    bool FaceAt(size_t i, markup::FaceEntry& out) const override {
        if (i >= items.size()) return false;
        out = items[i];
        return true;
    }
};

// Faces 0..n-1 with numbers equal to their ids, files under C:\Game\clientres\Face\.
inline Faces NumberedFaces(int n) {
    Faces f;
    // Face 7 gets "C:/Game/clientres\Face\7.gif". The canvas receives this mixed-slash spelling,
    // while IsFaceFile compares the normalised one.
    for (int i = 0; i < n; ++i)
        f.items.push_back({i, i, u"C:/Game/clientres\\Face\\" + markup::Decimal(i) + u".gif"});
    return f;
}

// Time stands still until a test sets the fields, which keeps picture ids and time texts
// predictable. The two fields are independent: changing seconds does not move local.
struct Clock : markup::IClock {
    int64_t seconds = 1700000000;
    markup::LocalTime local{9, 5, 7};
    int64_t NowSeconds() const override { return seconds; }
    markup::LocalTime LocalNow() const override { return local; }
};

// Files by path; every call is recorded.
struct Files : markup::IFileProbe {
    // Keys compare exactly, without normalising: a file stored as "C:\a.png" is not found as
    // "C:/a.png".
    std::map<Text, int64_t> sizes;
    // Affects Exists alone; FileSize still gives -1 for a path missing from sizes.
    bool everyFileExists = false;
    // Exists and FileSize share this list, so an entry shows that a path was touched but not by
    // which call.
    std::vector<Text> calls;
    bool Exists(const Text& path) override {
        calls.push_back(path);
        return everyFileExists || sizes.count(path) != 0;
    }
    int64_t FileSize(const Text& path) override {
        calls.push_back(path);
        auto it = sizes.find(path);
        return it == sizes.end() ? -1 : it->second;
    }
};

// Failed requests are recorded in calls too. handedOut and handedOutIds grow together on success,
// so one index in both belongs to the same picture.
struct Receiver : markup::IPictureReceiver {
    struct Call {
        int chatId;
        int senderId;
        int64_t pictureId;
    };
    std::vector<Call> calls;
    std::vector<Text> handedOut;
    std::vector<int64_t> handedOutIds;
    bool fail = false;
    bool ProcCreateFile(int chatId, int senderId, int64_t pictureId, const Text& path, Text& outPath) override {
        calls.push_back({chatId, senderId, pictureId});
        // Serves just the empty path, which asks for the manager's own file name.
        if (fail || !path.empty()) return false;
        // The name depends on pictureId alone, so chat and sender do not change it. It lies in the
        // folder that a PicturePathRule built with "C:/Game/" allows.
        outPath = u"C:/Game/ZqImGrablet\\Family\\ZqIM_" + markup::Decimal(pictureId) + u".jpg";
        handedOut.push_back(outPath);
        handedOutIds.push_back(pictureId);
        return true;
    }
};

// What a render produced, one entry per canvas call: "run:text", "t:colour:bold:text",
// "pic:path:id:number".
struct Canvas : markup::IMarkupCanvas {
    std::vector<Text> calls;
    void InsertPlainRun(const Text& run) override { calls.push_back(u"run:" + run); }
    void InsertStyledRun(const Text& text, markup::ColorRef colour, int bold) override {
        // The colour is written in decimal: kColourOwnText, 0x0041A4, appears as 16804.
        calls.push_back(u"t:" + markup::Decimal(colour) + u":" + markup::Decimal(bold) + u":" + text);
    }
    void InsertPicture(const Text& path, int id, int number) override {
        calls.push_back(u"pic:" + path + u":" + markup::Decimal(id) + u":" + markup::Decimal(number));
    }
};

inline std::string Narrow(const Text& t) {
    std::string s;
    for (char16_t c : t) {
        if (c >= 0x20 && c < 0x80) {
            s += static_cast<char>(c);
        } else {
            // An escape takes six characters and the closing zero, which fits for every char16_t.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            s += buf;
        }
    }
    return s;
}

inline std::string Joined(const std::vector<Text>& calls) {
    std::string s;
    for (const Text& c : calls) s += (s.empty() ? "" : " | ") + Narrow(c);
    return s;
}

// Renders text with the given faces and rule, every file existing.
inline std::vector<Text> Render(const Text& text, const markup::IFaceLookup& faces,
                                const markup::PicturePathRule& rule) {
    Files files;
    // With every file existing, the rule alone decides whether a picture shows.
    files.everyFileExists = true;
    Canvas canvas;
    markup::RenderMarkup(text, markup::RenderContext{faces, rule, files}, canvas);
    return canvas.calls;
}

}  // namespace markup_test
