#include "results/CellText.h"

#include "common/TextDecoding.h"

#include <gtest/gtest.h>

using namespace gs::results;

TEST(CellText, CountsMendsAndCuts) {
    struct Case {
        std::string text;
        std::size_t characters;
        std::string mended;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"plain ascii text, longer than a word", 36, "plain ascii text, longer than a word"},
        {"Zürich €", 8, "Zürich €"},
        {"a\xF0\x9F\x98\x80z", 3, "a\xF0\x9F\x98\x80z"}, // one character beyond U+FFFF
        {"a\xFF"
         "b",
         3,
         "a\xEF\xBF\xBD"
         "b"},                                                       // a byte that is not UTF-8
        {"\xC3", 1, "\xEF\xBF\xBD"},                                 // a sequence cut short
        {"\xED\xA0\x80", 3, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate coded as UTF-8
        // The longest start of a sequence cut short is one mark, whatever follows it.
        {"\xE2\x82", 1, "\xEF\xBF\xBD"},
        {"\xE2\x82z", 2, "\xEF\xBF\xBDz"},
        {"\xF0\x9F\x98\xE2\x82\xAC", 2, "\xEF\xBF\xBD\xE2\x82\xAC"},
        {"\xF0\x9F\x98", 1, "\xEF\xBF\xBD"},
        {"\xC0\xAF", 2, "\xEF\xBF\xBD\xEF\xBF\xBD"}, // an overlong form: no byte starts a sequence
        {"\xF4\x90\x80\x80", 4, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // past U+10FFFF
        {"\x80\x80", 2, "\xEF\xBF\xBD\xEF\xBF\xBD"},                                 // continuation bytes alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(characterCount(c.text), c.characters);
        EXPECT_EQ(mendedUtf8(c.text), c.mended);
        EXPECT_EQ(isValidText(c.text), c.mended == c.text);
        // The file decoder gives the same text for the same bytes.
        std::string decoded;
        gs::appendRepairedUtf8(decoded, c.text, true);
        EXPECT_EQ(decoded, c.mended);
    }
}

TEST(CellText, CutsByUtf16UnitsBetweenCharacters) {
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    struct Case {
        std::string text;
        std::size_t units;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"abcdef", 4, 4},          {"abc", 4, 3},
        {"a" + emoji + "b", 2, 1}, // the pair does not fit in the one unit left
        {"a" + emoji + "b", 3, 5}, {"üüü", 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(prefixWithinUtf16Units(c.text, c.units), c.bytes);
    }
}
