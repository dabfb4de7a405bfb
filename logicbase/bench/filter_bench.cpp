// The dirty-word matcher against a plain Aho-Corasick written here (root as a direct table,
// sorted transitions below it, blanks removed through a position map first), and a naive scan
// that looks every substring of up to the longest word's length up in a hash set. Words: 5,000
// generated words of 1 to 6 characters, mostly Chinese; texts: chat lines of 20 to 200
// characters and one text of 1 MiB. All three masks must be equal before any speed is shown.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "logicbase/filter/DirtyWords.h"

namespace {

using Clock = std::chrono::steady_clock;
using Text = std::u16string;

// ------------------------------------------------------------------ the reference automaton
class ReferenceAc {
public:
    // Builds the word tree with state 0 as root, flattens its transitions into sorted arrays, then
    // links the states breadth-first. The root table has an entry for every char16_t value, and 0
    // there means staying at the root.
    explicit ReferenceAc(const std::vector<Text>& words) : m_root(0x10000, 0) {
        std::vector<std::vector<std::pair<char16_t, uint32_t>>> next(1);
        std::vector<uint32_t> len(1, 0);
        for (const Text& w : words) {
            uint32_t s = 0;
            for (char16_t c : w) {
                auto& e = next[s];
                auto it = std::find_if(e.begin(), e.end(), [c](const auto& x) { return x.first == c; });
                if (it != e.end()) {
                    s = it->second;
                } else {
                    // The new state's number is next.size() before the append. The append may move
                    // the vectors and leave e dangling, so e must not be used after it.
                    e.push_back({c, uint32_t(next.size())});
                    s = uint32_t(next.size());
                    next.emplace_back();
                    len.push_back(0);
                }
            }
            len[s] = std::max<uint32_t>(len[s], uint32_t(w.size()));
        }
        const size_t n = next.size();
        // State s owns m_keys from m_begin[s] up to m_begin[s + 1], hence one extra entry. The
        // root's range stays empty because its transitions go into the table.
        m_begin.assign(n + 1, 0);
        for (size_t s = 0; s < n; ++s) {
            std::sort(next[s].begin(), next[s].end());
            m_begin[s] = uint32_t(m_keys.size());
            if (s == 0) {
                for (const auto& e : next[0]) m_root[e.first] = e.second;
                continue;
            }
            for (const auto& e : next[s]) {
                m_keys.push_back(e.first);
                m_targets.push_back(e.second);
            }
        }
        m_begin[n] = uint32_t(m_keys.size());
        m_fail.assign(n, 0);
        m_out = len;
        std::vector<uint32_t> queue;
        for (const auto& e : next[0]) queue.push_back(e.second);
        // The queue grows while it is walked, so it is indexed rather than iterated. Taking states
        // by depth ensures that the shallower states Go falls back through already have their
        // links.
        for (size_t qi = 0; qi < queue.size(); ++qi) {
            const uint32_t s = queue[qi];
            for (const auto& e : next[s]) {
                const uint32_t f = Go(m_fail[s], e.first);
                m_fail[e.second] = f;
                // Holds the longest word ending at this state, its own or one inherited from its
                // suffix. With words "abc" and "b", the state for "ab" ends no word itself but
                // gets 1 from "b". Shorter matches need no record, since the longest covers them.
                m_out[e.second] = std::max(m_out[e.second], m_out[f]);
                queue.push_back(e.second);
            }
        }
    }

    void Mask(char16_t* text) {
        // The buffers are members so that their capacity is reused between calls; one object
        // therefore cannot serve two threads at once.
        m_at.clear();
        m_bare.clear();
        for (size_t p = 0; text[p]; ++p)
            if (text[p] != u' ') {
                m_at.push_back(uint32_t(p));
                m_bare.push_back(text[p]);
            }
        m_cover.assign(m_bare.size() + 1, 0);
        uint32_t s = 0;
        for (size_t k = 0; k < m_bare.size(); ++k) {
            s = Go(s, m_bare[k]);
            if (const uint32_t l = m_out[s]) {
                // Marks a match by its borders only: a word of length 2 ending at k = 3 adds 1 at
                // index 2 and subtracts 1 at index 4, so the running sum below is positive at 2
                // and 3.
                ++m_cover[k + 1 - l];
                --m_cover[k + 1];
            }
        }
        // Only kept characters are written back, so blanks inside a match survive: with the word
        // "ab", "a b" becomes "* *".
        int open = 0;
        for (size_t k = 0; k < m_bare.size(); ++k)
            if ((open += m_cover[k]) > 0) text[m_at[k]] = u'*';
    }

    size_t MemoryBytes() const {
        return m_root.size() * 4 + m_begin.size() * 4 + m_keys.size() * 2 + m_targets.size() * 4 +
               m_fail.size() * 4 + m_out.size() * 4;
    }

private:
    uint32_t Go(uint32_t s, char16_t c) const {
        // Each failure link leads to a shorter suffix, so the loop ends at the root at the latest,
        // where the table answers without a search.
        for (; s != 0; s = m_fail[s]) {
            const char16_t* b = m_keys.data() + m_begin[s];
            const char16_t* e = m_keys.data() + m_begin[s + 1];
            const char16_t* it = std::lower_bound(b, e, c);
            if (it != e && *it == c) return m_targets[size_t(it - m_keys.data())];
        }
        return m_root[c];
    }

    std::vector<uint32_t> m_root, m_begin, m_targets, m_fail, m_out;
    std::vector<char16_t> m_keys;
    std::vector<uint32_t> m_at;
    std::vector<char16_t> m_bare;
    std::vector<int> m_cover;
};

// ------------------------------------------------------------------ the naive scan
struct NaiveScan {
    std::unordered_set<Text> words;
    size_t longest = 0;
    explicit NaiveScan(const std::vector<Text>& list) : words(list.begin(), list.end()) {
        for (const Text& w : list) longest = std::max(longest, w.size());
    }
    void Mask(char16_t* text) const {
        std::vector<size_t> at;
        Text bare;
        for (size_t p = 0; text[p]; ++p)
            if (text[p] != u' ') {
                at.push_back(p);
                bare += text[p];
            }
        std::vector<bool> hit(bare.size(), false);
        for (size_t b = 0; b < bare.size(); ++b)
            for (size_t l = 1; l <= longest && b + l <= bare.size(); ++l)
                if (words.count(bare.substr(b, l)))
                    for (size_t k = b; k < b + l; ++k) hit[k] = true;
        for (size_t k = 0; k < bare.size(); ++k)
            if (hit[k]) text[at[k]] = u'*';
    }
    size_t MemoryBytes() const {
        size_t bytes = words.bucket_count() * sizeof(void*);
        // An estimate: each node is taken as the string plus two pointers, and words above 7 units
        // as having separate storage. The generated words have at most 6, so that last part adds
        // nothing here.
        for (const Text& w : words) bytes += sizeof(Text) + 2 * sizeof(void*) + (w.size() > 7 ? 2 * w.size() : 0);
        return bytes;
    }
};

// ------------------------------------------------------------------ generated data
struct Data {
    std::vector<Text> words;
    std::vector<Text> lines;
    Text big;
};

Data Generate() {
    // The fixed seed repeats the same data on each run with one standard library; the
    // distributions may yield other values with another.
    std::mt19937 rng(20261219);
    // The common Chinese characters of chat: a pool of 3,000, drawn unevenly.
    std::vector<char16_t> hanzi;
    // The stride of 7 shares no factor with 0x51A5 (20901), so the 3,000 characters are all
    // different; the offset wraps at i = 2986, where 20902 becomes 1.
    for (int i = 0; i < 3000; ++i) hanzi.push_back(char16_t(0x4E00 + (i * 7) % 0x51A5));
    const Text ascii = u"abcdefghijklmnopqrstuvwxyz0123456789";
    auto pick = [&](double chinese) {
        if (std::uniform_real_distribution<>(0, 1)(rng) < chinese) {
            const int r = std::uniform_int_distribution<>(0, 2999)(rng);
            // Index 0 can follow from every r, which gives it about 8.6 chances in 3,000; index
            // 2999 needs r = 2999 and comes up once in nine million.
            const int skew = std::uniform_int_distribution<>(0, r)(rng);   // frequent ones first
            return hanzi[size_t(skew)];
        }
        return ascii[std::uniform_int_distribution<size_t>(0, ascii.size() - 1)(rng)];
    };
    Data d;
    std::unordered_set<Text> seen;
    while (d.words.size() < 5000) {
        Text w;
        const int len = std::uniform_int_distribution<>(1, 6)(rng);
        // Short words must be rare, or every second character would be masked.
        const double chinese = 0.9;
        for (int i = 0; i < len; ++i) w += pick(chinese);
        // One try in six has length 1 and a tenth of these stay, so about one word in 51 is a
        // single character.
        if (len <= 1 && std::uniform_int_distribution<>(0, 9)(rng) != 0) continue;
        if (seen.insert(w).second) d.words.push_back(w);
    }
    auto line = [&](size_t length) {
        Text t;
        while (t.size() < length) {
            const int r = std::uniform_int_distribution<>(0, 99)(rng);
            if (r < 4) t += d.words[std::uniform_int_distribution<size_t>(0, d.words.size() - 1)(rng)];
            else if (r < 12) t += u' ';
            else t += pick(0.85);
        }
        // A word added near the end can overshoot: 199 units plus a word of 6 make 205, cut back
        // to 200.
        t.resize(length);
        return t;
    };
    for (int i = 0; i < 20000; ++i) d.lines.push_back(line(size_t(std::uniform_int_distribution<>(20, 200)(rng))));
    d.big = line(512 * 1024);   // 1 MiB of 16-bit units
    return d;
}

template <class F>
double BestMUnitsPerSecond(size_t unitsPerRun, int runs, F&& run) {
    double best = 0;
    for (int rep = 0; rep < 5; ++rep) {
        const auto t0 = Clock::now();
        for (int i = 0; i < runs; ++i) run();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        // Keeps the fastest of five repetitions, since interference from other work only slows a
        // run. Ten runs over 524,288 units in 0.05 s give about 104.9.
        best = std::max(best, double(unitsPerRun) * runs / s / 1e6);
    }
    return best;
}

volatile char16_t g_sink;

}  // namespace

int main() {
    const Data d = Generate();
    const dirtywords::WordMatcher ours(d.words);
    ReferenceAc reference(d.words);
    const NaiveScan naive(d.words);

    // Equal masks first, on every line and the large text.
    size_t masked = 0, total = 0;
    std::vector<const Text*> all;
    for (const Text& l : d.lines) all.push_back(&l);
    all.push_back(&d.big);
    for (const Text* t : all) {
        Text a = *t, b = *t, c = *t;
        ours.Mask(&a[0]);
        reference.Mask(&b[0]);
        naive.Mask(&c[0]);
        if (a != b || a != c) {
            std::fprintf(stderr, "filter_bench: the masks differ (text of %zu units)\n", t->size());
            return 1;
        }
        // The generated texts contain no asterisk of their own, so each one counted here is a
        // masked unit.
        masked += size_t(std::count(a.begin(), a.end(), u'*'));
        total += a.size();
    }

    size_t lineUnits = 0;
    for (const Text& l : d.lines) lineUnits += l.size();
    Text scratch;
    scratch.reserve(d.big.size() + 1);
    auto runLines = [&](auto& matcher) {
        return BestMUnitsPerSecond(lineUnits, 1, [&] {
            for (const Text& l : d.lines) {
                // Mask overwrites its input, so each pass needs a fresh copy, whose cost is part
                // of all three timings. The reserve above keeps allocation for the copy out of
                // them.
                scratch.assign(l);
                matcher.Mask(&scratch[0]);
                g_sink = scratch[0];
            }
        });
    };
    auto runBig = [&](auto& matcher, int runs) {
        return BestMUnitsPerSecond(d.big.size(), runs, [&] {
            scratch.assign(d.big);
            matcher.Mask(&scratch[0]);
            g_sink = scratch[0];
        });
    };
    const double oursLines = runLines(ours), refLines = runLines(reference), naiveLines = runLines(naive);
    const double oursBig = runBig(ours, 10), refBig = runBig(reference, 10), naiveBig = runBig(naive, 1);

    std::printf("dirty words: %zu words of 1-6 characters; %zu chat lines of 20-200; %.1f%% of units masked\n",
                d.words.size(), d.lines.size(), 100.0 * double(masked) / double(total));
    std::printf("chat lines:  ours %7.1f Munits/s  Aho-Corasick %7.1f  naive %7.1f  ratio %.2f\n",
                oursLines, refLines, naiveLines, oursLines / refLines);
    std::printf("1 MiB text:  ours %7.1f Munits/s  Aho-Corasick %7.1f  naive %7.1f  ratio %.2f\n",
                oursBig, refBig, naiveBig, oursBig / refBig);
    std::printf("memory:      ours %zu KiB  Aho-Corasick %zu KiB  naive (hash set) %zu KiB\n",
                ours.MemoryBytes() / 1024, reference.MemoryBytes() / 1024, naive.MemoryBytes() / 1024);
    // A missed target is only printed; exit status 1 is kept for differing masks.
    const double worst = std::min(oursLines / refLines, oursBig / refBig);
    std::printf("target: both ratios at least 0.80 -> %s\n", worst >= 0.8 ? "met" : "MISSED");
    return 0;
}
