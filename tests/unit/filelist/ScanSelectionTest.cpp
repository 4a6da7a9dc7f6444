/*
 * Checks the pieces a folder scan uses to choose files: parseExtensionAnswer splits a typed answer
 * into plain extensions and wildcard patterns, and ScanFilterTexts::parse turns the filter fields
 * into a ScanFilters or into an error naming the first bad field. A ScanSelection built from
 * FolderRules (names, filters, archives flag) then decides which files and archive members pass.
 * The fixture builds a small tree before each test, and scan() runs a real FolderScan over it.
 * Each test walks a table of cases named by SCOPED_TRACE and compares lists as one string joined
 * with "|".
 */
#include "filelist/FolderScan.h"
#include "filelist/ScanFilters.h"
#include "filelist/ScanSelection.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace gs;

// Puts "|" between items, so an empty list gives "" and a single item comes back alone, the form
// the case tables are written in.
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : "|") + item;
    return out;
}

TEST(ExtensionAnswer, ListsAndPatterns) {
    struct Case {
        const char* answer;
        const char* extensions; // joined with |
        const char* patterns;
    };
    // The answer is split on ";" and "," with spaces trimmed and empty entries dropped. An entry
    // with a wildcard goes to the patterns, while a lone "*" and a dotted entry such as "tar.gz"
    // stay extensions; "*.csv;*" shows both lists filled at once.
    const Case cases[] = {
        {"csv", "csv", ""},
        {"CSV", "CSV", ""}, // as typed: the match ignores case
        {"csv;tsv", "csv|tsv", ""},
        {" csv ; tsv ", "csv|tsv", ""},
        {"csv,tsv, txt", "csv|tsv|txt", ""},
        {"orders-*.csv", "", "orders-*.csv"},
        {"*", "*", ""}, // every file, as before
        {"csv; orders-?.txt ;[ab].dat", "csv", "orders-?.txt|[ab].dat"},
        {"*.csv;*", "*", "*.csv"},
        {";;, ", "", ""},
        {"tar.gz", "tar.gz", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const NameChoice choice = parseExtensionAnswer(c.answer);
        EXPECT_EQ(joined(choice.extensions), c.extensions);
        EXPECT_EQ(joined(choice.patterns), c.patterns);
    }
}

TEST(ScanFilterTexts, ValidationNamesTheField) {
    struct Case {
        ScanFilterTexts texts;
        const char* error; // the message's start; "" when the texts are valid
    };
    // Fields in order: exclusions, minimum size, maximum size, modified after, modified before.
    // Sizes take a K or M suffix in either case, and dates are a day or a day with a time. A
    // negative or too large size, a bare suffix, an impossible date, a minimum above the maximum
    // and an after-date not before the before-date are all rejected.
    const Case cases[] = {
        {{}, ""},
        {{"*-old.csv\nbackup/*;  tmp* ", " 10K ", "5m", "2024-01-31", "2024-02-01T08:30"}, ""},
        {{"", "0", "0", "", ""}, ""},
        {{"", "12Q", "", "", ""}, "Minimum size: \"12Q\" is not a size."},
        {{"", "", "-5", "", ""}, "Maximum size: \"-5\" is not a size."},
        {{"", "", "K", "", ""}, "Maximum size: \"K\" is not a size."},
        {{"", "", "99999999999G", "", ""}, "Maximum size: \"99999999999G\" is not a size."},
        {{"", "2M", "1M", "", ""}, "Minimum size: \"2M\" is larger than the maximum size \"1M\""},
        {{"", "", "", "2024-13-01", ""}, "Modified after: \"2024-13-01\" is not a date."},
        {{"", "", "", "", "2024-02-31"}, "Modified before: \"2024-02-31\" is not a date."},
        {{"", "", "", "", "31.01.2024"}, "Modified before: \"31.01.2024\" is not a date."},
        {{"", "", "", "2024-01-01T25:00", ""}, "Modified after: \"2024-01-01T25:00\" is not a date."},
        {{"", "", "", "2024-03-01", "2024-03-01"}, "Modified after: \"2024-03-01\" is not earlier than"},
        // The first field that cannot be read is the one named.
        {{"", "x", "y", "z", ""}, "Minimum size: \"x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.minSize + " " + c.texts.maxSize + " " + c.texts.newer + " " + c.texts.older);
        ScanFilters filters;
        const auto error = c.texts.parse(filters);
        if (*c.error == '\0') {
            // The streamed *error is evaluated only when the expectation fails, that is when error
            // holds a message, so it never reads an empty optional.
            EXPECT_FALSE(error.has_value()) << *error;
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_TRUE(error->starts_with(c.error)) << *error;
        }
    }
    ScanFilters filters;
    const ScanFilterTexts valid{"*-old.csv\nbackup/*;  tmp* ", " 10K ", "5m", "2024-01-31", ""};
    ASSERT_FALSE(valid.parse(filters).has_value());
    // Exclusions are split on newlines as well as ";" and trimmed; 10K reads as 10 × 1024 = 10240
    // bytes and 5m as 5 << 20 = 5242880.
    EXPECT_EQ(joined(filters.exclude), "*-old.csv|backup/*|tmp*");
    EXPECT_EQ(filters.minSize, 10u * 1024);
    EXPECT_EQ(filters.maxSize, 5u << 20);
    EXPECT_EQ(filters.newer, parseScanDate("2024-01-31"));
    EXPECT_FALSE(filters.older.has_value());
    EXPECT_TRUE(filters.include.empty());
    // countInUse counts fields holding text other than blanks and separators, valid or not: four
    // here, since the before-date is empty.
    EXPECT_EQ(valid.countInUse(), 4);
    EXPECT_EQ((ScanFilterTexts{" \n ; ", "", " ", "", ""}.countInUse()), 0);
    EXPECT_EQ((ScanFilterTexts{"a", "x", "", "", "y"}.countInUse()), 3); // in use, though not valid
    EXPECT_EQ(ScanFilterTexts{}.countInUse(), 0);
}

// A small tree scanned with a selection, as the window's folder scan does.
class ScanSelectionTree : public ::testing::Test {
protected:
    // Each file gets the default content except big.csv, whose 5000 bytes make it the only file
    // above the 1K minimum used below. a.csv is dated back so that the 2021-06-01 after-date
    // leaves it out.
    void SetUp() override {
        for (const char* name :
             {"a.csv", "b.TSV", "c.txt", "orders-1.csv", "orders-old.csv", "sub/d.csv", "sub/old/e.csv",
              "sub/orders-2.txt", "x.csv.gz", "y.txt.gz", "t.tar.gz", "z.zip", "noext", "~lock.csv"})
            tree.file(name);
        tree.file("big.csv", std::string(5000, 'x'));
        // a.csv is old: changed on 2020-01-01.
        const auto old = parseScanDate("2020-01-01");
        ASSERT_TRUE(old.has_value());
        const utimbuf times{static_cast<time_t>(*old), static_cast<time_t>(*old)};
        ASSERT_EQ(::utime(tree.path("a.csv").c_str(), &times), 0);
    }

    // The sink may be handed several batches, so it appends each path made relative to the root.
    // The sort removes any dependence on the order in which the file system lists entries.
    std::string scan(const FolderRules& rules) const {
        class Collect : public FolderScanSink {
        public:
            explicit Collect(const TempTree& tree) : m_tree(tree) {}
            void filesFound(std::vector<std::string>&& batch) override {
                for (const std::string& path : batch)
                    files.push_back(m_tree.relative(path));
            }
            std::vector<std::string> files;

        private:
            const TempTree& m_tree;
        } sink(tree);
        EXPECT_TRUE(FolderScan(tree.root(), std::make_shared<const ScanSelection>(rules)).run(sink));
        std::sort(sink.files.begin(), sink.files.end());
        return joined(sink.files);
    }

    TempTree tree;
};

TEST_F(ScanSelectionTree, TakesTheNamesAndPassesTheFilters) {
    struct Case {
        const char* answer;
        const char* exclude;
        const char* minSize;
        const char* newer;
        bool archives;
        const char* files; // sorted, joined with |
    };
    // The expected lists show that ~lock.csv is never taken, not even by "*", and that a pattern
    // also matches names in subfolders. Extensions and exclusions without a slash ignore case:
    // "tsv" takes b.TSV and "D.CSV" drops sub/d.csv.
    const Case cases[] = {
        {"csv", "", "", "", false, "a.csv|big.csv|orders-1.csv|orders-old.csv|sub/d.csv|sub/old/e.csv"},
        {"csv;tsv", "", "", "", false, "a.csv|b.TSV|big.csv|orders-1.csv|orders-old.csv|sub/d.csv|sub/old/e.csv"},
        {"orders-*", "", "", "", false, "orders-1.csv|orders-old.csv|sub/orders-2.txt"},
        {"tsv, orders-*.CSV", "", "", "", false, "b.TSV|orders-1.csv|orders-old.csv"},
        {"*", "", "", "", false,
         "a.csv|b.TSV|big.csv|c.txt|noext|orders-1.csv|orders-old.csv|sub/d.csv|sub/old/e.csv|sub/orders-2.txt|"
         "t.tar.gz|x.csv.gz|y.txt.gz|z.zip"},
        // Exclusions: on the name, or with a / on the path below the folder.
        {"csv", "*-old.csv;sub/old/*", "", "", false, "a.csv|big.csv|orders-1.csv|sub/d.csv"},
        {"csv", "D.CSV\nbig*", "", "", false, "a.csv|orders-1.csv|orders-old.csv|sub/old/e.csv"},
        {"csv", "", "1K", "", false, "big.csv"},
        {"csv", "", "", "2021-06-01", false, "big.csv|orders-1.csv|orders-old.csv|sub/d.csv|sub/old/e.csv"},
        // With archives: compressed files count by their inner name, archives are taken whole.
        {"csv", "", "", "", true,
         "a.csv|big.csv|orders-1.csv|orders-old.csv|sub/d.csv|sub/old/e.csv|t.tar.gz|x.csv.gz|z.zip"},
        {"txt", "", "", "", true, "c.txt|sub/orders-2.txt|t.tar.gz|y.txt.gz|z.zip"},
        {"x.*", "", "", "", true, "t.tar.gz|x.csv.gz|z.zip"},
        {"csv", "*.zip;x.csv", "", "", true,
         "a.csv|big.csv|orders-1.csv|orders-old.csv|sub/d.csv|sub/old/e.csv|t.tar.gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " / " + c.exclude + " / " + c.minSize + " / " + c.newer +
                     (c.archives ? " / archives" : ""));
        FolderRules rules;
        rules.names = parseExtensionAnswer(c.answer);
        // Only the exclusion, minimum size and after-date come from the case; every case's texts
        // are valid, so a parse error ends the test.
        ASSERT_FALSE(ScanFilterTexts({c.exclude, c.minSize, "", c.newer, ""}).parse(rules.filters).has_value());
        // With this flag, t.tar.gz and z.zip pass every answer, and the exclusion "x.csv" drops
        // x.csv.gz through its inner name.
        rules.archives = c.archives;
        EXPECT_EQ(scan(rules), c.files);
    }
}

TEST(ScanSelection, MembersOfScannedArchives) {
    FolderRules rules;
    rules.names = parseExtensionAnswer("csv; orders-*.txt");
    ASSERT_FALSE(ScanFilterTexts({"*-old.csv", "", "", "", ""}).parse(rules.filters).has_value());
    rules.archives = true;
    // memberWanted judges a member by its last path component, ignoring case, with the name choice
    // and the exclusions applied. A bare "csv" or a trailing ".bak" does not count as the
    // extension.
    const ScanSelection selection(rules);
    struct Case {
        const char* member;
        bool wanted;
    };
    const Case cases[] = {
        {"a.csv", true},      {"data/2024/A.CSV", true}, {"notes.txt", false}, {"orders-1.txt", true},
        {"x-old.csv", false}, {"dir/x-old.csv", false},  {"csv", false},       {"a.csv.bak", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(selection.memberWanted(c.member), c.wanted);
    }
    // True for multi-file archives whatever the case of the suffix, but not for a single
    // compressed file such as x.csv.gz, and not for t.tar.gz once archives are off.
    EXPECT_TRUE(selection.filtersMembersOf("/data/t.tar.gz"));
    EXPECT_TRUE(selection.filtersMembersOf("/data/T.ZIP"));
    EXPECT_FALSE(selection.filtersMembersOf("/data/x.csv.gz"));
    rules.archives = false;
    EXPECT_FALSE(ScanSelection(rules).filtersMembersOf("/data/t.tar.gz"));
}

} // namespace
