// Reading a picture file safely: only local files, and only pictures whose header shows they
// stay within the limits, so a received file cannot make the decoder allocate without bound.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imageole/PictureHeader.h"

namespace imageole {

// A path on this machine: absolute with a drive letter once made full, not UNC, not a device,
// not a URL, not an NT name, not on a network drive. `fullPath` gets the full path checked.
bool IsLocalPicturePath(const std::wstring& path, std::wstring* fullPath = nullptr);

enum class ReadResult { Ok, NotLocal, Missing, Empty, TooLarge, NotPicture, OverLimits };

// Reads the whole file when it is local, at most kMaxPictureBytes, and a picture within the
// limits. The file may still be open for writing by someone else (a picture being received).
ReadResult ReadPictureFile(const std::wstring& path, std::vector<uint8_t>* bytes, PictureHeader* header);

}  // namespace imageole
