#include "search/ColumnScope.h"

#include "common/CpuFeatures.h"
#include "search/ByteSearch.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace gs::search {

namespace {

const char* find(const char* from, const char* to, char c) {
    const void* at = from < to ? std::memchr(from, c, static_cast<std::size_t>(to - from)) : nullptr;
    return at ? static_cast<const char*>(at) : to;
}

// The bits above bit i.
std::uint64_t upTo(int i) {
    return i >= 63 ? 0 : ~((std::uint64_t{2} << i) - 1);
}

// Where the quotes, line breaks and field starts' predecessors (delimiters and line breaks) lie
// in a stretch of at most 64 bytes: bit i stands for byte i.
struct Masks {
    std::uint64_t quotes = 0;
    std::uint64_t breaks = 0;
    std::uint64_t starts = 0;
};

Masks masksPlain(const char* p, std::size_t length, char delimiter) {
    Masks m;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        m.quotes |= p[i] == '"' ? bit : 0;
        m.breaks |= p[i] == '\n' ? bit : 0;
        m.starts |= (p[i] == '\n' || p[i] == delimiter) ? bit : 0;
    }
    return m;
}

struct PlainStretch {
    static std::uint64_t quotes(const char* p) { return masksPlain(p, 64, '"').quotes; }
    static Masks masks(const char* p, char delimiter) { return masksPlain(p, 64, delimiter); }
};

#ifdef GS_X86
struct Avx2Stretch {
    __attribute__((target("avx2"))) static std::uint64_t bitsOf(const char* p, __m256i byte) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        return static_cast<std::uint64_t>(
                   static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, byte)))) |
               (static_cast<std::uint64_t>(
                    static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, byte))))
                << 32);
    }
    __attribute__((target("avx2"))) static std::uint64_t quotes(const char* p) {
        return bitsOf(p, _mm256_set1_epi8('"'));
    }
    __attribute__((target("avx2"))) static Masks masks(const char* p, char delimiter) {
        Masks m;
        m.quotes = bitsOf(p, _mm256_set1_epi8('"'));
        m.breaks = bitsOf(p, _mm256_set1_epi8('\n'));
        m.starts = m.breaks | bitsOf(p, _mm256_set1_epi8(delimiter));
        return m;
    }
};
#endif

// From a line start outside quotes: the start of the first line, before to, whose record goes on
// past its line break, or to when every record up to there ends on its own line. Quotes are
// walked one by one: a quote after a delimiter or a line start opens a quoted field, which ends at
// the next lone quote; a line break before that means that the record spans lines.
template <typename Stretch> const char* passRecordsByQuote(const char* from, const char* to, char delimiter) {
    bool quoted = false;
    const char* openAt = nullptr;
    std::uint64_t startCarry = 1; // the byte before from ends a line
    bool skipFirst = false;       // the first byte of the next stretch is the second quote of a pair
    for (const char* base = from; base < to; base += 64) {
        const bool whole = to - base >= 64;
        if (whole && !quoted && Stretch::quotes(base) == 0) {
            startCarry = base[63] == '\n' || base[63] == delimiter; // skipFirst is only ever set when quoted
            continue;
        }
        const Masks m =
            whole ? Stretch::masks(base, delimiter) : masksPlain(base, static_cast<std::size_t>(to - base), delimiter);
        const std::uint64_t afterStart = (m.starts << 1) | startCarry;
        startCarry = m.starts >> 63;
        std::uint64_t quotes = m.quotes;
        std::uint64_t breaks = m.breaks;
        if (skipFirst) {
            quotes &= ~std::uint64_t{1};
            skipFirst = false;
        }
        for (;;) {
            if (!quoted) {
                const std::uint64_t openers = quotes & afterStart;
                if (!openers)
                    break;
                const int i = std::countr_zero(openers);
                quoted = true;
                openAt = base + i;
                quotes &= upTo(i);
                breaks &= upTo(i);
                continue;
            }
            const std::uint64_t stops = quotes | breaks;
            if (!stops)
                break;
            const int j = std::countr_zero(stops);
            if ((breaks >> j) & 1)
                return lineStartOf(from, openAt);
            quotes &= upTo(j);
            breaks &= upTo(j);
            const bool doubled = j < 63 ? ((quotes >> (j + 1)) & 1) != 0 : (base + 64 < to && base[64] == '"');
            if (!doubled) {
                quoted = false;
            } else if (j < 63) {
                quotes &= upTo(j + 1);
            } else {
                skipFirst = true;
            }
        }
    }
    return quoted ? lineStartOf(from, openAt) : to;
}

std::uint64_t prefixXor(std::uint64_t bits) {
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

// As passRecordsByQuote, for text whose quotes all open a field, double a quote or close a field,
// as well-formed delimited text has it: then every quote toggles between inside and outside, so the
// quoted bytes of a stretch follow from its quotes alone, without a branch per quote. A stretch
// where that does not hold (a quote inside an unquoted field, a line break inside quotes) is read
// quote by quote from the start of its line.
template <typename Stretch> const char* passRecords(const char* from, const char* to, char delimiter) {
    std::uint64_t startCarry = 1;  // the byte before the stretch ends a line or a field
    std::uint64_t insideCarry = 0; // all ones when the stretch starts inside quotes
    std::uint64_t closerCarry = 0; // the byte before the stretch is a quote that left quotes
    const char* lastOpener = nullptr;
    const char* base = from;
    while (base < to) {
        const bool whole = to - base >= 64;
        if (whole && !insideCarry && Stretch::quotes(base) == 0) {
            startCarry = base[63] == '\n' || base[63] == delimiter;
            closerCarry = 0;
            base += 64;
            continue;
        }
        const Masks m =
            whole ? Stretch::masks(base, delimiter) : masksPlain(base, static_cast<std::size_t>(to - base), delimiter);
        const std::uint64_t inside = prefixXor(m.quotes) ^ insideCarry;
        const std::uint64_t openers = m.quotes & inside;
        const std::uint64_t closers = m.quotes & ~inside;
        const std::uint64_t stray = openers & ~((m.starts << 1) | startCarry) & ~((closers << 1) | closerCarry);
        if ((stray | (m.breaks & inside)) != 0) {
            const char* lineStart = lineStartOf(from, base);
            const char* lineEnd = find(whole ? base + 64 : to, to, '\n');
            const char* next = lineEnd < to ? lineEnd + 1 : to;
            const char* passed = passRecordsByQuote<Stretch>(lineStart, next, delimiter);
            if (passed != next)
                return passed;
            startCarry = 1;
            insideCarry = 0;
            closerCarry = 0;
            base = next;
            continue;
        }
        if (openers)
            lastOpener = base + (63 - std::countl_zero(openers));
        startCarry = m.starts >> 63;
        insideCarry = std::uint64_t{0} - (inside >> 63);
        closerCarry = closers >> 63;
        base += 64;
    }
    // A quoted field still open at the end of the text.
    return insideCarry ? lineStartOf(from, lastOpener) : to;
}

#ifdef GS_X86
__attribute__((target("avx2"), flatten)) const char* passRecordsAvx2(const char* from, const char* to, char delimiter) {
    return passRecords<Avx2Stretch>(from, to, delimiter);
}
#endif

// Whether the quote at q, in [from, to) where from starts a line, may be folded away between two
// characters of its field's text: it is neither the last of its line's content or followed by a
// delimiter (nothing of its field follows), nor the first of its line (nothing precedes it there).
// Without quotes in the terms, a quote beside another one does not count either: what it is
// folded away between holds a quote.
bool quoteFolds(const char* from, const char* to, const char* q, char delimiter, bool delimiterInTerms,
                bool quoteInTerms) {
    const char next = q + 1 < to ? q[1] : '\n';
    if (next == '\n' || next == delimiter || (next == '\r' && (q + 2 >= to || q[2] == '\n')))
        return false;
    const char prev = q > from ? q[-1] : '\n';
    if (prev == '\n')
        return false;
    if (!quoteInTerms && (next == '"' || prev == '"'))
        return false;
    return prev != delimiter || delimiterInTerms;
}

template <typename Stretch>
const char* findFoldingLine(const char* from, const char* to, char delimiter, bool delimiterInTerms,
                            bool quoteInTerms = true) {
    for (const char* base = from; base < to; base += 64) {
        const bool whole = to - base >= 64;
        const auto length = static_cast<std::size_t>(to - base);
        std::uint64_t quotes = whole ? Stretch::quotes(base) : masksPlain(base, length, '"').quotes;
        if (quotes && !quoteInTerms) {
            // Most quotes open or close a field, or are doubled: the byte before or after them is
            // a line break, a delimiter or a quote. Only the others are looked at one by one (a
            // quote at either end of the stretch always).
            const Masks m = whole ? Stretch::masks(base, delimiter) : masksPlain(base, length, delimiter);
            const std::uint64_t delimiters = m.starts & ~m.breaks;
            const std::uint64_t endsAfter = (m.quotes | m.starts) >> 1;
            const std::uint64_t endsBefore = (m.quotes | m.breaks | (delimiterInTerms ? 0 : delimiters)) << 1;
            quotes &= ~endsAfter & ~endsBefore;
        }
        for (; quotes; quotes &= quotes - 1) {
            const char* q = base + std::countr_zero(quotes);
            if (quoteFolds(from, to, q, delimiter, delimiterInTerms, quoteInTerms))
                return lineStartOf(from, q);
        }
    }
    return to;
}

#ifdef GS_X86
__attribute__((target("avx2"), flatten)) const char* findFoldingLineAvx2(const char* from, const char* to,
                                                                           char delimiter, bool delimiterInTerms,
                                                                           bool quoteInTerms) {
    return findFoldingLine<Avx2Stretch>(from, to, delimiter, delimiterInTerms, quoteInTerms);
}
#endif

} // namespace

const char* passWholeRecords(const char* from, const char* to, char delimiter) {
#ifdef GS_X86
    if (haveAvx2())
        return passRecordsAvx2(from, to, delimiter);
#endif
    return passRecords<PlainStretch>(from, to, delimiter);
}

const char* nextFoldingLine(const char* from, const char* to, char delimiter, bool delimiterInTerms,
                            bool quoteInTerms) {
#ifdef GS_X86
    if (haveAvx2())
        return findFoldingLineAvx2(from, to, delimiter, delimiterInTerms, quoteInTerms);
#endif
    return findFoldingLine<PlainStretch>(from, to, delimiter, delimiterInTerms, quoteInTerms);
}

const char* ColumnScope::nextFoldingLine(const char* from, const char* to, bool delimiterInTerms) const {
    return search::nextFoldingLine(from, to, m_delimiter, delimiterInTerms, true);
}

bool ColumnScope::readHeader(std::string_view header) {
    m_delimiter = csv::detectDelimiter(header);
    const auto index = csv::columnIndex(header, m_delimiter, m_column);
    m_index = index.value_or(0);
    return index.has_value();
}

void ColumnScope::passHeader(std::string_view bytes, const char* next) {
    m_state = {};
    csv::skipLine(bytes, m_delimiter, m_state);
    m_inHeader = m_state.inQuotes;
    m_at = next;
}

const char* ColumnScope::passWholeRecords(const char* from, const char* to) const {
#ifdef GS_X86
    if (haveAvx2())
        return passRecordsAvx2(from, to, m_delimiter);
#endif
    return passRecords<PlainStretch>(from, to, m_delimiter);
}

void ColumnScope::advanceTo(const char* to) {
    const char* p = m_at;
    while (p < to) {
        if (!m_state.inQuotes) {
            m_inHeader = false;
            p = passWholeRecords(p, to);
            if (p == to)
                break;
        }
        // A record that spans lines is read line by line until it ends.
        const char* lineEnd = find(p, to, '\n');
        csv::skipLine(std::string_view(p, static_cast<std::size_t>(lineEnd - p)), m_delimiter, m_state);
        p = lineEnd < to ? lineEnd + 1 : to;
    }
    if (to > m_at)
        m_at = to;
}

void ColumnScope::startPieces() {
    m_walk = m_state.inQuotes ? Walk::Quoted : Walk::FieldStart;
    m_walkField = m_state.inQuotes ? m_state.field : 0;
    m_walkInHeader = m_inHeader && m_state.inQuotes;
}

void ColumnScope::walkPiece(std::string_view bytes, std::string& field) {
    const bool wanted = !m_walkInHeader;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    // Inside a field, the bytes up to the next quote or delimiter are taken in one step.
    const auto takeUpTo = [&](char stop) {
        const char* at = find(p, end, stop);
        if (wanted && m_walkField == m_index)
            field.append(p, static_cast<std::size_t>(at - p));
        p = at;
    };
    while (p < end) {
        const char c = *p;
        const bool inColumn = wanted && m_walkField == m_index;
        switch (m_walk) {
        case Walk::FieldStart:
            ++p;
            if (c == '"') {
                m_walk = Walk::Quoted;
            } else if (c == m_delimiter) {
                ++m_walkField;
            } else {
                m_walk = Walk::Unquoted;
                if (inColumn)
                    field += c;
            }
            break;
        case Walk::Unquoted:
            takeUpTo(m_delimiter);
            if (p < end) {
                ++p;
                ++m_walkField;
                m_walk = Walk::FieldStart;
            }
            break;
        case Walk::Quoted:
            takeUpTo('"');
            if (p < end) {
                ++p;
                m_walk = Walk::QuoteInQuoted;
            }
            break;
        case Walk::QuoteInQuoted: // the quote before closed the field unless this one doubles it
            ++p;
            if (c == m_delimiter) {
                ++m_walkField;
                m_walk = Walk::FieldStart;
            } else {
                m_walk = c == '"' ? Walk::Quoted : Walk::Unquoted;
                if (inColumn)
                    field += c;
            }
            break;
        }
    }
}

void ColumnScope::endPieces(const char* next) {
    const bool open = m_walk == Walk::Quoted;
    m_state = open ? csv::LineState{m_walkField, true} : csv::LineState{};
    if (!open)
        m_inHeader = false;
    m_at = next;
}

std::optional<std::string_view> ColumnScope::fieldOn(const char* lineStart, const char* contentEnd, const char* next) {
    if (lineStart < m_at)
        return std::nullopt; // the header line
    advanceTo(lineStart);
    if (!m_state.inQuotes)
        m_inHeader = false;
    const bool header = m_inHeader;
    const std::string_view line(lineStart, static_cast<std::size_t>(contentEnd - lineStart));
    const auto span = csv::locateField(line, m_delimiter, m_index, m_state);
    m_at = next;
    if (header || !span)
        return std::nullopt;
    return csv::fieldText(line, *span, m_scratch);
}

} // namespace gs::search
