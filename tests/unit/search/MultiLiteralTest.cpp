#include "common/CpuFeatures.h"
#include "search/AhoCorasick.h"
#include "search/ByteSearch.h"
#include "search/LiteralSet.h"
#include "search/Teddy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using gs::search::AhoCorasick;
using gs::search::LiteralSet;
using gs::search::Teddy;

// length bytes drawn from alphabet.
std::string randomBytes(std::mt19937& random, std::string_view alphabet, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text.push_back(alphabet[random() % alphabet.size()]);
    return text;
}

// Every (place, pattern) occurrence, found the slow way.
std::vector<std::pair<std::size_t, std::uint32_t>>
occurrences(const std::string& text, const std::vector<std::string>& patterns, bool ignoreCase) {
    auto fold = [&](char c) { return ignoreCase ? static_cast<char>(gs::asciiLower(c)) : c; };
    std::vector<std::pair<std::size_t, std::uint32_t>> found;
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (std::uint32_t p = 0; p < patterns.size(); ++p) {
            const std::string& pattern = patterns[p];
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

// The three multi-literal matchers against a plain scan, on random texts of every length (so that
// the last places, taken from a padded copy, are covered) drawn from the patterns' own letters and
// holding copies of the patterns in either case. Patterns of one to five bytes share beginnings
// and overlap; longer ones make the hashed set test only every second to fourth place.
TEST(MultiLiteral, MatchersFindWhatAPlainScanFinds) {
    std::mt19937 random(7);
    auto randomText = [&](std::size_t length) { return randomBytes(random, "abAB,\n\xC3\xA9", length); };
    for (int round = 0; round < 4000; ++round) {
        const bool ignoreCase = round % 2 == 1;
        const bool longPatterns = round % 4 >= 2;
        std::vector<std::string> patterns;
        const std::size_t count = 1 + random() % (round % 3 == 0 ? 70 : 12);
        while (patterns.size() < count) {
            std::string pattern = longPatterns ? randomText(6 + random() % 9) : randomText(1 + random() % 5);
            if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
                patterns.push_back(pattern);
        }
        std::string text;
        const std::size_t length = random() % 150;
        while (text.size() < length) {
            if (random() % 4 == 0) {
                std::string copy = patterns[random() % patterns.size()];
                if (random() % 2 == 0)
                    std::transform(copy.begin(), copy.end(), copy.begin(), [](char c) { return std::toupper(c); });
                text += copy;
            } else {
                text += randomText(1 + random() % 8);
            }
        }
        const auto expected = occurrences(text, patterns, ignoreCase);
        const char* begin = text.data();
        const char* end = begin + text.size();
        const char* expectedFirst = expected.empty() ? nullptr : begin + expected.front().first;
        std::vector<std::uint32_t> expectedPatterns;
        for (const auto& [at, p] : expected)
            expectedPatterns.push_back(p);
        std::sort(expectedPatterns.begin(), expectedPatterns.end());
        auto sorted = [](std::vector<std::uint32_t> found) {
            std::sort(found.begin(), found.end());
            return found;
        };

        AhoCorasick automaton(patterns, ignoreCase);
        std::vector<std::uint32_t> byAutomaton;
        automaton.forEachMatch(begin, end, [&](std::uint32_t p) { byAutomaton.push_back(p); });
        ASSERT_EQ(sorted(byAutomaton), expectedPatterns) << "round " << round;

        LiteralSet set(patterns, ignoreCase);
        ASSERT_EQ(set.find(begin, end), expectedFirst) << "round " << round;
        std::vector<std::uint32_t> bySet;
        set.findAll(begin, end, bySet);
        ASSERT_EQ(sorted(bySet), expectedPatterns) << "round " << round;

        if (patterns.size() > Teddy::kMostPatterns)
            continue;
        Teddy teddy(patterns, ignoreCase);
        ASSERT_EQ(teddy.find(begin, end), expectedFirst) << "round " << round;
        std::vector<std::uint32_t> byTeddy;
        teddy.findAll(begin, end, byTeddy);
        ASSERT_EQ(sorted(byTeddy), expectedPatterns) << "round " << round;
    }
}

} // namespace

namespace {

// The single-literal finder, newline counting and the search for characters folding into ASCII
// against plain scans, on random texts long enough for the 32-byte and 128-byte steps and their tails.
TEST(MultiLiteral, ByteScansFindWhatAPlainScanFinds) {
    std::mt19937 random(11);
    auto randomText = [&](std::size_t length) { return randomBytes(random, "abAB,\n\xC5\xBF\xE2\x84\xAA", length); };
    for (int round = 0; round < 3000; ++round) {
        const bool ignoreCase = round % 2 == 1;
        const std::string literal = randomText(1 + random() % 6);
        std::string text = randomText(random() % 400);
        if (random() % 2 == 0 && !text.empty())
            text.insert(random() % text.size(), literal);
        const char* begin = text.data();
        const char* end = begin + text.size();

        const gs::search::LiteralFinder finder(literal, ignoreCase);
        const auto expected = occurrences(text, {literal}, ignoreCase);
        ASSERT_EQ(finder.find(begin, end), expected.empty() ? nullptr : begin + expected.front().first)
            << "round " << round;
        ASSERT_EQ(gs::search::countNewlines(begin, end),
                  static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')))
            << "round " << round;
        const bool folding =
            text.find("\xC5\xBF") != std::string::npos || text.find("\xE2\x84\xAA") != std::string::npos;
        ASSERT_EQ(gs::search::holdsFoldingIntoAscii(begin, end), folding) << "round " << round;
    }
}

// Run with GRIDSLEUTH_NO_AVX2 set (a test of its own does so), every test of this program runs the
// plain fallbacks of the vector code.
TEST(MultiLiteral, SwitchForPlainFallbacks) {
    const char* off = std::getenv("GRIDSLEUTH_NO_AVX2");
    if (off && *off && *off != '0')
        EXPECT_FALSE(gs::haveAvx2());
    else
        GTEST_SKIP() << "GRIDSLEUTH_NO_AVX2 is not set";
}

} // namespace
