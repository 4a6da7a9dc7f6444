#include "csvwhere/CsvRecord.h"

#include <cstring>

namespace gs::csv {

namespace {

// The first delimiter or line break in [from, end), or end.
const char* fieldEnd(const char* from, const char* end, char delimiter) {
    for (const char* p = from; p < end; ++p) {
        if (*p == delimiter || *p == '\n')
            return p;
    }
    return end;
}

// The closing quote of a quoted field whose text starts at from: the first lone quote (a doubled
// one stands for one quote), or nullptr when none comes before end. doubled tells whether any
// doubled quote or line break was passed, so that the text has to be rewritten.
const char* closingQuote(const char* from, const char* end, bool& rewrite) {
    const char* p = from;
    for (;;) {
        const void* at = p < end ? std::memchr(p, '"', static_cast<std::size_t>(end - p)) : nullptr;
        if (!at)
            return nullptr;
        const char* q = static_cast<const char*>(at);
        if (q + 1 < end && q[1] == '"') {
            rewrite = true;
            p = q + 2;
            continue;
        }
        if (!rewrite && std::memchr(from, '\n', static_cast<std::size_t>(q - from)))
            rewrite = true;
        return q;
    }
}

// The text of a quoted field: doubled quotes made one, and CR LF inside it made LF.
void appendQuoted(std::string& out, const char* from, const char* to) {
    for (const char* p = from; p < to; ++p) {
        if (*p == '"' && p + 1 < to && p[1] == '"') {
            out += '"';
            ++p;
        } else if (*p == '\r' && p + 1 < to && p[1] == '\n') {
            continue;
        } else {
            out += *p;
        }
    }
}

} // namespace

const char* RecordFields::read(const char* begin, const char* end, char delimiter) {
    m_pieces.clear();
    m_text.clear();
    const char* p = begin;
    for (;;) {
        if (p < end && *p == '"') {
            bool rewrite = false;
            const char* close = closingQuote(p + 1, end, rewrite);
            if (!close)
                return nullptr;
            // Text after the closing quote stays with the field, as it stands.
            const char* after = close + 1;
            const char* stop = fieldEnd(after, end, delimiter);
            const char* tailEnd = stop;
            if (tailEnd > after && (tailEnd == end || *tailEnd == '\n') && tailEnd[-1] == '\r')
                --tailEnd;
            if (!rewrite && tailEnd == after) {
                m_pieces.push_back({0, static_cast<std::size_t>(close - p - 1), p + 1});
            } else {
                const std::size_t offset = m_text.size();
                appendQuoted(m_text, p + 1, close);
                m_text.append(after, tailEnd);
                m_pieces.push_back({offset, m_text.size() - offset, nullptr});
            }
            p = stop;
        } else {
            const char* stop = fieldEnd(p, end, delimiter);
            const char* textEnd = stop;
            if (textEnd > p && (textEnd == end || *textEnd == '\n') && textEnd[-1] == '\r')
                --textEnd;
            m_pieces.push_back({0, static_cast<std::size_t>(textEnd - p), p});
            p = stop;
        }
        if (p >= end || *p == '\n')
            break;
        ++p; // past the delimiter
    }
    m_views.clear();
    for (const Piece& piece : m_pieces)
        m_views.emplace_back(piece.direct ? piece.direct : m_text.data() + piece.offset, piece.length);
    return p < end ? p + 1 : end;
}

void RecordFields::readAll(std::string_view text, char delimiter) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (read(begin, end, delimiter))
        return;
    // A quote still open at the end of the text: the field runs to the end.
    std::string closed(text);
    closed += '"';
    // read() views point into closed, which dies here: keep the fields in m_text instead.
    read(closed.data(), closed.data() + closed.size(), delimiter);
    std::vector<std::string> copies(m_views.begin(), m_views.end());
    m_text.clear();
    m_pieces.clear();
    for (const std::string& field : copies) {
        m_pieces.push_back({m_text.size(), field.size(), nullptr});
        m_text += field;
    }
    m_views.clear();
    for (const Piece& piece : m_pieces)
        m_views.emplace_back(m_text.data() + piece.offset, piece.length);
}

const char* recordEnd(const char* begin, const char* end, char delimiter) {
    const char* p = begin;
    for (;;) {
        if (p < end && *p == '"') {
            bool rewrite = false;
            const char* close = closingQuote(p + 1, end, rewrite);
            if (!close)
                return nullptr;
            p = fieldEnd(close + 1, end, delimiter);
        } else {
            p = fieldEnd(p, end, delimiter);
        }
        if (p >= end)
            return end;
        if (*p == '\n')
            return p + 1;
        ++p;
    }
}

} // namespace gs::csv
