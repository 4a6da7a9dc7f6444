/*
 * Settles lazily which encoding a file is in and keeps the rows of non-ASCII lines until it is
 * known. A byte-order mark decides at once. Otherwise the file is UTF-8 only if all of its bytes
 * are valid UTF-8, and Windows-1252 if not. start() must open each file. holdRow() queues rows
 * with term lists for both encodings, and blockSearched() or the byte budget releases them in line
 * order. Letting the reader feed the validator as it reads avoids a second pass in most cases.
 */
#include "search/PendingEncoding.h"

#include "search/FileReader.h"
#include "search/FileSearcher.h"

#include <algorithm>

namespace gs::search {

void PendingEncoding::start(std::optional<Encoding> marked) {
    m_encoding = marked;
    m_validating = false;
    m_validator = Utf8Validator();
    m_held.clear();
    m_heldBytes.clear();
    m_heldTerms.clear();
    m_decodedFor = nullptr;
}

bool PendingEncoding::known() {
    // The reader stops feeding the validator at the first invalid byte.
    if (!m_encoding && m_validating && !m_validator.valid())
        m_encoding = Encoding::Windows1252;
    return m_encoding.has_value();
}

void PendingEncoding::decide(FileReader& reader) {
    if (known())
        return;
    reader.stopValidating();
    // When the whole file fits in the buffer, checking the buffer decides the encoding without
    // another read.
    if (reader.wholeFileRead()) {
        m_encoding = isValidUtf8(reader.buffered()) ? Encoding::Utf8 : Encoding::Windows1252;
        return;
    }
    // The file is larger than one block: read it once more just to learn whether it is UTF-8.
    Utf8Validator validator;
    m_encoding = reader.validateWholeFile(validator) && validator.finish() ? Encoding::Utf8 : Encoding::Windows1252;
}

std::string_view PendingEncoding::textOf(const char* begin, const char* end, FileReader& reader) {
    const std::string_view bytes(begin, static_cast<std::size_t>(end - begin));
    // ASCII reads the same in both encodings, so no decision or reread is needed.
    if (isAscii(bytes))
        return bytes;
    decide(reader);
    if (m_encoding == Encoding::Utf8)
        return bytes;
    // The decoded copy is keyed by the line's start pointer, so repeated calls for the same line
    // decode only once.
    if (m_decodedFor != begin) {
        m_decoded.clear();
        appendWindows1252AsUtf8(m_decoded, bytes);
        m_decodedFor = begin;
    }
    return m_decoded;
}

bool PendingEncoding::holdRow(std::uint64_t lineNumber, std::string_view bytes, std::span<const std::uint32_t> ifUtf8,
                              std::span<const std::uint32_t> if1252, FileReader& reader, RowOutput& out) {
    // Once a row is held, every later row waits too, so rows still leave in line order.
    if (m_held.empty()) {
        if (known() || reader.wholeFileRead() || isAscii(bytes))
            return false;
        if (!m_validating) {
            // From here on the file's bytes are checked as they are read.
            m_validating = true;
            reader.validateFromStart(m_validator);
            // The bytes already read may hold an invalid byte, which settles the encoding at once.
            if (known())
                return false;
        }
    }
    // With 4 MiB less 10 bytes held, a 20-byte line would pass the budget and so triggers the
    // read-ahead below.
    if (m_heldBytes.size() + bytes.size() <= kMostHeldBytes) {
        const std::size_t firstUtf8 = m_heldTerms.size();
        m_heldTerms.insert(m_heldTerms.end(), ifUtf8.begin(), ifUtf8.end());
        std::size_t first1252 = firstUtf8;
        // Identical term lists are stored once, with both index pairs pointing at the same
        // entries.
        if (!std::ranges::equal(ifUtf8, if1252)) {
            first1252 = m_heldTerms.size();
            m_heldTerms.insert(m_heldTerms.end(), if1252.begin(), if1252.end());
        }
        m_held.push_back(
            {lineNumber, m_heldBytes.size(), bytes.size(), firstUtf8, ifUtf8.size(), first1252, if1252.size()});
        m_heldBytes.append(bytes);
        return true;
    }
    // Rather than hold ever more, read the rest of the file ahead to learn its encoding.
    if (!known()) {
        reader.stopValidating();
        const bool read = reader.validateRest(m_validator);
        m_encoding = read && m_validator.finish() ? Encoding::Utf8 : Encoding::Windows1252;
    }
    release(out);
    // The held rows go out first, and false lets the caller report this line after them.
    return false;
}

void PendingEncoding::blockSearched(const FileReader& reader, RowOutput& out) {
    // Rows stay held while the encoding is unknown and more of the file remains.
    if (m_held.empty() || (!known() && !reader.atEnd()))
        return;
    if (!m_encoding)
        m_encoding = m_validator.finish() ? Encoding::Utf8 : Encoding::Windows1252;
    release(out);
}

void PendingEncoding::release(RowOutput& out) {
    for (const HeldRow& row : m_held) {
        std::string_view line = std::string_view(m_heldBytes).substr(row.offset, row.length);
        if (m_encoding == Encoding::Windows1252 && !isAscii(line)) {
            m_decoded.clear();
            appendWindows1252AsUtf8(m_decoded, line);
            line = m_decoded;
        }
        const bool utf8 = m_encoding == Encoding::Utf8;
        const std::size_t first = utf8 ? row.firstUtf8 : row.first1252;
        const std::size_t count = utf8 ? row.countUtf8 : row.count1252;
        for (std::size_t i = 0; i < count; ++i)
            out.row(row.lineNumber, line, m_heldTerms[first + i]);
    }
    m_held.clear();
    m_heldBytes.clear();
    m_heldTerms.clear();
    // release() overwrote m_decoded, so any line cached for textOf is stale.
    m_decodedFor = nullptr;
}

} // namespace gs::search
