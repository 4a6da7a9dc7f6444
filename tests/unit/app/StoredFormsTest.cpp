/*
 * Checks how settings values are written as text and read back: term lists stored as "::"-prefixed
 * pieces, truth values, whole numbers, and a window title taken from a product name. Each parse
 * function answers std::nullopt for text it does not accept, rather than a default value.
 */
#include "appcore/StoredForms.h"

#include <gtest/gtest.h>

using namespace gs::app;

// joinTermList puts "::" before each term, and splitTermList cuts at each "::" found from the
// left. A term holding "::" or ending in ":" therefore does not come back as it went in: "::a:::b"
// is cut after "a" and leaves ":b".
TEST(StoredForms, TermListRoundTripsAndSplits) {
    struct Case {
        std::vector<std::string> terms;
        std::string stored;
        std::vector<std::string> restored;
    };
    const Case cases[] = {
        {{}, "", {}},
        {{"a", "b", "c"}, "::a::b::c", {"a", "b", "c"}},
        {{"   "}, "::   ", {"   "}},
        {{"x::y"}, "::x::y", {"x", "y"}},
        {{"a:", "b"}, "::a:::b", {"a", ":b"}},
        {{"a", "a"}, "::a::a", {"a", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(joinTermList(c.terms), c.stored);
        EXPECT_EQ(splitTermList(c.stored), c.restored);
    }
}

// Empty pieces are dropped wherever they fall, so doubled, leading and trailing separators give no
// empty terms. ":::" leaves the single ":" that follows the first cut.
TEST(StoredForms, SplitSkipsEmptyPieces) {
    EXPECT_EQ(splitTermList("::alpha::::beta"), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(splitTermList("::::a"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(splitTermList("a::"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(splitTermList("::"), (std::vector<std::string>{}));
    EXPECT_EQ(splitTermList(":::"), (std::vector<std::string>{":"}));
    EXPECT_EQ(splitTermList("plain"), (std::vector<std::string>{"plain"}));
}

// Text is trimmed and compared without case. Any whole number counts, with nonzero as true, but a
// fraction or any word other than true or false gives no value. Writing always uses the
// capitalised words.
TEST(StoredForms, TruthValues) {
    struct Case {
        const char* stored;
        std::optional<bool> value;
    };
    const Case cases[] = {{"True", true},     {"False", false},      {"true", true},       {"FALSE", false},
                          {"1", true},        {"0", false},          {"-1", true},         {" True ", true},
                          {"", std::nullopt}, {"yes", std::nullopt}, {"1.5", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(parseStoredBool(c.stored), c.value);
    }
    EXPECT_EQ(storedBool(true), "True");
    EXPECT_EQ(storedBool(false), "False");
}

// Blanks around the number and a leading sign are accepted. Any trailing character makes the whole
// text invalid.
TEST(StoredForms, WholeNumbers) {
    EXPECT_EQ(parseStoredWholeNumber("1"), 1);
    EXPECT_EQ(parseStoredWholeNumber(" 0 "), 0);
    EXPECT_EQ(parseStoredWholeNumber("+1"), 1);
    EXPECT_EQ(parseStoredWholeNumber("-3"), -3);
    EXPECT_EQ(parseStoredWholeNumber(""), std::nullopt);
    EXPECT_EQ(parseStoredWholeNumber("1x"), std::nullopt);
    EXPECT_EQ(parseStoredWholeNumber("one"), std::nullopt);
}

// A single word comes through whole. The three-word name loses its last word, and the long name is
// cut back to whole words, 37 characters here.
TEST(StoredForms, AppTitle) {
    EXPECT_EQ(appTitleFromProductName("Gridsleuth"), "Gridsleuth");
    EXPECT_EQ(appTitleFromProductName("Grid Sleuth Pro"), "Grid Sleuth");
    EXPECT_EQ(appTitleFromProductName("A very long product name that goes on and on past forty"),
              "A very long product name that goes on");
}
