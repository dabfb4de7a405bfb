// Unpacking a downloaded update pack: decipher, inflate when it is a ".zip" pack, read the
// index and write the entries. Whatever the pack holds, nothing is written outside the target
// folder, every file written lies where a record's name leads as the system reads it and holds
// that record's bytes, the files never hold more than the image, and a pack reported as
// unpacked has every entry's content in its file.
#include <iconv.h>
#include <zlib.h>

#include <algorithm>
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

// One record of the image's index as the bytes give it.
struct Record {
    std::string name;
    uint32_t offset, length;
};

// The records of an image, read straight from its bytes; empty when the index does not fit.
std::vector<Record> Records(const std::vector<uint8_t>& image) {
    std::vector<Record> out;
    if (image.size() < 4) return out;
    uint32_t count;
    std::memcpy(&count, image.data(), 4);
    if (count > (image.size() - 4) / 268) return out;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* rec = image.data() + 4 + 268 * size_t(i);
        const void* nul = std::memchr(rec, 0, 260);
        Record r;
        r.name.assign(reinterpret_cast<const char*>(rec), nul ? static_cast<const uint8_t*>(nul) - rec : 260);
        std::memcpy(&r.offset, rec + 260, 4);
        std::memcpy(&r.length, rec + 264, 4);
        out.push_back(r);
    }
    return out;
}

// Where the system puts an entry's file, as a path below the target folder in the host's
// UTF-8: the stored name read in code page 936 character by character (a lead byte takes the
// byte after it, so a trail byte 0x5C is no separator), the packed folder's name (up to the
// first separator character) dropped, ASCII capitals made small. Empty when the name holds
// nothing below the packed folder or does not convert.
std::string LandingPlace(const std::string& name) {
    std::string rel;
    bool rootPassed = false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool lead = c >= 0x81 && c <= 0xFE && i + 1 < name.size();
        if (!lead && (c == '\\' || c == '/')) {
            if (rootPassed) rel += '/';
            rootPassed = true;
        } else if (rootPassed) {
            rel += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : name[i];
            if (lead) rel += name[++i];
        } else if (lead) {
            ++i;
        }
    }
    if (rel.empty()) return rel;
    iconv_t cd = iconv_open("UTF-8", "CP936");
    FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1));
    std::string out(rel.size() * 4 + 4, '\0');
    char* in = &rel[0];
    char* dst = &out[0];
    size_t left = rel.size(), room = out.size();
    const size_t rc = iconv(cd, &in, &left, &dst, &room);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || left != 0) return std::string();
    out.resize(out.size() - room);
    return out;
}

// A record's name with its ASCII capitals made small, in code page 936 (a trail byte stays).
std::string LowerCased(const std::string& name) {
    std::string out = name;
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < out.size()) ++i;
        else if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
    }
    return out;
}

// The image as the unpacker sees it after deciphering: the content and its zero padding.
std::vector<uint8_t> PaddedImage(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    image.resize(size / 16 * 16 + 16, 0);
    return image;
}

// A gzip stream inflated whole; members may follow one another (gzip streams can be
// concatenated), anything else after a member ends it. Empty when it is broken.
std::vector<uint8_t> Inflate(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    z_stream z = {};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return out;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    uint8_t buf[4096];
    int rc;
    for (;;) {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
        if (rc == Z_STREAM_END) {
            if (z.avail_in == 0 || z.next_in[0] != 0x1f || inflateReset(&z) != Z_OK) break;
            continue;
        }
        if (rc != Z_OK || (z.avail_in == 0 && z.avail_out != 0)) break;
    }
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

    // Nothing but the pack and the target folder beside each other, no link anywhere, and
    // every file really lies in the target folder.
    for (const auto& e : fs::directory_iterator(dir))
        FUZZ_CHECK(e.path() == pack || e.path() == target);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> written;
    uint64_t bytesWritten = 0;
    if (fs::exists(target)) {
        const fs::path real = fs::canonical(target);
        for (const auto& e : fs::recursive_directory_iterator(target)) {
            FUZZ_CHECK(!e.is_symlink());
            if (!e.is_regular_file()) continue;
            const fs::path where = fs::canonical(e.path());
            FUZZ_CHECK(where.string().compare(0, real.string().size() + 1, real.string() + "/") == 0);
            written.emplace_back(where.string().substr(real.string().size() + 1), ReadBytes(where));
            bytesWritten += written.back().second.size();
        }
    }
    if (mode == 2 || mode == 3) return 0;

    std::vector<uint8_t> image;
    if (mode == 0) {
        image = PaddedImage(data, size);
    } else if (mode == 1) {
        image.assign(data, data + size);
    } else {
        image = Inflate(data, size);
    }
    // Bounded work: the files together never hold more than the image (entries that share
    // bytes would let a small pack write without end).
    FUZZ_CHECK(bytesWritten <= image.size());
    // Every file lies where one of the records leads and holds that record's content, and no
    // two files were written from the same bytes of the image.
    const std::vector<Record> records = Records(image);
    std::vector<std::pair<uint32_t, uint32_t>> used;
    for (const auto& file : written) {
        const Record* source = nullptr;
        for (const Record& r : records) {
            if (source || LandingPlace(r.name) != file.first || uint64_t(r.offset) + r.length > image.size()) continue;
            if (file.second.size() == r.length &&
                (r.length == 0 || std::memcmp(file.second.data(), image.data() + r.offset, r.length) == 0))
                source = &r;
        }
        FUZZ_CHECK(source != nullptr);
        if (source->length > 0) used.emplace_back(source->offset, source->length);
    }
    std::sort(used.begin(), used.end());
    for (size_t i = 1; i < used.size(); ++i) FUZZ_CHECK(uint64_t(used[i - 1].first) + used[i - 1].second <= used[i].first);
    if (!ok) return 0;
    // A pack reported as unpacked has in each place the content of the record written there
    // last: the files go out in the order of their lower-cased names, and of two records
    // with the same lower-cased name only the later one counts.
    std::map<std::string, const Record*> last;
    std::map<std::string, std::string> lastKey;
    for (const Record& r : records) {
        const std::string place = LandingPlace(r.name);
        if (place.empty()) continue;
        const std::string key = LowerCased(r.name);
        if (!last.count(place) || key >= lastKey[place]) {
            last[place] = &r;
            lastKey[place] = key;
        }
    }
    for (const auto& p : last) {
        const Record& r = *p.second;
        const std::vector<uint8_t> got = ReadBytes(target / p.first);
        FUZZ_CHECK(got.size() == r.length);
        FUZZ_CHECK(r.length == 0 || std::memcmp(got.data(), image.data() + r.offset, r.length) == 0);
    }
    return 0;
}
