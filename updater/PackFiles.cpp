#include "updater/PackFiles.h"

#include <zlib.h>

#include <cstring>
#include <deque>
#include <memory>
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
    const std::string pack = fullPackPath;
    const std::string plain = pack + ".tmp";
    const std::string unzipped = pack + ".tmp2";
    const uint64_t d = compressed ? 2 : 1;
    auto progress = [&](uint64_t read, uint64_t body) {
        if (!adapter) return;
        const uint64_t kb = body / 1024;
        const uint64_t p = kb == 0 ? 50 / d : ((read / 1024) * 50 / kb) / d;
        adapter->Report(id, static_cast<int>(p > 100 ? 100 : p));
    };
    if (!DecipherPackFrame(pack.c_str(), plain.c_str(), password, progress)) return nullptr;
    if (adapter) adapter->Report(id, static_cast<int>(50 / d));

    std::string load = plain;
    if (compressed) {
        const bool ok = GunzipFile(adapter, id, unzipped.c_str(), plain.c_str());
        RemoveFile(plain.c_str());
        if (!ok) {   // a corrupt stream is a failed unpack, not a shorter pack
            RemoveFile(unzipped.c_str());
            return nullptr;
        }
        load = unzipped;
    }
    uint8_t* image = nullptr;
    {
        CFileIO file(load, "rb");
        const long length = file.GetLength();
        if (file.IsOpen() && length > 0) {
            image = new (std::nothrow) uint8_t[static_cast<std::size_t>(length)];
            if (image && file.Read(image, static_cast<std::size_t>(length)) == static_cast<std::size_t>(length)) {
                size = static_cast<uint32_t>(length);
            } else {
                delete[] image;
                image = nullptr;
            }
        }
    }
    RemoveFile(load.c_str());
    return image;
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
    for (const auto& entry : map) {
        const std::string rel = PathFromFirstBackslash(entry.first);
        if (rel.empty()) continue;   // names only the packed folder itself
        for (std::size_t i = 1; i < rel.size(); ++i)
            if (rel[i] == '\\') MakeDirectory(CombinePath(targetFolder, rel.substr(0, i)).c_str());
        const std::string file = CombinePath(targetFolder, rel);
        ClearReadOnly(file.c_str());
        std::FILE* out = OpenFile(file.c_str(), "wb");
        if (!out) {   // for example a running program's file
            ok = false;
            continue;
        }
        const uint32_t length = entry.second.second;
        bool written = length == 0 ||
                       std::fwrite(image.get() + entry.second.first, 1, length, out) == length;
        if (std::fclose(out) != 0) written = false;
        if (!written) {
            ok = false;
            continue;
        }
        Report(id, 50 + (j * 50) / n);
        ++j;
    }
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
