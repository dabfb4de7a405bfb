// What a capture does with the chosen part of the snapshot: a bitmap of it, a copy on the
// clipboard, the file name, and the JPEG through the GDI+ encoder of type "image/jpeg".
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "capture/GrabletHolders.h"
#include "capture/TrackerGeometry.h"

namespace grablet {

// A new display-compatible bitmap holding `part` of `source`.
Bitmap CopyOut(HBITMAP source, const TrackRect& part);

// Empties the clipboard and gives it a copy of `bitmap` as CF_BITMAP.
bool PutOnClipboard(HWND owner, HBITMAP bitmap, const TrackRect& size);

// "<program folder><folder>\ZqIM_Grablet<seconds>.jpg". The folder text is kept byte for
// byte: a 0x5C in it may be half of a character.
std::string CaptureFileName(const std::string& programFolder, const std::string& folder, int64_t seconds);

// Saves through GDI+ (started by the caller); false when the encoder or the file fails.
bool SaveJpeg(HBITMAP bitmap, const std::string& ansiPath);

}  // namespace grablet
