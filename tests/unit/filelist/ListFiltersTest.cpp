#include "common/ListFilters.h"

#include <gtest/gtest.h>

namespace {

using gs::TextList;

std::vector<std::string> sample() {
    return {"C:\\data\\a.csv", "C:\\data\\b.Csv", "C:\\CSV\\notes.txt", "C:\\data\\c.CSV", "C:\\data\\d.txt"};
}

TEST(ListFilters, ContainingAndNotContaining) {
    struct Case {
        const char* text;
        bool containing;
        std::vector<std::string> left;
    } cases[] = {
        // The whole path is looked at, folders included, in any case.
        {"csv", true, {"C:\\data\\d.txt"}},
        {"csv", false, {"C:\\data\\a.csv", "C:\\data\\b.Csv", "C:\\CSV\\notes.txt", "C:\\data\\c.CSV"}},
        {".CSV", true, {"C:\\CSV\\notes.txt", "C:\\data\\d.txt"}},
        {"C:\\", true, {}},        // every entry: the list empties
        {"c:\\", false, sample()}, // every entry: nothing goes
        {"zzz", true, sample()},
        {"zzz", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.containing ? " containing" : " not containing"));
        TextList list(sample());
        if (c.containing)
            gs::RemoveEntriesContaining(list, c.text);
        else
            gs::RemoveEntriesNotContaining(list, c.text);
        EXPECT_EQ(list.entries(), c.left);
    }
}

TEST(ListFilters, AdjacentMatchesAllGoAndOrderStays) {
    TextList list({"keep1", "x1", "x2", "x3", "keep2", "x4", "keep3"});
    gs::RemoveEntriesContaining(list, "X");
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"keep1", "keep2", "keep3"}));
}

TEST(ListFilters, LettersBeyondAscii) {
    // ÄPFEL.csv, äpfel.csv, Straße.csv, ΣΟΦΙΑ.csv, plain.csv
    TextList list({"\xC3\x84PFEL.csv", "\xC3\xA4pfel.csv",
                   "Stra\xC3\x9F"
                   "e.csv",
                   "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91.csv", "plain.csv"});
    gs::RemoveEntriesContaining(list, "\xC3\xA4PFEL");             // äPFEL
    gs::RemoveEntriesContaining(list, "\xCF\x83\xCE\xBF\xCF\x86"); // σοφ
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"Stra\xC3\x9F"
                                                        "e.csv",
                                                        "plain.csv"}));

    // An ASCII text is still found inside a non-ASCII entry, and a non-ASCII one never in ASCII.
    TextList mixed({"\xC3\xA9t\xC3\xA9_DATA.csv", "data.csv"});
    gs::RemoveEntriesNotContaining(mixed, "_data");
    EXPECT_EQ(mixed.entries(), (std::vector<std::string>{"\xC3\xA9t\xC3\xA9_DATA.csv"}));
    gs::RemoveEntriesContaining(mixed, "\xC3\x89T\xC3\x89"); // ÉTÉ
    EXPECT_TRUE(mixed.entries().empty());

    // Names that are not UTF-8 read as Windows-1252, even when they begin like a byte-order mark.
    TextList names({"\xFF\xFE"
                    "data.csv",
                    "\xFE\xFF"
                    "data.csv",
                    "\xE9t\xE9.csv", "data.txt"});
    gs::RemoveEntriesNotContaining(names, "DATA.CSV");
    EXPECT_EQ(names.entries().size(), 2u);
    gs::RemoveEntriesContaining(names, "\xC3\xBF\xC3\xBE"); // ÿþ
    EXPECT_EQ(names.entries(), (std::vector<std::string>{"\xFE\xFF"
                                                         "data.csv"}));
}

} // namespace
