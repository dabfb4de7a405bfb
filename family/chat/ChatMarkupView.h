// Chat markup in the chat window's two rich edits: rendering into the message view and the
// input box, the displayed message with its name line, and pictures put in by hand.
#pragma once
#include <windows.h>

#include "family/chat/RichEditOps.h"
#include "family/markup/MarkupRender.h"

namespace DuiLib {
class CRichEditUI;
}

namespace chat {

// What the markup operations take from the chat window; the window owns all of it.
struct ChatMarkupWindow {
    DuiLib::CRichEditUI* displayEdit = nullptr;   // "RichEditUI_RecvMsg"
    DuiLib::CRichEditUI* inputEdit = nullptr;     // "RichEditUI_SendMsg"
    const markup::IFaceLookup* faces = nullptr;
    const markup::ChatTextStyle* style = nullptr;
    markup::PicturePathRule* pictures = nullptr;  // which picture paths this window shows
    markup::IFileProbe* files = nullptr;
    markup::IMessageCache* cache = nullptr;
    const markup::IClock* clock = nullptr;
    int ownUserId = 0;
};

// Renders markup at the end of edit and scrolls to its end. Plain runs take the window's text
// style in the message view (indent 300 twips) and the edit's own format elsewhere.
void InsertMarkup(const ChatMarkupWindow& window, DuiLib::CRichEditUI* edit, const Text& markupText);
// Dropped or pasted pictures the input box reports as markup: the paths become the user's
// own for this window, then the markup renders into the input box.
void InsertPastedMarkup(const ChatMarkupWindow& window, const Text& markupText);
// Renders the message (name line with the time, then body) into the display edit and adds it
// to the message cache under chatId (-1: the own user id). Nothing for an empty body.
void ShowChatMessage(const Text& name, COLORREF nameColour, DuiLib::CRichEditUI* displayEdit,
                     const ChatMarkupWindow& window, const Text& body, int chatId);
// The square a face is fitted into in both edits: its art is drawn large for the picker's zoom
// box, and at that size a line with a face would be four lines high.
constexpr int kFaceSizeInText = 24;

// A picture or face put in by the program (a screenshot, a picked face): in the input box its
// path becomes the user's own for this window. False for a missing edit or path, a face
// (number 0 or more) with a negative id, or when the object could not be inserted. A face of
// the window's face table shows at kFaceSizeInText.
bool InsertPicture(DuiLib::CRichEditUI* edit, const ChatMarkupWindow& window, const Text& path, int id,
                   int number);
void InsertLineBreak(const ChatMarkupWindow& window, DuiLib::CRichEditUI* inputEdit);
void MoveCaretToEnd(DuiLib::CRichEditUI* edit);

// The file system as it is.
class Win32FileProbe : public markup::IFileProbe {
public:
    bool Exists(const Text& path) override;        // a file, not a folder
    int64_t FileSize(const Text& path) override;
};

}  // namespace chat
