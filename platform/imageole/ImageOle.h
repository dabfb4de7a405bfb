// The picture OLE server "ImageOleCtrl.dll": picture and face objects inside the chat rich
// edits, and the rich edit's OLE callback. Both come from one in-process, apartment-threaded
// class; ask it for IImageOleObject to get a picture, for IImageOleCallback to get a callback.
//
//   zq::ComPtr<IImageOleObject> pic;
//   CoCreateInstance(CLSID_ImageOle, nullptr, CLSCTX_INPROC_SERVER, IID_IImageOleObject,
//                    pic.put_void());
//
// Every operation runs on the thread that created the object. The objects keep no reference to
// the text services or the host they are given (those own the objects). An object kept after
// its edit is gone notices it through its client site and no longer touches the edit; without
// a client site the caller must not use it with a destroyed edit.
#pragma once
#include <windows.h>
#include <unknwn.h>
#include <oleauto.h>

class ITextServices;
class ITextHost;

// {C5B3A481-21E3-4CAB-8ABD-3C6A85892AD2}
static const CLSID CLSID_ImageOle = {
    0xC5B3A481, 0x21E3, 0x4CAB, {0x8A, 0xBD, 0x3C, 0x6A, 0x85, 0x89, 0x2A, 0xD2}};
// {E41FE3BB-7218-423D-952E-96E556AEE30F}
static const IID IID_IImageOleObject = {
    0xE41FE3BB, 0x7218, 0x423D, {0x95, 0x2E, 0x96, 0xE5, 0x56, 0xAE, 0xE3, 0x0F}};
// {89FC1386-91E5-415F-AD8F-04415C15F8F5}
static const IID IID_IImageOleCallback = {
    0x89FC1386, 0x91E5, 0x415F, {0xAD, 0x8F, 0x04, 0x41, 0x5C, 0x15, 0xF8, 0xF5}};

// A picture shown as one character of a rich edit. It also answers IOleObject, IViewObject2
// and IDataObject (GetData with CF_BITMAP / TYMED_GDI gives a new bitmap of the current frame
// at the shown size, on the back colour; the caller deletes it).
struct IImageOleObject : public IUnknown {
    // The edit the object sits in (not referenced; used for its position and zoom).
    virtual HRESULT STDMETHODCALLTYPE SetTextServices(ITextServices* services) = 0;
    // The edit's host (not referenced; used for the edit's width and to invalidate).
    virtual HRESULT STDMETHODCALLTYPE SetTextHost(ITextHost* host) = 0;
    // Face id, picture id or -1; GetId gives it back.
    virtual HRESULT STDMETHODCALLTYPE SetId(int id) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetId(int* id) = 0;
    // Face number or -1.
    virtual HRESULT STDMETHODCALLTYPE SetNumber(int number) = 0;
    // The file given to LoadFile (the caller frees the string). S_FALSE and null before.
    virtual HRESULT STDMETHODCALLTYPE GetFilePath(BSTR* path) = 0;
    // The rectangle the object covers, in the client coordinates of the window that hosts the
    // edit: its character position (EM_POSFROMCHAR) and its shown size at the edit's zoom.
    // Fails when the object has no edit, is not in its text, or shows nothing.
    virtual HRESULT STDMETHODCALLTYPE GetRect(RECT* rect) = 0;
    // The GDI+ image format of the file (ImageFormatPNG, ...).
    virtual HRESULT STDMETHODCALLTYPE GetRawFormat(GUID* format) = 0;
    // The colour under transparent parts, a COLORREF (default white).
    virtual HRESULT STDMETHODCALLTYPE SetBackColor(COLORREF color) = 0;
    // mode 1: a picture wider than the edit's width minus `margin` pixels is scaled down to it,
    // keeping its aspect. mode 2: the picture is fitted into a square of `margin` pixels,
    // keeping its aspect and never enlarged (a face in a line of text). mode 0 (default):
    // natural size.
    virtual HRESULT STDMETHODCALLTYPE SetSizing(int mode, int margin) = 0;
    // Makes the edit lay the object out and draw it again (after LoadFile on a shown object).
    virtual HRESULT STDMETHODCALLTYPE Redraw() = 0;
    // Shows a local picture file (animated GIFs move). A URL or UNC path is refused, and so is
    // a picture over 4096 x 4096 pixels, a file over 32 MiB, or more than 1000 frames. An
    // existing empty file (a picture still being received) shows the loading picture.
    virtual HRESULT STDMETHODCALLTYPE LoadFile(BSTR path) = 0;
    // Writes the picture (its first frame) to the path in the format its extension names
    // (.jpg/.jpeg, .png, .bmp, .gif, .tif/.tiff).
    virtual HRESULT STDMETHODCALLTYPE SaveAs(BSTR path) = 0;
};

// The rich edit's OLE callback (also an IRichEditOleCallback). Pasted or dropped text is taken
// as plain text; dropped or pasted picture files are reported to the owner window as markup
// (below) and the edit inserts nothing itself; everything else is refused. This holds where the
// edit asks its callback (QueryAcceptData): Wine's rich edit pastes without asking.
struct IImageOleCallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetOwnerWindow(HWND owner) = 0;
    // Only its identity is used: it is the id of the notification.
    virtual HRESULT STDMETHODCALLTYPE SetTextServices(ITextServices* services) = 0;
};

// Sent (WM_NOTIFY, synchronously) to the owner window for picture files pasted or dropped into
// an edit: hdr.idFrom is the edit's text services, hdr.code kImageOleMarkupCode, and `markup`
// the chat markup of the pictures (one /c["path"] item per file), valid during the call.
constexpr UINT kImageOleMarkupCode = 0x800;
struct ImageOleMarkupNotify {
    NMHDR hdr;
    const wchar_t* markup;
};

// Exports for tests (GetProcAddress on the loaded server), so frames move without waiting:
//   "ImageOleUseManualClock"(BOOL): TRUE stops the animation timers of the process; frames
//       then move only through the next export. FALSE goes back to the timers.
//   "ImageOleAdvanceClock"(DWORD ms): moves the animations of the calling thread on by ms.
using PFN_ImageOleUseManualClock = void(WINAPI*)(BOOL manual);
using PFN_ImageOleAdvanceClock = void(WINAPI*)(DWORD ms);
