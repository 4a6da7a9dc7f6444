/*
 * Builds a literal-search automaton and walks it. The constructor gives bytes classes, builds a
 * trie over the patterns, and completes it breadth-first into a full transition table, chaining
 * each state's outputs to those of its failure state. It then renumbers the states so that
 * matching states come last and stores them premultiplied by the class count. After that,
 * forEachMatch and Scanner::next only read m_class, m_table, m_firstMatch, m_output and m_outputs.
 * Scanner splits a block into up to four line-aligned lanes, steps them together, and returns
 * their matches in block order.
 */
#include "search/AhoCorasick.h"

#include "search/ByteSearch.h"

#include <cstring>
#include <deque>

namespace gs::search {

AhoCorasick::AhoCorasick(const std::vector<std::string>& patterns, bool ignoreAsciiCase) {
    // Bytes that occur in no pattern share class 0; every other byte (after folding) has its own.
    unsigned char folded[256];
    for (int b = 0; b < 256; ++b)
        folded[b] = ignoreAsciiCase ? asciiLower(static_cast<unsigned char>(b)) : static_cast<unsigned char>(b);
    std::uint16_t classOf[256] = {};
    // Class numbers start at 1, in the order bytes first appear in the patterns. For example, the
    // patterns "he" and "she" give h=1, e=2 and s=3, so classes is 4, and class 0 serves every
    // other byte.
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
                // A new state takes the next free number and a row of classes entries, all -1.
                edge = static_cast<std::int32_t>(terminal.size());
                terminal.push_back(kNone);
                trie.resize(trie.size() + classes, -1);
            }
            // The edge is read again through the vector because the resize above may have moved
            // it, which leaves the reference edge dangling.
            state = static_cast<std::uint32_t>(trie[state * classes + cls]);
        }
        // Patterns that end in the same state form a list, newest first, so each of several equal
        // patterns is reported.
        m_outputs.push_back({index, terminal[state]});
        terminal[state] = static_cast<std::uint32_t>(m_outputs.size() - 1);
    }

    // Breadth-first: fill missing edges from the failure state and chain outputs to it.
    const std::size_t states = terminal.size();
    std::vector<std::uint32_t> built(states * classes, 0);
    m_output = terminal;
    std::vector<std::uint32_t> fail(states, 0);
    std::deque<std::uint32_t> queue;
    // Root edges that lead nowhere stay 0 and so go back to the root. The root's children keep
    // fail's default of 0, the root, as their failure state.
    for (std::uint32_t cls = 0; cls < classes; ++cls) {
        const std::int32_t child = trie[cls];
        if (child > 0) {
            built[cls] = static_cast<std::uint32_t>(child);
            queue.push_back(static_cast<std::uint32_t>(child));
        }
    }
    while (!queue.empty()) {
        const std::uint32_t state = queue.front();
        queue.pop_front();
        // Outputs of the failure state follow this state's own.
        if (m_output[state] == kNone) {
            // The failure state is shallower and was dequeued earlier, so its list is already
            // complete and can be shared as it stands.
            m_output[state] = m_output[fail[state]];
        } else {
            // This state's own entries belong to it alone, so the tail of its list may be linked
            // onto the failure list. With "he" and "she", the state of "she" fails to that of "he"
            // and reports pattern 1, then pattern 0.
            std::uint32_t last = m_output[state];
            while (m_outputs[last].next != kNone)
                last = m_outputs[last].next;
            m_outputs[last].next = m_output[fail[state]];
        }
        for (std::uint32_t cls = 0; cls < classes; ++cls) {
            const std::int32_t child = trie[state * classes + cls];
            if (child > 0) {
                // A child's failure state is where this state's failure state goes on the same
                // class. That row of built is final, because the failure state was dequeued
                // earlier.
                fail[static_cast<std::uint32_t>(child)] = built[fail[state] * classes + cls];
                built[state * classes + cls] = static_cast<std::uint32_t>(child);
                queue.push_back(static_cast<std::uint32_t>(child));
            } else {
                // A missing edge copies the failure state's transition, so scanning never has to
                // follow failure links.
                built[state * classes + cls] = built[fail[state] * classes + cls];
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
    // The first matching state, times classes: any premultiplied state at or above this value has
    // output. In the "he"/"she" example, the states of the root, h, s and sh become 0 to 3, those
    // of he and she become 4 and 5, and m_firstMatch is 16.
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
    // Rows move to their new positions and targets are stored premultiplied. output stays indexed
    // by the plain state number, which forEachMatch recovers by dividing by m_classes.
    for (std::uint32_t i = 0; i < states; ++i) {
        const std::uint32_t old = order[i];
        output[i] = m_output[old];
        for (std::uint32_t cls = 0; cls < classes; ++cls)
            next[i * classes + cls] = newNumber[built[old * classes + cls]] * classes;
    }
    m_output = std::move(output);

    m_table = std::move(next);
}

AhoCorasick::Scanner::Scanner(const AhoCorasick& automaton, const char* begin, const char* end)
    : m_automaton(automaton) {
    // Parts start at line starts, so a walk may start in the root state.
    const std::size_t size = static_cast<std::size_t>(end - begin);
    // A block under 65536 bytes is walked as a single lane.
    const int parts = size >= (1u << 16) ? kLanes : 1;
    const char* start = begin;
    // The loop stops once a lane reaches the block's end. So m_laneCount can be below parts, and
    // it is 0 for an empty block, where next returns nullptr at once.
    for (int k = 0; k < parts && start < end; ++k) {
        const char* stop = end;
        if (k + 1 < parts) {
            // The nominal cut lies at k+1 parts of the size and is moved to just past the next
            // newline. For example, a block of 100000 bytes is cut after the first newlines at or
            // past 25000, 50000 and 75000. A cut behind start, left by a long line, searches from
            // start, and a cut with no newline after it ends the lane at end, leaving no later
            // lanes.
            const char* cut = begin + size * static_cast<std::size_t>(k + 1) / parts;
            if (cut < start)
                cut = start;
            const void* nl = std::memchr(cut, '\n', static_cast<std::size_t>(end - cut));
            stop = nl ? static_cast<const char*>(nl) + 1 : end;
        }
        m_lanes[m_laneCount++] = {start, stop, 0, nullptr};
        start = stop;
    }
}

const char* AhoCorasick::Scanner::next(const char* from) {
    const std::uint32_t* table = m_automaton.m_table.data();
    const std::uint16_t* classOf = m_automaton.m_class;
    const std::uint32_t firstMatch = m_automaton.m_firstMatch;
    // Lanes that end at or before from are done with, and any match they still hold is dropped.
    while (m_head < m_laneCount && m_lanes[m_head].end <= from)
        ++m_head;
    if (m_head == m_laneCount)
        return nullptr;
    Lane& head = m_lanes[m_head];
    // When from lies inside the head lane, its walk restarts at from in the root state. A match it
    // held ends at or before its pos, so before from, and is dropped.
    if (head.pos < from) {
        head.pos = from;
        head.state = 0;
        head.match = nullptr;
    }
    for (;;) {
        Lane& lead = m_lanes[m_head];
        // Matches are returned only from the head lane, so they come in block order; later lanes
        // keep theirs until they lead.
        if (lead.match)
            return lead.match;
        // A finished head lane hands the lead to the next lane.
        if (lead.pos >= lead.end) {
            if (++m_head == m_laneCount)
                return nullptr;
            continue;
        }
        // Walk every part that is neither finished nor holding a match, until one of them changes.
        Lane* active[kLanes];
        int count = 0;
        for (int k = m_head; k < m_laneCount; ++k) {
            if (!m_lanes[k].match && m_lanes[k].pos < m_lanes[k].end)
                active[count++] = &m_lanes[k];
        }
        bool changed = false;
        // Each round steps every active lane by one byte. A round ends once any lane matches or
        // reaches its end, and then the active set is rebuilt.
        while (!changed) {
            for (int i = 0; i < count; ++i) {
                Lane& lane = *active[i];
                lane.state = table[lane.state + classOf[static_cast<unsigned char>(*lane.pos)]];
                ++lane.pos;
                // A single comparison tells a match because of the renumbering. The lane stops at
                // the end of its first match and holds it.
                if (lane.state >= firstMatch) [[unlikely]] {
                    lane.match = lane.pos;
                    changed = true;
                } else if (lane.pos == lane.end) [[unlikely]] {
                    changed = true;
                }
            }
        }
    }
}

} // namespace gs::search
