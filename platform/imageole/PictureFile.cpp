#include "platform/imageole/PictureFile.h"

#include <atomic>

#include "common/WinHandles.h"

namespace imageole {

namespace {

// Asking for a drive's type goes to the mount manager each time, which costs milliseconds under
// some systems, and every picture shown asks (a burst of texts with faces asks thousands of
// times). A fixed or network drive stays what it is while we run; any other answer is asked again,
// since a letter may get mapped to a share later.
bool IsRemoteDrive(wchar_t letter) {
    static std::atomic<unsigned char> known[26] = {};
    const int i = (letter | 0x20) - L'a';
    const unsigned char kept = known[i].load(std::memory_order_relaxed);
    if (kept) return kept == DRIVE_REMOTE;
    const wchar_t root[4] = {letter, L':', L'\\', L'\0'};
    const UINT type = GetDriveTypeW(root);
    if (type == DRIVE_FIXED || type == DRIVE_REMOTE) known[i].store((unsigned char)type, std::memory_order_relaxed);
    return type == DRIVE_REMOTE;
}

}  // namespace

bool IsLocalPicturePath(const std::wstring& path, std::wstring* fullPath) {
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return false;
    if (path.find(L"://") != std::wstring::npos) return false;
    const auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 2 && slash(path[0]) && slash(path[1])) return false;   // UNC, \\?\ and \\.\ devices
    // An NT name (\??\UNC\host\...) reaches the file system unchanged, while its full path
    // looks like a folder of the current drive.
    if (path.size() >= 4 && slash(path[0]) && path[1] == L'?' && path[2] == L'?' && slash(path[3])) return false;
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return false;
    std::wstring full(n, L'\0');
    const DWORD m = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
    if (m == 0 || m >= n) return false;
    full.resize(m);
    // A device name anywhere ("C:\x\NUL") comes back as \\.\NUL.
    const bool drive = full.size() >= 3 && ((full[0] | 0x20) >= L'a' && (full[0] | 0x20) <= L'z') &&
                       full[1] == L':' && full[2] == L'\\';
    if (!drive) return false;
    if (IsRemoteDrive(full[0])) return false;
    if (fullPath) *fullPath = std::move(full);
    return true;
}

ReadResult ReadPictureFile(const std::wstring& path, std::vector<uint8_t>* bytes, PictureHeader* header) {
    // The file opened is the one checked: its full path, not the name as given.
    std::wstring full;
    if (!IsLocalPicturePath(path, &full)) return ReadResult::NotLocal;
    zq::UniqueHandle file(CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return ReadResult::Missing;
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return ReadResult::NotLocal;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size)) return ReadResult::Missing;
    if (size.QuadPart == 0) return ReadResult::Empty;
    if (uint64_t(size.QuadPart) > kMaxPictureBytes) return ReadResult::TooLarge;
    std::vector<uint8_t> data(size_t(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(file.get(), data.data(), DWORD(data.size()), &got, nullptr)) return ReadResult::Missing;
    data.resize(got);
    PictureHeader h;
    if (!ReadPictureHeader(data.data(), data.size(), &h)) return ReadResult::NotPicture;
    if (!WithinLimits(h)) return ReadResult::OverLimits;
    if (header) *header = h;
    if (bytes) *bytes = std::move(data);
    return ReadResult::Ok;
}

}  // namespace imageole
