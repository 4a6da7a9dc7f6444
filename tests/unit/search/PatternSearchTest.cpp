/*
 * Checks pattern searches (regular expressions, whole words, several terms at once) against GNU
 * grep run on the same files, against PCRE2 applied line by line, and against each term searched
 * alone. SetUp writes UTF-8 copies of the shipped samples plus a small fixture into a temporary
 * folder. expectAsGrep then feeds one pattern, in both case modes, to grep through grepRows and to
 * the searcher through the same list of paths. Other tests build their own files in the same
 * folder, or call the literal reader, the error check and the word test directly.
 */
#include "common/TextDecoding.h"
#include "search/CompiledQuery.h"
#include "search/FileSearcher.h"
#include "search/PatternLiterals.h"
#include "search/PatternNotice.h"
#include "search/SearchEngine.h"
#include "search/TermPattern.h"

#include "RecordingSink.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Regular expressions and whole words: rows as GNU grep gives them (-P, -w) on the same text, the
// same however the file is encoded and cut into blocks, and the literal texts that find candidate
// lines never lose one.

namespace {

using gs::search::Mode;
using gs::search::SearchOptions;

// One term selects Single mode with the term in text, and several select Multiple with the list in
// terms. With entireLine and lineNumber set, each row reads name:number:line, the layout grepRows
// makes from grep -H -n.
SearchOptions patternSearch(std::vector<std::string> terms, bool regex, bool words, bool matchCase) {
    SearchOptions o;
    o.mode = terms.size() == 1 ? Mode::Single : Mode::Multiple;
    if (o.mode == Mode::Single)
        o.text = terms.front();
    else
        o.terms = std::move(terms);
    o.entireLine = true;
    o.lineNumber = true;
    o.matchCase = matchCase;
    o.regex = regex;
    o.wholeWords = words;
    return o;
}

// Read in binary so CR LF pairs and encoded bytes reach the decoder unchanged.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Each embedded quote becomes '\'' (close the quote, an escaped quote, reopen), so it's becomes
// 'it'\''s' and the shell passes any text through as one word.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// GNU grep's rows for files (UTF-8 text, in one folder) as the recording sink writes them:
// name:number:line.
std::string grepRows(const std::string& flags, const std::string& pattern, const std::vector<std::string>& files) {
    // The UTF-8 locale makes grep treat multibyte sequences as single characters, -H names the
    // file even when only one is given, and -n adds the line number.
    std::string command = "LC_ALL=C.UTF-8 grep -H -n " + flags + " -e " + shellQuoted(pattern);
    for (const std::string& file : files)
        command += " " + shellQuoted(file);
    FILE* pipe = ::popen(command.c_str(), "r");
    // A text that no search result can equal, so the comparison fails and shows the reason.
    if (!pipe)
        return "grep did not start";
    std::string output;
    char buffer[4096];
    // fread returns 0 at the end of the pipe's output, which ends the loop.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    ::pclose(pipe);
    std::string rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back(); // our lines end before the CR of a CR LF
        // The first colon ends the path, and the last slash before it starts the bare name, so
        // "/tmp/d/cases.csv:3:text" becomes "cases.csv:3:text". Without a slash, rfind gives npos,
        // npos + 1 wraps to 0, and the whole line is kept.
        rows += line.substr(line.rfind('/', line.find(':')) + 1) + "\n";
    }
    return rows;
}

// The bytes of the shipped samples, and of a fixture of the cases that matter, each as UTF-8 text.
class PatternSearchTest : public ::testing::Test {
protected:
    // Owns the folder that every file of the test is written into.
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> files; // name, path (UTF-8)

    void SetUp() override {
        for (const char* sample : {"orders.csv", "stock_levels.csv", "survey_responses.csv",
                                   "supplier_prices_cp1252.csv", "branch_contacts_utf16.csv"}) {
            // Decoding first lets grep, which reads only UTF-8 here, see the same characters as
            // the searcher, including those of the cp1252 and UTF-16 samples.
            std::string text = gs::decodeToUtf8(readFile(std::string(GS_SAMPLES) + "/" + sample));
            // grep's $ does not match before the CR of a CR LF; ours does (see BlockEdgesChangeNothing).
            for (std::size_t cr; (cr = text.find("\r\n")) != std::string::npos;)
                text.erase(cr, 1);
            // The utf8_ prefix keeps the written copies apart from the sample names.
            files.emplace_back(std::string("utf8_") + sample, dir.write(std::string("utf8_") + sample, text));
        }
        // Each row probes a case: lower and upper case variants, Brightwater inside longer words
        // or next to an underscore or an accented letter, accented capitals, two date formats, and
        // regex metacharacters as plain text in row 8.
        files.emplace_back("cases.csv", dir.write("cases.csv", "id,name,town,date\n"
                                                               "1,Brightwater Inn,Marrowdale,2021-03-04\n"
                                                               "2,Quillfeather & Sons,Oakville,1999-12-31\n"
                                                               "3,brightwaterish,OAKVILLE,31.12.1999\n"
                                                               "4,foo_Brightwater,Brightwater-x,2021-3-4\n"
                                                               "5,Caf\xC3\xA9 de la Gare,Stra\xC3\x9F"
                                                               "e,\xC3\x89"
                                                               "cole\n"
                                                               "6,CAF\xC3\x89 colour,color,colr\n"
                                                               "7,Brightwater\xC3\xA9,\xC3\xA9"
                                                               "Brightwater,_Brightwater\n"
                                                               "8,a.b aXb,[x],x{2}\n"));
    }

    // Both sides search all files in one call. Ignoring case adds -i for grep and clears matchCase
    // for the searcher, and the trace names the pattern and mode on any mismatch.
    void expectAsGrep(const std::vector<std::string>& patterns, const std::string& grepFlags, bool regex, bool words) {
        for (const std::string& pattern : patterns) {
            for (const bool matchCase : {true, false}) {
                SCOPED_TRACE(pattern + (matchCase ? " matching case" : " ignoring case"));
                std::vector<std::string> paths;
                for (const auto& file : files)
                    paths.push_back(file.second);
                const std::string expected = grepRows(grepFlags + (matchCase ? "" : " -i"), pattern, paths);
                EXPECT_EQ(search(patternSearch({pattern}, regex, words, matchCase), paths), expected);
            }
        }
    }
};

// The list covers anchors, lookbehind, \Q..\E quoting, POSIX classes, inline (?i), the empty line
// ^$, alternations and repeated groups.
TEST_F(PatternSearchTest, RegularExpressionsGiveGrepsRows) {
    // GNU grep 3.8 reads \d, \w and \b as ASCII: those patterns keep to ASCII text around them.
    expectAsGrep({"Brightw[a-z]+er",
                  "(Quillfeather|Marrowdale)",
                  "\\b[A-Z][a-z]+ville\\b",
                  "\\d{4}-\\d{2}-\\d{2}",
                  "^\\d,b",
                  "e$",
                  "colou?r",
                  "caf[e\xC3\xA9]",
                  "Stra\xC3\x9F"
                  "e",
                  "\xC3\xA9"
                  "cole",
                  "^SO-\\d+,2024",
                  "(?i)oakville",
                  "x\\{2\\}",
                  "a.b",
                  "\\Qa.b\\E",
                  "(?<=,)Oak",
                  "Leeds|Bristol|York",
                  "[[:digit:]]{4}",
                  "gloves M \\(100\\)",
                  "Bri(ght|stol)",
                  "^$",
                  "k.*k.*k",
                  "(?:ab|cd)+ef",
                  "\xC3\x89"},
                 "-P", true, false);
}

TEST_F(PatternSearchTest, WholeWordsGiveGrepsRows) {
    // -F -w: fixed texts must stand as whole words, so "x" must not match inside "aXb" or "[x]"
    // unless bounded by non-word characters.
    expectAsGrep({"Brightwater", "caf\xC3\xA9", "Leeds", "x", "a.b", "colour", "Sons", "Oak"}, "-F -w", false, true);
    // Patterns as whole words, where no letter outside ASCII stands next to a match.
    expectAsGrep({"Marrow[a-z]+", "[A-Z][a-z]+ville", "\\d+", "gloves M", "Oak|Leeds"}, "-P -w", true, true);
}

// Rows carry the index of the term that matched, and entireLine is off, so only file, line and
// term are compared.
TEST_F(PatternSearchTest, TermsShareOnePassAndNameTheirTerm) {
    SearchOptions o = patternSearch({"\\d{4}-\\d{2}", "Oak\\w+", "Brightwater", "^\\d,[a-z]"}, true, false, false);
    o.entireLine = false;
    o.matchedTerm = true;
    std::vector<std::string> paths;
    for (const auto& file : files)
        paths.push_back(file.second);
    // Each term alone gives the rows that it gives among the others.
    struct Rows final : gs::search::SearchSink {
        std::vector<std::string> rows;
        void matched(const gs::search::ResultRow& row) override {
            rows.push_back(std::to_string(row.fileIndex) + ":" + std::to_string(row.lineNumber) + ":" +
                           std::to_string(row.term));
        }
    };
    Rows together;
    gs::search::SearchEngine(o, {1}).run(paths, together);
    // The expectation is built per file from one single-term run per term and sorted by line and
    // then term index. A line that matches several terms must therefore give one row per term, in
    // term order.
    std::vector<std::string> expected;
    for (std::size_t f = 0; f < paths.size(); ++f) {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> found;
        for (std::uint32_t t = 0; t < o.terms.size(); ++t) {
            SearchOptions alone = o;
            alone.mode = Mode::Single;
            alone.text = o.terms[t];
            alone.terms.clear();
            Rows rows;
            gs::search::SearchEngine(alone, {1}).run({paths[f]}, rows);
            for (const std::string& row : rows.rows)
                found.emplace_back(std::stoull(row.substr(row.find(':') + 1)), t);
        }
        std::sort(found.begin(), found.end());
        for (const auto& [line, term] : found)
            expected.push_back(std::to_string(f) + ":" + std::to_string(line) + ":" + std::to_string(term));
    }
    EXPECT_EQ(together.rows, expected);
    // Keeps the comparison from passing on an empty result.
    EXPECT_GT(together.rows.size(), 10u);
}

// The same rows from a file in each encoding, and from one whose encoding is learnt only at its end.
TEST_F(PatternSearchTest, EncodingsReadAsText) {
    const std::string line1 = "1,Z\xC3\xBCrich Caf\xC3\xA9\n";
    const std::string utf8 = dir.write("u.csv", line1 + "2,caf\xC3\xA9s\n");
    const std::string cp1252 = dir.write("w.csv", "1,Z\xFCrich Caf\xE9\n2,caf\xE9s\n");
    // UTF-16LE with its byte-order mark: the 28 bytes hold only "1,Zürich Café\n", 14 characters
    // of 2 bytes each, so this file has no second line.
    const std::string utf16 = dir.write("s.csv", std::string("\xFF\xFE", 2) + std::string("1\0,\0Z\0\xFC\0r\0i\0c\0h\0 "
                                                                                          "\0C\0a\0f\0\xE9\0\n\0",
                                                                                          28));
    // 150000 copies of "x\n" make 300000 bytes between the first line and the final line.
    std::string filler;
    for (int i = 0; i < 150000; ++i)
        filler += "x\n";
    const std::string late1252 = dir.write("late.csv", "1,Z\xFCrich Caf\xE9\n" + filler + "\xFC\n");
    const std::vector<std::string> paths = {utf8, cp1252, utf16, late1252};
    const std::string zurich = "1,Z\xC3\xBCrich Caf\xC3\xA9";
    for (const bool matchCase : {true, false}) {
        SCOPED_TRACE(matchCase);
        // \w+ and . must each take a whole accented character, and $ must hold right after é in
        // every encoding.
        EXPECT_EQ(search(patternSearch({"Z\xC3\xBCr\\w+ Caf.$"}, true, false, matchCase), paths),
                  "u.csv:1:" + zurich + "\nw.csv:1:" + zurich + "\ns.csv:1:" + zurich + "\nlate.csv:1:" + zurich +
                      "\n");
        // Without literals: every line is tried.
        EXPECT_EQ(search(patternSearch({"^\\d,\\w\\w\\w\\w\\w\\w\\b"}, true, false, matchCase), paths),
                  "u.csv:1:" + zurich + "\nw.csv:1:" + zurich + "\ns.csv:1:" + zurich + "\nlate.csv:1:" + zurich +
                      "\n");
        EXPECT_EQ(search(patternSearch({"caf\xC3\xA9"}, false, true, matchCase), paths),
                  matchCase ? ""
                            : "u.csv:1:" + zurich + "\nw.csv:1:" + zurich + "\ns.csv:1:" + zurich +
                                  "\nlate.csv:1:" + zurich + "\n");
    }
    // Only the UTF-8 and cp1252 files have a second line, so they alone give a row for "cafés".
    EXPECT_EQ(search(patternSearch({"CAF\xC3\x89S"}, true, false, false), paths),
              "u.csv:2:2,caf\xC3\xA9s\nw.csv:2:2,caf\xC3\xA9s\n");
}

// Rows of a long file read in blocks of a few bytes are those of PCRE2 run on each line alone.
TEST_F(PatternSearchTest, BlockEdgesChangeNothing) {
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text += std::to_string(i) + ",";
        text += i % 7 == 0 ? "Brightwater" : i % 5 == 0 ? "bright water" : "Oakville";
        text += i % 11 == 0 ? ",2024-01-" + std::to_string(10 + i % 20) : ",n/a";
        text += i % 13 == 0 ? " Caf\xC3\xA9\r\n" : "\n";
    }
    const std::string path = dir.write("long.csv", text);
    // Trailing CRs are dropped so PCRE2 sees each line as the searcher does, which is what
    // "Caf\xC3\xA9$" relies on.
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> all;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            all.push_back(line);
        }
        return all;
    }();
    // Keeps only line number and term, so the comparison ignores how the matched text is passed.
    struct Rows final : gs::search::RowOutput {
        std::string text;
        void row(std::uint64_t number, std::string_view, std::uint32_t term) override {
            text += std::to_string(number) + ":" + std::to_string(term) + "\n";
        }
    };
    struct Case {
        std::string pattern;
        bool regex;
        bool words;
    };
    const std::vector<Case> cases = {
        {"Brightw[a-z]+er", true, false}, {"\\d{4}-\\d{2}-\\d\\d", true, false}, {"^\\d+5,", true, false},
        {"Caf\xC3\xA9$", true, false},   {"water,2024", true, false},              {"bright water", false, true},
        {"(?<!\\d)0,", true, false},     {"CAF\xC3\x89", true, false},
        {"Q|", true, true}}; // empty between two non-word characters only, as after a block's last line
    for (const auto& [pattern, regex, words] : cases) {
        for (const bool matchCase : {true, false}) {
            SCOPED_TRACE(pattern + (matchCase ? " matching case" : " ignoring case"));
            const SearchOptions options = patternSearch({pattern}, regex, words, matchCase);
            // The compiled term is tested on each stored line alone, giving the rows any block
            // split must reproduce, each with term 0.
            const auto term = gs::search::TermPattern::compile(pattern, matchCase, regex, words);
            ASSERT_NE(term, nullptr);
            gs::search::PatternScratch scratch;
            std::string expected;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (term->test(lines[i], false, scratch) == gs::search::LineTest::Match)
                    expected += std::to_string(i + 1) + ":0\n";
            }
            const gs::search::CompiledQuery query(options);
            // Blocks of 7 bytes are shorter than most lines, so lines, CR LF pairs and matches are
            // cut across block edges; 64 and the normal size cut them less often.
            for (const std::size_t block : {std::size_t{7}, std::size_t{64}, gs::search::FileSearcher::kBlockSize}) {
                gs::search::FileSearcher searcher(query);
                searcher.setPieceSizes(block, 64);
                Rows rows;
                EXPECT_FALSE(searcher.search(path, rows).error.has_value());
                EXPECT_EQ(rows.text, expected) << "blocks of " << block;
            }
        }
    }
}

TEST_F(PatternSearchTest, WithinAColumnAnchorsAtTheField) {
    const std::string path = dir.write("col.csv", "id,name,town\n"
                                                  "1,Brightwater,Oakville\n"
                                                  "2,\"Oakville, Brightwater\",Marrowdale\n"
                                                  "3,x Brightwater,Brightwater\n"
                                                  "4,Brightwaters,Oak\n");
    // Case is ignored and entireLine is off, so a row is just "col.csv:N:".
    auto rows = [&](const std::string& pattern, bool regex, bool words, const std::string& column) {
        SearchOptions o = patternSearch({pattern}, regex, words, false);
        o.entireLine = false;
        o.column = column;
        return search(o, {path});
    };
    // ^ anchors at the start of the field, not the line: row 3's quoted name "Oakville,
    // Brightwater" and row 4's "x Brightwater" don't match.
    EXPECT_EQ(rows("^Brightwater", true, false, "name"), "col.csv:2:\ncol.csv:5:\n");
    EXPECT_EQ(rows("^Brightwater$", true, false, "name"), "col.csv:2:\n");
    // The column named by number 2 is name, and $ holds at the end of the quoted field, so row 3
    // matches.
    EXPECT_EQ(rows("Brightwater$", true, false, "2"), "col.csv:2:\ncol.csv:3:\ncol.csv:4:\n");
    EXPECT_EQ(rows("^O", true, false, "town"), "col.csv:2:\ncol.csv:5:\n");
    // The header row's "town" would match too, yet is not among the rows.
    EXPECT_EQ(rows("^\\w+$", true, false, "town"), "col.csv:2:\ncol.csv:3:\ncol.csv:4:\ncol.csv:5:\n");
    EXPECT_EQ(rows("Brightwater", false, true, "name"), "col.csv:2:\ncol.csv:3:\ncol.csv:4:\n");
    // Oakville is not the whole word Oak, so only row 5 matches.
    EXPECT_EQ(rows("Oak", false, true, "town"), "col.csv:5:\n");
}

TEST(PatternErrors, NamePatternPositionAndReason) {
    // The message names the first refused term, "a(b", so "[z-a]" after it is not reported.
    SearchOptions o = patternSearch({"fine", "a(b", "[z-a]"}, true, false, false);
    const auto error = gs::search::firstPatternError(o);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "invalid regular expression \"a(b\" at position 3: missing closing parenthesis");
    // Positions count characters, not bytes.
    o.terms = {"ee**"};
    const auto ascii = gs::search::firstPatternError(o);
    // Each é takes two bytes, so equal positions for "ee**" and "éé**" show that positions count
    // characters.
    o.terms = {"\xC3\xA9\xC3\xA9**"};
    const auto accented = gs::search::firstPatternError(o);
    ASSERT_TRUE(ascii.has_value() && accented.has_value());
    EXPECT_EQ(accented->position, ascii->position);
    EXPECT_EQ(accented->reason, ascii->reason);
    // A named group with a back-reference is accepted.
    o.terms = {"(?<w>x)\\k<w>", "\\d+"};
    EXPECT_FALSE(gs::search::firstPatternError(o).has_value());
    o.regex = false; // literal texts are never refused
    o.terms = {"a(b"};
    EXPECT_FALSE(gs::search::firstPatternError(o).has_value());
}

// A line on which PCRE2 reaches its limit gives no row; the file is named and the rest searched.
TEST_F(PatternSearchTest, MatchLimitNamesTheFile) {
    const std::string hard = dir.write("hard.csv", "aaab\n" + std::string(40, 'a') + "cb\nlast aab\n");
    const std::string easy = dir.write("easy.csv", "aab\n");
    struct Sink final : RecordingSink {
        void patternLimitHit(std::size_t, std::string_view path) override {
            transcript += "limit " + std::string(path.substr(path.rfind('/') + 1)) + "\n";
        }
    };
    Sink sink;
    const auto summary =
        gs::search::SearchEngine(patternSearch({"(a+)+b"}, true, false, true), {2}).run({hard, easy}, sink);
    // The limit notice for hard.csv comes after its remaining rows and before the next file's
    // rows.
    EXPECT_EQ(sink.transcript, "hard.csv:1:aaab\nhard.csv:3:last aab\nlimit hard.csv\neasy.csv:1:aab\n");
    EXPECT_EQ(summary.filesAtPatternLimit, 1u);
    // The path list repeats hard.csv, yet the notice counts 2 files and names each once, in
    // first-seen order.
    EXPECT_EQ(gs::search::patternLimitNotice({hard, easy, hard}, 10),
              "The regular expression was too complex for some lines of 2 files (PCRE2's match or depth limit); "
              "those lines gave no rows:\n" +
                  hard + "\n" + easy + "\n");
}

// Each case gives the texts of which at least one must appear in a matching line, or none when no
// such list is produced, and the lineLocal flag. In these cases lineLocal is false for $,
// lookbehind, (?i), \x escapes, an unmatched ")" and "{,2}". One-byte texts such as "a" or "c" are
// never required, which is why "ab*c" and "ab|c" give none.
TEST(PatternLiterals, RequiredTextsAndContext) {
    struct Case {
        const char* pattern;
        std::vector<std::string> required; // empty: none
        bool lineLocal;
    };
    const Case cases[] = {
        {"Brightw[a-z]+er", {"Brightw"}, true},
        {"(Quillfeather|Marrowdale)", {"Quillfeather", "Marrowdale"}, true},
        {"\\b[A-Z][a-z]+ville\\b", {"ville"}, true},
        {"\\d{4}-\\d{2}-\\d{2}", {}, true},
        {"colou?r", {"colour", "color"}, true},
        {"(ab|cd)?ef", {"abef", "cdef", "ef"}, true},
        {"x+yz", {"yz"}, true},
        {"ab*c", {}, true}, // neither "a" nor "c" is long enough
        {"abc$", {"abc"}, false},
        {"(?<=,)Oak", {"Oak"}, false},
        {"(?i)abc", {}, false},
        {"\\Qa.b\\E", {"a.b"}, true},
        {"\\Qa.bc\\E+", {"a.b"}, true}, // the quantifier takes the last character only
        {"\\Qa.bc\\E?", {}, true},
        {"ab\\E?cd", {"abcd", "acd"}, true},
        {"a{2}bc", {"bc"}, true},
        {"a{,2}bc", {}, false}, // a brace this reading does not know
        {"[Bb]right", {"Bright", "bright"}, true},
        {"[^B]right", {"right"}, true},
        {"ab|c", {}, true},
        {"\\x41bc", {}, false},
        {"ab)", {}, false},
        {"Stra\xC3\x9F"
         "e",
         {"Stra\xC3\x9F"
          "e"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const auto read = gs::search::readPatternLiterals(c.pattern);
        if (c.required.empty())
            EXPECT_FALSE(read.required.has_value());
        else
            EXPECT_EQ(read.required.value_or(std::vector<std::string>{}), c.required);
        EXPECT_EQ(read.lineLocal, c.lineLocal);
    }
}

// Letters and digits beyond ASCII count as word characters, while non-breaking space, typographic
// punctuation and emoji do not.
TEST(WordCharacters, LettersDigitsAndUnderscore) {
    for (const char32_t c : {U'a', U'Z', U'0', U'_', U'\u00E9', U'\u00DF', U'\u0416', U'\u4E2D', U'\u0663'})
        EXPECT_TRUE(gs::search::isWordCharacter(c)) << static_cast<std::uint32_t>(c);
    for (const char32_t c : {U' ', U'-', U',', U'\u00A0', U'\u2019', U'\u00BF', U'\u2014', U'\U0001F600'})
        EXPECT_FALSE(gs::search::isWordCharacter(c)) << static_cast<std::uint32_t>(c);
}

} // namespace
