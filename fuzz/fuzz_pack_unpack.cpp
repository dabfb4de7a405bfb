// Unpacking a downloaded update pack: decipher, inflate when it is a ".zip" pack, read the
// index and write the entries. Whatever the pack holds, nothing is written outside the target
// folder, and a pack reported as unpacked has every entry's content in its file.
#include <zlib.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzFiles.h"
#include "updater/PackCipher.h"
#include "updater/PackFiles.h"
#include "updater/PackImage.h"

namespace {

namespace fs = std::filesystem;

// Where the unpacker should put an entry on this system: the path below the packed folder's
// name, with empty and "." components dropped. Empty when the entry names no file.
std::string ExpectedFile(const std::string& key) {
    const size_t slash = key.find('\\');
    if (slash == std::string::npos) return std::string();
    std::string out, part;
    for (size_t i = slash + 1; i <= key.size(); ++i) {
        if (i == key.size() || key[i] == '\\' || key[i] == '/') {
            if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
            part.clear();
        } else {
            part += key[i];
        }
    }
    return out;
}

// The image as the unpacker sees it after deciphering: the content and its zero padding.
std::vector<uint8_t> PaddedImage(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    image.resize(size / 16 * 16 + 16, 0);
    return image;
}

std::vector<uint8_t> Inflate(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    z_stream z = {};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return out;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    uint8_t buf[4096];
    int rc;
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
    inflateEnd(&z);
    if (rc != Z_STREAM_END) out.clear();
    return out;
}

std::vector<uint8_t> Gzip(const uint8_t* data, size_t size) {
    z_stream z = {};
    FUZZ_CHECK(deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(size)) + 32);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    FUZZ_CHECK(deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // 0: a plain image, enciphered here; 1: a plain image, compressed and enciphered here;
    // 2, 3: the pack file's own bytes, plain or ".zip"; 4: a gzip stream, enciphered here.
    const int mode = data[0] % 5;
    ++data;
    --size;
    const bool compressed = mode == 1 || mode == 3 || mode == 4;
    const fs::path& dir = FreshScratch();
    const fs::path pack = dir / (compressed ? "update.zip.r" : "update.r");
    const fs::path target = dir / "game";
    std::vector<uint8_t> gzip;
    if (mode == 1) gzip = Gzip(data, size);
    if (mode != 2 && mode != 3) {
        const fs::path plain = dir / "image.bin";
        if (mode == 1) WriteBytes(plain, gzip.data(), gzip.size());
        else WriteBytes(plain, data, size);
        FUZZ_CHECK(WritePackFrame(plain.c_str(), pack.c_str(), nullptr, true));
        fs::remove(plain);
    } else {
        WriteBytes(pack, data, size);
    }

    CDecrypFiles unpacker(nullptr);
    const bool ok = unpacker.UnpackPackFile(pack.string(), target.string(), 1, nullptr);

    // Nothing but the pack and the target folder beside each other.
    for (const auto& e : fs::directory_iterator(dir))
        FUZZ_CHECK(e.path() == pack || e.path() == target);
    for (const auto& e : fs::recursive_directory_iterator(target))
        FUZZ_CHECK(!e.is_symlink());
    if (!ok || mode == 2 || mode == 3) return 0;

    // The unpacked files hold their contents, where the names are distinct.
    std::vector<uint8_t> image;
    if (mode == 0) {
        image = PaddedImage(data, size);
    } else if (mode == 1) {
        image.assign(data, data + size);
    } else {
        image = Inflate(data, size);
        FUZZ_CHECK(!image.empty());
    }
    PackIndexMap map;
    FUZZ_CHECK(ParsePackIndex(static_cast<uint32_t>(image.size()), image.data(), map));
    std::map<std::string, int> uses;
    for (const auto& e : map) ++uses[ExpectedFile(e.first)];
    for (const auto& e : map) {
        const std::string file = ExpectedFile(e.first);
        if (file.empty() || uses[file] > 1) continue;
        const std::vector<uint8_t> got = ReadBytes(target / file);
        const uint32_t offset = e.second.first, length = e.second.second;
        FUZZ_CHECK(got.size() == length);
        FUZZ_CHECK(length == 0 || std::memcmp(got.data(), image.data() + offset, length) == 0);
    }
    return 0;
}
