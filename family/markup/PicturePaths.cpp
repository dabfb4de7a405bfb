/*
 * Decides which paths may be shown as pictures. A path is split into checked components, rejoined
 * in one spelling and folded to upper case; comparisons use these keys, so slash style and ASCII
 * case do not matter. An empty key means the path was refused, and it matches nothing.
 * PicturePathRule builds the keys of its folder and loading picture once, collects user paths as
 * they come and asks the face table last.
 */
#include "family/markup/PicturePaths.h"

#include <vector>

namespace markup {

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool IsDeviceName(View component) {
    // The name is cut at its first dot, then loses trailing blanks: "nul .tar.gif" is tested as
    // "NUL".
    View base = component.substr(0, component.find(u'.'));
    while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
    const Text b = FoldPathCase(base);
    if (b == u"CON" || b == u"PRN" || b == u"AUX" || b == u"NUL" || b == u"CONIN$" || b == u"CONOUT$") return true;
    // The Latin-1 superscripts count as digits in these names too.
    const bool digit = b.size() == 4 && ((b[3] >= u'0' && b[3] <= u'9') || b[3] == u'\u00b9' ||
                                         b[3] == u'\u00b2' || b[3] == u'\u00b3');
    // "lpt9" matches; "COM10" has five characters and does not.
    return digit && (b.compare(0, 3, u"COM") == 0 || b.compare(0, 3, u"LPT") == 0);
}

bool IsPlainComponent(View c) {
    if (c.empty() || c.back() == u'.' || c.back() == u' ') return false;   // also "." and ".."
    for (char16_t ch : c)
        if (ch < 0x20 || ch == u':' || ch == u'*' || ch == u'?' || ch == u'"' || ch == u'<' || ch == u'>' ||
            ch == u'|')
            return false;
    return !IsDeviceName(c);
}

// Components of a local absolute path, or false; allowTrailing accepts a final separator.
bool SplitLocalPath(View path, bool allowTrailing, char16_t& drive, std::vector<View>& parts) {
    auto sep = [](char16_t c) { return c == u'\\' || c == u'/'; };
    // "\\host\x" fails here for want of a colon, and "C:x" for want of a separator behind it.
    if (path.size() < 3 || path[1] != u':' || !sep(path[2])) return false;
    drive = Upper(path[0]);
    if (drive < u'A' || drive > u'Z') return false;
    size_t i = 3;
    while (i < path.size()) {
        size_t j = i;
        while (j < path.size() && !sep(path[j])) ++j;
        // Repeated separators add no component: "C:/a//b" gives a and b.
        if (j > i) {
            if (!IsPlainComponent(path.substr(i, j - i))) return false;
            parts.push_back(path.substr(i, j - i));
        }
        i = j + 1;
    }
    // A bare drive root such as "C:\" is refused.
    if (parts.empty()) return false;
    return allowTrailing || !sep(path.back());
}

Text Join(char16_t drive, const std::vector<View>& parts) {
    Text out{drive, u':'};
    for (View p : parts) {
        out += u'\\';
        out += p;
    }
    return out;
}

}  // namespace

Text NormaliseLocalPath(View path) {
    char16_t drive = 0;
    std::vector<View> parts;
    return SplitLocalPath(path, false, drive, parts) ? Join(drive, parts) : Text();
}

Text FoldPathCase(View path) {
    Text out(path);
    for (char16_t& c : out) c = Upper(c);
    return out;
}

bool IsFaceFile(const IFaceLookup& faces, const Text& path) {
    const Text key = FoldPathCase(NormaliseLocalPath(path));
    if (key.empty()) return false;
    FaceEntry f;
    for (size_t i = 0; i < faces.FaceCount(); ++i)
        if (faces.FaceAt(i, f) && f.id >= 0 && FoldPathCase(NormaliseLocalPath(f.file)) == key) return true;
    return false;
}

// Keeps the pointer, so the face table must outlive the rule. Names are appended directly to
// appDir, hence its final slash.
PicturePathRule::PicturePathRule(View appDir, const IFaceLookup* faces) : faces_(faces) {
    char16_t drive = 0;
    std::vector<View> parts;
    // Needs a name of its own: parts holds views into it until Join has copied them.
    const Text folder = Text(appDir) + u"ZqImGrablet\\Family";
    // The closing backslash keeps a sibling folder such as "Family2" from matching as a prefix.
    if (SplitLocalPath(folder, true, drive, parts)) folderKey_ = FoldPathCase(Join(drive, parts)) + u"\\";
    loading_ = Text(appDir) + u"clientres\\FamilyGroup\\ZQChat\\loading.gif";
    loadingKey_ = FoldPathCase(NormaliseLocalPath(loading_));
}

void PicturePathRule::AllowUserPath(View path) {
    // Different spellings share one entry: "C:/a/x.png" and "c:\A\X.PNG" both become "C:\A\X.PNG".
    // A path that does not normalise is dropped silently.
    const Text key = FoldPathCase(NormaliseLocalPath(path));
    if (!key.empty()) userKeys_.insert(key);
}

bool PicturePathRule::Allows(View path) const {
    // A path with a ".." component gets an empty key, so the prefix test below never meets one
    // that climbs back out of the folder.
    const Text key = FoldPathCase(NormaliseLocalPath(path));
    if (key.empty()) return false;
    // An empty folderKey_ would be a prefix of every path, so it must not be compared.
    if (!folderKey_.empty() && key.size() > folderKey_.size() && key.compare(0, folderKey_.size(), folderKey_) == 0)
        return true;
    if (key == loadingKey_ || userKeys_.count(key)) return true;
    return faces_ && IsFaceFile(*faces_, Text(path));
}

namespace {

class PathCollector : public IMarkupSink {
public:
    std::vector<Text> paths;
    // Every item with an argument is skipped whole, so a path typed inside a text run is never
    // taken for a picture the user put in.
    bool Accept(const MarkupItem&) override { return true; }
    void OnRun(View, size_t, size_t) override {}
    void OnItem(const MarkupItem& item) override {
        if (item.letter == u'c') paths.push_back(PicturePathOf(item.argument));
    }
};

}  // namespace

// Paths come back as written, duplicates included; no rule is applied to them here.
std::vector<Text> TopLevelPicturePaths(View markupText) {
    PathCollector c;
    WalkMarkup(markupText, c);
    return c.paths;
}

}  // namespace markup
