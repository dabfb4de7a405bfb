#include "updater/app/CmdLine.h"

#include <cstdlib>

const char* const kDefaultSettingsFile = "updateconfig.ini";

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The line begins with `path` followed by a blank or its end, ASCII letter case aside.
bool BeginsWithPath(const std::string& line, const std::string& path) {
    if (path.empty() || line.size() < path.size()) return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        char a = line[i], b = path[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return line.size() == path.size() || IsBlank(line[path.size()]);
}

}  // namespace

std::string ArgumentsOf(const std::string& commandLine, const std::string& programPath) {
    std::size_t i = 0;
    // A caller that passes the program apart from its command line leaves the options
    // alone on it; no program name begins with a '-'.
    if (!commandLine.empty() && commandLine[0] == '-') return commandLine;
    if (!commandLine.empty() && commandLine[0] == '"') {
        std::size_t close = commandLine.find('"', 1);
        i = close == std::string::npos ? commandLine.size() : close + 1;
    } else if (BeginsWithPath(commandLine, programPath)) {
        i = programPath.size();
    } else {
        while (i < commandLine.size() && !IsBlank(commandLine[i])) ++i;
    }
    while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
    return commandLine.substr(i);
}

namespace {

// The text from `start` up to the next occurrence of `end` at or after it (or the end of
// the line). A start past the end of the line gives an empty value.
std::string ValueFrom(const std::string& args, std::size_t start, const char* end) {
    if (start >= args.size()) return std::string();
    std::size_t stop = args.find(end, start);
    if (stop == std::string::npos) stop = args.size();
    return args.substr(start, stop - start);
}

// The value of an option found with `pattern`, `skip` characters after the match.
bool OptionValue(const std::string& args, const char* pattern, std::size_t skip, const char* end,
                 std::string& value) {
    std::size_t at = args.find(pattern);
    if (at == std::string::npos) return false;
    value = ValueFrom(args, at + skip, end);
    return true;
}

}  // namespace

ArgsError ParseUpdateArguments(const std::string& args, UpdateArgs& out,
                               void (*trace)(const char* step)) {
    auto step = [trace](const char* text) { if (trace) trace(text); };
    out = UpdateArgs();
    std::size_t file = args.find("-file ");
    if (file != std::string::npos) {
        out.fromFile = true;
        out.settingsFile = args.substr(file + 6);
        return ArgsError::None;
    }
    if (args.find("-v ") == std::string::npos) {
        out.fromFile = true;
        out.settingsFile = kDefaultSettingsFile;
        return ArgsError::None;
    }

    std::string hwnd;
    if (OptionValue(args, "-h", 3, " ", hwnd) && !hwnd.empty())
        out.callerWnd = static_cast<std::uintptr_t>(std::strtoul(hwnd.c_str(), nullptr, 16));

    step("Update Init 1");
    OptionValue(args, "-v", 3, " ", out.version);
    step("Update Init 2");
    if (out.version.empty()) return ArgsError::NoVersion;
    step("Update Init 3");
    OptionValue(args, "-uv ", 4, " ", out.configUrl);
    step("Update Init 4");
    if (out.configUrl.empty()) return ArgsError::NoConfigUrl;
    step("Update Init 5");
    OptionValue(args, "-n ", 3, " ", out.gameName);
    step("Update Init 6");
    if (out.gameName.empty()) return ArgsError::NoGameName;
    step("Update Init 7");
    OptionValue(args, "-s ", 3, " -v", out.extra);
    step("Update Init 8");
    return ArgsError::None;
}
