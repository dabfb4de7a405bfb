/*
 * Reads numbered word lists from a reader and compiles the resulting words into the automaton that
 * masks text. The constructor builds a temporary trie, flattens its edges into shared arrays, then
 * adds suffix links breadth first; the flattening must come first because the link pass already
 * calls Step on those arrays.
 */
#include "logicbase/filter/DirtyWords.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace dirtywords {

std::u16string ListKeyName(int index) {
    return std::u16string(u"Key") + char16_t(0x31 + index);
}

void ReadWordLists(IWordListReader& reader, WordList& words) {
    // The cap keeps the key character at 0xD7FF or below; a negative count passes through and the
    // loop never runs.
    const int count = std::min(reader.ReadCount(), kMaxListCount);
    for (int i = 0; i < count; ++i) {
        std::u16string list = reader.ReadList(ListKeyName(i));
        // A word across the cut keeps its front part: 254 units of "a" followed by "bcd" end in
        // "b".
        if (list.size() > size_t(kMaxListLength)) list.resize(kMaxListLength);
        words.AddList(list.data(), int(list.size()));
    }
}

WordMatcher::WordMatcher(const std::vector<std::u16string>& words) {
    // The trie first, each node's transitions kept sorted by unit.
    struct BuildNode {
        std::vector<std::pair<char16_t, uint32_t>> next;
        uint32_t wordLength = 0;
    };
    std::vector<BuildNode> trie(1);
    for (const std::u16string& w : words) {
        if (w.empty()) continue;
        uint32_t s = 0;
        for (char16_t c : w) {
            auto& next = trie[s].next;
            auto it = std::lower_bound(next.begin(), next.end(), c,
                                       [](const std::pair<char16_t, uint32_t>& e, char16_t u) { return e.first < u; });
            if (it != next.end() && it->first == c) {
                s = it->second;
            } else {
                const uint32_t id = uint32_t(trie.size());
                // The edge goes in before the trie grows, because emplace_back may move the nodes
                // and leave next and it dangling.
                next.insert(it, {c, id});
                trie.emplace_back();
                s = id;
            }
        }
        // Set on inner nodes too: with "ab" and "abc", the node for "ab" keeps length 2. A
        // duplicate word just stores the same length again.
        trie[s].wordLength = uint32_t(w.size());
        m_maxWordLength = std::max(m_maxWordLength, uint32_t(w.size()));
    }
    // Without words m_nodes stays empty, so Empty() holds and Mask returns before it would index
    // the root table.
    if (trie.size() == 1) return;

    m_nodes.resize(trie.size());
    // Zero is the root itself, so a unit that begins no word leads back there.
    m_root.assign(0x10000, 0);
    for (const auto& e : trie[0].next) m_root[e.first] = e.second;
    for (size_t i = 0; i < trie.size(); ++i) {
        Node& n = m_nodes[i];
        n.wordLength = trie[i].wordLength;
        if (i == 0) continue;  // the root's transitions are its table
        n.edgeBegin = uint32_t(m_edgeUnits.size());
        // Copied in sorted order, which the binary search in Step relies on.
        for (const auto& e : trie[i].next) {
            m_edgeUnits.push_back(e.first);
            m_edgeTargets.push_back(e.second);
        }
        n.edgeEnd = uint32_t(m_edgeUnits.size());
    }

    // Suffix links breadth first: a node's links depend only on shallower nodes.
    std::deque<uint32_t> queue;
    for (const auto& e : trie[0].next) {
        m_nodes[e.second].maxLength = m_nodes[e.second].wordLength;
        queue.push_back(e.second);
    }
    while (!queue.empty()) {
        const uint32_t s = queue.front();
        queue.pop_front();
        for (const auto& e : trie[s].next) {
            Node& child = m_nodes[e.second];
            // With words "abcd" and "bc", node "abc" follows the link of "ab" to "b" and steps on
            // "c" to "bc". That is a word, so dict points to it and maxLength becomes 2.
            child.fail = Step(m_nodes[s].fail, e.first);
            const Node& f = m_nodes[child.fail];
            child.dict = f.wordLength ? child.fail : f.dict;
            child.maxLength = child.wordLength ? child.wordLength : f.maxLength;
            queue.push_back(e.second);
        }
    }
}

// Counts reserved capacity, not just the elements in use.
size_t WordMatcher::MemoryBytes() const {
    return m_root.capacity() * sizeof(uint32_t) + m_nodes.capacity() * sizeof(Node) +
           m_edgeUnits.capacity() * sizeof(char16_t) + m_edgeTargets.capacity() * sizeof(uint32_t);
}

}  // namespace dirtywords
