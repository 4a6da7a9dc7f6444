#include "search/AhoCorasick.h"

#include "search/ByteSearch.h"

#include <deque>

namespace gs::search {

AhoCorasick::AhoCorasick(const std::vector<std::string>& patterns, bool ignoreAsciiCase) {
    // Bytes that occur in no pattern share class 0; every other byte (after folding) has its own.
    unsigned char folded[256];
    for (int b = 0; b < 256; ++b)
        folded[b] = ignoreAsciiCase ? asciiLower(static_cast<unsigned char>(b)) : static_cast<unsigned char>(b);
    std::uint16_t classOf[256] = {};
    std::uint32_t classes = 1;
    for (const auto& pattern : patterns) {
        for (const char c : pattern) {
            const unsigned char f = folded[static_cast<unsigned char>(c)];
            if (classOf[f] == 0)
                classOf[f] = static_cast<std::uint16_t>(classes++);
        }
    }
    m_classes = classes;
    for (int b = 0; b < 256; ++b)
        m_class[b] = classOf[folded[b]]; // premultiplied below once the class count is known

    // The trie, with -1 for a missing edge; state 0 is the root.
    std::vector<std::int32_t> trie(classes, -1);
    std::vector<std::uint32_t> terminal; // per state: first output index, or kNone
    terminal.push_back(kNone);
    for (std::uint32_t index = 0; index < patterns.size(); ++index) {
        std::uint32_t state = 0;
        for (const char c : patterns[index]) {
            const std::uint32_t cls = m_class[static_cast<unsigned char>(c)];
            std::int32_t& edge = trie[state * classes + cls];
            if (edge < 0) {
                edge = static_cast<std::int32_t>(terminal.size());
                terminal.push_back(kNone);
                trie.resize(trie.size() + classes, -1);
            }
            state = static_cast<std::uint32_t>(trie[state * classes + cls]);
        }
        m_outputs.push_back({index, terminal[state]});
        terminal[state] = static_cast<std::uint32_t>(m_outputs.size() - 1);
    }

    // Breadth-first: fill missing edges from the failure state and chain outputs to it.
    const std::size_t states = terminal.size();
    m_next.assign(states * classes, 0);
    m_output = terminal;
    std::vector<std::uint32_t> fail(states, 0);
    std::deque<std::uint32_t> queue;
    for (std::uint32_t cls = 0; cls < classes; ++cls) {
        const std::int32_t child = trie[cls];
        if (child > 0) {
            m_next[cls] = static_cast<std::uint32_t>(child);
            queue.push_back(static_cast<std::uint32_t>(child));
        }
    }
    while (!queue.empty()) {
        const std::uint32_t state = queue.front();
        queue.pop_front();
        // Outputs of the failure state follow this state's own.
        if (m_output[state] == kNone) {
            m_output[state] = m_output[fail[state]];
        } else {
            std::uint32_t last = m_output[state];
            while (m_outputs[last].next != kNone)
                last = m_outputs[last].next;
            m_outputs[last].next = m_output[fail[state]];
        }
        for (std::uint32_t cls = 0; cls < classes; ++cls) {
            const std::int32_t child = trie[state * classes + cls];
            if (child > 0) {
                fail[static_cast<std::uint32_t>(child)] = m_next[fail[state] * classes + cls];
                m_next[state * classes + cls] = static_cast<std::uint32_t>(child);
                queue.push_back(static_cast<std::uint32_t>(child));
            } else {
                m_next[state * classes + cls] = m_next[fail[state] * classes + cls];
            }
        }
    }

    // Renumber: states without output first (the root stays 0), then the others; premultiply so that
    // a step is one add and one load, and a match one comparison.
    std::vector<std::uint32_t> order;
    order.reserve(states);
    for (std::uint32_t s = 0; s < states; ++s) {
        if (m_output[s] == kNone)
            order.push_back(s);
    }
    m_firstMatch = static_cast<std::uint32_t>(order.size()) * classes;
    for (std::uint32_t s = 0; s < states; ++s) {
        if (m_output[s] != kNone)
            order.push_back(s);
    }
    std::vector<std::uint32_t> newNumber(states);
    for (std::uint32_t i = 0; i < states; ++i)
        newNumber[order[i]] = i;
    std::vector<std::uint32_t> next(states * classes);
    std::vector<std::uint32_t> output(states);
    for (std::uint32_t i = 0; i < states; ++i) {
        const std::uint32_t old = order[i];
        output[i] = m_output[old];
        for (std::uint32_t cls = 0; cls < classes; ++cls)
            next[i * classes + cls] = newNumber[m_next[old * classes + cls]] * classes;
    }
    m_next = std::move(next);
    m_output = std::move(output);
}

const char* AhoCorasick::findEnd(const char* begin, const char* end) const {
    std::uint32_t state = 0;
    for (const char* p = begin; p < end; ++p) {
        state = m_next[state + m_class[static_cast<unsigned char>(*p)]];
        if (state >= m_firstMatch) [[unlikely]]
            return p + 1;
    }
    return nullptr;
}

} // namespace gs::search
