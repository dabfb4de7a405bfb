#include "family/markup/MarkupParser.h"

#include <algorithm>
#include <string>

namespace markup {

namespace {

constexpr View kOpen = u"[\"";
constexpr View kClose = u"\"]";

bool IsItemLetter(char16_t c) { return c == u'c' || c == u'f' || c == u's' || c == u't'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The first occurrence of a pattern at or after a position, for queries whose positions only
// grow: a match found once answers every later query up to it, so a walk over n characters
// searches each of them a bounded number of times.
class ForwardFinder {
public:
    ForwardFinder(View text, View pattern) : text_(text), pattern_(pattern) {}
    size_t Find(size_t from, size_t& steps) {
        if (known_ && from >= from_ && (at_ == View::npos || from <= at_)) return at_;
        at_ = text_.find(pattern_, from);
        steps += (at_ == View::npos ? text_.size() : at_ + pattern_.size()) - std::min(from, text_.size());
        from_ = from;
        known_ = true;
        return at_;
    }

private:
    View text_, pattern_;
    bool known_ = false;
    size_t from_ = 0, at_ = 0;
};

}  // namespace

Text ExtractBetween(View text, View start, View end) {
    if (text.empty() || start.empty() || end.empty()) return Text();
    const size_t s = text.find(start);
    if (s == View::npos) return Text();
    const size_t from = s + start.size();
    const size_t e = text.find(end, from);
    if (e == View::npos || e == from) return Text();
    return Text(text.substr(from, e - from));
}

bool ParseSmallNumber(View text, int& out) {
    if (text.empty() || text.size() > 9) return false;
    int v = 0;
    for (char16_t c : text) {
        if (!IsDigit(c)) return false;
        v = v * 10 + (c - u'0');
    }
    out = v;
    return true;
}

int ExtractNumberBetween(View text, View start, View end, int def) {
    int v = 0;
    return ParseSmallNumber(ExtractBetween(text, start, end), v) ? v : def;
}

ColorRef ParseItemColour(View text) {
    unsigned values[3] = {0, 0, 0};
    size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (i >= text.size() || text[i] != u',') break;
            ++i;
        }
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n'))
            ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
        if (i >= text.size() || !IsDigit(text[i])) break;
        unsigned v = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) v = (v * 10 + (text[i] - u'0')) % 256;
        values[k] = negative ? (256 - v) % 256 : v;
    }
    return values[0] | values[1] << 8 | values[2] << 16;
}

bool ParsePictureId(View text, int32_t& out) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative) i = 1;
    const size_t digits = text.size() - i;
    if (digits < 1 || digits > 10) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return false;
        v = v * 10 + (text[i] - u'0');
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

Text PicturePathOf(View argument) {
    Text path = ExtractBetween(argument, u"<f(\"", u"\")f>");
    return path.empty() ? Text(argument) : path;
}

int32_t PictureIdOf(View argument) {
    // Read as the wire reads ids: received ids have ten digits and may be negative.
    int32_t id = -1;
    return ParsePictureId(ExtractBetween(argument, u"<id(\"", u"\")id>"), id) ? id : -1;
}

size_t WalkMarkup(View text, IMarkupSink& sink) {
    const size_t n = text.size();
    ForwardFinder open(text, kOpen), closeOfArgument(text, kClose), closeOfItem(text, kClose);
    Text run;
    size_t runBegin = 0, steps = 0, i = 0;
    while (i < n) {
        ++steps;
        const char16_t c = text[i];
        if (c != u'/') {
            run += c;
            ++i;
            continue;
        }
        if (i + 1 < n && text[i + 1] == u'/') {
            run += u'/';
            i += 2;
            continue;
        }
        if (i + 1 < n && IsItemLetter(text[i + 1])) {
            // The argument is searched from two characters after the slash, so letters between
            // the item's letter and its bracket are swallowed.
            // An item ends at the first "] from there; when that is not where its argument
            // ends, the argument lies beyond the item and could serve several items, so the
            // item fails.
            const size_t s = open.Find(i + 2, steps);
            const size_t e = s == View::npos ? View::npos : closeOfArgument.Find(s + kOpen.size(), steps);
            if (e != View::npos && e > s + kOpen.size() && closeOfItem.Find(i + 2, steps) == e) {
                MarkupItem item;
                item.letter = text[i + 1];
                item.slash = i;
                item.argument = text.substr(s + kOpen.size(), e - s - kOpen.size());
                item.end = e + kClose.size();
                if (sink.Accept(item)) {
                    if (!run.empty()) sink.OnRun(run, runBegin, i);
                    run.clear();
                    sink.OnItem(item);
                    i = runBegin = item.end;
                    continue;
                }
            }
        }
        // A lone slash, or a failed item: the slash is text and the walk goes on at the letter.
        run += u'/';
        ++i;
    }
    if (!run.empty()) sink.OnRun(run, runBegin, n);
    return steps;
}

bool SharedItemRule::Accept(const MarkupItem& item, FaceEntry* face) {
    if (item.letter == u't') return true;
    if (item.letter != u'f' && item.letter != u's') return false;
    if (shownFaces_ >= kMaxFacesPerMessage) return false;
    int value = -1;
    if (!ParseSmallNumber(item.argument, value)) return false;
    FaceEntry found;
    const bool ok = item.letter == u'f' ? FindFaceById(faces_, value, found) : FindFaceByNumber(faces_, value, found);
    if (!ok) return false;
    ++shownFaces_;
    if (face) *face = found;
    return true;
}

}  // namespace markup
