/*
 * Turns markup into rich edit content through a canvas that the markup renderer calls back for
 * each run and picture. InsertMarkup is the shared path: it selects the end, renders, then scrolls
 * down once. ShowChatMessage builds a layout, sends it down that path and then caches the same
 * layout; InsertPastedMarkup first allows the pasted paths. Pictures from markup and those put in
 * by hand meet in InsertPicture, which decides between face and picture size.
 */
#include "family/chat/ChatMarkupView.h"

#include <textserv.h>

#include "UIlib.h"
#include "family/chat/ChatPhases.h"
#include "family/markup/MarkupBuilders.h"

namespace chat {

namespace {

// The edit a markup text renders into.
class EditCanvas : public markup::IMarkupCanvas {
public:
    EditCanvas(const ChatMarkupWindow& window, DuiLib::CRichEditUI* edit) : window_(window), edit_(edit) {}

    void InsertPlainRun(const Text& run) override {
        PhaseTimer timer(Phase::RichEdit);
        ITextServices* ts = edit_->GetTextServices();
        if (!ts) return;
        // The window's style applies to the message view only. In another edit EM_REPLACESEL lets
        // the text take the format at the selection, and its FALSE keeps the insertion out of the
        // undo buffer.
        if (edit_ == window_.displayEdit && window_.style) {
            const markup::ChatTextStyle& s = *window_.style;
            InsertStyledText(Wide(run), ts, Wide(s.faceName), s.size, s.colour, s.bold, s.italic, s.underline, 0,
                             300);
        } else {
            LRESULT r = 0;
            const std::wstring w = Wide(run);
            ts->TxSendMessage(EM_REPLACESEL, FALSE, (LPARAM)w.c_str(), &r);
        }
    }

    void InsertStyledRun(const Text& text, markup::ColorRef colour, int bold) override {
        PhaseTimer timer(Phase::RichEdit);
        const markup::ChatTextStyle defaults;
        const markup::ChatTextStyle& s = window_.style ? *window_.style : defaults;
        InsertStyledText(Wide(text), edit_->GetTextServices(), Wide(s.faceName), s.size, colour, bold, 0, 0, 0, 0);
    }

    void InsertPicture(const Text& path, int id, int number) override {
        PhaseTimer timer(Phase::Objects);
        // The chat:: prefix is needed: unqualified, the name would find this member instead of the
        // free function.
        chat::InsertPicture(edit_, window_, path, id, number);   // a failure here shows nothing
    }

private:
    const ChatMarkupWindow& window_;
    DuiLib::CRichEditUI* edit_;
};

}  // namespace

void MoveCaretToEnd(DuiLib::CRichEditUI* edit) {
    if (!edit) return;
    edit->SetSel(-1, -1);
    edit->EndDown();
}

void InsertMarkup(const ChatMarkupWindow& window, DuiLib::CRichEditUI* edit, const Text& markupText) {
    // Faces, pictures and files are dereferenced for the render context below, so all three must
    // be set; style and cache may be null.
    if (!edit || markupText.empty() || !window.faces || !window.pictures || !window.files) return;
    {
        // Scrolled to the end once, when all of it is in.
        PhaseTimer timer(Phase::RichEdit);
        edit->SetSel(-1, -1);
    }
    EditCanvas canvas(window, edit);
    {
        PictureFactoryScope pictures;
        PhaseTimer timer(Phase::Markup);
        markup::RenderMarkup(markupText, markup::RenderContext{*window.faces, *window.pictures, *window.files}, canvas);
    }
    PhaseTimer timer(Phase::RichEdit);
    edit->EndDown();
}

void InsertPastedMarkup(const ChatMarkupWindow& window, const Text& markupText) {
    if (!window.pictures) return;
    // Must come before the render, which consults the same path rule.
    for (const Text& path : markup::TopLevelPicturePaths(markupText)) window.pictures->AllowUserPath(path);
    InsertMarkup(window, window.inputEdit, markupText);
    if (window.inputEdit) window.inputEdit->EndDown();
}

void ShowChatMessage(const Text& name, COLORREF nameColour, DuiLib::CRichEditUI* displayEdit,
                     const ChatMarkupWindow& window, const Text& body, int chatId) {
    // An empty body is neither shown nor cached.
    if (body.empty() || !window.clock) return;
    Text layout;
    {
        PhaseTimer timer(Phase::Markup);
        layout = markup::BuildMessageLayout(name, nameColour, body, *window.clock);
    }
    InsertMarkup(window, displayEdit, layout);   // which ends scrolled down
    // The cached text is the finished layout, name line included, so showing it again needs no
    // rebuilding. With chatId -1 and ownUserId 7 it goes under 7. It is cached even when
    // InsertMarkup returned early, for example on a null edit.
    if (window.cache) window.cache->AddToMessageCache(layout, chatId == -1 ? window.ownUserId : chatId);
}

bool InsertPicture(DuiLib::CRichEditUI* edit, const ChatMarkupWindow& window, const Text& path, int id,
                   int number) {
    if (!edit || path.empty() || !window.files || !window.pictures) return false;
    // The encoder writes a negative id as a picture, so such a face would be sent as a file.
    if (number >= 0 && id < 0) return false;
    ITextServices* ts = edit->GetTextServices();
    ITextHost* host = edit->GetTextHost();
    if (!ts || !host) return false;
    if (edit == window.displayEdit) SetSelectionIndent(ts, 300);
    // Only the input box widens the path rule; showing a picture in the message view allows
    // nothing new. The path stays allowed even if the insertion below fails.
    if (edit == window.inputEdit) window.pictures->AllowUserPath(path);
    // Pictures always come with number -1; a face is known by its table entry, as one whose
    // file name is no number has -1 as well.
    markup::FaceEntry face;
    // With number -1 and id 5, the picture is a face only if table entry 5 has this very path, and
    // is then fitted to 24; otherwise 0 is passed. A number of 0 or more settles it without a
    // lookup.
    const bool isFace = number >= 0 || (id >= 0 && window.faces && markup::FindFaceById(*window.faces, id, face) &&
                                        face.file == path);
    return InsertPictureObject(path, ts, host, id, number, *window.files, window.pictures->LoadingPicture(),
                               isFace ? kFaceSizeInText : 0);
}

void InsertLineBreak(const ChatMarkupWindow& window, DuiLib::CRichEditUI* inputEdit) {
    if (!inputEdit) return;
    // No SetSel comes first, so the break replaces the current selection instead of going to the
    // end.
    EditCanvas(window, inputEdit).InsertPlainRun(u"\r\n");
    inputEdit->EndDown();
}

bool Win32FileProbe::Exists(const Text& path) {
    const DWORD a = GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t Win32FileProbe::FileSize(const Text& path) {
    WIN32_FILE_ATTRIBUTE_DATA d = {};
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &d) ||
        (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    // The cast comes before the shift because the high half is only 32 bits wide: high 1 and low 5
    // give 4294967301. An empty file gives 0, distinct from the -1 of a missing file or a folder.
    return int64_t(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
}

}  // namespace chat
