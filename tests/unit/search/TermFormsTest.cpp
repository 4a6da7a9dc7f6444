#include "common/TextDecoding.h"
#include "search/FileSearcher.h"
#include "search/SearchEngine.h"

#include "RecordingSink.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using gs::search::SearchOptions;

// The text in Windows-1252 (every character of it has a byte there).
std::string to1252(std::string_view utf8) {
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = gs::nextCodePoint(utf8, pos);
        int byte = 0;
        while (byte < 256 && gs::windows1252ToCodePoint(static_cast<unsigned char>(byte)) != c)
            ++byte;
        EXPECT_LT(byte, 256) << "no Windows-1252 byte for U+" << std::hex << static_cast<unsigned>(c);
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

// What a plain search of each decoded line finds: name:number:line rows.
std::string plainSearch(const std::string& name, std::string_view bytes, const std::string& term, bool matchCase) {
    const std::string text = gs::decodeToUtf8(bytes);
    const std::u32string folded = gs::foldedCodePoints(term);
    std::string rows;
    std::size_t start = 0;
    for (std::uint64_t number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        const bool broken = end != std::string::npos;
        if (!broken)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (broken && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (matchCase ? line.find(term) != std::string_view::npos : gs::containsFolded(line, folded))
            rows += name + ":" + std::to_string(number) + ":" + std::string(line) + "\n";
        start = end + 1;
    }
    return rows;
}

// Lines of exactly 64 bytes in their file's encoding, so that read blocks end after known lines.
constexpr std::size_t kLine = 64;
constexpr std::size_t kLinesPerBlock = gs::search::FileSearcher::kBlockSize / kLine;

std::string padded(std::string line, bool termAtEnd) {
    EXPECT_LT(line.size(), kLine);
    const std::string pad(kLine - 1 - line.size(), '.');
    return (termAtEnd ? pad + line : line + pad) + "\n";
}

} // namespace

// A term with letters outside ASCII is found through the ways a file may write it (its bytes in
// UTF-8 and in Windows-1252, each case variant of its letters), anchored on ASCII bytes they share.
// The rows are those of a plain search of each decoded line: in files of each encoding, next to near
// misses and to the same bytes read the other way, with the term at the start and the end of read
// blocks, at the end of a file without a final line break, and in a file whose last line makes it
// Windows-1252.
TEST(TermForms, SameRowsAsAPlainSearchOfTheDecodedLines) {
    // Words that fit Windows-1252, and some that only UTF-8 can hold.
    const std::vector<std::string> words = {"Z\xC3\xBCrich",
                                            "Z\xC3\x9CRICH",
                                            "z\xC3\xBCrich",
                                            "Zurich",
                                            "Zarich",
                                            "Z\xC3\xA4rich",
                                            "Z\xC3\xBC",
                                            "rich",
                                            "Stra\xC3\x9F"
                                            "e",
                                            "STRASSE",
                                            "\xC3\xA9t\xC3\xA9",
                                            "\xC3\x89T\xC3\x89",
                                            "et\xC3\xA9",
                                            "\xC3\xA9#",
                                            "\xC3\x89#",
                                            "e#",
                                            "t",
                                            "Z",
                                            "M\xC3\xBCnchen",
                                            "M\xC3\x9CNCHEN",
                                            "Munchen",
                                            "M\xC3\xBCnchhausen",
                                            "nchen"};
    const std::vector<std::string> utf8Only = {"\xC5\xBFtra\xC3\x9F"
                                               "e",
                                               "STRA\xE1\xBA\x9E"
                                               "E",
                                               "\xE2\x82\xAC"
                                               "Z\xC3\xBCrich"};
    std::mt19937 random(7);
    auto lineOf = [&](bool anyWord) {
        std::string line;
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
            const bool rare = anyWord && random() % 8 == 0;
            line += (rare ? utf8Only[random() % utf8Only.size()] : words[random() % words.size()]) +
                    (random() % 2 ? " " : "");
        }
        return line;
    };
    // Two blocks and a half; the last line of the first block ends with the term and the first line
    // of the second begins with it.
    auto linesOf = [&](bool anyWord, std::size_t count) {
        std::vector<std::string> lines;
        for (std::size_t n = 1; n <= count; ++n)
            lines.push_back(n == kLinesPerBlock       ? "Z\xC3\x9CRICH"
                            : n == kLinesPerBlock + 1 ? "z\xC3\xBCrich"
                                                      : lineOf(anyWord));
        return lines;
    };
    std::string utf8;
    for (const std::string& line : linesOf(true, 5 * kLinesPerBlock / 2))
        utf8 += padded(line, line == "Z\xC3\x9CRICH");
    utf8 += "1,Z\xC3\xBCrich"; // no final line break
    std::string windows1252;
    for (const std::string& line : linesOf(false, 5 * kLinesPerBlock / 2))
        windows1252 += padded(to1252(line), line == "Z\xC3\x9CRICH");
    // Bytes of the term in the other encoding: "ZÃ¼rich" in Windows-1252, nothing in UTF-8.
    windows1252 += "Z\xC3\xBCrich;Z\xFCrich\r\nZ\xC3\xBCrich\r\n1,Z\xDCRICH";
    // UTF-8 up to a last line that only Windows-1252 reads.
    const std::string late1252 = utf8 + "\nZ\xFCrich\n";
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"utf8.csv", utf8},
        {"w1252.csv", windows1252},
        {"late1252.csv", late1252},
        // After a mark ill-formed bytes are read as U+FFFD: a stray lead byte takes nothing of the term.
        // The term's bytes in both encodings on the line that shows which one the file has.
        {"both.csv", "Z\xC3\xBCrich;Z\xFCrich\n"},
        {"bom.csv", "\xEF\xBB\xBFx\xE2Z\xC3\xBCrich\n\xC3Z\xC3\x9CRICH\xC3\n\xF0\x9F"
                    "e\xCC\x81t\xC3\xA9\n"}};
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files)
        paths.push_back(dir.write(name, bytes));

    const std::vector<std::string> terms = {"Z\xC3\xBCrich",
                                            "z\xC3\xBCRICH",
                                            "Stra\xC3\x9F"
                                            "e",
                                            "\xC3\xA9t\xC3\xA9",
                                            "\xC3\xA9#",
                                            "\xE2\x82\xAC"
                                            "Z\xC3\xBC",
                                            "\xC3\xBCnchen"};
    for (const bool matchCase : {true, false}) {
        for (const std::string& term : terms) {
            SCOPED_TRACE(term + (matchCase ? ", matching case" : ", ignoring case"));
            std::string expected;
            for (const auto& [name, bytes] : files)
                expected += plainSearch(name, bytes, term, matchCase);
            SearchOptions options;
            options.text = term;
            options.entireLine = true;
            options.lineNumber = true;
            options.matchCase = matchCase;
            EXPECT_EQ(search(options, paths), expected);
        }
    }
}
