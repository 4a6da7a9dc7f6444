/*
 * Checks the two multi-pattern literal searchers, the AhoCorasick automaton and the Teddy
 * prefilter, against a brute-force scan. occurrences builds the reference list of (offset, pattern
 * index) pairs, ordered by offset. The automaton and Teddy's findAll are compared by their sorted
 * pattern indexes, and Teddy's find by the first expected offset.
 */
#include "search/AhoCorasick.h"
#include "search/ByteSearch.h"
#include "search/Teddy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::search::AhoCorasick;
using gs::search::Teddy;

// Every (place, pattern) occurrence, found the slow way.
std::vector<std::pair<std::size_t, std::uint32_t>> occurrences(const std::string& text,
                                                               const std::vector<std::string>& patterns,
                                                               bool ignoreCase) {
    // Folding uses asciiLower only, so in the reference only ASCII letters match across case; the
    // bytes above 0x7F must match exactly.
    auto fold = [&](char c) { return ignoreCase ? static_cast<char>(gs::search::asciiLower(c)) : c; };
    std::vector<std::pair<std::size_t, std::uint32_t>> found;
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (std::uint32_t p = 0; p < patterns.size(); ++p) {
            const std::string& pattern = patterns[p];
            // The length test is written as size > size - at, not at + size > size; since at <
            // size the subtraction cannot wrap.
            if (pattern.size() > text.size() - at)
                continue;
            bool same = true;
            for (std::size_t i = 0; i < pattern.size() && same; ++i)
                same = fold(text[at + i]) == fold(pattern[i]);
            if (same)
                found.emplace_back(at, p);
        }
    }
    return found;
}

// The vector prefilter and the automaton against a plain scan, on random texts of every length
// (so that the last places, taken from a padded copy, are covered) drawn from the patterns' own
// letters, with patterns of one to five bytes that share beginnings and overlap.
TEST(MultiLiteral, TeddyAndAutomatonFindWhatAPlainScanFinds) {
    // The fixed seed makes every round reproducible, so the round number in a failure message
    // identifies its inputs.
    std::mt19937 random(7);
    const std::string alphabet = "abAB,\n\xC3\xA9";
    auto randomText = [&](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(alphabet[random() % alphabet.size()]);
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        // Odd rounds ignore case and even rounds match it.
        const bool ignoreCase = round % 2 == 1;
        std::vector<std::string> patterns;
        // Every third round allows up to 70 patterns and the others up to 12. Rounds whose count
        // passes Teddy::kMostPatterns test only the automaton.
        const std::size_t count = 1 + random() % (round % 3 == 0 ? 70 : 12);
        // Duplicates are redrawn, so each index names a distinct pattern and the reference cannot
        // report one place twice for equal patterns.
        while (patterns.size() < count) {
            std::string pattern = randomText(1 + random() % 5);
            if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
                patterns.push_back(pattern);
        }
        // Lengths run from 0 to 149, so empty and very short texts are covered too.
        const std::string text = randomText(random() % 150);
        const auto expected = occurrences(text, patterns, ignoreCase);
        const char* begin = text.data();
        const char* end = begin + text.size();

        // Only indexes are compared because the forEachMatch callback receives no position.
        // Sorting means the order in which matches are reported is not checked.
        std::vector<std::uint32_t> expectedPatterns;
        for (const auto& [at, p] : expected)
            expectedPatterns.push_back(p);
        std::sort(expectedPatterns.begin(), expectedPatterns.end());

        AhoCorasick automaton(patterns, ignoreCase);
        std::vector<std::uint32_t> automatonPatterns;
        automaton.forEachMatch(begin, end, [&](std::uint32_t p) { automatonPatterns.push_back(p); });
        std::sort(automatonPatterns.begin(), automatonPatterns.end());
        ASSERT_EQ(automatonPatterns, expectedPatterns) << "round " << round;

        if (patterns.size() > Teddy::kMostPatterns)
            continue;
        Teddy teddy(patterns, ignoreCase);
        // Expected is ordered by offset because occurrences walks offsets upward, so its front is
        // the earliest match find must return.
        const char* first = teddy.find(begin, end);
        if (expected.empty())
            ASSERT_EQ(first, nullptr) << "round " << round;
        else
            ASSERT_EQ(first, begin + expected.front().first) << "round " << round;

        std::vector<std::uint32_t> teddyPatterns;
        teddy.findAll(begin, end, teddyPatterns);
        std::sort(teddyPatterns.begin(), teddyPatterns.end());
        ASSERT_EQ(teddyPatterns, expectedPatterns) << "round " << round;
    }
}

} // namespace
