/*
 * Parses INI text into nested maps, turns its numbered sections into list entries and decides
 * whether an entry may run. Load reads a whole file and hands the text to Parse; the getters then
 * answer from sections_ alone. ReadListEntry copies the fields cut to fixed lengths, and
 * CheckListEntry judges those copies, so what is checked is what the entry holds. The MD5 helpers
 * turn a file into hex text and compare two such texts.
 */
#include "updater/UpdateList.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "updater/FsOps.h"
#include "updater/Md5.h"
#include "updater/PathText.h"

namespace {

// Only A to Z change, whatever the locale. Section and key names pass through here both when
// stored and when looked up, so the two sides agree.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

const char kListError[] = "解析更新列表文件错误.";

}  // namespace

bool IniDocument::Load(const std::string& path) { return Load(WidePath(path.c_str())); }

bool IniDocument::Load(const std::wstring& path) {
    // Cleared before the open, so a failed load cannot leave entries of an earlier file behind.
    sections_.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(OpenFile(path, "rb"), &std::fclose);
    if (!f) return false;
    try {
        std::string text;
        char buf[8192];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
            // Tested before the append, so the text never outgrows the limit; a file of exactly
            // 4194304 bytes still loads.
            if (text.size() + n > kControlFileLimit) return false;
            text.append(buf, n);
        }
        // fread returns 0 both at the end and on an error; without this test a half-read list
        // would be parsed as a whole one.
        if (std::ferror(f.get())) return false;
        Parse(text);
    } catch (const std::bad_alloc&) {   // a list too large for this process is no list
        sections_.clear();
        return false;
    }
    return true;
}

void IniDocument::Parse(const std::string& text) {
    sections_.clear();
    // Null until the first section header, so keys above it are dropped. The pointer survives
    // later insertions because map nodes do not move.
    std::map<std::string, std::string>* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            // A missing ']' takes the rest of the line as the name, and a repeated header reopens
            // the same section. For "[List0] x", close is 6 and the five characters from index 1
            // give "list0".
            current = &sections_[Lower(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)))];
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!current || eq == std::string::npos) continue;
        const std::string key = Lower(Trim(line.substr(0, eq)));
        std::string value = Trim(line.substr(eq + 1));
        // One matching pair of quotes goes; the length test keeps a lone quote from matching
        // itself. Blanks inside the quotes stay, as trimming came first.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        current->emplace(key, value);   // the first of two equal keys counts
    }
}

std::string IniDocument::GetString(const std::string& section, const std::string& key, const std::string& fallback,
                                   std::size_t maxChars) const {
    auto s = sections_.find(Lower(section));
    if (s == sections_.end()) return fallback.substr(0, maxChars);
    auto k = s->second.find(Lower(key));
    if (k == s->second.end()) return fallback.substr(0, maxChars);
    return k->second.substr(0, maxChars);
}

int IniDocument::GetInt(const std::string& section, const std::string& key, int fallback) const {
    auto s = sections_.find(Lower(section));
    if (s == sections_.end()) return fallback;
    auto k = s->second.find(Lower(key));
    if (k == s->second.end()) return fallback;
    // Text without leading digits gives 0 here, not the fallback, so "action=abc" reads as 0 while
    // a missing action reads as -1.
    return static_cast<int>(std::strtol(k->second.c_str(), nullptr, 10));
}

std::string LookUpListUrl(const IniDocument& config, const std::string& version) {
    std::string url = version.empty() ? std::string() : config.GetString("config", version, "", 998);
    if (url.empty()) url = config.GetString("config", "other", "", 998);
    return url;
}

ListEntry ReadListEntry(const IniDocument& list, int n) {
    char section[32];
    std::snprintf(section, sizeof section, "list%d", n);
    ListEntry e;
    e.action = list.GetInt(section, "action", -1);
    e.srcfile = list.GetString(section, "srcfile", "", 999);
    e.destfile = list.GetString(section, "destfile", "", 259);
    e.cmd = list.GetString(section, "cmd", "", 259);
    e.packName = list.GetString(section, "UpdatePackName", "", 259);
    e.updateName = list.GetString(section, "updatename", "", 259);
    e.md5 = list.GetString(section, "md5", "", 64);
    return e;
}

std::string PackBaseName(const std::string& packName) {
    const std::size_t dot = packName.rfind('.');
    return dot == std::string::npos ? packName : packName.substr(0, dot);
}

// The line "my app.exe" -x 1 gives the program my app.exe and the arguments -x 1. An unclosed
// quote takes the rest of the line as the program; a blank line gives an empty program, which
// CheckListEntry refuses.
void SplitCommandLine(const std::string& line, std::string& program, std::string& arguments) {
    std::size_t start = 0;
    while (start < line.size() && line[start] == ' ') ++start;
    std::size_t end;
    if (start < line.size() && line[start] == '"') {
        end = line.find('"', start + 1);
        program = line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        end = end == std::string::npos ? line.size() : end + 1;
    } else {
        end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        program = line.substr(start, end - start);
    }
    while (end < line.size() && line[end] == ' ') ++end;
    arguments = line.substr(end);
}

bool IsMd5Hex(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::string CheckListEntry(const ListEntry& e) {
    if (e.action == -1) return kListError;
    const bool run = (e.action & 1) != 0, download = (e.action & 2) != 0;
    if (run && e.cmd.empty()) return "解析更新列表文件错误,动作有命令但命令为空.";
    if (run && e.destfile.empty()) return "解析更新列表文件错误,动作有命令但目标文件为空.";
    if (download && (e.srcfile.empty() || e.destfile.empty()))
        return "解析更新列表文件错误,动作为下载文件但文件路径为空.\n源文件: " + e.srcfile + "\n目标文件:" + e.destfile;
    for (const std::string* value : {&e.srcfile, &e.destfile, &e.cmd, &e.packName, &e.updateName, &e.md5})
        if (HasControlBytes(*value)) return kListError;
    if (!e.md5.empty() && !IsMd5Hex(e.md5)) return kListError;
    if (download && !IsPathInsideFolder(e.destfile)) return kListError;
    if (run) {
        // For EXEC, destfile is a command line, so only its program part is tested as a path here.
        // The comparison is exact: "exec" takes the other branch, which tests the whole destfile.
        if (e.cmd == "EXEC") {
            std::string program, arguments;
            SplitCommandLine(e.destfile, program, arguments);
            std::wstring wideArguments;
            if (program.empty() || !IsPathInsideFolder(program) || !AnsiToWide(arguments, wideArguments))
                return kListError;
        } else if (!IsPathInsideFolder(e.destfile)) {
            return kListError;
        }
        if ((e.cmd == "MOVE" || e.cmd == "COPY" || e.cmd == "REN") && !e.srcfile.empty() &&
            !IsPathInsideFolder(e.srcfile))
            return kListError;
        if (e.cmd == "DEC" && !e.packName.empty()) {
            // The name without its extension is tested as well, since the cut can change its
            // meaning: "..pak" leaves ".".
            const std::string base = PackBaseName(e.packName);
            if (!IsPlainFileName(e.packName) || !IsPlainFileName(base)) return kListError;
        }
    }
    return std::string();
}

std::string FileMd5Hex(const std::string& path) { return FileMd5Hex(WidePath(path.c_str())); }

std::string FileMd5Hex(const std::wstring& path) {
    std::FILE* f = OpenFile(path, "rb");
    if (!f) return std::string();
    MD5_CTX md5;
    std::vector<unsigned char> buf(1 << 16);
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) md5.MD5Update(buf.data(), static_cast<unsigned>(n));
    // Must be read before fclose, which ends the use of f. A read error then yields an empty
    // string instead of the digest of a part.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    unsigned char digest[16];
    md5.MD5Final(digest);
    if (failed) return std::string();
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned char c : digest) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s;
}

bool SameMd5Hex(const std::string& a, const std::string& b) {
    // The length test makes an empty digest, as from an unreadable file, match nothing, not even
    // another empty one.
    return a.size() == 32 && Lower(a) == Lower(b);
}
