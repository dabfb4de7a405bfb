/*
 * Masks listed words in wide text through one shared filter that is made on demand from an ini
 * file. A filter pairs a word list with an automaton built from it, and masking reads only the
 * automaton, so a change to the list shows once Rebuild has run. Filter takes shared ownership
 * under the mutex and masks after releasing it, so a purge can drop the global pointer without
 * pulling the automaton from under a running call.
 */
#include "logicbase/filter/CDirtyWordsFilter.h"

#include <windows.h>

#include <cwchar>
#include <mutex>
#include <new>

#include "logicbase/filter/DirtyWords.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the matcher works on 16-bit units");

namespace {

constexpr wchar_t kFile[] = L".\\DW.ini";
constexpr wchar_t kSection[] = L"DirtyWords";

// The lists of ".\DW.ini" through the wide profile functions, so the file's own encoding is
// decoded by the system and no narrow byte ever meets the matcher.
class ProfileReader : public dirtywords::IWordListReader {
public:
    // The unsigned result is cast, so a value above INT_MAX turns negative and ReadWordLists then
    // reads no list.
    int ReadCount() override { return int(GetPrivateProfileIntW(kSection, L"DirtyWordsCount", 0, kFile)); }
    std::u16string ReadList(const std::u16string& key) override {
        const std::wstring wideKey(key.begin(), key.end());
        // One unit more than the longest list, for the terminator, which n does not count: a
        // 300-unit value comes back as its first 255 units.
        wchar_t buffer[dirtywords::kMaxListLength + 1] = {};
        const DWORD n = GetPrivateProfileStringW(kSection, wideKey.c_str(), L"", buffer,
                                                 DWORD(dirtywords::kMaxListLength + 1), kFile);
        return std::u16string(buffer, buffer + n);
    }
};

std::mutex g_singletonLock;
std::shared_ptr<CDirtyWordsFilter> g_singleton;

}  // namespace

CDirtyWordsFilter::CDirtyWordsFilter()
    : m_words(new dirtywords::WordList), m_matcher(new dirtywords::WordMatcher), m_separator(L" ") {
    ReadData();
}

CDirtyWordsFilter::~CDirtyWordsFilter() { ReleaseData(); }

CDirtyWordsFilter::CDirtyWordsFilter(const CDirtyWordsFilter& other)
    : m_words(new dirtywords::WordList(*other.m_words)),
      m_matcher(new dirtywords::WordMatcher(*other.m_matcher)),
      m_separator(other.m_separator) {}

CDirtyWordsFilter& CDirtyWordsFilter::operator=(const CDirtyWordsFilter& other) {
    if (this != &other) {
        *m_words = *other.m_words;
        *m_matcher = *other.m_matcher;
        m_separator = other.m_separator;
    }
    return *this;
}

bool CDirtyWordsFilter::Filter(wchar_t* text) {
    try {
        // This local owner keeps the filter alive until masking ends, even if a purge empties the
        // global meanwhile.
        const std::shared_ptr<CDirtyWordsFilter> filter = GetFilter();
        filter->FilterDirtyWords(text);
    } catch (const std::bad_alloc&) {
        // No memory for the filter: the text stays as it is.
    }
    return false;
}

void CDirtyWordsFilter::PurgeDirtyWordsFilter() {
    // Declared outside the locked block, so that a destructor run from here starts after the mutex
    // is released.
    std::shared_ptr<CDirtyWordsFilter> old;
    {
        std::lock_guard<std::mutex> lock(g_singletonLock);
        old.swap(g_singleton);
    }
    // Freed here unless a running Filter still holds it; then that Filter frees it.
}

std::shared_ptr<CDirtyWordsFilter> CDirtyWordsFilter::GetFilter() {
    // Held through construction, file reading included, so simultaneous first callers wait and
    // share one filter. If construction throws, the pointer stays empty and the next call tries
    // again.
    std::lock_guard<std::mutex> lock(g_singletonLock);
    if (!g_singleton) g_singleton = std::make_shared<CDirtyWordsFilter>();
    return g_singleton;
}

void CDirtyWordsFilter::ReadData() {
    ProfileReader reader;
    ReadData(reader);
}

void CDirtyWordsFilter::ReadData(dirtywords::IWordListReader& reader) {
    try {
        dirtywords::ReadWordLists(reader, *m_words);
    } catch (const std::bad_alloc&) {
        // The words read before stay.
    }
    // Runs after a failed read too, so the words gathered before it are still matched.
    Rebuild();
}

void CDirtyWordsFilter::ReleaseData() {
    // Both are cleared, since the automaton holds its own form of the words and would go on
    // masking them.
    m_words->Clear();
    *m_matcher = dirtywords::WordMatcher();
}

void CDirtyWordsFilter::AddDirtyWords(const wchar_t* list) {
    if (!list || !*list) return;
    try {
        m_words->AddList(list, int(wcslen(list)));
    } catch (const std::bad_alloc&) {
    }
    Rebuild();
}

// Builds from the whole list, not just the new words. When memory runs out the matcher becomes
// empty and masks nothing, but the list stays, so a later Rebuild can restore matching.
void CDirtyWordsFilter::Rebuild() {
    try {
        *m_matcher = dirtywords::WordMatcher(m_words->Words());
    } catch (const std::bad_alloc&) {
        *m_matcher = dirtywords::WordMatcher();
    }
}

void CDirtyWordsFilter::FillContentWithChar(wchar_t* text, int from, int to) {
    // The end may equal the text length, as it is exclusive. Testing the signs first keeps a
    // negative end from becoming a huge size_t.
    if (!text || from < 0 || to <= from || size_t(to) > wcslen(text)) return;
    for (int i = from; i < to; ++i)
        if (!ExitFilterWord(text[i])) text[i] = L'*';
}

bool CDirtyWordsFilter::FilterDirtyWords(wchar_t* text) {
    if (text) m_matcher->Mask(text);
    return false;
}

int CDirtyWordsFilter::GetFirstWord(const wchar_t* text, int length) {
    return text ? dirtywords::FirstWordIndex(text, length) : 0;
}

int CDirtyWordsFilter::GetNextWord(const wchar_t* text, int length, int index) {
    return text ? dirtywords::NextWordIndex(text, length, index) : length;
}

bool CDirtyWordsFilter::IsNewWords(const wchar_t* text, int length, int index) {
    return text && dirtywords::IsSeparatorAt(text, length, index);
}

bool CDirtyWordsFilter::ExitFilterWord(wchar_t c) { return dirtywords::IsBlank(char16_t(c)); }
