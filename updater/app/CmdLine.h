// The updater's command line: which settings file to read, or the values given directly.
// Windows-free so that the whole table of command lines is checked under the sanitizers.
#pragma once
#include <cstdint>
#include <string>

struct UpdateArgs {
    bool fromFile = false;       // the values come from a settings file
    std::string settingsFile;    // its name, relative to the game folder
    std::string version;         // -v
    std::string configUrl;       // -uv
    std::string gameName;        // -n
    std::string extra;           // -s: kept, not used
    std::uintptr_t callerWnd = 0;  // -h: the caller's window (hexadecimal), 0 when not given
};

enum class ArgsError { None, NoVersion, NoConfigUrl, NoGameName };

// Skips the program name at the front of a full command line (quoted or not) and the blanks
// after it. Options are looked for only in what follows, so a program folder such as
// "C:\x-vids\" is never taken for an option.
// A line that begins with an option has no program name in front. An unquoted name may hold
// blanks: when the line begins with `programPath` (the running program's path, letter case
// aside), all of it is the name.
std::string ArgumentsOf(const std::string& commandLine, const std::string& programPath = std::string());

// Reads the options from the arguments (without the program name). Each option is taken at
// its first occurrence, also inside another option's value, which callers may rely on.
// When the values come from the command line, the first one missing is reported.
// `trace`, when given, receives the start-up steps ("Update Init 1" to "Update Init 8").
ArgsError ParseUpdateArguments(const std::string& args, UpdateArgs& out,
                               void (*trace)(const char* step) = nullptr);

// The default settings file when neither "-file " nor "-v " is given.
extern const char* const kDefaultSettingsFile;
