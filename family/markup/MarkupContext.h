// What the chat markup code needs from the chat window, as small interfaces: the face table,
// the clock, the picture counter of the send manager, the receive manager's file creation, the
// message cache, file access and the window's text style. The markup code holds none of them;
// the window passes its own, and tests pass fakes. Texts are UTF-16 as char16_t, so the same
// code builds without Windows headers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace markup {

using Text = std::u16string;
using ColorRef = uint32_t;   // 0x00BBGGRR

// One face of the face table: its id, its number (the image file's base name when all digits,
// else -1) and its image file.
struct FaceEntry {
    int id = 0;
    int number = -1;
    Text file;
};

// The face table, read in table order. FaceAt fills out and returns true for an index below
// FaceCount. Lookups by id, number and file are FindFaceById, FindFaceByNumber and IsFaceFile
// below, so every user of the table agrees on which face a markup item names.
class IFaceLookup {
public:
    virtual ~IFaceLookup() = default;
    virtual size_t FaceCount() const = 0;
    virtual bool FaceAt(size_t index, FaceEntry& out) const = 0;
};

// The first face with that id, or with that number. Negative ids and numbers never match: an
// id of -1 stands for a picture in the input box, and -1 is the number of a face whose file
// name is not a number. A face with a negative id is never found by number either.
bool FindFaceById(const IFaceLookup& faces, int id, FaceEntry& out);
bool FindFaceByNumber(const IFaceLookup& faces, int number, FaceEntry& out);
// Whether path names the image file of a face (compared as normalised local paths).
bool IsFaceFile(const IFaceLookup& faces, const Text& path);

struct LocalTime {
    int hour = 0, minute = 0, second = 0;
};

class IClock {
public:
    virtual ~IClock() = default;
    virtual int64_t NowSeconds() const = 0;   // seconds since 1970
    virtual LocalTime LocalNow() const = 0;
};

// The real clock.
class SystemClock : public IClock {
public:
    int64_t NowSeconds() const override;
    LocalTime LocalNow() const override;
};

// The send manager's picture counter: Take returns the current value and increments it.
class IPictureCounter {
public:
    virtual ~IPictureCounter() = default;
    virtual int64_t Take() = 0;
};

// A counter of its own, for callers without a send manager (tests, tools).
class PictureCounter : public IPictureCounter {
public:
    explicit PictureCounter(int64_t start = 2000) : next_(start) {}
    int64_t Take() override { return next_++; }

private:
    int64_t next_;
};

// The picture receive manager: opens or finds the receive file of a picture. A picture is known
// by its chat (0 the family chat, else the private chat's member), its sender and its id; an
// empty path asks for the manager's own file name. False when no file could be opened.
class IPictureReceiver {
public:
    virtual ~IPictureReceiver() = default;
    virtual bool ProcCreateFile(int chatId, int senderId, int64_t pictureId, const Text& path, Text& outPath) = 0;
};

// The chat window's message cache.
class IMessageCache {
public:
    virtual ~IMessageCache() = default;
    virtual void AddToMessageCache(const Text& markup, int chatId) = 0;
};

// File access, as a seam so tests can see that a path was never touched. FileSize gives -1
// for a file that cannot be examined.
class IFileProbe {
public:
    virtual ~IFileProbe() = default;
    virtual bool Exists(const Text& path) = 0;
    virtual int64_t FileSize(const Text& path) = 0;
};

// The chat window's current text style.
struct ChatTextStyle {
    Text faceName = u"宋体";
    int size = 9;   // points
    ColorRef colour = 0;
    int bold = 0, italic = 0, underline = 0;
};

}  // namespace markup
