// The rich-edit operations the chat markup rests on: styled insertion, picture objects of the
// picture server, and the encoder that turns an input box back into markup. They work on the
// edit's windowless text services, on the thread that made the edit.
#pragma once
#include <windows.h>
#include <richedit.h>
#include <richole.h>

#include <string>
#include <vector>

#include "common/WinHandles.h"
#include "family/markup/MarkupContext.h"
#include "platform/imageole/ImageOle.h"

namespace DuiLib {
class CRichEditUI;
}

namespace chat {

using markup::Text;

inline std::wstring Wide(const Text& t) { return std::wstring(t.begin(), t.end()); }
inline Text Utf16(const std::wstring& w) { return Text(w.begin(), w.end()); }

// Replaces the selection with text (not undoable) in the character format and with the start
// indent (twips) given, and puts the caret behind it. Returns the result of the replacement.
LRESULT InsertStyledText(const std::wstring& text, ITextServices* services, const std::wstring& faceName, int size,
                         COLORREF colour, int bold, int italic, int underline, int link, int indent);
// The selection's character format: face name when given, size in points when above 0, the
// colour (never automatic) and the four effects.
void SetSelectionCharFormat(ITextServices* services, const std::wstring& faceName, int size, COLORREF colour,
                            int bold, int italic, int underline, int link);
LRESULT SetSelectionIndent(ITextServices* services, int twips);
// The characters of [range.cpMin, range.cpMax); 0 and an empty text for an empty range.
int GetEditTextRange(CHARRANGE range, ITextServices* services, std::wstring& out);

zq::ComPtr<IRichEditOle> RichEditOleOf(ITextServices* services);

// While one lives, the picture objects inserted on this thread come from one class factory of
// the server, fetched at the first picture, instead of a class lookup each (a message with
// faces inserts several, re-rendering a view hundreds).
class PictureFactoryScope {
public:
    PictureFactoryScope();
    ~PictureFactoryScope();
    PictureFactoryScope(const PictureFactoryScope&) = delete;
    PictureFactoryScope& operator=(const PictureFactoryScope&) = delete;
};

// Inserts a picture object showing path at the selection. An existing empty file (a picture
// still being received) shows loadingPicture; a missing file, or one the server does not
// load, fails and inserts nothing. True when the object gives its rectangle afterwards. A face
// (faceSize above 0) is fitted into a square of faceSize pixels, as it sits in a line of text;
// a picture is only kept narrower than the edit.
bool InsertPictureObject(const Text& path, ITextServices* services, ITextHost* host, int id, int number,
                         markup::IFileProbe& files, const Text& loadingPicture, int faceSize = 0);

// The first picture (in object order) whose rectangle holds the client point; rect receives
// the rectangle.
bool FindPictureAtPoint(ITextServices* services, zq::ComPtr<IImageOleObject>& picture, int x, int y,
                        RECT* rect = nullptr);
bool FindPictureById(ITextServices* services, int id, zq::ComPtr<IImageOleObject>& picture);
// Shows path in the picture with that id. False only when the path cannot be passed on.
bool ReloadPicture(DuiLib::CRichEditUI* edit, int id, const Text& path);

struct EncodedContent {
    Text markup;
    std::vector<Text> pictures;   // the paths of the picture objects, in order
    int pictureCount = 0;
    int faceCount = 0;
};

// The whole content as markup: each run of text between objects (only non-empty ones) as a
// styled-text item in colour, each picture (id -1) as /c["path"], each face as /f["nnn"].
// Objects of other servers, and faces with other negative ids, take their position and add
// nothing. Runs are cut at the positions the objects report, since the character standing for
// an object differs between rich edits.
EncodedContent EncodeEditContent(ITextServices* services, COLORREF colour);

}  // namespace chat
