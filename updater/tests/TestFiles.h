// File helpers of the updater's tests: a fresh scratch folder per test, whole-file reads and
// writes, and a listing of a folder tree (relative path with '\' -> content).
#pragma once
#include <cstdio>
#include <map>
#include <string>

#include "updater/FsOps.h"
#include "updater/PathText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

namespace testfiles {

// Removes a folder tree. A link inside is left alone, never entered: what it points at is not
// the test's (and some systems delete a file link's target when asked to delete the link).
inline void RemoveTree(const std::wstring& path) {
    ForEachEntry(path, [&](const std::wstring& name, bool isFolder, bool isLink) {
        const std::wstring p = path + L"\\" + name;
        if (isLink) return true;
        if (isFolder) {
            RemoveTree(p);
        } else {
            ClearReadOnly(p);
            RemoveFile(p);
        }
        return true;
    });
    RemoveEmptyDirectory(path);
}

inline void RemoveTree(const std::string& path) { RemoveTree(WidePath(path.c_str())); }

// A new empty folder; removed again by the destructor.
class ScratchDir {
public:
    ScratchDir() {
#ifdef _WIN32
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        static unsigned counter = 0;
        char name[MAX_PATH + 64];
        std::snprintf(name, sizeof name, "%szqup%lu_%u", base, GetCurrentProcessId(), ++counter);
        path_ = name;
        RemoveTree(path_);
        MakeDirectory(path_.c_str());
#else
        char tmpl[] = "/tmp/zqupXXXXXX";
        path_ = mkdtemp(tmpl);
#endif
    }
    ~ScratchDir() { RemoveTree(path_); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return CombinePath(path_, rel); }

private:
    std::string path_;
};

inline bool WriteFile(const std::string& path, const std::string& content) {
    // The folder is cut off in UTF-16: a narrow 0x5C may be the second byte of a character.
    const std::wstring wide = WidePath(path.c_str());
    const std::size_t slash = wide.find_last_of(L'\\');
    if (slash != std::wstring::npos) MakeDirectories(wide.substr(0, slash));
    std::FILE* f = OpenFile(wide, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && ok;
}

inline std::string ReadFile(const std::wstring& path) {
    std::string out;
    std::FILE* f = OpenFile(path, "rb");
    if (!f) return "<missing>";
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

inline std::string ReadFile(const std::string& path) { return ReadFile(WidePath(path.c_str())); }

inline void ListTree(const std::string& root, const std::string& rel, std::map<std::string, std::string>& out) {
    const std::string dir = rel.empty() ? root : root + "\\" + rel;
    ForEachEntry(dir, [&](const std::string& name, bool isFolder) {
        const std::string r = rel.empty() ? name : rel + "\\" + name;
        if (isFolder) {
            out[r + "\\"] = "";
            ListTree(root, r, out);
        } else {
            out[r] = ReadFile(root + "\\" + r);
        }
        return true;
    });
}

inline std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> out;
    ListTree(root, "", out);
    return out;
}

}  // namespace testfiles
