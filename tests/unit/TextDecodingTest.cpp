/*
 * Checks decodeToUtf8's choice of encoding and its UTF-8 output, the incremental Utf8Validator,
 * and simpleCaseFold.
 */
#include "common/TextDecoding.h"

#include <gtest/gtest.h>

namespace {

using gs::Encoding;

TEST(TextDecoding, DecodeToUtf8ByMarkValidityOrWindows1252) {
    // A byte-order mark selects UTF-16 and is dropped. Otherwise, any ill-formed UTF-8, overlong
    // forms and encoded surrogates included, makes the whole input read as Windows-1252. An
    // unpaired UTF-16 surrogate becomes a replacement character.
    struct Case {
        const char* name;
        // UTF-16 inputs are built with explicit lengths because they contain zero bytes that would
        // end a plain string literal.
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Encoding detected{};
        // The detected encoding comes back through the pointer argument, beside the decoded text.
        EXPECT_EQ(gs::decodeToUtf8(c.bytes, &detected), c.expected);
        EXPECT_EQ(detected, c.encoding);
    }
}

TEST(TextDecoding, ValidatorAcceptsSequencesSplitAcrossPieces) {
    gs::Utf8Validator validator;
    // feed stays true while the bytes so far can still be valid. finish is false while a multibyte
    // sequence is open, and true once the next piece completes it. After an invalid byte, both
    // feed and finish report false.
    EXPECT_TRUE(validator.feed("abc\xE2\x82"));
    EXPECT_FALSE(validator.finish()); // a sequence is still open
    EXPECT_TRUE(validator.feed("\xAC tail"));
    EXPECT_TRUE(validator.finish());
    EXPECT_FALSE(validator.feed("\xFF"));
    EXPECT_FALSE(validator.finish());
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
        // simpleCaseFold maps one code point to one code point, including outside the Basic
        // Multilingual Plane, and returns characters without a simple fold unchanged.
        EXPECT_EQ(gs::simpleCaseFold(c.from), c.to);
    }
}

} // namespace
