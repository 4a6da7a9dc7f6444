#include "search/MatchLocator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using gs::search::MatchLocator;
using gs::search::Utf16Range;

std::string describe(const std::vector<Utf16Range>& ranges) {
    std::string text;
    for (const auto& r : ranges)
        text += std::to_string(r.start) + "+" + std::to_string(r.length) + " ";
    return text;
}

TEST(MatchLocator, FindsEveryOccurrenceAsUtf16Ranges) {
    struct Case {
        const char* what;
        std::string line;
        std::string text;
        bool matchCase;
        std::string ranges; // start+length in UTF-16 units
    };
    const Case cases[] = {
        {"ignoring case, every case", "Alpha alpha ALPHA", "alpha", false, "0+5 6+5 12+5 "},
        {"matching case, its own case only", "Alpha alpha ALPHA", "alpha", true, "6+5 "},
        {"nothing", "beta", "alpha", false, ""},
        {"overlapping occurrences are one range", "xaaaay", "aa", false, "1+4 "},
        {"touching occurrences are one range", "ababa ab", "ab", true, "0+4 6+2 "},
        // A two-byte letter is one UTF-16 unit, so ranges after it move by one, not two.
        {"two-byte letters", "Z\xC3\xBCrich Z\xC3\x9CRICH zurich", "z\xC3\xBCrich", false, "0+6 7+6 "},
        {"two-byte letters, matching case", "\xC3\xA9t\xC3\xA9 \xC3\xA9", "\xC3\xA9", true, "0+1 2+1 4+1 "},
        // A character past the Basic Multilingual Plane takes two UTF-16 units.
        {"four-byte characters",
         "\xF0\x9F\x98\x80 Bern \xF0\x9F\x98\x80"
         "bern",
         "BERN", false, "3+4 10+4 "},
        {"four-byte characters, matching case", "\xF0\x9F\x98\x80x\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80x", true,
         "0+6 "},
        // Characters outside ASCII that fold into ASCII letters: the Kelvin sign and the long s.
        {"Kelvin sign folds to k",
         "\xE2\x84\xAA"
         "elvin",
         "kelvin", false, "0+6 "},
        {"long s folds to s",
         "Cla\xC5\xBF"
         "s",
         "CLASS", false, "0+5 "},
        {"Kelvin sign, matching case",
         "\xE2\x84\xAA"
         "elvin",
         "kelvin", true, ""},
        // Final and medial sigma fold alike; Cyrillic in both cases.
        {"Greek sigma", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82",
         "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", false, "0+4 5+4 "},
        {"Cyrillic", "\xD0\x9C\xD0\x98\xD0\xA0 \xD0\xBC\xD0\xB8\xD1\x80", "\xD0\xBC\xD0\xB8\xD1\x80", false,
         "0+3 4+3 "},
        // A line that is not UTF-8 reads as a text widget shows it: one replacement character a byte.
        {"ill-formed bytes",
         "\xFF"
         "ab \xC3"
         "ab",
         "AB", false, "1+2 5+2 "},
        {"a text with spaces is found as typed", "a  b a b", " b", true, "2+2 6+2 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(MatchLocator({c.text}, c.matchCase).find(c.line, 0)), c.ranges);
    }
}

TEST(MatchLocator, KeepsToTheVisiblePartOfALine) {
    const MatchLocator locator({"alpha"}, false);
    const MatchLocator exact({"alpha"}, true);
    struct Case {
        std::string line;
        std::size_t limit;
        std::string ranges;
    };
    const Case cases[] = {
        {"alpha alpha", 11, "0+5 6+5 "},
        {"alpha alpha", 8, "0+5 6+2 "}, // cut at the limit
        {"alpha alpha", 6, "0+5 "},     // starts at the limit
        {"alpha alpha", 0, ""},
        {"alph", 3, ""}, // a match must be whole, however much of it shows
        {"\xF0\x9F\x98\x80 alpha", 5, "3+2 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " limit " + std::to_string(c.limit));
        EXPECT_EQ(describe(locator.find(c.line, 0, c.limit)), c.ranges);
        EXPECT_EQ(describe(exact.find(c.line, 0, c.limit)), c.ranges);
    }
}

TEST(MatchLocator, TakesTheTextOfTheRunOrTheRowsTerm) {
    gs::search::SearchOptions single;
    single.text = " be";
    single.terms = {"alpha"}; // kept from multiple mode, not searched for
    const MatchLocator forSingle = MatchLocator::forSearch(single);
    EXPECT_EQ(forSingle.textCount(), 1u);
    EXPECT_EQ(describe(forSingle.find("alpha beta Beta", 0)), "5+3 10+3 ");

    gs::search::SearchOptions multiple;
    multiple.mode = gs::search::Mode::Multiple;
    multiple.terms = {"alpha", "BETA", "alpha"};
    multiple.matchCase = true;
    const MatchLocator forMultiple = MatchLocator::forSearch(multiple);
    EXPECT_TRUE(forMultiple.matchCase());
    const std::string line = "alpha BETA beta";
    EXPECT_EQ(describe(forMultiple.find(line, 0)), "0+5 ");
    EXPECT_EQ(describe(forMultiple.find(line, 1)), "6+4 ");
    EXPECT_EQ(describe(forMultiple.find(line, 2)), "0+5 ");
    EXPECT_EQ(describe(forMultiple.find(line, 3)), ""); // no such term
    EXPECT_EQ(describe(MatchLocator({""}, false).find(line, 0)), "");
    EXPECT_EQ(describe(MatchLocator().find(line, 0)), "");
}

TEST(MatchLocator, PatternsReadTheWholeLine) {
    // Only the start of a long line shows, but what a pattern matches there may hang on its end.
    const std::string longLine = std::string(1000, 'a') + " b";
    const MatchLocator whole({"^a+$"}, true, true, false);
    EXPECT_EQ(describe(whole.find(longLine, 0, 10)), "");
    EXPECT_EQ(describe(whole.find(std::string(1000, 'a'), 0, 10)), "0+10 ");

    const std::string line = std::string(100000, 'a') + " zeta";
    const MatchLocator regex({"z[a-z]+$"}, true, true, false);
    EXPECT_EQ(regex.firstMatch(line, 0), std::optional<std::size_t>(100001));
    EXPECT_EQ(describe(regex.find(line, 0, 100)), "");
    EXPECT_EQ(regex.firstMatch("zeta beta", 0), std::nullopt);
    // In a line that is not well-formed UTF-8 only its start is known.
    EXPECT_EQ(regex.firstMatch("\xFF zeta", 0), std::optional<std::size_t>(0));
    EXPECT_EQ(MatchLocator({"x*"}, true, true, false).firstMatch("abc", 0), std::nullopt); // empty matches show nothing
    EXPECT_EQ(MatchLocator({"zeta"}, false, false, true).firstMatch("zetas ZETA", 0), std::optional<std::size_t>(6));
}

} // namespace
