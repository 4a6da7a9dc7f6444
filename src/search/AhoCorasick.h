#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gs::search {

// Finds many literals in one pass: a deterministic automaton over byte classes, optionally ignoring
// ASCII case. Built once; read-only afterwards, so threads may share it.
class AhoCorasick {
public:
    AhoCorasick(const std::vector<std::string>& patterns, bool ignoreAsciiCase);

    // Calls found(patternIndex) for every occurrence lying wholly in [begin, end).
    template <typename Found> void forEachMatch(const char* begin, const char* end, Found&& found) const {
        std::uint32_t state = 0;
        for (const char* p = begin; p < end; ++p) {
            state = m_table[state + m_class[static_cast<unsigned char>(*p)]];
            if (state < m_firstMatch) [[likely]]
                continue;
            for (std::uint32_t out = m_output[state / m_classes]; out != kNone; out = m_outputs[out].next)
                found(m_outputs[out].pattern);
        }
    }

    // Finds matches in a block of whole lines, in order, by running the automaton over four parts
    // of the block at once: with many patterns the automaton's table is larger than the caches, and
    // four independent walks wait for memory together instead of one after another.
    class Scanner {
    public:
        Scanner(const AhoCorasick& automaton, const char* begin, const char* end);
        // The end of the first match that starts at or after from (a line start at or after the
        // line of the last match returned), or nullptr.
        const char* next(const char* from);

    private:
        static constexpr int kLanes = 4;
        struct Lane {
            const char* pos;
            const char* end;
            std::uint32_t state;
            const char* match; // end of a match found and not yet returned
        };
        const AhoCorasick& m_automaton;
        Lane m_lanes[kLanes];
        int m_laneCount = 0;
        int m_head = 0;
    };

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct Output {
        std::uint32_t pattern;
        std::uint32_t next; // further output of the same state, or kNone
    };

    // States are numbered so that those where some pattern ends come last, from m_firstMatch on;
    // state numbers are premultiplied by the class count.
    std::uint32_t m_classes = 1;
    std::uint16_t m_class[256] = {};
    std::vector<std::uint32_t> m_table; // state + class -> next state
    std::uint32_t m_firstMatch = 0;
    std::vector<std::uint32_t> m_output; // per state (not premultiplied): first entry in m_outputs, or kNone
    std::vector<Output> m_outputs;
};

} // namespace gs::search
