// Writes the seed inputs of every fuzz target from the real encoders, so that the fuzzers start
// from well-formed messages, frames, packs and lists: fuzz_make_corpus <fuzz/corpus folder>.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyText.h"
#include "family/transfer/FileChunk.h"
#include "family/markup/MarkupBuilders.h"
#include "mainlogic/PacketCipher.h"
#include "mainlogic/parentlink/ParentLink.h"
#include "updater/PackCipher.h"
#include "updater/PackImage.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// main sets this once from its argument before the first Put. Put reads it on each call, so a Put
// placed earlier would write below the current folder.
fs::path g_root;

// Creates the target's folder when it is missing and replaces a seed of the same name.
// Put("pack_image", "four", ...) writes pack_image/seed-four. Other inputs in the folder stay as
// they are.
void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(g_root / target);
    // Binary mode keeps a 0x0A byte from growing into two bytes on Windows, which would shift the
    // bytes after it.
    std::ofstream out(g_root / target / ("seed-" + name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Joins the parts in order with nothing between them. A braced part such as {7, 0} is the two
// bytes 7 and 0, because the list constructor of Bytes wins over the one taking a size and a fill.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Takes the characters without a closing zero. A seed that needs one adds {0} itself, as the
// family chat message does.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Builds a plain message: six 32-bit numbers in the machine's byte order, then the body. The first
// number is the whole size, head included, so Message(113, 5) is 29 bytes long and starts with 29.
Bytes Message(uint32_t mainId, size_t bodySize) {
    Bytes m(24 + bodySize);
    const uint32_t head[6] = {uint32_t(m.size()), mainId, 2, 0, 0, 0};
    std::memcpy(m.data(), head, sizeof head);
    // Only the low byte of mainId counts here. For Message(113, 5) the body is 113, 120, 127, 134,
    // 141; values past 255 wrap.
    for (size_t i = 0; i < bodySize; ++i) m[24 + i] = uint8_t(i * 7 + mainId);
    return m;
}

// The salt comes from the tick passed in, so each seed names its tick instead of reading a clock.
Bytes CipherFrame(const Bytes& plain, const std::string& key, uint32_t tick) {
    char salt[kCipherSaltLength];
    MakeSaltForTick(tick, salt);
    Bytes frame(kMaxCipherFrameSize);
    size_t length = 0;
    BuildCipherFrameWithSalt(plain.data(), plain.size(), key.data(), key.size(), salt, frame.data(),
                             frame.size(), &length);
    // The buffer starts at the largest frame size. The reported length leaves out the head, so the
    // head size is added before the unused tail is cut off.
    frame.resize(kCipherFrameHeadSize + length);
    return frame;
}

// Puts the index first and then the contents, in the order of the entries and without separators.
// A file's content therefore starts at the sum of the sizes before it, and both must be filled in
// the same loop.
Bytes Image(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<PackEntry> entries;
    std::string contents;
    for (const auto& f : files) {
        entries.push_back({f.first, uint32_t(f.second.size())});
        contents += f.second;
    }
    Bytes image;
    // A refused index stops the whole run, so no seed is written from a half-built image.
    if (!BuildPackIndex(entries, image)) std::abort();
    return Cat({image, Text(contents)});
}

// chat_markup: the byte choosing failing receive files, then the text as UTF-16LE.
Bytes Chat(uint8_t failMask, const std::u16string& text) {
    // Braces make one byte holding the mask; parentheses would make failMask zero bytes.
    Bytes b{failMask};
    for (char16_t c : text) {
        // Low byte first whatever the machine's order: U+4F60 becomes 60 4F.
        b.push_back(uint8_t(c & 0xFF));
        b.push_back(uint8_t(c >> 8));
    }
    return b;
}

Bytes Gzip(const Bytes& data) {
    z_stream z = {};
    // 15 asks for the 32 KB window, and the added 16 makes zlib write a gzip header and trailer
    // instead of its own.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Sized from deflateBound, so the single Z_FINISH call below can take all input and finish
    // without a loop for more output room.
    Bytes out(deflateBound(&z, data.size()) + 32);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// WritePackFrame works on files, so the bytes go through two files in the temporary folder, which
// are removed once the frame has been read back.
Bytes Sealed(const Bytes& plain, const char* password) {
    const fs::path in = fs::temp_directory_path() / "zq-corpus-in.bin";
    const fs::path out = fs::temp_directory_path() / "zq-corpus-out.r";
    { std::ofstream f(in, std::ios::binary); f.write(reinterpret_cast<const char*>(plain.data()), plain.size()); }
    // The input stream above closes at the end of its own block, so its buffered bytes are in the
    // file before it is read here.
    if (!WritePackFrame(in.c_str(), out.c_str(), password, true)) std::abort();
    std::ifstream f(out, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes frame((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    fs::remove(in);
    fs::remove(out);
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_corpus <corpus folder>\n");
        return 2;
    }
    g_root = argv[1];
    const std::string key = "enSeriText";

    // packet_stream: piece size - 1, key choice, then the stream.
    const Bytes hello = Message(1, 0), list = Message(0x1000030, 300);
    // The leading 7 means pieces of 8 bytes, so even the 24-byte head of each message is spread
    // over three or more pieces. The whole stream is 24 + 324 + 29 = 377 bytes.
    Put("packet_stream", "plain", Cat({{7, 0}, hello, list, Message(113, 5)}));
    Put("packet_stream", "cipher", Cat({{0, 0}, CipherFrame(list, key, 1000), CipherFrame(hello, key, 77)}));
    // Pieces of 24 bytes: the first ends exactly where hello ends, and an enciphered message then
    // stands between two plain ones.
    Put("packet_stream", "mixed", Cat({{23, 0}, hello, CipherFrame(Message(5, 1000), key, 5), list}));
    Put("packet_stream", "short-key", Cat({{3, 1}, CipherFrame(hello, "k", 9), hello}));
    // The last message gives its size as 10, less than the 24-byte head, and only six of its bytes
    // are there.
    Put("packet_stream", "undersized", Cat({{0, 0}, hello, {10, 0, 0, 0, 1, 2}}));

    // packet_cipher: key length, key, salt, plaintext.
    auto cipherSeed = [&](const std::string& k, const Bytes& plain) {
        // The key length has a single byte, so a key may have at most 255 characters. The salt
        // below goes in without a length.
        Bytes s{uint8_t(k.size())};
        s.insert(s.end(), k.begin(), k.end());
        const std::string salt = "Ab3dEf7h";
        s.insert(s.end(), salt.begin(), salt.end());
        return Cat({s, plain});
    };
    Put("packet_cipher", "message", cipherSeed(key, list));
    Put("packet_cipher", "empty", cipherSeed("", {}));
    // The plaintext is itself a finished cipher frame, made with the same empty key.
    Put("packet_cipher", "frame", cipherSeed("", CipherFrame(hello, "", 3)));

    // pack_image and pack_unpack: images as the packer writes them.
    const Bytes image = Image({{"update\\readme.txt", "new version\r\n"},
                               {"update\\bin\\Tool.DLL", std::string(40, 'x')},
                               {"update\\skins\\empty.xml", ""},
                               {"update\\skins\\main.xml", "<Window/>"}});
    const Bytes empty = Image({});
    Put("pack_image", "four", image);
    Put("pack_image", "empty", empty);
    // The name holds bytes that are not valid UTF-8. The dot after \xC4 also ends the hex escape.
    Put("pack_image", "one", Image({{"r\\\xD6\xD0\xCE\xC4.txt", "abc"}}));

    // The first byte tells the seeds' forms apart. Modes 0 and 1 both carry the raw image, while 4
    // carries one already deflated by Gzip.
    Put("pack_unpack", "plain", Cat({{0}, image}));
    Put("pack_unpack", "gzip", Cat({{1}, image}));
    Put("pack_unpack", "gzip-stream", Cat({{4}, Gzip(image)}));
    // Enough entries for the unpacker's writer threads; also sets libFuzzer's length limit.
    std::vector<std::pair<std::string, std::string>> many;
    // Every third file, from 0 on, lies directly in "pack"; the others go into "sub". File i holds
    // i * 5 equal letters, so file0 is empty and file19 is 95 times 't'.
    for (int i = 0; i < 20; ++i)
        many.push_back({"pack\\" + std::string(i % 3 ? "sub\\" : "") + "file" + std::to_string(i) + ".dat",
                        std::string(i * 5, char('a' + i))});
    Put("pack_unpack", "many", Cat({{0}, Image(many)}));
    Put("pack_unpack", "sealed", Cat({{2}, Sealed(image, nullptr)}));
    // Deflated first and sealed second, so a reader has to open the seal before it can inflate.
    Put("pack_unpack", "sealed-gzip", Cat({{3}, Sealed(Gzip(image), nullptr)}));

    // pack_cipher: mode, password length, password, then the content or the frame.
    Put("pack_cipher", "plain", Cat({{0, 6}, Text("615428"), image}));
    Put("pack_cipher", "block", Cat({{0, 0}, Bytes(16, 0x41)}));
    // The password in front and the one the frame is sealed with must be the same for the frame to
    // open.
    Put("pack_cipher", "frame", Cat({{1, 3}, Text("abc"), Sealed(Text("hello pack"), "abc")}));

    // update_list: a configuration and a list as the update server serves them.
    Put("update_list", "config", Text("[config]\r\n1.0.3=http://127.0.0.1/u/list103.ini\r\n"
                                      "other=\"http://127.0.0.1/u/list.ini\"\r\n"));
    // The sections cover actions 0 to 3, upper and lower case hex digits, a quoted path with
    // arguments behind it, and a last section holding nothing but its action.
    Put("update_list", "list", Text(
        "[list0]\r\naction=2\r\nsrcfile=http://127.0.0.1/u/skin.zip.r\r\ndestfile=down\\skin.zip.r\r\n"
        "md5=0123456789abcdef0123456789ABCDEF\r\n"
        "[list1]\r\naction=1\r\ncmd=DEC\r\ndestfile=down\\skin.zip.r\r\nUpdatePackName=skin.zip\r\n"
        "[list2]\r\naction=1\r\ncmd=MOVE\r\nsrcfile=down\\a.dll\r\ndestfile=bin\\a.dll\r\n"
        "[list3]\r\naction=3\r\ncmd=EXEC\r\nsrcfile=http://127.0.0.1/u/fix.exe\r\n"
        "destfile=\"tools\\fix it.exe\" -q\r\n"
        "[list4]\r\naction=1\r\ncmd=DEL\r\ndestfile=old\\x.txt\r\n[list5]\r\naction=0\r\n"));
    // family_protocol: whole messages of the family server.
    {
        // The empty braces zero the record, so fields not set below have fixed values in the seed.
        FamilyGroupRecord g{};
        g.uGroupID = 7;
        g.uMasterID = 200;
        PutUtf8Field(g.szMasterName, 24, u8"族长");
        PutUtf8Field(g.szGroupName, 32, u8"龙腾四海");
        PutUtf8Field(g.szSignature, 128, "sig");
        PutUtf8Field(g.szNotice, 128, u8"公告 <b>x</b>");
        FamilyUserRecord u{};
        u.uGroupID = 7;
        u.uUserID = 100;
        // 22 letters and a two-byte one make 24 bytes, exactly the size passed, which leaves no
        // room for a closing zero.
        PutUtf8Field(u.szName, 24, std::string(22, 'a') + u8"é");
        const FamilyBytes gb = BodyOf(g);
        // The second number is the record count, low byte first, and must match the records
        // appended: two here, one in the user list.
        FamilyBytes groups = Cat({Bytes{0, 0, 0, 0, 2, 0, 0, 0}, gb, gb});
        FamilyBytes users = Cat({Bytes{0, 0, 0, 0, 1, 0, 0, 0}, BodyOf(u)});
        // The last value is the text's size with its zero: "hello" and the {0} added below make 6.
        FamilyChatHead chat{100, 7, 1, 6};
        FamilyFileChunkHead chunk{};
        chunk.uLength = 3;
        chunk.bKind = 1;
        Put("family_protocol", "groups", MakeFamilyMessage(FAMILY_SUB_GROUP_LIST, groups));
        Put("family_protocol", "users", MakeFamilyMessage(FAMILY_SUB_USER_LIST, users, 2));
        Put("family_protocol", "create", MakeFamilyMessage(FAMILY_SUB_CREATE, gb));
        Put("family_protocol", "chat", MakeFamilyMessage(FAMILY_SUB_CHAT, Cat({BodyOf(chat), Text("hello"), {0}})));
        Put("family_protocol", "chunk", MakeFamilyMessage(FAMILY_SUB_FILE, Cat({BodyOf(chunk), Text("abc")})));
        Put("family_protocol", "notice", MakeFamilyMessage(FAMILY_SUB_NOTICE_CHANGED, BuildSetNotice(200, 7, "s", "n")));
        Put("family_protocol", "info", MakeFamilyMessage(FAMILY_SUB_MEMBER_INFO, BuildMemberInfo(1, 2, "\xFF\xFE")));
        Put("family_protocol", "apply", MakeFamilyMessage(FAMILY_SUB_JOIN_APPLY, Cat({BuildMemberInfo(1, 2, "x"), {0, 0, 0, 0}})));
        Put("family_protocol", "vip", MakeFamilyMessage(1, Bytes(36, 1), 0, VIP_MAIN_ID));
    }

    // file_chunk: the signed-in user's id, then chunks of the family chat and of a private one.
    {
        // The id 7 as four bytes, low byte first. The chunks below vary against it: "private"
        // passes 7 as the second argument, "own" as the first.
        const Bytes own = {7, 0, 0, 0};
        const Bytes data = Text("\xFF\xD8\xFF\xE0 picture");
        Put("file_chunk", "family", Cat({own, MakeFamilyMessage(FAMILY_SUB_FILE,
                                          BuildFileChunkBody(9, 300, 1, 1700002000, 0, 1, data.data(), data.size()))}));
        // This value needs more than 32 bits, so cutting it to 32 would change it.
        Put("file_chunk", "private", Cat({own, MakeFamilyMessage(FAMILY_SUB_FILE,
                                           BuildFileChunkBody(9, 7, 0, 0x1800002000ULL, 1, 0, data.data(), data.size()))}));
        Put("file_chunk", "own", Cat({own, MakeFamilyMessage(FAMILY_SUB_FILE,
                                       BuildFileChunkBody(7, 300, 1, 5, 0, 0, data.data(), data.size()))}));
        const std::u16string name = u"..\\nul.jpg";
        Bytes named(own);
        // Copies the UTF-16 units as they lie in memory: ten units give 20 bytes behind the four
        // of the id. The name joins a step to the parent folder with a reserved Windows device
        // name.
        named.insert(named.end(), reinterpret_cast<const uint8_t*>(name.data()),
                     reinterpret_cast<const uint8_t*>(name.data() + name.size()));
        Put("file_chunk", "name", named);
    }

    // parent_link: one message of the hall as the module is lent it, or a command-line text.
    HallInitFields init;
    init.userId = 10001;
    init.vipLevel = 3;
    init.nickName = Utf8ToUtf16("\xE7\x8E\xA9\xE5\xAE\xB6");
    init.familySrvIp = "127.0.0.1";
    init.familySrvPort = 9100;
    init.areaId = 2;
    init.agencyId = 5;
    Put("parent_link", "init", BuildHallInit(init));
    // The same init is used again, so only the two overlong texts differ from the "init" seed.
    init.nickName = std::u16string(61, u'x');
    init.familySrvIp = "12345678901234567890";
    Put("parent_link", "init-unterminated", BuildHallInit(init));
    Put("parent_link", "show", BuildHallShow(1, 40, 30));
    Put("parent_link", "web", BuildHallWeb(1, "title", "https://127.0.0.1/page"));
    Put("parent_link", "web-script", BuildHallWeb(1, std::string(512, 't'), "javascript:alert(1)"));
    Put("parent_link", "short-head", BuildRawMessage(186, 0xFFFF0002, 2, Bytes(100)));
    // The text opens with a quote that is never closed, the form in which the host gets its
    // command line.
    Put("parent_link", "cmdline", Text("\"7000|family"));

    // chat_markup: a message as a sender's input box makes it, and the forms a sender may forge.
    using namespace markup;
    // The first item's own text contains a quote, a bracket and a whole picture item, so typed
    // text that looks like markup goes through the builder.
    const std::u16string body = MakeTextItem(0, u"\u4f60\u597d \"] /c[\"C:\\x.jpg\"]\r\n", 0) +
                                MakeFaceItem(3) + u"/c[\"1700002000\"]" + MakeTextItem(0x0041A4, u"ab", 1) +
                                u"/c[\"-5\"]";
    Put("chat_markup", "message", Chat(0, body));
    // 0x55 sets bits 0, 2, 4 and 6, so failing and succeeding choices alternate.
    Put("chat_markup", "failing", Chat(0x55, body + u"/c[\"7\"]/c[\"8\"]/c[\"9\"]"));
    // Written by hand rather than by the builders: items nested in items, runs of slashes, and
    // local, network and web paths.
    Put("chat_markup", "forged", Chat(0, u"/c[\"<f(\"C:/Game/ZqImGrablet\\Family\\a.jpg\")f><id(\"1\")id>\"]"
                                         u"/f[/c[\"abc\"]\"1\"]///c[\"2\"]/s/c[\"5\"]/c[\"C:\\Users\\u\\typed.png\"]"
                                         u"/c[\"\\\\host\\x.jpg\"]/c[\"http://127.0.0.1/x.jpg\"]"));
    std::u16string faces;
    // Faces 0 to 34, each followed by an /s item with the same number.
    for (int i = 0; i < 35; ++i) faces += MakeFaceItem(i) + u"/s[\"" + Decimal(i) + u"\"]";
    Put("chat_markup", "faces", Chat(0, faces));
    return 0;
}
