#include "updater/PathText.h"

#include <cstring>
#include <vector>

char* DuplicateString(const char* text) {
    if (!text) text = "";
    const std::size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

bool CopyStringTo(const char* source, char* target, std::size_t targetSize) {
    if (!target || targetSize == 0) return false;
    if (!source) source = "";
    const std::size_t n = std::strlen(source);
    const std::size_t take = n < targetSize ? n : targetSize - 1;
    std::memcpy(target, source, take);
    target[take] = '\0';
    return take == n;
}

std::string CombinePath(const std::string& a, const std::string& b) {
    if (b.empty()) return a;
    std::size_t end = a.size();
    while (end > 0 && a[end - 1] == '\\') --end;
    std::size_t start = 0;
    while (start < b.size() && b[start] == '\\') ++start;
    return a.substr(0, end) + "\\" + b.substr(start);
}

std::string PathFromFirstBackslash(const std::string& path) {
    const std::size_t pos = path.find('\\');
    return pos == std::string::npos ? std::string() : path.substr(pos);
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Cuts a path at its separators as Windows reads the text in the ANSI code page 936: a lead
// byte (0x81 to 0xFE) and its trail byte are one character, and a trail byte may be 0x5C, which
// is then no separator. False for a lead byte with no valid trail byte: converters differ on
// such text, so no component can be trusted.
bool Components(const std::string& path, std::vector<std::string>& parts) {
    parts.clear();
    std::string cur;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c >= 0x81 && c <= 0xFE) {
            const unsigned char trail = i + 1 < path.size() ? static_cast<unsigned char>(path[i + 1]) : 0;
            if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
            cur += path[i];
            cur += path[++i];
        } else if (IsSeparator(path[i])) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += path[i];
        }
    }
    parts.push_back(cur);
    return true;
}

// Windows drops trailing dots and blanks of a component, so "..." and ".. " also climb.
bool IsParentComponent(const std::string& part) {
    std::size_t end = part.size();
    while (end > 0 && (part[end - 1] == '.' || part[end - 1] == ' ')) --end;
    return end == 0 && part.find("..") != std::string::npos;
}

// Empty, ".", ". ." or "  ": trimmed to nothing, the component names the folder it stands in.
bool IsSameFolderComponent(const std::string& part) {
    return part.find_first_not_of(". ") == std::string::npos && !IsParentComponent(part);
}

}  // namespace

bool IsPathInsideFolder(const std::string& relative) {
    if (relative.find(':') != std::string::npos) return false;
    if (relative.size() >= 2 && IsSeparator(relative[0]) && IsSeparator(relative[1])) return false;
    std::string rest = relative;
    if (!rest.empty() && IsSeparator(rest[0])) rest.erase(0, 1);
    std::vector<std::string> parts;
    if (!Components(rest, parts)) return false;
    int depth = 0;
    for (const std::string& part : parts) {
        if (IsParentComponent(part)) {
            if (--depth < 0) return false;
        } else if (!IsSameFolderComponent(part)) {
            ++depth;
        }
    }
    return depth > 0;   // the folder itself is not a path inside it
}

bool JoinInsideFolder(const std::string& folder, const std::string& relative, std::string& out) {
    out.clear();
    if (!IsPathInsideFolder(relative)) return false;
    out = CombinePath(folder, relative);
    return true;
}

bool IsSafePackEntryName(const std::string& name) {
    if (name.empty() || IsSeparator(name[0]) || name.find(':') != std::string::npos) return false;
    std::vector<std::string> parts;
    if (!Components(name, parts)) return false;
    for (const std::string& part : parts)
        if (IsParentComponent(part)) return false;
    return true;
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (IsSeparator(c) || c == ':') return false;
    return true;
}

unsigned SetPathCodePage(unsigned) { return 0; }
