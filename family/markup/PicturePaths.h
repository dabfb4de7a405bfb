// Which picture paths a chat window may render. A picture item names a file the window opens
// and shows, so a path from a message renders only when it is a plain local file the window
// already has reason to show: a received or captured picture under the program folder's
// "ZqImGrablet\Family\", a face file, the loading picture, or a file the user put into the
// window's input box this session. Network, UNC and device paths never render.
#pragma once
#include <set>
#include <vector>

#include "family/markup/MarkupContext.h"
#include "family/markup/MarkupParser.h"

namespace markup {

// A local absolute path in one form: a drive letter (upper case), ":\" and components joined
// by single backslashes ("/" read as "\"). Empty when the path is not such a path: relative,
// UNC or device-prefixed ("\\host\x", "\\?\C:\x"), a scheme ("http://"), a component of dots
// and blanks only ("..") or ending in a dot or blank, a character Windows refuses in names
// (a colon, "*", "?", a quote, "<", ">", "|", a control character), a device name (nul.gif,
// COM1), or a path ending in a separator.
Text NormaliseLocalPath(View path);
// The comparison form of a normalised path: ASCII letters in upper case.
Text FoldPathCase(View path);

class PicturePathRule {
public:
    // appDir is the program folder as the app dir gives it ("C:/Game/", forward slashes and a
    // final slash); faces may be null.
    PicturePathRule(View appDir, const IFaceLookup* faces);

    // A file the user put into this window's input box.
    void AllowUserPath(View path);
    bool Allows(View path) const;
    // Grows with every new user path: a view rendered before shows fewer of them as pictures.
    size_t UserPathCount() const { return userKeys_.size(); }
    // The picture shown while a received picture is on its way.
    const Text& LoadingPicture() const { return loading_; }

private:
    const IFaceLookup* faces_;
    Text folderKey_;     // folded "X:\...\ZqImGrablet\Family\"
    Text loading_;
    Text loadingKey_;
    std::set<Text> userKeys_;
};

// The top-level picture paths of a markup text, in order: what the user puts into the input
// box when the box reports dropped or pasted files as markup.
std::vector<Text> TopLevelPicturePaths(View markupText);

}  // namespace markup
