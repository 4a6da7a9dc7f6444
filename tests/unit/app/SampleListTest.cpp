/*
 * Checks the key-based character cipher and the bar-separated sample list from appcore/SampleList.
 * Enciphering adds the key's code to each character code and brings a sum above 255 back down by
 * 255, so codes 1 to 255 stay in that range and deciphering undoes the step. The key repeats along
 * the text and must not be empty. Joining and splitting use "|" and keep empty paths in their
 * places.
 */
#include "appcore/SampleList.h"

#include <gtest/gtest.h>

#include <string>

using namespace gs::app;

namespace {

std::string codes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values)
        text.push_back(static_cast<char>(v));
    return text;
}

} // namespace

// Each case is a character code c, a key code k and the result s. For example, 200 + 100 = 300
// wraps to 300 - 255 = 45, and 255 + 255 = 510 wraps to 255.
TEST(SampleList, CipherAddsKeyCodesAndWrapsBy255) {
    struct Case {
        int c, k, s;
    };
    const Case cases[] = {
        {200, 100, 45},  {100, 100, 200}, {155, 100, 255}, // sum exactly 255 stays 255
        {156, 100, 1},                                     // exactly 256 gives 1
        {255, 255, 255}, {1, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        // Both directions are checked on the same triple, so the table also shows that deciphering
        // subtracts the key code and wraps back up.
        EXPECT_EQ(EncipherText(codes({c.c}), codes({c.k})), codes({c.s}));
        EXPECT_EQ(DecipherText(codes({c.s}), codes({c.k})), codes({c.c}));
    }
}

TEST(SampleList, KeyGoesRoundAndEmptyTextStaysEmpty) {
    // "ab" with the key "quirnelt": 97 + 113 and 98 + 117; the ninth character takes the first key code again.
    EXPECT_EQ(EncipherText("ab", "quirnelt"), codes({210, 215}));
    EXPECT_EQ(EncipherText("aaaaaaaaa", "quirnelt").back(), EncipherText("a", "quirnelt").front());
    EXPECT_EQ(EncipherText("", "quirnelt"), "");
    EXPECT_EQ(DecipherText("", "quirnelt"), "");
    // An empty key is rejected with std::invalid_argument in both directions, even for a
    // one-character text.
    EXPECT_THROW(EncipherText("a", ""), std::invalid_argument);
    EXPECT_THROW(DecipherText("a", ""), std::invalid_argument);
}

TEST(SampleList, EveryCodeFrom1To255RoundTripsWithSeveralKeys) {
    std::string all;
    for (int c = 1; c <= 255; ++c)
        all.push_back(static_cast<char>(c));
    // The single-code keys 1 and 255 are the smallest and largest shifts. The four-code key mixes
    // them, so wrapping happens at different positions along the text.
    const std::string keys[] = {"quirnelt", codes({1}), codes({255}), codes({255, 1, 128, 7}), "k"};
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        const std::string enciphered = EncipherText(all, key);
        ASSERT_EQ(enciphered.size(), all.size());
        EXPECT_EQ(enciphered.find('\0'), std::string::npos); // never code 0, which a settings file may lose
        EXPECT_EQ(DecipherText(enciphered, key), all);
    }
}

TEST(SampleList, JoinsAndSplitsAtBars) {
    struct Case {
        std::vector<std::string> paths;
        std::string list;
    };
    const Case cases[] = {
        {{}, ""},
        {{"/p/Samples/a.csv"}, "/p/Samples/a.csv"},
        {{"/p/Samples/a.csv", "/p/Samples/b.csv"}, "/p/Samples/a.csv|/p/Samples/b.csv"},
        {{"", "x"}, "|x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(joinSampleList(c.paths), c.list);
        EXPECT_EQ(splitSampleList(c.list), c.paths);
    }
    // Splitting keeps every empty piece, including the one after a trailing bar. Only a wholly
    // empty text gives no paths, as the first case of the table shows.
    EXPECT_EQ(splitSampleList("a||b|"), (std::vector<std::string>{"a", "", "b", ""}));
}
