#include "updater/PackFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "updater/FileIO.h"
#include "updater/FsOps.h"
#include "updater/PackCipher.h"
#include "updater/PackImage.h"
#include "updater/PathText.h"

void CDecrypFiles::OnZipProgress(int id, int percent) { Report(id, percent / 4 + 25); }

namespace {

std::atomic<uint64_t> g_imageLimit{kDefaultPackImageLimit};

uint64_t SystemFreeSpace(const std::wstring& folder) { return FreeSpace(folder); }
std::atomic<FreeSpaceProbe> g_freeSpace{&SystemFreeSpace};

// The image grows in memory as it is deciphered (and inflated). All sizes are 64-bit here: a
// 32-bit size_t would wrap long before the limit is checked.
class ImageBuffer {
public:
    explicit ImageBuffer(uint64_t limit) : limit_(limit) {}
    // Room for at least `more` further bytes (hint: a first size worth taking at once).
    bool Reserve(uint64_t more, uint64_t hint = 0) {
        if (capacity_ - used_ >= more) return true;
        if (used_ + more > limit_) return false;
        uint64_t want = capacity_ ? capacity_ * 2 : std::max<uint64_t>(hint, uint64_t(1) << 20);
        while (want < used_ + more) want *= 2;
        if (want > limit_) want = limit_;
        if (want > SIZE_MAX) return false;
        uint8_t* grown = new (std::nothrow) uint8_t[static_cast<std::size_t>(want)];
        if (!grown) return false;
        if (used_) std::memcpy(grown, data_.get(), static_cast<std::size_t>(used_));
        data_.reset(grown);
        capacity_ = want;
        return true;
    }
    // The room reserved, at most `most` bytes.
    uint64_t Room(uint64_t most) const { return std::min<uint64_t>(capacity_ - used_, most); }
    uint8_t* End() { return data_.get() + used_; }
    void Grew(uint64_t n) { used_ += n; }
    uint64_t Used() const { return used_; }
    uint8_t* Release() { return data_.release(); }

private:
    uint64_t limit_;
    std::unique_ptr<uint8_t[]> data_;
    uint64_t capacity_ = 0, used_ = 0;
};

}  // namespace

uint64_t SetPackImageLimit(uint64_t bytes) { return g_imageLimit.exchange(bytes); }
uint64_t PackImageLimit() { return g_imageLimit.load(); }

FreeSpaceProbe SetFreeSpaceProbe(FreeSpaceProbe probe) {
    return g_freeSpace.exchange(probe ? probe : &SystemFreeSpace);
}

uint8_t* DecryptPackToMemory(const char* password, uint32_t& size, CDecrypFiles* adapter,
                             const char* fullPackPath, int id, bool compressed) {
    size = 0;
    return fullPackPath ? DecryptPackToMemory(password, size, adapter, WidePath(fullPackPath), id, compressed) : nullptr;
}

uint8_t* DecryptPackToMemory(const char* password, uint32_t& size, CDecrypFiles* adapter,
                             const std::wstring& fullPackPath, int id, bool compressed) {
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
    // beside the pack. Sizes and offsets of an image are 32-bit, so no limit passes 4 GB.
    ImageBuffer image(std::min<uint64_t>(g_imageLimit.load(), 0xFFFFFFFFu));
    z_stream z = {};
    bool streamEnded = false;
    if (compressed && inflateInit2(&z, 15 + 16) != Z_OK) return nullptr;
    const bool ok = DecipherPackStream(fullPackPath, password, [&](const uint8_t* data, std::size_t n, uint64_t read,
                                                                   uint64_t body) {
        if (!compressed) {
            if (!image.Reserve(n, body)) return false;
            std::memcpy(image.End(), data, n);
            image.Grew(n);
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
                if (!image.Reserve(1, body * 3 + 65536)) return false;   // past the limit
                const uInt room = static_cast<uInt>(image.Room(1u << 30));
                z.next_out = image.End();
                z.avail_out = room;
                const int rc = inflate(&z, Z_NO_FLUSH);
                image.Grew(room - z.avail_out);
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
    if (!ok || (compressed && !streamEnded) || image.Used() == 0) return nullptr;
    if (adapter) adapter->Report(id, 50);
    size = static_cast<uint32_t>(image.Used());
    return image.Release();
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
    return sourcePath && targetPath && GzipFile(WidePath(sourcePath), WidePath(targetPath));
}

bool GzipFile(const std::wstring& sourcePath, const std::wstring& targetPath) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenFile(sourcePath, "rb"), &std::fclose);
    if (!in) return false;
    std::FILE* out = OpenFile(targetPath, "wb");
    if (!out) return false;
    z_stream z = {};
    bool ok = deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    std::vector<uint8_t> inBuf(1 << 16), outBuf(1 << 16);
    for (bool last = false; ok && !last;) {
        const std::size_t n = std::fread(inBuf.data(), 1, inBuf.size(), in.get());
        if (std::ferror(in.get())) ok = false;
        last = n < inBuf.size();
        z.next_in = inBuf.data();
        z.avail_in = static_cast<uInt>(n);
        int rc;
        do {
            z.next_out = outBuf.data();
            z.avail_out = static_cast<uInt>(outBuf.size());
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const std::size_t have = outBuf.size() - z.avail_out;
            if (rc == Z_STREAM_ERROR || std::fwrite(outBuf.data(), 1, have, out) != have) ok = false;
        } while (ok && z.avail_out == 0);
        if (last && rc != Z_STREAM_END) ok = false;
    }
    deflateEnd(&z);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) RemoveFile(targetPath);
    return ok;
}

bool CDecrypFiles::UnpackPackFile(const std::string& packPath, const std::string& targetFolder, int id,
                                  const char* password) {
    std::wstring pack, target;
    if (!AnsiToWide(packPath, pack) || !AnsiToWide(targetFolder, target)) {
        Report(id, 100);
        return false;
    }
    return UnpackPackFile(pack, target, id, password);
}

bool CDecrypFiles::UnpackPackFile(const std::wstring& packPath, const std::wstring& targetFolder, int id,
                                  const char* password) {
    if (!password) password = GetPackPassword();
    const std::wstring full = IsAbsolutePath(packPath) ? packPath : CombinePath(CurrentDirectoryWide(), packPath);
    const bool compressed = full.find(L".zip") != std::wstring::npos;
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> image(DecryptPackToMemory(password, size, this, full, id, compressed));
    PackIndexMap map;
    bool indexOk = false;
    try {   // an index too large for this process is a pack it cannot unpack, not a crash
        indexOk = image && ParsePackIndex(size, image.get(), map);
    } catch (const std::bad_alloc&) {
        map.clear();
    }
    MakeDirectories(targetFolder);
    bool ok = indexOk;
    const int n = static_cast<int>(map.size());
    int j = 0;
    // Each entry goes where its checked components lead, rebuilt below the target folder.
    // Names that lead to one file (keys that differ only in the case of a letter beyond
    // ASCII, which the file system folds) become one job with the content of the last in map
    // order, as if written one after the other; the writer threads never share a file. A short
    // (8.3) name can lead to the file of a long one, so a pack that may hold one is written
    // by one thread in map order. The folders on a file's way are made just before it (an
    // index of deep names holds far more folder paths than bytes).
    struct Job {
        std::wstring file;
        std::size_t folderEnd;   // where the file's folder ends in file
        uint32_t offset, length;
    };
    std::vector<Job> jobs;
    std::map<std::wstring, std::size_t> byFile;
    bool shortNames = false;
    try {
        for (const auto& entry : map) {
            std::wstring rel;
            if (!PackEntryPath(entry.first, rel)) return false;   // ParsePackIndex refused such names
            if (rel.empty()) continue;                             // names only the packed folder itself
            const std::wstring file = CombinePath(targetFolder, rel);
            if (MayHoldShortName(rel)) shortNames = true;
            const auto known = byFile.find(FileSystemKey(file));
            if (known != byFile.end()) {
                jobs[known->second].offset = entry.second.first;
                jobs[known->second].length = entry.second.second;
            } else {
                byFile.emplace(FileSystemKey(file), jobs.size());
                const std::size_t sep = rel.find_last_of(L'\\');
                const std::size_t folderEnd = sep == std::wstring::npos ? 0 : file.size() - rel.size() + sep + 1;
                jobs.push_back({file, folderEnd, entry.second.first, entry.second.second});
            }
        }
    } catch (const std::bad_alloc&) {
        Report(id, 100);
        return false;
    }
    byFile.clear();
    // Room for every entry first: a pack that cannot be written whole is not begun.
    uint64_t needed = 0;
    for (const Job& job : jobs) needed += job.length;
    if (!jobs.empty() && needed > g_freeSpace.load()(targetFolder)) return false;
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
            const Job& job = jobs[k];
            if (job.folderEnd != 0) MakeDirectories(job.file.substr(0, job.folderEnd - 1));
            std::FILE* out = OpenFile(job.file, "wb");
            if (!out && PathExists(job.file)) {   // a read-only file is overwritten all the same
                ClearReadOnly(job.file);
                out = OpenFile(job.file, "wb");
            }
            bool written = out != nullptr;
            if (out) {   // a file that cannot be opened is, for example, a running program's
                if (job.length > 0 && std::fwrite(base + job.offset, 1, job.length, out) != job.length) written = false;
                if (std::fclose(out) != 0) written = false;
            }
            std::lock_guard<std::mutex> g(lock);
            state[k] = written ? kWritten : kFailed;
            changed.notify_all();
        }
    };
    const std::size_t threadCount = jobs.size() < 16 || shortNames ? 0 : 3;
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
    std::wstring wideFolder, widePack;
    if (!AnsiToWide(folder, wideFolder) || !AnsiToWide(packPath, widePack)) return false;
    return PackDirectory(wideFolder, widePack);
}

bool CDecrypFiles::PackDirectory(const std::wstring& folder, const std::wstring& packPath) {
    if (folder.empty() || packPath.empty()) return false;
    std::wstring base = folder;
    for (wchar_t& c : base)
        if (c == L'/') c = L'\\';
    while (base.size() > 1 && base.back() == L'\\') base.pop_back();
    const std::size_t slash = base.rfind(L'\\');
    const std::wstring root = (slash == std::wstring::npos ? base : base.substr(slash + 1)) + L"\\";

    // Breadth-first: the folder's own files, then each subfolder in the order it was met.
    std::vector<PackEntry> entries;
    std::vector<std::wstring> files;
    std::deque<std::wstring> pending{base};
    while (!pending.empty()) {
        const std::wstring dir = pending.front();
        pending.pop_front();
        bool ok = true;
        const bool searched = ForEachEntry(dir, [&](const std::wstring& name, bool isFolder, bool isLink) {
            const std::wstring path = dir + L"\\" + name;
            if (isLink) {   // what a link points at is no part of the folder
                ok = false;
                return false;
            }
            if (isFolder) {
                if (name[0] != L'.') pending.push_back(path);
                return true;
            }
            const long long length = FileSize(path);
            // The stored name is text in the code page: a name it cannot hold fails the pack.
            const std::wstring stored = root + path.substr(base.size() + 1);
            const std::string narrow = WideToAnsi(stored);
            std::wstring back;
            if (length < 0 || length > 0xFFFFFFFFll || !AnsiToWide(narrow, back) || back != stored) {
                ok = false;
                return false;
            }
            entries.push_back({narrow, static_cast<uint32_t>(length)});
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
    return path && CryptPackFile(WidePath(path), password, encipher);
}

bool CDecrypFiles::CryptPackFile(const std::wstring& in, const char* password, bool encipher) {
    const std::size_t sep = in.find_last_of(L"\\/");
    const std::size_t dot = in.rfind(L'.');
    if (in.empty() || dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep)) return false;
    const std::wstring out = in.substr(0, dot) + L".r";
    if (!WritePackFrame(in, out, password ? password : GetPackPassword(), encipher)) return false;
    RemoveFile(in);
    return true;
}
