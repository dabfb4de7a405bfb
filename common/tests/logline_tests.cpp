/*
 * Writes log lines into a fresh temporary folder per test and reads the files back to check their
 * shape, order and wholeness. Fixed stamps are used where the exact text is compared and patterns
 * where the current time is written. The later tests cover paths that cannot be opened, eight
 * threads appending to one file, and the length limits of the formatter.
 */
#include "common/LogLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TempFolder {
    fs::path dir;
    TempFolder() {
        static std::atomic<int> n{0};
        // Seconds alone would repeat within a run, so the counter keeps folders of the same second
        // apart.
        dir = fs::temp_directory_path() /
              ("zq_logline_" + std::to_string(static_cast<long long>(std::time(nullptr))) + "_" +
               std::to_string(n++));
        fs::create_directories(dir);
    }
    ~TempFolder() {
        // With an error code, remove_all reports a failure here instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);   // text mode: line ends read back as '\n'
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Declared apart from its definition because GCC does not accept the attribute after the
// declarator of a function definition.
std::string CallFormat(const char* fmt, ...) ZQ_PRINTF_FORMAT(1, 2);
std::string CallFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = zq::FormatV(fmt, args, 10);
    va_end(args);
    return s;
}

}  // namespace

TEST(LogLine, LineHasStampThenTwoHyphensThenMessage) {
    TempFolder t;
    const std::string file = (t.dir / "day.txt").string();
    ASSERT_TRUE(zq::AppendLogLine(file.c_str(), "create logic mode 5 failed"));
    // The message's own line feed is kept and another is added, so the stamp is followed by an
    // empty line.
    ASSERT_TRUE(zq::AppendLogLine(file.c_str(), "\n"));
    const std::string text = ReadAll(file);
    const std::regex shape(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]--create logic mode 5 failed\n)"
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]--\n\n)");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

TEST(LogLine, StampIsUsedAsGiven) {
    zq::LogStamp s{};
    std::snprintf(s.date, sizeof s.date, "2014-05-06");
    std::snprintf(s.time, sizeof s.time, "09:03:17");
    EXPECT_EQ(zq::MakeLogLine(s, "x"), "[2014-05-06 09:03:17]--x\n");
    EXPECT_EQ(zq::MakeLogLine(s, nullptr), "[2014-05-06 09:03:17]--\n");

    const zq::LogStamp now = zq::CurrentLogStamp();
    EXPECT_TRUE(std::regex_match(now.date, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << now.date;
    EXPECT_TRUE(std::regex_match(now.time, std::regex(R"(\d{2}:\d{2}:\d{2})"))) << now.time;
}

TEST(LogLine, SeveralLinesInOneWriteAreTheSingleLinesInOrder) {
    TempFolder t;
    zq::LogStamp s{};
    std::snprintf(s.date, sizeof s.date, "2014-05-06");
    std::snprintf(s.time, sizeof s.time, "09:03:17");
    // The empty text still gets a stamped line, and the embedded line feed starts no new stamp:
    // "parts" stands bare on its line.
    const std::vector<std::string> lines = {"group list 1 groupName:a", "", "two\nparts"};
    const std::string one = (t.dir / "one.txt").string(), many = (t.dir / "many.txt").string();
    for (const std::string& l : lines) ASSERT_TRUE(zq::AppendLogLine(one.c_str(), s, l.c_str()));
    ASSERT_TRUE(zq::AppendLogLines(many.c_str(), s, lines));
    EXPECT_EQ(ReadAll(many), ReadAll(one));
    EXPECT_EQ(ReadAll(many), "[2014-05-06 09:03:17]--group list 1 groupName:a\n[2014-05-06 09:03:17]--\n"
                             "[2014-05-06 09:03:17]--two\nparts\n");
    // Nothing to write touches no file; a missing folder drops them all.
    const std::string none = (t.dir / "none.txt").string();
    EXPECT_TRUE(zq::AppendLogLines(none.c_str(), s, {}));
    EXPECT_FALSE(fs::exists(none));
    EXPECT_FALSE(zq::AppendLogLines((t.dir / "Log" / "x.txt").string().c_str(), s, lines));
    EXPECT_FALSE(fs::exists(t.dir / "Log"));
}

TEST(LogLine, MissingFolderDropsTheLineAndIsNotCreated) {
    TempFolder t;
    const fs::path folder = t.dir / "Log";
    const std::string file = (folder / "2014-05-06.txt").string();
    EXPECT_FALSE(zq::AppendLogLine(file.c_str(), "lost"));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(zq::AppendLogLine(nullptr, "lost"));
    // Null and empty paths are turned away before any attempt to open a file.
    EXPECT_FALSE(zq::AppendLogLine("", "lost"));

    // With the folder present the same path succeeds, since append mode creates a missing file but
    // not a missing folder.
    fs::create_directory(folder);
    EXPECT_TRUE(zq::AppendLogLine(file.c_str(), "kept"));
    EXPECT_NE(ReadAll(file).find("]--kept\n"), std::string::npos);
}

TEST(LogLine, ThreadsWriteWholeLines) {
    TempFolder t;
    const std::string file = (t.dir / "threads.txt").string();
    constexpr int kThreads = 8, kLines = 150;
    std::vector<std::thread> workers;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it; the file name is
        // shared by reference and outlives the joins.
        workers.emplace_back([&, i] {
            // Long enough that a line written in pieces would be split by the C library.
            const std::string body(3000 + i * 97, static_cast<char>('a' + i));
            for (int j = 0; j < kLines; ++j)
                zq::AppendLogLine(file.c_str(), body.c_str());
        });
    }
    // After the joins every append has closed its file, so the reader sees all the bytes.
    for (auto& w : workers)
        w.join();

    std::ifstream in(file);
    std::string line;
    int count[kThreads] = {};
    const std::regex head(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]--)");
    while (std::getline(in, line)) {
        // The head is 1 + 10 + 1 + 8 + 3 = 23 characters: bracket, date, space, time and "]--".
        // Requiring more than that leaves at least one body character for the index below.
        ASSERT_GT(line.size(), 23u);
        ASSERT_TRUE(std::regex_match(line.substr(0, 23), head)) << line.substr(0, 40);
        const std::string body = line.substr(23);
        const int i = body[0] - 'a';
        ASSERT_TRUE(i >= 0 && i < kThreads);
        // The first letter fixes the whole body: 'c' gives i = 2 and so 3000 + 2 * 97 = 3194
        // letters. Mixed or split lines would differ in length or content.
        ASSERT_EQ(body, std::string(3000 + i * 97, static_cast<char>('a' + i)));
        ++count[i];
    }
    // The workers ignore the append result, so a dropped line shows up only here, as a count below
    // 150.
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(count[i], kLines) << "thread " << i;
}

TEST(Format, FormatsAnyLengthAndCutsAtTheBound) {
    EXPECT_EQ(zq::Format("%s=%d", "port", 6001), "port=6001");
    // 5000 characters exceed the 512-byte stack buffer, so this takes the second formatting pass
    // into a string of the needed size.
    EXPECT_EQ(zq::Format("%s", std::string(5000, 'x').c_str()), std::string(5000, 'x'));
    // These 16 characters fit the stack buffer, yet the limit of 10 still cuts them.
    EXPECT_EQ(CallFormat("%s", "0123456789abcdef"), "0123456789");
    EXPECT_EQ(CallFormat("%d", 7), "7");
    EXPECT_EQ(zq::Format(nullptr), "");
}
