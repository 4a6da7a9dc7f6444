/*
 * Checks isBlankText: empty and all-space text count as blank, while text holding letters after
 * spaces does not.
 */
#include "search/SearchOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(SearchOptions, BlankText) {
    EXPECT_TRUE(gs::search::isBlankText(""));
    EXPECT_TRUE(gs::search::isBlankText("   "));
    EXPECT_FALSE(gs::search::isBlankText(" abc"));
}

} // namespace
