/*
 * Exercises the log writer and the shared text settings with real files and oversized input.
 * WriteLogLine appends to one file beside the executable, whichever CFileOperator it is given, so
 * tests that count or index its content remove the log folder first. The settings tests check that
 * long text is cut to its buffer.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "updater/UpdateLog.h"
#include "updater/UpdateShared.h"
#include "updater/tests/TestFiles.h"

namespace {
std::string LogPath() { return std::string(GetExeDirectory()) + "\\log\\temp.txt"; }
}

TEST(LogWriter, AppendsTimeStampedLinesBesideTheExecutable) {
    testfiles::RemoveTree(std::string(GetExeDirectory()) + "\\log");
    // Empty and null messages are refused before anything is created, which the missing file below
    // confirms.
    EXPECT_FALSE(WriteLogLine(GetLogInstance(), ""));
    EXPECT_FALSE(WriteLogLine(GetLogInstance(), nullptr));
    EXPECT_FALSE(PathExists(LogPath().c_str()));
    CFileOperator own;
    EXPECT_TRUE(WriteLogLine(GetLogInstance(), "StartUpdate    %d", 1));
    EXPECT_TRUE(WriteLogLine(&own, "update ....2  UpdatePackName=%s", "data.r"));
    const std::string text = testfiles::ReadFile(LogPath());
    // "[yyyy-MM-dd HH:mm:ss]   message" and a CR LF.
    ASSERT_GE(text.size(), 24u);
    EXPECT_EQ(text[0], '[');
    EXPECT_EQ(text[5], '-');
    EXPECT_EQ(text[11], ' ');
    EXPECT_EQ(text[20], ']');
    // The stamp takes positions 0 to 20 and three blanks follow, so the message starts at 24. The
    // first line's message has 16 characters and CR LF, hence the 18 compared next.
    EXPECT_EQ(text.substr(21, 3), "   ");
    EXPECT_EQ(text.substr(24, 18), "StartUpdate    1\r\n");
    EXPECT_NE(text.find("]   update ....2  UpdatePackName=data.r\r\n"), std::string::npos);
    char stamp[64];
    FormatLogTimeStamp(stamp, sizeof stamp);
    EXPECT_EQ(std::strlen(stamp), 24u);
}

TEST(LogWriter, LongMessagesAndManyThreadsStayWhole) {
    testfiles::RemoveTree(std::string(GetExeDirectory()) + "\\log");
    const std::string huge(5000, 'm');
    EXPECT_TRUE(WriteLogLine(GetLogInstance(), "%s", huge.c_str()));
    std::thread a([] { for (int i = 0; i < 50; ++i) WriteLogLine(GetLogInstance(), "thread-a %d", i); });
    std::thread b([] { for (int i = 0; i < 50; ++i) WriteLogLine(GetLogInstance(), "thread-b %d", i); });
    a.join();
    b.join();
    const std::string text = testfiles::ReadFile(LogPath());
    int lines = 0;
    std::size_t pos = 0, next;
    // Cuts the text at each CR LF. Two messages mixed by the threads would leave a piece that does
    // not begin with a bracket, or change the count.
    while ((next = text.find("\r\n", pos)) != std::string::npos) {
        const std::string line = text.substr(pos, next - pos);
        EXPECT_EQ(line[0], '[');
        ++lines;
        pos = next + 2;
    }
    // One long message and 50 from each of two threads make 101. That pos reaches the end of the
    // text shows that the last line is closed too.
    EXPECT_EQ(lines, 101);
    EXPECT_EQ(pos, text.size());
}

TEST(SharedSettings, StatusAndSettingsAreBounded) {
    const std::string huge(2000, 'u');
    // False reports that the text was cut, but the part that fits is still stored, with the last
    // byte kept for the terminator.
    EXPECT_FALSE(SetSetting(g_szConfigUrl, huge.c_str()));
    EXPECT_EQ(std::strlen(g_szConfigUrl), sizeof g_szConfigUrl - 1);
    EXPECT_TRUE(SetSetting(g_szVersion, "1.0"));
    SetStatus("下载文件: %s", huge.c_str());
    char status[1000];
    GetStatusText(status, sizeof status);
    EXPECT_EQ(std::strlen(status), sizeof g_szStatus - 1);
    EXPECT_EQ(std::string(status).rfind("下载文件: uuu", 0), 0u);
}
