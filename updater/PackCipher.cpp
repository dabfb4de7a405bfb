/*
 * Turns files into and out of a frame made of an 8-byte length and 16-byte AES blocks, each put
 * through the cipher independently. WritePackFrame builds the frame, DecipherPackStream hands
 * deciphered blocks to a sink, and DecipherPackFrame is that stream with a file as its sink. Every
 * run derives its key anew from the password and the shared mask, so writer and reader must agree
 * on both. A null password selects the process-wide one, so settings have to be in place before
 * the call.
 */
#include "updater/PackCipher.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "updater/Aes.h"
#include "updater/FileIO.h"
#include "updater/FsOps.h"
#include "updater/Md5.h"
#include "updater/PathText.h"

namespace {

// Built-in values; a settings file may replace them.
const char kDefaultPackPassword[] = "615428";
const uint8_t kDefaultKeyMask = 0x5A;

// Must stay a multiple of 16, so that only the last chunk of a file can end in a partial block.
const std::size_t kChunk = 1600;   // 100 blocks

std::mutex& SettingsLock() {
    // A function-local static is built on first use, so the lock also works when another static
    // initialiser calls in.
    static std::mutex lock;
    return lock;
}
char g_packPassword[64] = "615428";
uint8_t g_keyMask = kDefaultKeyMask;

// The password must be non-null and terminated for strlen; callers swap null for GetPackPassword()
// first.
void MakeContext(AesContext& ctx, const char* password) {
    uint8_t key[16];
    DeriveCipherKey(password, static_cast<int>(std::strlen(password)), key);
    AesSetKey(ctx, key);
    std::memset(key, 0, sizeof key);
}

// Compares text only, ignoring ASCII case and the kind of slash: "C:/Data/A" equals "c:\data\a".
bool SameFile(const std::wstring& a, const std::wstring& b) {
    std::wstring x = a, y = b;
    for (wchar_t& c : x) c = (c == L'/') ? L'\\' : static_cast<wchar_t>((c >= L'A' && c <= L'Z') ? c + 32 : c);
    for (wchar_t& c : y) c = (c == L'/') ? L'\\' : static_cast<wchar_t>((c >= L'A' && c <= L'Z') ? c + 32 : c);
    return x == y;
}

}  // namespace

const char* GetPackPassword() {
    std::lock_guard<std::mutex> guard(SettingsLock());
    return g_packPassword;
}

void SetPackPassword(const char* password) {
    std::lock_guard<std::mutex> guard(SettingsLock());
    // Null or empty text brings back the built-in password.
    CopyStringTo(password && *password ? password : kDefaultPackPassword, g_packPassword,
                 sizeof g_packPassword);
}

uint8_t GetPackKeyMask() { return g_keyMask; }
void SetPackKeyMask(uint8_t mask) { g_keyMask = mask; }

void DeriveCipherKey(const char* password, int length, uint8_t key[16]) {
    MD5_CTX md5;
    // Without a password the digest is that of the empty message, so a key still results.
    if (password && length > 0)
        md5.MD5Update(reinterpret_cast<const unsigned char*>(password), static_cast<unsigned>(length));
    md5.MD5Final(key);
    const uint8_t mask = g_keyMask;
    for (int i = 0; i < 16; ++i) {
        // The order is part of the format: zero bytes take their index first, then every third
        // byte is XORed. With mask 0x5A, a zero at 5 becomes 5 and a zero at 6 becomes 6 ^ 0x5A =
        // 0x5C. Changing this makes existing packs unreadable.
        if (key[i] == 0) key[i] = static_cast<uint8_t>(i);
        if (i % 3 == 0) key[i] ^= mask;
    }
}

uint64_t PackFrameLength(uint64_t plainLength) {
    // Padding is always added, even to whole blocks: 20 bytes give 8 + 32 = 40, and 32 bytes give
    // 8 + 48 = 56. Empty input has no frame at all.
    return plainLength == 0 ? 0 : 8 + 16 * (plainLength / 16 + 1);
}

// The first test keeps the unsigned subtraction from wrapping. A bare 8-byte header passes.
bool IsPackFrameLength(uint64_t fileLength) { return fileLength >= 8 && (fileLength - 8) % 16 == 0; }

bool WritePackFrame(const char* inputPath, const char* outputPath, const char* password, bool encipher) {
    if (!inputPath || !outputPath) return false;
    return WritePackFrame(WidePath(inputPath), WidePath(outputPath), password, encipher);
}

bool WritePackFrame(const std::wstring& inputPath, const std::wstring& outputPath, const char* password, bool encipher) {
    // Opening the output truncates it, so a matching input path would lose its data before being
    // read.
    if (inputPath.empty() || outputPath.empty() || SameFile(inputPath, outputPath)) return false;
    CFileIO in(inputPath, "rb");
    const long length = in.GetLength();
    if (!in.IsOpen() || length < 0) return false;
    bool ok = true;
    {
        CFileIO out(outputPath, "wb+");
        if (!out.IsOpen()) return false;
        if (length > 0) {
            AesContext ctx;
            MakeContext(ctx, password ? password : GetPackPassword());
            uint8_t head[8];
            const uint64_t L = static_cast<uint64_t>(length);
            // Least significant byte first: a length of 300 is stored as 2C 01 and six zeros.
            for (int i = 0; i < 8; ++i) head[i] = static_cast<uint8_t>(L >> (8 * i));
            ok = out.Write(head, 8) == 8;
            uint8_t chunk[kChunk + 16];
            uint64_t done = 0;
            while (ok) {
                const std::size_t want = static_cast<std::size_t>(
                    (L - done) < kChunk ? (L - done) : kChunk);
                const std::size_t got = in.Read(chunk, want);
                if (got != want) {   // the input shrank or could not be read
                    ok = false;
                    break;
                }
                done += got;
                const bool last = done >= L;
                std::size_t blocks = got / 16;
                if (last) {
                    const std::size_t rest = got % 16;
                    // With got 20, rest is 4, 12 zeros follow and two blocks result. With got 1600
                    // a whole zero block goes after the data, which is why the buffer has 16 spare
                    // bytes.
                    std::memset(chunk + got, 0, 16 - rest);
                    blocks += 1;
                }
                for (std::size_t b = 0; b < blocks; ++b) {
                    uint8_t* p = chunk + 16 * b;
                    if (encipher) AesEncryptBlock(ctx, p, p);
                    else AesDecryptBlock(ctx, p, p);
                }
                if (out.Write(chunk, 16 * blocks) != 16 * blocks) ok = false;
                if (last) break;
            }
            std::memset(&ctx, 0, sizeof ctx);
        }
        // Closing flushes buffered data, so a write error may show up only here. It also has to
        // precede RemoveFile, as Windows normally refuses to delete an open file.
        if (out.Close() != 0) ok = false;
    }
    if (!ok) RemoveFile(outputPath);
    return ok;
}

bool DecipherPackStream(const char* packPath, const char* password, const PackStreamSink& sink) {
    return packPath && DecipherPackStream(WidePath(packPath), password, sink);
}

bool DecipherPackStream(const std::wstring& packPath, const char* password, const PackStreamSink& sink) {
    CFileIO in(packPath, "rb");
    if (!in.IsOpen()) return false;
    const long size = in.GetLength();
    // The sign is tested before the cast, which would turn -1 into a huge length.
    if (size <= 0 || !IsPackFrameLength(static_cast<uint64_t>(size))) return false;
    uint8_t head[8];
    // Read only to move past it: the sink gets whole blocks, including the zero padding.
    if (in.Read(head, 8) != 8) return false;
    AesContext ctx;
    MakeContext(ctx, password ? password : GetPackPassword());
    const uint64_t body = static_cast<uint64_t>(size) - 8;
    uint64_t read = 0;
    // Forty of the cipher's 1600-byte chunks at a time: memory stays bounded and the
    // progress is not reported forty thousand times for a large pack.
    std::vector<uint8_t> chunk(kChunk * 40);
    bool ok = true;
    while (ok) {
        const std::size_t got = in.Read(chunk.data(), chunk.size());
        if (got == 0) break;
        read += got;
        const std::size_t blocks = got / 16;   // a torn block at the end is dropped
        for (std::size_t b = 0; b < blocks; ++b) AesDecryptBlock(ctx, &chunk[16 * b], &chunk[16 * b]);
        // Both counts leave out the header, so read equals body at the end. A false from the sink
        // stops the loop and becomes the result; a header-only pack succeeds without calling it.
        ok = sink(chunk.data(), 16 * blocks, read, body);
        if (got < chunk.size()) break;
    }
    std::memset(&ctx, 0, sizeof ctx);
    return ok;
}

bool DecipherPackFrame(const char* packPath, const char* plainPath, const char* password,
                       const std::function<void(uint64_t, uint64_t)>& progress) {
    {
        // Checked before the output is opened, because "wb" would empty an existing file even for
        // a pack that is then refused.
        CFileIO probe(packPath, "rb");
        const long size = probe.GetLength();
        if (!probe.IsOpen() || size <= 0 || !IsPackFrameLength(static_cast<uint64_t>(size))) return false;
    }
    CFileIO out(plainPath, "wb");
    if (!out.IsOpen()) return false;
    bool ok = DecipherPackStream(packPath, password, [&](const uint8_t* data, std::size_t n, uint64_t read, uint64_t body) {
        // A short write ends the stream at once, and progress is reported only for data already
        // handed to the output.
        if (out.Write(data, n) != n) return false;
        if (progress) progress(read, body);
        return true;
    });
    if (out.Close() != 0) ok = false;
    if (!ok) RemoveFile(plainPath);
    return ok;
}
