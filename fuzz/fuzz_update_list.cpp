// The downloaded configuration and update list: any text parses, values are cut to the sizes
// the engine's buffers hold, and an entry the first pass lets run names only paths inside the
// game folder.
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "updater/PathText.h"
#include "updater/UpdateList.h"

namespace {

// Whether a relative path stays below its folder as Windows resolves it in the ANSI code page
// 936: a lead byte (0x81 to 0xFE) and the byte after it are one character, so a trail byte
// 0x5C is no separator there. Components are judged as the updater judges them.
bool StaysInsideUnderCp936(const std::string& path) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < path.size()) {
            parts.back() += path.substr(i++, 2);
        } else if (c == '\\' || c == '/') {
            parts.emplace_back();
        } else {
            parts.back() += path[i];
        }
    }
    if (parts.size() > 1 && parts.front().empty()) parts.erase(parts.begin());   // one leading separator
    int depth = 0;
    for (const std::string& part : parts) {
        const size_t end = part.find_last_not_of(". ");
        if (end == std::string::npos && part.find("..") != std::string::npos) {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return depth > 0;
}

void CheckInside(const std::string& path) {
    if (IsPathInsideFolder(path)) FUZZ_CHECK(StaysInsideUnderCp936(path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniDocument ini;
    ini.Parse(text);

    const std::string firstLine = text.substr(0, text.find_first_of("\r\n=")).substr(0, 32);
    for (const std::string& version : {std::string(), std::string("1.0.3"), std::string("other"), firstLine})
        FUZZ_CHECK(LookUpListUrl(ini, version).size() <= 998);

    CheckInside(firstLine);

    const std::string game = "C:\\Game";
    for (int n = 0; n < 256; ++n) {
        const ListEntry e = ReadListEntry(ini, n);
        if (e.action == 0 || e.action == -1) break;   // the end, or no such entry
        FUZZ_CHECK(e.srcfile.size() <= 999 && e.destfile.size() <= 259 && e.cmd.size() <= 259 &&
                   e.packName.size() <= 259 && e.md5.size() <= 64);
        std::string program, arguments;
        SplitCommandLine(e.destfile, program, arguments);
        FUZZ_CHECK(program.size() + arguments.size() <= e.destfile.size());
        if (!CheckListEntry(e).empty()) continue;
        FUZZ_CHECK(e.action != -1);
        FUZZ_CHECK(e.md5.empty() || IsMd5Hex(e.md5));
        const bool run = (e.action & 1) != 0, download = (e.action & 2) != 0;
        CheckInside(e.destfile);
        CheckInside(program);
        CheckInside(e.srcfile);
        std::string joined;
        if (download || (run && e.cmd != "EXEC")) {
            FUZZ_CHECK(JoinInsideFolder(game, e.destfile, joined));
            FUZZ_CHECK(joined.compare(0, game.size() + 1, game + "\\") == 0);
            FUZZ_CHECK(joined.find(':', game.size()) == std::string::npos);
        }
        if (run && e.cmd == "EXEC") FUZZ_CHECK(!program.empty() && JoinInsideFolder(game, program, joined));
        if (run && e.cmd == "DEC" && !e.packName.empty())
            FUZZ_CHECK(IsPlainFileName(e.packName) && IsPlainFileName(PackBaseName(e.packName)));
    }
    return 0;
}
