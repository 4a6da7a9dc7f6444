/*
 * Checks the result-column layout for every combination of entire-line, line-number and term
 * flags, and which texts count as blank.
 */
#include "search/SearchOptions.h"

#include <gtest/gtest.h>

namespace {

std::string describe(const std::vector<gs::search::ResultColumn>& columns) {
    std::string text;
    for (const auto& c : columns)
        text += c.header + "(" + std::to_string(c.widthTwips) + ") ";
    return text;
}

TEST(SearchOptions, ResultColumnsFollowTheReportingOptions) {
    // Line number and Term are always 1400 twips. When Line contents is shown, Results and Line
    // contents take equal widths, for example 3600 and 3600.
    EXPECT_EQ(describe(gs::search::resultColumns(false, false)), "Results(7300) ");
    EXPECT_EQ(describe(gs::search::resultColumns(false, true)), "Results(5900) Line number(1400) ");
    EXPECT_EQ(describe(gs::search::resultColumns(true, false)), "Results(3600) Line contents(3600) ");
    EXPECT_EQ(describe(gs::search::resultColumns(true, true)), "Results(2900) Line number(1400) Line contents(2900) ");
    // The Term column follows the line number and keeps the list's width.
    EXPECT_EQ(describe(gs::search::resultColumns(false, false, true)), "Results(5900) Term(1400) ");
    EXPECT_EQ(describe(gs::search::resultColumns(false, true, true)), "Results(4500) Line number(1400) Term(1400) ");
    EXPECT_EQ(describe(gs::search::resultColumns(true, true, true)),
              "Results(2200) Line number(1400) Term(1400) Line contents(2200) ");
}

// Only empty or all-space text is blank; a leading space followed by letters is not.
TEST(SearchOptions, BlankText) {
    EXPECT_TRUE(gs::search::isBlankText(""));
    EXPECT_TRUE(gs::search::isBlankText("   "));
    EXPECT_FALSE(gs::search::isBlankText(" abc"));
}

} // namespace
