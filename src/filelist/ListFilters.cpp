/*
 * Case-insensitive substring search over folded code points, with a byte-level shortcut when the
 * haystack is plain ASCII, plus removal of list entries by position.
 */
#include "filelist/ListFilters.h"

#include "common/TextDecoding.h"

#include <algorithm>

namespace gs {

namespace {

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

CaseInsensitiveText::CaseInsensitiveText(std::string_view needle) : m_folded(foldedCodePoints(needle)) {
    // The byte copy of the folded needle is built only when every folded code point is ASCII;
    // m_ascii tells foundIn whether the copy exists.
    m_ascii = std::all_of(m_folded.begin(), m_folded.end(), [](char32_t c) { return c < 0x80; });
    if (m_ascii) {
        for (const char32_t c : m_folded)
            m_asciiFolded.push_back(static_cast<char>(c));
    }
}

bool CaseInsensitiveText::foundIn(std::string_view haystack) const {
    if (m_folded.empty())
        return true;
    if (isAscii(haystack)) {
        // Plain ASCII folds to itself lower-cased, and cannot hold a folded non-ASCII needle.
        if (!m_ascii)
            return false;
        // Only the haystack is lowered byte by byte, since the needle was folded once in the
        // constructor.
        const auto hit = std::search(haystack.begin(), haystack.end(), m_asciiFolded.begin(), m_asciiFolded.end(),
                                     [](char a, char b) { return asciiLower(a) == b; });
        return hit != haystack.end();
    }
    // Bytes that are not valid UTF-8 are decoded to UTF-8 before folding, so any haystack can be
    // searched.
    const std::u32string folded =
        isValidUtf8(haystack) ? foldedCodePoints(haystack) : foldedCodePoints(decodeToUtf8(haystack));
    return folded.find(m_folded) != std::u32string::npos;
}

void TextList::removePositions(const std::vector<std::size_t>& positions) {
    removeAscendingPositions(m_entries, positions);
}

} // namespace gs
