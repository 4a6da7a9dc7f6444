#include "search/ColumnScope.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using gs::search::ColumnScope;

// Text made mostly of the bytes that matter to records: quotes (lone and doubled), delimiters,
// line breaks (LF and CR LF), and letters.
std::string randomRecords(std::mt19937& random, std::size_t size) {
    static const char* const pieces[] = {"\"",
                                         "\"\"",
                                         ",",
                                         ";",
                                         "\n",
                                         "\r\n",
                                         "a",
                                         "bc",
                                         "de f",
                                         ",\"",
                                         "\",",
                                         "\n\"",
                                         "a long stretch of text without any break"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::string text;
    while (text.size() < size)
        text += pieces[pick(random)];
    return text;
}

// Records as well-formed files hold them: quoted fields with doubled quotes, delimiters and now
// and then a line break, and once in a while a quote inside an unquoted field.
std::string wellFormedRecords(std::mt19937& random, std::size_t size) {
    static const char* const texts[] = {"plain", "with, comma",        "say \"\"hi\"\"", "two\nlines",
                                        "",      "long text of a note"};
    std::string text;
    while (text.size() < size) {
        for (int field = 0; field < 3; ++field) {
            const std::string body = texts[random() % std::size(texts)];
            const bool quoted = body.find_first_of(",\"\n") != std::string::npos || random() % 2 == 0;
            text += field > 0 ? "," : "";
            text += quoted ? "\"" + body + "\"" : (random() % 50 == 0 ? "5\" screen" : body);
        }
        text += random() % 4 == 0 ? "\r\n" : "\n";
    }
    return text;
}

std::vector<std::size_t> lineStarts(const std::string& text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i + 1 < text.size())
            starts.push_back(i + 1);
    }
    return starts;
}

// The field's text on every line, reading each line in turn.
std::vector<std::optional<std::string>> everyLine(const std::string& text, char delimiter, std::size_t column) {
    std::vector<std::optional<std::string>> found;
    gs::csv::LineState state;
    std::string scratch;
    const auto starts = lineStarts(text);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::string_view line(text.data() + starts[i],
                              (i + 1 < starts.size() ? starts[i + 1] - 1 : text.size()) - starts[i]);
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto span = gs::csv::locateField(line, delimiter, column, state);
        found.push_back(span ? std::optional(std::string(gs::csv::fieldText(line, *span, scratch))) : std::nullopt);
    }
    return found;
}

// The scope passes over the lines between those it is asked about, in blocks of whole lines, and
// must know the same record state there as reading every line does: random text, random blocks,
// random lines asked about. The header line (the first) is never asked about.
TEST(ColumnScope, PassingOverLinesKeepsTheRecordState) {
    std::mt19937 random(20261213);
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        const std::size_t size = 50 + random() % 3000;
        const std::string text =
            "h1,h2,h3\n" + (round % 2 == 0 ? randomRecords(random, size) : wellFormedRecords(random, size));
        const std::size_t column = random() % 3;
        const auto expected = everyLine(text, ',', column);
        const auto starts = lineStarts(text);

        ColumnScope scope(std::to_string(column + 1));
        ASSERT_TRUE(scope.readHeader("h1,h2,h3"));
        scope.passHeader("h1,h2,h3", text.data() + starts[1]);
        const unsigned askOneIn = 1 + random() % 8;
        for (std::size_t i = 1; i < starts.size(); ++i) {
            if (random() % 16 == 0) {
                scope.advanceTo(text.data() + starts[i]); // a block ends here; the next starts
                scope.startBlock(text.data() + starts[i]);
            }
            if (random() % askOneIn != 0)
                continue;
            const char* lineStart = text.data() + starts[i];
            const char* next = i + 1 < starts.size() ? text.data() + starts[i + 1] : text.data() + text.size();
            const char* contentEnd = next[-1] == '\n' ? next - 1 : next;
            if (contentEnd > lineStart && contentEnd[-1] == '\r')
                --contentEnd;
            const auto field = scope.fieldOn(lineStart, contentEnd, next);
            ASSERT_EQ(field ? std::optional(std::string(*field)) : std::nullopt, expected[i])
                << "line " << i + 1 << " of\n"
                << text;
        }
    }
}

} // namespace
