// The two control files of an update: the remote configuration file (section "config": the
// version text or "other" -> URL of the update list) and the update list (sections list0,
// list1, ... ending at the first entry whose action is 0). Both are ANSI INI files, read
// here the way the platform's profile functions read them.
#pragma once
#include <map>
#include <string>

const std::size_t kControlFileLimit = 4u << 20;

class IniDocument {
public:
    // False, with nothing loaded, when the file cannot be read or holds more than
    // kControlFileLimit bytes: a control file is small, and a huge one is no valid one.
    bool Load(const std::string& path);
    bool Load(const std::wstring& path);
    void Parse(const std::string& text);
    // The value cut to maxChars characters; fallback when the section or key is missing.
    // Names compare without case; the first of two equal keys counts.
    std::string GetString(const std::string& section, const std::string& key, const std::string& fallback,
                          std::size_t maxChars) const;
    int GetInt(const std::string& section, const std::string& key, int fallback) const;

private:
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

// The URL of the update list for the version, else the one for "other"; empty when neither.
std::string LookUpListUrl(const IniDocument& config, const std::string& version);

struct ListEntry {
    int action = -1;        // bit 0: run cmd; bit 1: download srcfile to destfile; 0: end
    std::string srcfile;
    std::string destfile;
    std::string cmd;
    std::string packName;   // UpdatePackName
    std::string updateName; // read, not used
    std::string md5;        // optional digest of the downloaded file, 32 hex digits
};

ListEntry ReadListEntry(const IniDocument& list, int n);

// The first pass's verdict on one entry: empty when it may run, else the error text.
// Beside the required operands it refuses a value holding a control byte (the system would
// read it only up to a NUL), any path that could leave the game folder, an UpdatePackName
// that is not a plain file name, an EXEC program outside the game folder and an md5 that is
// not 32 hex digits; these share the list error "解析更新列表文件错误.".
std::string CheckListEntry(const ListEntry& entry);

// B of a DEC entry: UpdatePackName without its extension (the whole name without a '.').
std::string PackBaseName(const std::string& packName);

// The program of an EXEC command line (its first word, or the text in its leading quotes)
// and the rest of the line after it.
void SplitCommandLine(const std::string& line, std::string& program, std::string& arguments);

bool IsMd5Hex(const std::string& text);
// The MD5 of a file's content in 32 small hex digits; empty when it cannot be read.
std::string FileMd5Hex(const std::string& path);
std::string FileMd5Hex(const std::wstring& path);
// Two hex digests compared without case.
bool SameMd5Hex(const std::string& a, const std::string& b);
