// The user record copies against byte images built from the field offsets: what lands where,
// how texts are cut, and that no byte outside the named fields is written.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "logicbase/XClientCommon.h"
#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/XConfigData.h"

namespace X = XCommonLogicFunc;

namespace {

constexpr unsigned char kFill = 0x5A;

struct Image {
    explicit Image(std::size_t size, unsigned char fill = 0) : bytes(size, fill), written(size) {}
    std::vector<unsigned char> bytes;
    std::vector<bool> written;   // the bytes the copy may change

    void Put32(std::size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); }
    int32_t Get32(std::size_t at) const {
        int32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    }
    void PutWide(std::size_t at, const std::wstring& text) {
        std::memcpy(&bytes[at], text.data(), text.size() * 2);
    }
    std::wstring GetWide(std::size_t at, std::size_t units) const {
        std::wstring out(units, L'\0');
        std::memcpy(&out[0], &bytes[at], units * 2);
        return out;
    }
    void Mark(std::size_t at, std::size_t size) {
        for (std::size_t i = at; i < at + size; ++i) written[i] = true;
    }
    // Bytes outside the marked fields still hold the fill.
    void ExpectOnlyMarkedChanged() const {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (!written[i]) {
                EXPECT_EQ(bytes[i], kFill) << "byte " << i << " was written";
            }
    }
};

template <class Record>
Image ImageOf(const Record& r) {
    Image image(sizeof r);
    std::memcpy(image.bytes.data(), &r, sizeof r);
    return image;
}

template <class Record>
void Load(Record& r, const Image& image) {
    ASSERT_EQ(image.bytes.size(), sizeof r);
    std::memcpy(&r, image.bytes.data(), sizeof r);
}

std::string Repeat(const char* piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

std::vector<std::wstring> g_debugLines;
void RecordDebugLine(const wchar_t* text) { g_debugLines.push_back(text); }

}  // namespace

TEST(UserRecords, ServerRecordIntoTheSignedInUsersLayout) {
    Image from(sizeof(UserInfoStruct));
    struct IntField { std::size_t from, to; };
    const IntField ints[] = {
        {0, 24},     {4, 0},      {12, 900},   {16, 4},     {20, 8},     {24, 888},
        {28, 892},   {36, 896},   {162, 64},   {261, 60},   {453, 912},  {453, 1228},
        {505, 956},  {509, 960},  {674, 1168}, {678, 1172}, {787, 1192}, {791, 1196},
        {795, 1200}, {799, 1208},
    };
    for (const IntField& f : ints) from.Put32(f.from, static_cast<int32_t>(0x10000 + f.from));
    for (int i = 0; i < 10; ++i) from.Put32(465 + 4 * i, 1000 + i);
    for (int i = 0; i < 20; ++i) from.Put32(513 + 4 * i, 2000 + i);
    const unsigned char bytes[] = {0xFF, 0x80, 1, 2, 3};
    std::memcpy(&from.bytes[166], bytes, 5);
    from.bytes[175] = 0x7F;
    // Second name: 70 characters (20 of three bytes, 50 of one) within its 122 bytes. The texts
    // are UTF-8 whatever the narrow literals of this build are.
    const std::string name2 = Repeat(u8"名", 20) + std::string(50, 'x');
    std::memcpy(&from.bytes[40], name2.data(), name2.size());
    // Nickname: all 85 bytes used, the last one the start of a character cut by the next field.
    const std::string nick = Repeat(u8"家", 28) + "\xE5";
    ASSERT_EQ(nick.size(), 85u);
    std::memcpy(&from.bytes[176], nick.data(), nick.size());
    // The text at 593: 70 characters for a field of 59.
    std::memset(&from.bytes[593], 'T', 70);

    UserInfoStruct source;
    Load(source, from);
    SUserBaseInfo target;
    std::memset(&target, kFill, sizeof target);
    g_debugLines.clear();
    XClientCommon::SetDebugOutputHandler(&RecordDebugLine);
    X::UserInfoFormat(&source, &target);
    XClientCommon::SetDebugOutputHandler(nullptr);

    Image to = ImageOf(target);
    for (const IntField& f : ints) {
        EXPECT_EQ(to.Get32(f.to), static_cast<int32_t>(0x10000 + f.from)) << f.from << " -> " << f.to;
        to.Mark(f.to, 4);
    }
    for (int i = 0; i < 10; ++i) EXPECT_EQ(to.Get32(916 + 4 * i), 1000 + i);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(to.Get32(964 + 4 * i), 2000 + i);
    to.Mark(916, 40);
    to.Mark(964, 80);
    const int32_t widened[] = {255, 128, 1, 2, 3};
    const std::size_t widenedAt[] = {864, 868, 876, 880, 884};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(to.Get32(widenedAt[i]), widened[i]) << widenedAt[i];
        to.Mark(widenedAt[i], 4);
    }
    EXPECT_EQ(to.bytes[32], 0x7F);
    to.Mark(32, 1);

    // Each text field is cleared, then holds its cut text and a terminator.
    std::wstring expectName2(61, L'\0');
    expectName2.replace(0, 60, std::wstring(20, L'名') + std::wstring(40, L'x'));
    EXPECT_EQ(to.GetWide(68, 61), expectName2) << "70 characters cut to 60";
    std::wstring expectNick(61, L'\0');
    expectNick.replace(0, 28, std::wstring(28, L'家'));
    EXPECT_EQ(to.GetWide(190, 61), expectNick) << "read up to the next field, whole characters";
    std::wstring expectText(60, L'\0');
    expectText.replace(0, 59, std::wstring(59, L'T'));
    EXPECT_EQ(to.GetWide(1044, 60), expectText);
    to.Mark(68, 122);
    to.Mark(190, 122);
    to.Mark(1044, 120);
    to.ExpectOnlyMarkedChanged();

    ASSERT_EQ(g_debugLines.size(), 1u);
    EXPECT_EQ(g_debugLines[0].find(L"userlevel: userinfoformat user(65536) update level 65797"), 0u)
        << std::string(g_debugLines[0].begin(), g_debugLines[0].end());

    X::UserInfoFormat(nullptr, &target);
    X::UserInfoFormat(&source, nullptr);
}

namespace {

// Where each field of the signed-in user goes: the game link, the room list, the control
// panel (-1: not there).
struct Place { int base, ipc, rec, gm; };
const Place kInts[] = {
    {0, 773, -1, -1},    {4, 605, 616, 16},   {8, 609, 620, 20},   {12, 613, 624, -1},
    {24, 0, 0, 0},       {40, 135, 144, -1},  {44, 139, 148, -1},  {52, 147, 156, -1},
    {56, 151, 160, -1},  {60, 585, 596, -1},  {64, 4, 4, -1},      {864, 589, 600, 4},
    {868, 593, 604, 8},  {872, 597, 608, -1}, {876, 601, 612, 12}, {888, 625, 632, -1},
    {892, 629, 636, -1}, {896, 633, 640, -1}, {900, 637, 644, -1}, {912, 641, 648, -1},
    {956, 685, 692, -1}, {960, 689, 696, -1}, {1168, 903, -1, -1}, {1172, 907, -1, -1},
    {1188, 777, -1, -1}, {1192, 911, 780, -1}, {1196, 915, 784, -1}, {1200, 919, 788, -1},
    {1208, 923, -1, -1}, {1228, -1, -1, 24}, {1232, -1, -1, 28},
};
struct Text { int base, ipc, rec; std::size_t units; };
const Text kTexts[] = {
    {190, 8, 8, 61}, {312, 155, 164, 32}, {376, 219, 228, 61}, {498, 341, 350, 61},
    {620, 463, 472, 61},
};

SUserBaseInfo MakeUser() {
    Image base(sizeof(SUserBaseInfo), 0x33);
    for (const Place& p : kInts) base.Put32(p.base, 0x100000 + p.base);
    base.Put32(880, 0x77);   // not carried by any record
    for (int i = 0; i < 10; ++i) base.Put32(916 + 4 * i, 3000 + i);
    for (int i = 0; i < 20; ++i) base.Put32(964 + 4 * i, 4000 + i);
    base.bytes[32] = 0x9C;
    // Texts end with a terminator and carry other bytes behind it, except the 32-unit text,
    // which fills its field without one.
    base.PutWide(190, std::wstring(L"昵称") + L'\0' + std::wstring(58, L'A'));
    base.PutWide(312, std::wstring(32, L'q'));
    base.PutWide(376, std::wstring(L"三") + L'\0');
    base.PutWide(498, std::wstring(L"\xD83D\xDE00") + L'\0');
    base.PutWide(620, std::wstring(L"") + L'\0');
    base.PutWide(68, std::wstring(L"别名") + L'\0');
    SUserBaseInfo user;
    Load(user, base);
    return user;
}

std::wstring Terminated(const std::wstring& text) { return text + L'\0'; }

// The wide text expected at a place: the source up to its terminator, or its units - 1.
std::wstring ExpectedText(const Text& t) {
    switch (t.base) {
    case 190: return Terminated(L"昵称");
    case 312: return Terminated(std::wstring(31, L'q'));
    case 376: return Terminated(L"三");
    case 498: return Terminated(L"\xD83D\xDE00");
    default: return Terminated(L"");
    }
}

template <class Record>
void ExpectCopy(const Record& record, int Place::*place, int Text::*textAt, int flagAt,
                int nameAt, const std::wstring& name) {
    Image to = ImageOf(record);
    for (const Place& p : kInts) {
        if (p.*place < 0) continue;
        EXPECT_EQ(to.Get32(p.*place), 0x100000 + p.base) << p.base << " -> " << p.*place;
        to.Mark(p.*place, 4);
    }
    const int arrays10 = textAt == &Text::ipc ? 645 : 652;
    const int arrays20 = textAt == &Text::ipc ? 693 : 700;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(to.Get32(arrays10 + 4 * i), 3000 + i);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(to.Get32(arrays20 + 4 * i), 4000 + i);
    to.Mark(arrays10, 40);
    to.Mark(arrays20, 80);
    const int byteAt = textAt == &Text::ipc ? 134 : 136;
    EXPECT_EQ(to.bytes[byteAt], 0x9C);
    to.Mark(byteAt, 1);
    for (const Text& t : kTexts) {
        const std::wstring expected = ExpectedText(t);
        EXPECT_EQ(to.GetWide(t.*textAt, expected.size()), expected) << t.base;
        to.Mark(t.*textAt, expected.size() * 2);   // up to and including the terminator
    }
    EXPECT_EQ(to.Get32(flagAt), 1);
    to.Mark(flagAt, 4);
    if (!name.empty()) {
        EXPECT_EQ(to.GetWide(nameAt, name.size()), name);
        to.Mark(nameAt, name.size() * 2);
    }
    to.ExpectOnlyMarkedChanged();
}

}  // namespace

// Texts from the server at the edges of their fields: a pair of surrogates across the wide
// field's last unit, characters cut by the field's end, and bytes that are no UTF-8.
TEST(UserRecords, ServerTextsAreCutAtCharacterBoundaries) {
    const std::string face = "\xF0\x9F\x98\x80";   // one character, two UTF-16 units
    struct Case {
        const char* what;
        std::string bytes;        // the nickname field's 85 bytes, zero-padded
        std::wstring expected;    // the wide field up to its terminator
    };
    const Case cases[] = {
        {"pair would take units 60 and 61", std::string(59, 'n') + face, std::wstring(59, L'n')},
        {"pair ends at unit 60", std::string(58, 'n') + face,
         std::wstring(58, L'n') + L"\xD83D\xDE00"},
        {"four-byte character cut by the field's end", std::string(82, 'n') + "\xF0\x9F\x98",
         std::wstring(60, L'n')},
        {"lone lead byte at the field's end", std::string(5, 'n') + std::string(79, ' ') + "\xE5",
         std::wstring(5, L'n') + std::wstring(55, L' ')},
        {"empty", std::string(), std::wstring()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image from(sizeof(UserInfoStruct));
        ASSERT_LE(c.bytes.size(), 85u);
        std::memcpy(&from.bytes[176], c.bytes.data(), c.bytes.size());
        UserInfoStruct source;
        Load(source, from);
        SUserBaseInfo target;
        std::memset(&target, kFill, sizeof target);
        X::UserInfoFormat(&source, &target);
        const std::wstring field = ImageOf(target).GetWide(190, 61);
        std::wstring expected(61, L'\0');
        expected.replace(0, c.expected.size(), c.expected);
        EXPECT_EQ(field, expected);
    }

    // Bytes that are no UTF-8 inside the text neither stop the copy nor run past the field.
    Image from(sizeof(UserInfoStruct));
    const std::string bad = "a\xFF\xC0\x80" + std::string(81, 'b');
    std::memcpy(&from.bytes[176], bad.data(), bad.size());
    UserInfoStruct source;
    Load(source, from);
    SUserBaseInfo target;
    std::memset(&target, kFill, sizeof target);
    X::UserInfoFormat(&source, &target);
    const std::wstring field = ImageOf(target).GetWide(190, 61);
    EXPECT_EQ(field[0], L'a');
    EXPECT_EQ(field[60], L'\0');
    EXPECT_EQ(field[59], L'b');
}

TEST(UserRecords, GameLinkRecordTakesTheSecondNameOrTheCallersName) {
    SUserBaseInfo user = MakeUser();
    IPCData::SUserInfo ipc;
    std::memset(&ipc, kFill, sizeof ipc);
    X::UserInfoFormat_IPC(&user, ipc, nullptr);
    ExpectCopy(ipc, &Place::ipc, &Text::ipc, 621, 781, Terminated(L"别名"));

    std::memset(&ipc, kFill, sizeof ipc);
    X::UserInfoFormat_IPC(&user, ipc, L"外部名");
    // The second name is copied first, then the caller's name over it.
    ExpectCopy(ipc, &Place::ipc, &Text::ipc, 621, 781, Terminated(L"外部名"));

    std::memset(&ipc, kFill, sizeof ipc);
    X::UserInfoFormat_IPC(nullptr, ipc, L"x");
    EXPECT_EQ(ImageOf(ipc).bytes, std::vector<unsigned char>(sizeof ipc, kFill));
}

TEST(UserRecords, RoomListRecordCutsALongNameTo60) {
    SUserBaseInfo user = MakeUser();
    ReSUserInfo rec;
    std::memset(&rec, kFill, sizeof rec);
    X::UserInfoFormat_Rec(&user, rec, nullptr);
    ExpectCopy(rec, &Place::rec, &Text::rec, 628, 792, L"");

    std::memset(&rec, kFill, sizeof rec);
    X::UserInfoFormat_Rec(&user, rec, std::wstring(70, L'长').c_str());
    ExpectCopy(rec, &Place::rec, &Text::rec, 628, 792, Terminated(std::wstring(60, L'长')));
}

TEST(UserRecords, ControlPanelRecordCopiesTheNicknameWhole) {
    SUserBaseInfo user = MakeUser();
    SUserControlInfo gm;
    std::memset(&gm, kFill, sizeof gm);
    X::UserInfoFormat_GM(&user, gm);
    Image to = ImageOf(gm);
    for (const Place& p : kInts) {
        if (p.gm < 0) continue;
        EXPECT_EQ(to.Get32(p.gm), 0x100000 + p.base) << p.base;
    }
    EXPECT_EQ(std::memcmp(&to.bytes[32], reinterpret_cast<const char*>(&user) + 190, 122), 0)
        << "the 122 bytes, terminator and what follows it";
    EXPECT_EQ(sizeof gm, 154u);

    std::memset(&gm, kFill, sizeof gm);
    X::UserInfoFormat_GM(nullptr, gm);
    EXPECT_EQ(ImageOf(gm).bytes, std::vector<unsigned char>(sizeof gm, kFill));
}
