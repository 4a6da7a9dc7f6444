#include "search/ColumnScope.h"

#include <cstring>

namespace gs::search {

namespace {

const char* find(const char* from, const char* to, char c) {
    const void* at = from < to ? std::memchr(from, c, static_cast<std::size_t>(to - from)) : nullptr;
    return at ? static_cast<const char*>(at) : to;
}

const char* lineStartOf(const char* from, const char* at) {
    const void* nl = at > from ? ::memrchr(from, '\n', static_cast<std::size_t>(at - from)) : nullptr;
    return nl ? static_cast<const char*>(nl) + 1 : from;
}

} // namespace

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
    const char* p = from;
    for (;;) {
        const char* quote = find(p, to, '"');
        if (quote == to)
            return to;
        // Only a quote that begins a field opens a quoted field; any other is text.
        if (quote != from && quote[-1] != m_delimiter && quote[-1] != '\n') {
            p = quote + 1;
            continue;
        }
        const char* close = quote + 1;
        for (;;) {
            close = find(close, to, '"');
            if (close + 1 < to && close[1] == '"') { // a doubled quote stands for one
                close += 2;
                continue;
            }
            break;
        }
        if (close == to || find(quote + 1, close, '\n') != close)
            return lineStartOf(from, quote); // the quoted field holds a line break
        p = close + 1;
    }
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
