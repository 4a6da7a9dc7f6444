/*
 * Checks the command-line handling of the window program: sorting arguments into the help and
 * version flags, paths and an error; spotting a text-only request before the window is made; and
 * turning paths into absolute ones checked against the disk.
 */
#include "appcore/WindowArguments.h"

#include "../TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using gs::app::parseWindowArguments;
using Args = std::vector<std::string>;

TEST(WindowArgumentsTest, OptionsAndPaths) {
    struct Case {
        Args args;
        bool help;
        bool version;
        Args paths;
        const char* error;
    };
    // An empty argument is dropped, while a lone "-" is a path. With several unknown options the
    // error names only the first, and paths around it are still collected.
    const Case cases[] = {
        {{}, false, false, {}, nullptr},
        {{"a.csv", "dir"}, false, false, {"a.csv", "dir"}, nullptr},
        {{"--version"}, false, true, {}, nullptr},
        {{"-h", "a.csv"}, true, false, {"a.csv"}, nullptr},
        {{"--", "--help", "-x.csv"}, false, false, {"--help", "-x.csv"}, nullptr}, // names after --
        {{"-", ""}, false, false, {"-"}, nullptr},
        {{"--bogus", "--other", "a.csv"}, false, false, {"a.csv"}, "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto parsed = parseWindowArguments(c.args);
        EXPECT_EQ(parsed.help, c.help);
        EXPECT_EQ(parsed.version, c.version);
        EXPECT_EQ(parsed.paths, c.paths);
        EXPECT_EQ(parsed.error.value_or(""), c.error ? c.error : "");
    }
}

// Window-system options such as -platform offscreen may come before the flag. A flag after "--" is
// a file name and asks for nothing.
TEST(WindowArgumentsTest, TextOnlyAnswersComeBeforeTheWindowButNotAfterDoubleDash) {
    EXPECT_TRUE(gs::app::asksForTextOnly({"-platform", "offscreen", "--version"}));
    EXPECT_TRUE(gs::app::asksForTextOnly({"a.csv", "--help"}));
    EXPECT_FALSE(gs::app::asksForTextOnly({"a.csv", "--", "--help"}));
    EXPECT_FALSE(gs::app::asksForTextOnly({"a.csv"}));
}

TEST(WindowArgumentsTest, PathsAreMadeAbsoluteAndMissingOnesSetAside) {
    TempDir dir;
    dir.write("a.csv", "x");
    std::filesystem::create_directories(dir.path("sub"));
    const std::string cwd = dir.path("sub");
    Args missing;
    // Paths are resolved against the given folder, with "." and ".." removed and a trailing
    // separator dropped. The same file named three ways appears three times. A missing path goes
    // into missing as typed and is left out of the result.
    const Args resolved = gs::app::resolvePaths(
        {"../a.csv", dir.path("sub") + "/", "nowhere.csv", dir.path("./a.csv"), "../sub/../a.csv"}, cwd, missing);
    EXPECT_EQ(resolved, Args({dir.path("a.csv"), dir.path("sub"), dir.path("a.csv"), dir.path("a.csv")}));
    EXPECT_EQ(missing, Args({"nowhere.csv"}));
}

} // namespace
