#include "search/RecordSearcher.h"

#include "common/CsvFields.h"
#include "common/TextDecoding.h"
#include "search/ColumnScope.h"
#include "search/CompiledQuery.h"
#include "search/FileSearcher.h"
#include "search/PatternMatcher.h"

#include <algorithm>
#include <cstring>

namespace gs::search {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The record's bytes without the line break that ends it.
std::string_view recordBytes(const char* begin, const char* next) {
    const char* end = next;
    if (end > begin && end[-1] == '\n')
        --end;
    if (end > begin && end[-1] == '\r')
        --end;
    return {begin, static_cast<std::size_t>(end - begin)};
}

// A text that every matching record holds as these bytes, in UTF-8 and Windows-1252 alike, ignoring
// ASCII case when asked: plain ASCII without quotes or line breaks (which a quoted field writes
// otherwise).
bool usableLiteral(std::string_view text) {
    return !text.empty() && isAscii(text) && text.find_first_of("\"\r\n") == std::string_view::npos;
}

} // namespace

// The fields of the record being tested, as UTF-8.
class RecordSearcher::Fields final : public where::FieldSource {
public:
    // Room for every field up front: views of decoded fields stay put while the record is tested.
    explicit Fields(RecordSearcher& searcher) : m_searcher(searcher) {
        if (searcher.m_decodedFields.size() < searcher.m_fields.size())
            searcher.m_decodedFields.resize(searcher.m_fields.size());
    }
    std::optional<std::string_view> field(std::size_t index) override {
        const csv::RecordFields& fields = m_searcher.m_fields;
        if (index >= fields.size())
            return std::nullopt;
        return m_searcher.decoded(fields[index], m_searcher.m_decodedFields[index]);
    }

private:
    RecordSearcher& m_searcher;
};

RecordSearcher::RecordSearcher(const CompiledQuery& query)
    : m_query(query), m_scratch(query.patterns() ? std::make_unique<PatternScratch>() : nullptr) {
    const SearchOptions& options = query.options();
    if (!isBlankText(options.where)) {
        where::ParseError error;
        m_condition = where::Condition::parse(options.where, options.matchCase, error);
        // The caller checks the condition before the search; one that does not parse matches nothing.
        if (m_condition)
            m_binding = std::make_unique<where::Condition::Binding>(*m_condition);
    }
    std::optional<std::string> literal = m_condition ? m_condition->requiredLiteral() : std::nullopt;
    // A pattern's text is no literal the record must hold.
    if ((!literal || !usableLiteral(*literal)) && options.mode == Mode::Single && query.hasTerms() && !query.patterns())
        literal = options.text;
    if (literal && usableLiteral(*literal)) {
        m_prefilter.emplace(*literal, !options.matchCase);
        m_literal = *literal;
    }
}

RecordSearcher::~RecordSearcher() = default;

SearchResult RecordSearcher::search(const std::string& path, RowOutput& out, const std::atomic<bool>* cancelled,
                                    const std::atomic<bool>* aborted) {
    m_out = &out;
    m_cancelled = cancelled;
    m_aborted = aborted;
    m_first = true;
    m_headerPending = true;
    m_carrying = false;
    m_carry.clear();
    m_linesBefore = 0;
    m_patternLimit = false;
    if (!isBlankText(m_query.options().where) && !m_condition)
        return {};
    if (auto error = m_reader.open(path, false, m_query.inputs()))
        return {std::move(error)};
    return finished(searchBlocks());
}

SearchResult RecordSearcher::resume(RowOutput& out) {
    m_out = &out;
    return finished(searchBlocks());
}

SearchResult RecordSearcher::finished(SearchResult result) const {
    if (!result.paused) {
        result.patternLimit = m_patternLimit;
        result.bytesRead = m_reader.bytesRead();
    }
    return result;
}

bool RecordSearcher::stopWanted() const {
    return (m_cancelled && m_cancelled->load(std::memory_order_relaxed)) ||
           (m_aborted && m_aborted->load(std::memory_order_relaxed));
}

std::uint64_t RecordSearcher::lineNumberAt(const char* lineStart) {
    if (!m_query.options().lineNumber)
        return 0;
    m_linesBefore += countNewlines(m_countedTo, lineStart);
    m_countedTo = lineStart;
    return m_linesBefore + 1;
}

std::string_view RecordSearcher::decoded(std::string_view bytes, std::string& scratch) {
    if (isAscii(bytes) || m_encoding.encodingOf(m_reader) == Encoding::Utf8)
        return bytes;
    scratch.clear();
    appendWindows1252AsUtf8(scratch, bytes);
    return scratch;
}

SearchResult RecordSearcher::searchBlocks() {
    RowOutput& out = *m_out;
    for (;;) {
        if (auto error = m_reader.readLines())
            return {std::move(error)};
        if (m_first) {
            m_encoding.start(m_reader.markedEncoding());
            m_first = false;
        }
        const char* const begin = m_reader.begin();
        const char* const end = m_reader.linesEnd();
        m_countedTo = begin;
        m_encoding.forgetDecoded();
        const char* from = begin;
        if (m_headerPending && !readHeader(begin, end, from))
            return {std::nullopt, false, true};
        if (!m_headerPending) {
            if (m_carrying)
                from = continueCarry(from, end);
            if (!m_carrying)
                scan(from, end);
            if (m_carrying && m_reader.atEnd()) {
                // A quote still open at the end of the file: the record ends with it.
                m_carrying = false;
                m_fields.readAll(m_carry, m_delimiter);
                recordRead(m_carry.data(), m_carry.data() + m_carry.size(), m_carryLine);
            }
        }
        m_encoding.blockSearched(m_reader, out);
        if (m_query.options().lineNumber)
            m_linesBefore += countNewlines(m_countedTo, end);
        m_reader.dropLines();
        if (m_reader.done() || stopWanted())
            return {};
        if (!out.keepGoing())
            return {std::nullopt, true};
    }
}

bool RecordSearcher::readHeader(const char* begin, const char* end, const char*& next) {
    std::string scratch;
    if (!m_carrying) {
        const char* lineEnd = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        std::string_view firstLine(begin, static_cast<std::size_t>((lineEnd ? lineEnd : end) - begin));
        m_headerLine = decoded(firstLine, scratch);
        m_delimiter = csv::detectDelimiter(m_headerLine);
        m_delimiterInLiteral = m_literal.find(m_delimiter) != std::string::npos;
    }
    // A quote left open in the header carries it on into the next block, as it does any record.
    std::size_t before = 0;
    if (m_carrying) {
        before = m_carry.size();
        m_carry.append(begin, end);
    }
    const char* const headerBegin = m_carrying ? m_carry.data() : begin;
    const char* const available = m_carrying ? m_carry.data() + m_carry.size() : end;
    const char* headerEnd = csv::recordEnd(headerBegin, available, m_delimiter);
    if (!headerEnd) {
        if (!m_reader.atEnd() && static_cast<std::size_t>(available - headerBegin) <= kMostRecordBytes) {
            if (!m_carrying)
                m_carry.assign(begin, end);
            m_carrying = true;
            next = end;
            return true;
        }
        headerEnd = available; // it ends with the file, or with this block past the most a record may hold
    }
    next = begin + (static_cast<std::size_t>(headerEnd - headerBegin) - before);
    std::string_view bytes = recordBytes(headerBegin, headerEnd);
    std::string text(decoded(bytes, scratch));
    m_carrying = false;
    m_carry.clear();
    m_headerPending = false;
    if (std::string_view(text).starts_with(kUtf8Bom))
        text.erase(0, kUtf8Bom.size());
    csv::RecordFields names;
    names.readAll(text, m_delimiter);
    if (m_binding && !m_binding->bind(names.views(), m_delimiter == ';' || m_delimiter == '\t'))
        return false;
    m_columnIndex.reset();
    if (m_query.options().inColumn()) {
        m_columnIndex = csv::columnIndex(m_headerLine, m_delimiter, m_query.options().column);
        if (!m_columnIndex)
            return false;
    }
    return true;
}

void RecordSearcher::startCarry(const char* from, const char* end) {
    m_carrying = true;
    m_carryLine = lineNumberAt(from);
    m_carry.assign(from, end);
}

const char* RecordSearcher::continueCarry(const char* begin, const char* end) {
    const std::size_t before = m_carry.size();
    m_carry.append(begin, end);
    const char* carried = m_carry.data();
    const char* next = csv::recordEnd(carried, carried + m_carry.size(), m_delimiter);
    if (!next) {
        if (m_carry.size() <= kMostRecordBytes)
            return end;
        // Rather than hold the rest of the file, the record ends with this block.
        next = carried + m_carry.size();
    }
    m_carrying = false;
    const std::size_t used = static_cast<std::size_t>(next - carried) - before;
    m_carry.resize(static_cast<std::size_t>(next - carried));
    m_fields.readAll(m_carry, m_delimiter);
    recordRead(m_carry.data(), m_carry.data() + m_carry.size(), m_carryLine);
    return begin + used;
}

void RecordSearcher::scan(const char* from, const char* end) {
    const LiteralFinder* finder = m_prefilter ? &*m_prefilter : nullptr;
    // Ignoring case, a few characters outside ASCII fold into ASCII letters: such a block is read whole.
    if (finder && !m_query.options().matchCase && holdsFoldingIntoAscii(from, end))
        finder = nullptr;
    const char* p = from;
    const char* hit = nullptr;
    bool hitKnown = false; // hit is the first occurrence at or after p (none when null)
    while (p < end) {
        const char* start = p;
        if (finder) {
            if (!hitKnown || (hit && hit < p)) {
                hit = finder->find(p, end);
                hitKnown = true;
            }
            const char* target = hit ? lineStartOf(p, hit) : end;
            // A quote that closes a field with more of its text after it is no part of the field's
            // text: the text may hold the literal where the bytes do not ("a"b holds ab).
            const char* folding = nextFoldingLine(p, target, m_delimiter, m_delimiterInLiteral, false);
            const bool candidate = hit || folding != target;
            target = folding;
            const char* spanning = passWholeRecords(p, target, m_delimiter);
            if (spanning == target && !candidate)
                return;
            if (spanning != target) {
                // A record that goes on past its line starts before the line of the text.
                const char* next = csv::recordEnd(spanning, end, m_delimiter);
                if (!next) {
                    startCarry(spanning, end);
                    return;
                }
                if (next <= target) {
                    p = next;
                    continue;
                }
                start = spanning; // it holds the text
            } else {
                start = target;
            }
        }
        const char* next = m_fields.read(start, end, m_delimiter);
        if (!next) {
            startCarry(start, end);
            return;
        }
        recordRead(start, next, lineNumberAt(start));
        p = next;
    }
}

void RecordSearcher::recordRead(const char* begin, const char* next, std::uint64_t lineNumber) {
    Fields fields(*this);
    if (m_binding && !m_binding->matches(fields))
        return;
    const SearchOptions& options = m_query.options();
    m_rows.clear();
    const std::string_view bytes = recordBytes(begin, next);
    if (m_query.hasTerms()) {
        std::string_view text;
        if (m_columnIndex) {
            const auto field = fields.field(*m_columnIndex);
            if (!field)
                return;
            text = *field;
        } else {
            text = decoded(bytes, m_recordText);
        }
        const auto& terms = m_query.terms();
        const PatternQuery* patterns = m_query.patterns();
        for (std::uint32_t t = 0; t < terms.size(); ++t) {
            bool found = false;
            if (patterns) {
                const TermPattern* pattern = patterns->pattern(t);
                const LineTest test = pattern ? pattern->test(text, false, *m_scratch) : LineTest::NoMatch;
                m_patternLimit = m_patternLimit || test == LineTest::LimitHit;
                found = test == LineTest::Match;
            } else {
                found = options.matchCase ? text.find(terms[t].text) != std::string_view::npos
                                          : containsFolded(text, terms[t].folded);
            }
            if (found) {
                m_rows.push_back(t);
                if (!options.matchedTerm)
                    break; // one row a record
            }
        }
        if (m_rows.empty())
            return;
    } else {
        m_rows.push_back(0);
    }
    RowOutput& out = *m_out;
    if (!options.entireLine) {
        for (const std::uint32_t term : m_rows)
            out.row(lineNumber, {}, term);
        return;
    }
    if (m_encoding.holdRow(lineNumber, bytes, m_rows, m_rows, m_reader, out))
        return;
    m_encoding.forgetDecoded();
    const std::string_view text = decoded(bytes, m_recordText);
    for (const std::uint32_t term : m_rows)
        out.row(lineNumber, text, term);
}

} // namespace gs::search
