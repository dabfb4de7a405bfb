// The exported dirty-word filter: masks forbidden words of a wide text in place. The words come
// from ".\DW.ini" (current folder), read once, when the first Filter call makes the filter.
#pragma once

#include <memory>
#include <string>

#include "logicbase/LogicBaseApi.h"

namespace dirtywords {
class WordList;
class WordMatcher;
class IWordListReader;
}  // namespace dirtywords

class ZQ_LOGICBASE_API CDirtyWordsFilter {
public:
    // Masks text in place (every unit of a listed word becomes '*', blanks stay). Makes the
    // filter on first use. Returns false in every case: the masking is the result.
    // Safe from several threads: the first calls make one filter between them, and a purge
    // while a Filter runs frees the old filter only once that Filter is done with it.
    static bool Filter(wchar_t* text);
    // Throws the filter away; the next Filter reads ".\DW.ini" again.
    static void PurgeDirtyWordsFilter();

    CDirtyWordsFilter();
    virtual ~CDirtyWordsFilter();
    // Copies are deep: each filter owns its words.
    CDirtyWordsFilter(const CDirtyWordsFilter& other);
    CDirtyWordsFilter& operator=(const CDirtyWordsFilter& other);

protected:
    // Reads ".\DW.ini" into the filter.
    void ReadData();
    // Forgets every word.
    void ReleaseData();
    // Adds the words of one list ("w1/w2/..."); a null or empty list does nothing.
    void AddDirtyWords(const wchar_t* list);
    // Replaces every unit in [from, to) that is not a blank by '*'; nothing when from < 0,
    // to <= from or to is past the end of text.
    void FillContentWithChar(wchar_t* text, int from, int to);
    // Masks text in place; returns false.
    bool FilterDirtyWords(wchar_t* text);
    int GetFirstWord(const wchar_t* text, int length);
    int GetNextWord(const wchar_t* text, int length, int index);
    bool IsNewWords(const wchar_t* text, int length, int index);
    bool ExitFilterWord(wchar_t c);

    // ReadData with another source of the lists than ".\DW.ini" (the reader seam).
    void ReadData(dirtywords::IWordListReader& reader);

private:
    static std::shared_ptr<CDirtyWordsFilter> GetFilter();
    void Rebuild();

    std::unique_ptr<dirtywords::WordList> m_words;
    std::unique_ptr<dirtywords::WordMatcher> m_matcher;
    std::wstring m_separator;
};
