#include "updater/PackFiles.h"

#include <zlib.h>

#include <cstring>
#include <deque>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <set>
#include <vector>

#include "updater/FileIO.h"
#include "updater/FsOps.h"
#include "updater/PackCipher.h"
#include "updater/PackImage.h"
#include "updater/PathText.h"

void CDecrypFiles::OnZipProgress(int id, int percent) { Report(id, percent / 4 + 25); }

uint8_t* DecryptPackToMemory(const char* password, uint32_t& size, CDecrypFiles* adapter,
                             const char* fullPackPath, int id, bool compressed) {
    size = 0;
    // Deciphering and inflating run together, so one pass reports 0 to 50 for both kinds.
    auto report = [&](uint64_t read, uint64_t body) {
        if (!adapter) return;
        const uint64_t kb = body / 1024;
        const uint64_t p = kb == 0 ? 50 : (read / 1024) * 50 / kb;
        adapter->Report(id, static_cast<int>(p > 50 ? 50 : p));
    };
    // The image is built in memory as the frame is deciphered; a compressed one is inflated
    // on the way, straight into the image, so no deciphered or decompressed copy is written
    // beside the pack.
    std::unique_ptr<uint8_t[]> image;
    std::size_t capacity = 0, used = 0;
    auto reserve = [&](std::size_t more) {
        if (capacity - used >= more) return true;
        std::size_t want = capacity ? capacity * 2 : (std::size_t(1) << 20);
        while (want - used < more) want *= 2;
        if (want > 0xFFFFFFFFu) want = 0xFFFFFFFFu;
        if (want - used < more) return false;
        uint8_t* grown = new (std::nothrow) uint8_t[want];
        if (!grown) return false;
        if (used) std::memcpy(grown, image.get(), used);
        image.reset(grown);
        capacity = want;
        return true;
    };
    z_stream z = {};
    bool streamEnded = false;
    if (compressed && inflateInit2(&z, 15 + 16) != Z_OK) return nullptr;
    const bool ok = DecipherPackStream(fullPackPath, password, [&](const uint8_t* data, std::size_t n, uint64_t read,
                                                                   uint64_t body) {
        if (!compressed) {
            if (!reserve(capacity ? n : static_cast<std::size_t>(body < 0xFFFFFFFFu ? body : 0xFFFFFFFFu))) return false;
            std::memcpy(image.get() + used, data, n);
            used += n;
        } else {
            z.next_in = const_cast<Bytef*>(data);
            z.avail_in = static_cast<uInt>(n);
            while (z.avail_in > 0) {
                if (streamEnded) {
                    // Another gzip member may follow one that ended (gzip streams can be
                    // concatenated); the cipher's zero padding never starts like one.
                    if (z.next_in[0] != 0x1f) break;
                    if (inflateReset(&z) != Z_OK) return false;
                    streamEnded = false;
                }
                if (!reserve(capacity ? 65536 : static_cast<std::size_t>(body * 3 < 0x7FFFFFFF ? body * 3 + 65536 : 0x7FFFFFFF)))
                    return false;
                z.next_out = image.get() + used;
                z.avail_out = static_cast<uInt>(capacity - used);
                const uInt before = z.avail_out;
                const int rc = inflate(&z, Z_NO_FLUSH);
                used += before - z.avail_out;
                if (rc == Z_STREAM_END) streamEnded = true;   // the cipher's padding follows
                else if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
                else if (rc == Z_BUF_ERROR && z.avail_out != 0) break;
            }
        }
        report(read, body);
        return true;
    });
    if (compressed) inflateEnd(&z);
    // A corrupt or cut stream is a failed unpack, not a shorter pack.
    if (!ok || (compressed && !streamEnded) || used == 0) return nullptr;
    if (adapter) adapter->Report(id, 50);
    size = static_cast<uint32_t>(used);
    return image.release();
}

bool GunzipFile(IzqZipCallBack* progress, int id, const char* targetPath, const char* sourcePath) {
    const long long sourceSize = FileSize(sourcePath);
    const long long estimate = sourceSize > 0 ? 2 * sourceSize : 0;
    gzFile in = gzopen(NativePath(sourcePath).c_str(), "rb");
    if (!in) return false;
    std::FILE* out = OpenFile(targetPath, "wb");
    if (!out) {
        gzclose(in);
        return false;
    }
    gzbuffer(in, 65536);
    if (progress) progress->OnZipProgress(id, 0);
    bool ok = true;
    long long total = 0;
    std::vector<char> buf(65536);
    for (;;) {
        const int n = gzread(in, buf.data(), static_cast<unsigned>(buf.size()));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        if (std::fwrite(buf.data(), 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n)) {
            ok = false;
            break;
        }
        total += n;
        if (estimate != 0 && progress) {
            long long p = estimate > 10240 ? ((total / 1024) * 100) / (estimate / 1024) : (total * 100) / estimate;
            if (p > 100) p = 100;
            progress->OnZipProgress(id, static_cast<int>(p));
        }
    }
    int err = Z_OK;
    gzerror(in, &err);
    if (err != Z_OK && err != Z_STREAM_END) ok = false;
    if (std::fclose(out) != 0) ok = false;
    gzclose(in);
    return ok;
}

bool GzipFile(const char* sourcePath, const char* targetPath) {
    std::FILE* in = OpenFile(sourcePath, "rb");
    if (!in) return false;
    gzFile out = gzopen(NativePath(targetPath).c_str(), "wb6");
    if (!out) {
        std::fclose(in);
        return false;
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    std::size_t n;
    while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
        ok = gzwrite(out, buf.data(), static_cast<unsigned>(n)) == static_cast<int>(n);
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    return gzclose(out) == Z_OK && ok;
}

bool CDecrypFiles::UnpackPackFile(const std::string& packPath, const std::string& targetFolder, int id,
                                  const char* password) {
    if (!password) password = GetPackPassword();
    const std::string full = IsAbsolutePath(packPath) ? packPath : CombinePath(CurrentDirectory(), packPath);
    const bool compressed = full.find(".zip") != std::string::npos;
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> image(DecryptPackToMemory(password, size, this, full.c_str(), id, compressed));
    PackIndexMap map;
    const bool indexOk = image && ParsePackIndex(size, image.get(), map);
    MakeDirectories(targetFolder);
    bool ok = indexOk;
    const int n = static_cast<int>(map.size());
    int j = 0;
    // Folders first, in map order, by this thread.
    std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> jobs;
    std::set<std::string> made;
    for (const auto& entry : map) {
        const std::string rel = PathFromFirstBackslash(entry.first);
        if (rel.empty()) continue;   // names only the packed folder itself
        for (std::size_t i = 1; i < rel.size(); ++i) {
            if (rel[i] != '\\') continue;
            const std::string folder = CombinePath(targetFolder, rel.substr(0, i));
            if (made.insert(folder).second) MakeDirectory(folder.c_str());
        }
        jobs.emplace_back(CombinePath(targetFolder, rel), entry.second);
    }
    // Creating a file costs far more than writing its bytes on some systems, so a few
    // threads write the files while this one reports the progress in map order.
    enum : char { kPending, kWritten, kFailed };
    std::vector<char> state(jobs.size(), kPending);
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<std::size_t> next{0};
    const uint8_t* base = image.get();
    auto writer = [&] {
        for (std::size_t k; (k = next++) < jobs.size();) {
            const std::string& file = jobs[k].first;
            const uint32_t offset = jobs[k].second.first, length = jobs[k].second.second;
            std::FILE* out = OpenFile(file.c_str(), "wb");
            if (!out && PathExists(file.c_str())) {   // a read-only file is overwritten all the same
                ClearReadOnly(file.c_str());
                out = OpenFile(file.c_str(), "wb");
            }
            bool written = out != nullptr;
            if (out) {   // a file that cannot be opened is, for example, a running program's
                if (length > 0 && std::fwrite(base + offset, 1, length, out) != length) written = false;
                if (std::fclose(out) != 0) written = false;
            }
            std::lock_guard<std::mutex> g(lock);
            state[k] = written ? kWritten : kFailed;
            changed.notify_all();
        }
    };
    const std::size_t threadCount = jobs.size() < 16 ? 0 : 3;
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < threadCount; ++t) threads.emplace_back(writer);
    if (threadCount == 0) writer();
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        {
            std::unique_lock<std::mutex> g(lock);
            changed.wait(g, [&] { return state[k] != kPending; });
        }
        if (state[k] == kFailed) {
            ok = false;
            continue;
        }
        Report(id, 50 + (j * 50) / n);
        ++j;
    }
    for (std::thread& t : threads) t.join();
    Report(id, 100);
    return ok;
}

bool CDecrypFiles::PackDirectory(const char* folder, const char* packPath) {
    if (!folder || !*folder || !packPath) return false;
    std::string base = folder;
    for (char& c : base)
        if (c == '/') c = '\\';
    while (base.size() > 1 && base.back() == '\\') base.pop_back();
    const std::size_t slash = base.rfind('\\');
    const std::string root = (slash == std::string::npos ? base : base.substr(slash + 1)) + "\\";

    // Breadth-first: the folder's own files, then each subfolder in the order it was met.
    std::vector<PackEntry> entries;
    std::vector<std::string> files;
    std::deque<std::string> pending{base};
    while (!pending.empty()) {
        const std::string dir = pending.front();
        pending.pop_front();
        bool ok = true;
        const bool searched = ForEachEntry(dir, [&](const std::string& name, bool isFolder) {
            const std::string path = dir + "\\" + name;
            if (isFolder) {
                if (name[0] != '.') pending.push_back(path);
                return true;
            }
            const long long length = FileSize(path.c_str());
            if (length < 0 || length > 0xFFFFFFFFll) {
                ok = false;
                return false;
            }
            entries.push_back({root + path.substr(base.size() + 1), static_cast<uint32_t>(length)});
            files.push_back(path);
            return true;
        });
        if (!searched || !ok) return false;
    }
    std::vector<uint8_t> head;
    if (!BuildPackIndex(entries, head)) return false;

    CFileIO pack(packPath, "w+b");
    if (!pack.IsOpen()) return false;
    bool ok = pack.Write(head.data(), head.size()) == head.size();
    // One file open at a time: the content is copied as it is read.
    std::vector<uint8_t> buf(1 << 16);
    for (std::size_t i = 0; ok && i < files.size(); ++i) {
        uint32_t left = entries[i].length;
        if (left == 0) continue;
        CFileIO in(files[i], "rb");
        if (!in.IsOpen() || in.GetLength() != static_cast<long>(left)) {
            ok = false;
            break;
        }
        while (ok && left > 0) {
            const std::size_t want = left < buf.size() ? left : buf.size();
            if (in.Read(buf.data(), want) != want || pack.Write(buf.data(), want) != want) ok = false;
            left -= static_cast<uint32_t>(want);
        }
    }
    if (pack.Close() != 0) ok = false;
    if (!ok) RemoveFile(packPath);
    return ok;
}

bool CDecrypFiles::CryptPackFile(const char* path, const char* password, bool encipher) {
    if (!path) return false;
    const std::string in = path;
    const std::size_t sep = in.find_last_of("\\/");
    const std::size_t dot = in.rfind('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return false;
    const std::string out = in.substr(0, dot) + ".r";
    if (!WritePackFrame(in.c_str(), out.c_str(), password ? password : GetPackPassword(), encipher))
        return false;
    RemoveFile(in.c_str());
    return true;
}

uint64_t SetPackImageLimit(uint64_t) { return 0; }
FreeSpaceProbe SetFreeSpaceProbe(FreeSpaceProbe) { return nullptr; }
