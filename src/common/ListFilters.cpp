/*
 * Matches text case-insensitively for the list filters. The needle is folded once when the matcher
 * is built. An ASCII haystack is searched byte by byte; any other haystack is folded whole and
 * then searched by code point. TextList hands removal to removeAscendingPositions.
 */
#include "common/ListFilters.h"

#include "common/TextDecoding.h"

#include <algorithm>

namespace gs {

CaseInsensitiveText::CaseInsensitiveText(std::string_view needle) : m_needle(needle) {}

bool CaseInsensitiveText::foundIn(std::string_view haystack) const {
    // An empty needle is in every text, so removing the entries that contain it empties the list.
    if (m_needle.codePoints.empty())
        return true;
    if (isAscii(haystack)) {
        // Plain ASCII folds to itself lower-cased, and cannot hold a folded non-ASCII needle.
        if (!m_needle.ascii)
            return false;
        const std::string& needle = m_needle.asciiBytes;
        // Only the haystack byte is lower-cased; the needle's bytes are compared as they were
        // stored.
        const auto hit = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                     [](char a, char b) { return asciiLower(a) == b; });
        return hit != haystack.end();
    }
    // A haystack that is not plain ASCII is folded whole before the search.
    return foldedName(haystack).find(m_needle.codePoints) != std::u32string::npos;
}

void TextList::removePositions(const std::vector<std::size_t>& positions) {
    // Positions must be ascending, as positionsToRemove makes them; one pass then keeps the rest
    // in order.
    removeAscendingPositions(m_entries, positions);
}

} // namespace gs
