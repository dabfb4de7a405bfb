// The exported filter under Wine: ".\DW.ini" of the current folder, read through the wide
// profile functions, the singleton's purge and reload, copies, and threads.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/WinHandles.h"
#include "logicbase/filter/CDirtyWordsFilter.h"

namespace {

// The protected helpers, reached by a derived filter as a caller outside would.
class OpenFilter : public CDirtyWordsFilter {
public:
    using CDirtyWordsFilter::AddDirtyWords;
    using CDirtyWordsFilter::ExitFilterWord;
    using CDirtyWordsFilter::FillContentWithChar;
    using CDirtyWordsFilter::FilterDirtyWords;
    using CDirtyWordsFilter::GetFirstWord;
    using CDirtyWordsFilter::GetNextWord;
    using CDirtyWordsFilter::IsNewWords;
    using CDirtyWordsFilter::ReleaseData;
    std::wstring Masked(std::wstring text) {
        FilterDirtyWords(&text[0]);
        return text;
    }
};

// A fresh current folder for each test: ".\DW.ini" is relative to it.
class DirtyFilter : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {}, old[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        GetCurrentDirectoryW(MAX_PATH, old);
        m_old = old;
        static int n = 0;
        m_dir = std::wstring(temp) + L"dwfilter_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                std::to_wstring(n++);
        ASSERT_TRUE(CreateDirectoryW(m_dir.c_str(), nullptr));
        ASSERT_TRUE(SetCurrentDirectoryW(m_dir.c_str()));
        CDirtyWordsFilter::PurgeDirtyWordsFilter();
    }
    void TearDown() override {
        CDirtyWordsFilter::PurgeDirtyWordsFilter();
        SetCurrentDirectoryW(m_old.c_str());
        DeleteFileW((m_dir + L"\\DW.ini").c_str());
        RemoveDirectoryW(m_dir.c_str());
    }
    // The word list file in UTF-16LE with its byte-order mark, as a Chinese list is kept.
    void WriteList(const std::wstring& body) {
        const std::wstring text = L"\xFEFF" + body;
        zq::UniqueHandle file(CreateFileW((m_dir + L"\\DW.ini").c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file.get(), text.data(), DWORD(text.size() * 2), &written, nullptr));
        ASSERT_EQ(written, text.size() * 2);
    }
    static std::wstring Filtered(std::wstring text) {
        EXPECT_FALSE(CDirtyWordsFilter::Filter(&text[0]));
        return text;
    }

    std::wstring m_dir, m_old;
};

}  // namespace

TEST_F(DirtyFilter, MasksTheWordsOfEveryKey) {
    // Ten keys: the tenth is "Key:", never "Key10"; an empty key is passed over.
    WriteList(L"[DirtyWords]\r\nDirtyWordsCount=10\r\nKey1=abc/de\r\nKey2=\r\nKey3=f o o\r\n"
              L"Key4=脏话/坏词\r\nKey5=ab/abc\r\nKey6=abx/zbc/ayc\r\nKey:=tenth\r\nKey10=never\r\n");
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"xxabcxx", L"xx***xx"},
        {L"d e", L"* *"},
        {L"foo", L"***"},
        {L"这是脏话和坏 词。", L"这是**和* *。"},
        {L"abcd", L"***d"},
        {L"zbc ayc", L"*** ***"},
        {L"tenth never", L"***** never"},
        {L"TENTH", L"TENTH"},
    };
    for (const auto& c : cases) EXPECT_EQ(Filtered(c.text), c.expected);

    EXPECT_FALSE(CDirtyWordsFilter::Filter(nullptr));
    wchar_t empty[1] = {0};
    EXPECT_FALSE(CDirtyWordsFilter::Filter(empty));
    EXPECT_EQ(empty[0], 0);
}

TEST_F(DirtyFilter, NoFileOrNoCountLeavesTextsAlone) {
    EXPECT_EQ(Filtered(L"abc"), L"abc");
    CDirtyWordsFilter::PurgeDirtyWordsFilter();
    WriteList(L"[DirtyWords]\r\nKey1=abc\r\n");
    EXPECT_EQ(Filtered(L"abc"), L"abc");
}

TEST_F(DirtyFilter, ReadsTheFileOnceUntilPurged) {
    WriteList(L"[DirtyWords]\r\nDirtyWordsCount=1\r\nKey1=old\r\n");
    EXPECT_EQ(Filtered(L"old new"), L"*** new");
    WriteList(L"[DirtyWords]\r\nDirtyWordsCount=1\r\nKey1=new\r\n");
    EXPECT_EQ(Filtered(L"old new"), L"*** new");   // the filter made first stays
    CDirtyWordsFilter::PurgeDirtyWordsFilter();
    CDirtyWordsFilter::PurgeDirtyWordsFilter();    // twice is harmless
    EXPECT_EQ(Filtered(L"old new"), L"old ***");
}

TEST_F(DirtyFilter, CopiesOwnTheirWords) {
    WriteList(L"[DirtyWords]\r\nDirtyWordsCount=1\r\nKey1=abc\r\n");
    auto* original = new OpenFilter;
    OpenFilter copy(*original);
    OpenFilter assigned;
    assigned.ReleaseData();
    assigned.AddDirtyWords(L"zzz");
    assigned = *original;
    original->AddDirtyWords(L"xyz");
    EXPECT_EQ(original->Masked(L"abc xyz"), L"*** ***");
    delete original;   // through the virtual destructor; the copies keep working on their own
    EXPECT_EQ(copy.Masked(L"abc xyz"), L"*** xyz");
    EXPECT_EQ(assigned.Masked(L"abc zzz"), L"*** zzz");
    copy.ReleaseData();
    EXPECT_EQ(copy.Masked(L"abc"), L"abc");
    copy.AddDirtyWords(nullptr);
    copy.AddDirtyWords(L"");
    copy.AddDirtyWords(L" /a//b");
    EXPECT_EQ(copy.Masked(L"a/b b"), L"*** b");
}

TEST_F(DirtyFilter, ListHelpersKeepTheirMeaning) {
    OpenFilter f;
    wchar_t text[] = L"ab cd";
    f.FillContentWithChar(text, 1, 4);
    EXPECT_STREQ(text, L"a* *d");
    for (auto range : {std::pair<int, int>{-1, 2}, {3, 3}, {2, 1}, {0, 6}}) {
        wchar_t t[] = L"ab cd";
        f.FillContentWithChar(t, range.first, range.second);
        EXPECT_STREQ(t, L"ab cd");
    }
    f.FillContentWithChar(text, 0, 5);
    EXPECT_STREQ(text, L"** **");
    EXPECT_EQ(f.GetFirstWord(L" /x", 3), 2);
    EXPECT_EQ(f.GetFirstWord(L"x", 0), 0);
    EXPECT_EQ(f.GetNextWord(L"a  b", 4, 0), 3);
    EXPECT_EQ(f.GetNextWord(L"a  ", 3, 0), 3);
    EXPECT_TRUE(f.IsNewWords(L"a/", 2, 1));
    EXPECT_FALSE(f.IsNewWords(L"a/", 2, 2));
    EXPECT_TRUE(f.ExitFilterWord(L' '));
    EXPECT_FALSE(f.ExitFilterWord(L'\t'));
    EXPECT_FALSE(f.FilterDirtyWords(nullptr));
}

TEST_F(DirtyFilter, FilterAndPurgeFromSeveralThreads) {
    WriteList(L"[DirtyWords]\r\nDirtyWordsCount=1\r\nKey1=bad/脏\r\n");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, done{0};
    std::vector<std::thread> filters;
    for (int t = 0; t < 4; ++t)
        filters.emplace_back([&] {
            while (!stop) {
                std::wstring text = L"a bad 脏 word";
                CDirtyWordsFilter::Filter(&text[0]);
                if (text != L"a *** * word") ++wrong;
                ++done;
            }
        });
    // Purges between the filters' calls, and during them: each purge makes the next call
    // read the file again while other calls still use the filter they hold.
    for (int purges = 0; done < 4000 || purges < 200; ++purges) {
        CDirtyWordsFilter::PurgeDirtyWordsFilter();
        Sleep(0);
    }
    stop = true;
    for (auto& t : filters) t.join();
    EXPECT_EQ(wrong.load(), 0);
}
