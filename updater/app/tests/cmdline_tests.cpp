#include <gtest/gtest.h>

#include "updater/app/CmdLine.h"

namespace {

struct LineCase {
    const char* line;  // the whole command line, program name first
    ArgsError error;
    bool fromFile;
    const char* settingsFile;
    const char* version;
    const char* configUrl;
    const char* gameName;
    const char* extra;
    unsigned long callerWnd;
};

const LineCase kLines[] = {
    // Values on the command line, in any order.
    {"Update.exe -v 1.0.3 -uv http://127.0.0.1/c.ini -n 游戏", ArgsError::None, false, "", "1.0.3",
     "http://127.0.0.1/c.ini", "游戏", "", 0},
    {"Update.exe -n G -uv http://h/c.ini -v 2", ArgsError::None, false, "", "2", "http://h/c.ini", "G", "", 0},
    // An option text inside an earlier value is taken from there (one character skipped).
    {"Update.exe -uv http://h/a-vids/c.ini -v 1.0 -n G", ArgsError::None, false, "", "ds/c.ini",
     "http://h/a-vids/c.ini", "G", "", 0},
    // The program's own path never holds options, quoted or not.
    {"C:\\x-vids\\Update.exe -v 1.0 -uv u -n g", ArgsError::None, false, "", "1.0", "u", "g", "", 0},
    {"\"C:\\game -v 9 -file x\\Update.exe\" -v 1.0 -uv u -n g", ArgsError::None, false, "", "1.0", "u", "g", "", 0},
    {"\"C:\\game -v 9\\Update.exe\"", ArgsError::None, true, "updateconfig.ini", "", "", "", "", 0},
    // A caller that names the program apart gives a line of options only.
    {"-v 1.0 -uv u -n g", ArgsError::None, false, "", "1.0", "u", "g", "", 0},
    {"-file my.ini", ArgsError::None, true, "my.ini", "", "", "", "", 0},
    // -s runs to " -v" or the end, blanks included.
    {"Update.exe -s a b  c -v 1 -uv u -n g", ArgsError::None, false, "", "1", "u", "g", "a b  c", 0},
    {"Update.exe -v 1 -uv u -n g -s tail text", ArgsError::None, false, "", "1", "u", "g", "tail text", 0},
    // -h: a hexadecimal window up to the next blank; at the very end it has no value.
    {"Update.exe -h 1A2B -v 1 -uv u -n g", ArgsError::None, false, "", "1", "u", "g", "", 0x1A2B},
    {"Update.exe -v 1 -uv u -n g -h", ArgsError::None, false, "", "1", "u", "g", "", 0},
    {"Update.exe -v 1 -uv u -n g -h ", ArgsError::None, false, "", "1", "u", "g", "", 0},
    // Settings files.
    {"Update.exe", ArgsError::None, true, "updateconfig.ini", "", "", "", "", 0},
    {"Update.exe -uv u -n g", ArgsError::None, true, "updateconfig.ini", "", "", "", "", 0},
    {"Update.exe -v 1 -file my settings.ini", ArgsError::None, true, "my settings.ini", "", "", "", "", 0},
    // The first value missing is the error.
    {"Update.exe -uv u -n g -v ", ArgsError::NoVersion, false, "", "", "", "", "", 0},
    {"Update.exe -v 1 -n g", ArgsError::NoConfigUrl, false, "", "1", "", "", "", 0},
    {"Update.exe -v 1 -uv  -n g", ArgsError::NoConfigUrl, false, "", "1", "", "", "", 0},
    {"Update.exe -v 1 -uv u", ArgsError::NoGameName, false, "", "1", "u", "", "", 0},
};

}  // namespace

TEST(UpdateCommandLine, TableOfLines) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.line);
        UpdateArgs args;
        EXPECT_EQ(ParseUpdateArguments(ArgumentsOf(c.line), args), c.error);
        EXPECT_EQ(args.fromFile, c.fromFile);
        EXPECT_EQ(args.settingsFile, c.settingsFile);
        EXPECT_EQ(args.version, c.version);
        EXPECT_EQ(args.configUrl, c.configUrl);
        EXPECT_EQ(args.gameName, c.gameName);
        EXPECT_EQ(args.extra, c.extra);
        EXPECT_EQ(args.callerWnd, c.callerWnd);
    }
}

TEST(UpdateCommandLine, ProgramNameIsSkipped) {
    EXPECT_EQ(ArgumentsOf("\"C:\\a b\\Update.exe\"  -v 1"), "-v 1");
    EXPECT_EQ(ArgumentsOf("Update.exe\t-v 1"), "-v 1");
    EXPECT_EQ(ArgumentsOf("Update.exe"), "");
    EXPECT_EQ(ArgumentsOf("\"unterminated -v 1"), "");
    EXPECT_EQ(ArgumentsOf(""), "");
    // An unquoted program path with blanks in it, known from the running program.
    const char* program = "C:\\Program Files\\my-vgame\\Update.exe";
    EXPECT_EQ(ArgumentsOf("C:\\Program Files\\my-vgame\\Update.exe -v 1", program), "-v 1");
    EXPECT_EQ(ArgumentsOf("c:\\program files\\MY-VGAME\\update.exe", program), "");
    EXPECT_EQ(ArgumentsOf("C:\\Program Files\\my-vgame\\Update.exe2 -v 1", program), "Files\\my-vgame\\Update.exe2 -v 1");
}

TEST(UpdateCommandLine, StepsAreTracedUpToTheError) {
    static std::string steps;
    steps.clear();
    UpdateArgs args;
    ParseUpdateArguments("-v 1 -n g", args, [](const char* step) { steps += std::string(step) + ";"; });
    EXPECT_EQ(steps, "Update Init 1;Update Init 2;Update Init 3;Update Init 4;");
    steps.clear();
    ParseUpdateArguments("-v 1 -uv u -n g", args, [](const char* step) { steps += std::string(step) + ";"; });
    EXPECT_EQ(steps, "Update Init 1;Update Init 2;Update Init 3;Update Init 4;Update Init 5;Update Init 6;"
                     "Update Init 7;Update Init 8;");
}
