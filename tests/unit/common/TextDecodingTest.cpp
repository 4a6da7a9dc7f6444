#include "common/TextDecoding.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using gs::Encoding;

TEST(TextDecoding, DecodeToUtf8ByMarkValidityOrWindows1252) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
        Encoding encoding;
    } cases[] = {
        {"plain ASCII", "abc", "abc", Encoding::Utf8},
        {"valid UTF-8", "caf\xC3\xA9", "caf\xC3\xA9", Encoding::Utf8},
        {"UTF-8 mark is dropped", "\xEF\xBB\xBFx", "x", Encoding::Utf8},
        {"invalid UTF-8 is Windows-1252", "caf\xE9 \x80 \x9F", "caf\xC3\xA9 \xE2\x82\xAC \xC5\xB8",
         Encoding::Windows1252},
        {"unassigned 1252 byte kept as C1", "\x81x\xE9", "\xC2\x81x\xC3\xA9", Encoding::Windows1252},
        {"overlong form is not UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF", Encoding::Windows1252},
        {"surrogate in UTF-8 is not UTF-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", Encoding::Windows1252},
        {"UTF-16 LE with a pair",
         std::string("\xFF\xFE"
                     "a\0\xE9\0=\xD8\x00\xDE",
                     10),
         "a\xC3\xA9\xF0\x9F\x98\x80", Encoding::Utf16LE},
        {"UTF-16 BE", std::string("\xFE\xFF\0a\0\xE9", 6), "a\xC3\xA9", Encoding::Utf16BE},
        {"UTF-16 lone surrogate",
         std::string("\xFF\xFE\x00\xD8"
                     "a\0",
                     6),
         "\xEF\xBF\xBD"
         "a",
         Encoding::Utf16LE},
        {"empty", "", "", Encoding::Utf8},
        // After a UTF-8 mark every ill-formed sequence is one U+FFFD; the rest stays.
        {"UTF-8 mark, stray lead byte",
         "\xEF\xBB\xBF\xC3"
         "ab\xE2\x82\xAC",
         "\xEF\xBF\xBD"
         "ab\xE2\x82\xAC",
         Encoding::Utf8},
        {"UTF-8 mark, broken sequence then a byte never valid", "\xEF\xBB\xBF\xE2\x82x\xFF",
         "\xEF\xBF\xBDx\xEF\xBF\xBD", Encoding::Utf8},
        {"UTF-8 mark, overlong and surrogate forms", "\xEF\xBB\xBF\xC0\xAF\xED\xA0\x80",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", Encoding::Utf8},
        {"UTF-8 mark, sequence cut by the end",
         "\xEF\xBB\xBF"
         "a\xF0\x9F\x98",
         "a\xEF\xBF\xBD", Encoding::Utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding detected{};
        EXPECT_EQ(gs::decodeToUtf8(c.bytes, &detected), c.expected);
        EXPECT_EQ(detected, c.encoding);
    }
}

TEST(TextDecoding, ValidatorAcceptsSequencesSplitAcrossPieces) {
    gs::Utf8Validator validator;
    EXPECT_TRUE(validator.feed("abc\xE2\x82"));
    EXPECT_TRUE(validator.feed("\xAC tail"));
    EXPECT_TRUE(validator.finish());

    gs::Utf8Validator open;
    EXPECT_TRUE(open.feed("abc\xE2\x82"));
    EXPECT_FALSE(open.finish()); // a sequence is still open at the end

    gs::Utf8Validator bad;
    EXPECT_FALSE(bad.feed("\xFF" + std::string(40, 'a')));
    EXPECT_FALSE(bad.finish());
}

// The vector validator must agree with the byte-by-byte one on every input, however it is cut into
// pieces: random texts built from the bytes where UTF-8 rules change, with runs of ASCII long enough
// to be passed over whole, fed in small and large pieces. Half the texts are accented text (ASCII
// and two-byte sequences only, but for the odd stray byte), which the validator takes in runs of
// 128 bytes.
TEST(TextDecoding, VectorValidatorAgreesWithByteByByte) {
    const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                         0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    const std::string valid[] = {
        "a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF", std::string(150, 'a')};
    const std::string accented[] = {"a", "bc", "\xC3\xA9", "\xC2\x80", "\xDF\xBF", "d\xC3\xBC"};
    std::mt19937 random(20261212);
    int invalidSeen = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const bool twoByte = round % 4 >= 2;
        const int pieces = static_cast<int>(random() % (twoByte ? 200 : 90));
        for (int i = 0; i < pieces; ++i) {
            if (random() % (twoByte ? 150 : 40) == 0)
                text.push_back(static_cast<char>(interesting[random() % sizeof interesting]));
            else if (twoByte)
                text += accented[random() % std::size(accented)];
            else
                text += valid[random() % std::size(valid)];
        }
        gs::Utf8Validator bytewise(false);
        bytewise.feed(text);
        const bool expected = bytewise.finish();
        invalidSeen += !expected;
        gs::Utf8Validator vector;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t piece = std::min<std::size_t>(text.size() - at, random() % (round % 2 ? 70 : 700));
            vector.feed(std::string_view(text).substr(at, piece));
            at += piece;
        }
        ASSERT_EQ(vector.finish(), expected) << "round " << round;
    }
    EXPECT_GT(invalidSeen, 1000);
    EXPECT_LT(invalidSeen, 19000);
}

// Accented text is taken 128 bytes at a time, 64 at a test: a stray byte, or a sequence cut or
// completed across a block's edge, must be judged alike at every place of such a run.
TEST(TextDecoding, VectorValidatorAtEveryPlaceOfAnAccentedRun) {
    std::string filler;
    while (filler.size() < 320)
        filler += "a\xC3\xA9";
    const std::string inserts[] = {"\xC3"
                                   "b",
                                   "\xA9",
                                   "\xC3\xA9",
                                   "\xC3\xC3",
                                   "\xE2\x82\xAC",
                                   "\xE2\x82"
                                   "b",
                                   "\xC1\xA9",
                                   "\xF0\x9F\x98\x80"};
    for (const std::string& insert : inserts) {
        for (std::size_t at = 0; at < 260; ++at) {
            const std::string text = filler.substr(0, at) + insert + filler.substr(at);
            gs::Utf8Validator bytewise(false);
            bytewise.feed(text);
            gs::Utf8Validator vector;
            vector.feed(text);
            ASSERT_EQ(vector.finish(), bytewise.finish()) << "at " << at << ", inserted " << insert.size() << " bytes";
        }
    }
}

TEST(TextDecoding, SimpleCaseFolding) {
    struct Case {
        char32_t from;
        char32_t to;
    } cases[] = {
        {U'A', U'a'},           {U'z', U'z'},
        {U'\u00C9', U'\u00E9'}, {U'\u00E9', U'\u00E9'},
        {U'\u03A3', U'\u03C3'}, {U'\u03C2', U'\u03C3'}, // final sigma folds with sigma
        {U'\u212A', U'k'},      {U'\u017F', U's'},      // Kelvin sign, long s
        {U'\u1E9E', U'\u00DF'}, {U'\u00DF', U'\u00DF'}, // capital sharp s; sharp s has no simple fold
        {U'\u0130', U'\u0130'},                         // dotted capital I has no simple fold
        {U'\u0416', U'\u0436'}, {U'\U00010400', U'\U00010428'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.from));
        EXPECT_EQ(gs::simpleCaseFold(c.from), c.to);
    }
}

// Finding a folded term in text, without folding the whole text first: the same answer as
// searching the folded text.
TEST(TextDecoding, ContainsFoldedAgreesWithTheFoldedText) {
    struct Case {
        const char* text;
        const char* term;
        bool found;
    } cases[] = {
        {"Z\xC3\x9CRICH", "z\xC3\xBCrich", true},       // ZÜRICH holds zürich
        {"zzz\xC3\xBCrich", "z\xC3\xBCrich", true},     // a false start just before the match
        {"z\xC3\xBCric", "z\xC3\xBCrich", false},       // the text ends inside the term
        {"\xE2\x84\xAA\xC5\xBF", "ks", true},           // Kelvin sign and long s fold into k and s
        {"\xCE\xA3\xCE\xA3", "\xCF\x82\xCF\x83", true}, // final sigma and sigma fold alike
        {"stra\xC3\x9F"
         "e",
         "STRASSE", false}, // sharp s has no simple fold into ss
        {"", "a", false},
        {"abc", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.term);
        const std::u32string term = gs::foldedCodePoints(c.term);
        EXPECT_EQ(gs::containsFolded(c.text, term), c.found);
        EXPECT_EQ(gs::foldedCodePoints(c.text).find(term) != std::u32string::npos, c.found);
    }
}

} // namespace
