#pragma once

#include "common/TextDecoding.h"

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Thinning a list by a text its entries do or do not contain, ignoring case. Written once for every
// list of the program (the file list, the results list, plain vectors in tests). Qt-free; runs on
// the thread that owns the list.
namespace gs {

// Whether a text occurs in others, after both are lower-cased (Unicode simple case folding).
class CaseInsensitiveText {
    // Immutable once built.
public:
    explicit CaseInsensitiveText(std::string_view needle);
    bool foundIn(std::string_view haystack) const; // haystack is UTF-8

private:
    FoldedText m_needle;
};

// A list the filters can thin: its size, the text of an entry (UTF-8) and the removal of entries
// at ascending positions counted from 0, after which the others keep their order.
template <typename List>
concept FilterableList = requires(List& list, const List& constList, std::size_t position,
                                  const std::vector<std::size_t>& positions) {
    { constList.size() } -> std::convertible_to<std::size_t>;
    { constList.textAt(position) } -> std::convertible_to<std::string_view>;
    list.removePositions(positions);
};

// The positions (ascending) of the entries that contain text (removeMatches) or do not.
template <FilterableList List>
std::vector<std::size_t> positionsToRemove(const List& list, std::string_view text, bool removeMatches) {
    const CaseInsensitiveText finder(text);
    std::vector<std::size_t> positions;
    const std::size_t count = list.size(); // the count taken at the start
    for (std::size_t i = 0; i < count; ++i) {
        if (finder.foundIn(list.textAt(i)) == removeMatches)
            positions.push_back(i);
    }
    return positions;
}

template <FilterableList List> void RemoveEntriesContaining(List& list, std::string_view text) {
    const auto positions = positionsToRemove(list, text, true);
    if (!positions.empty())
        list.removePositions(positions);
}

template <FilterableList List> void RemoveEntriesNotContaining(List& list, std::string_view text) {
    const auto positions = positionsToRemove(list, text, false);
    if (!positions.empty())
        list.removePositions(positions);
}

// A FilterableList over a vector of UTF-8 texts.
class TextList {
public:
    TextList() = default;
    explicit TextList(std::vector<std::string> entries) : m_entries(std::move(entries)) {}
    std::size_t size() const { return m_entries.size(); }
    const std::string& textAt(std::size_t position) const { return m_entries[position]; }
    void removePositions(const std::vector<std::size_t>& positions);
    const std::vector<std::string>& entries() const { return m_entries; }

private:
    std::vector<std::string> m_entries;
};

// Removes the given ascending positions from entries in one pass, keeping the order of the rest.
template <typename T>
void removeAscendingPositions(std::vector<T>& entries, const std::vector<std::size_t>& positions) {
    std::size_t next = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (next < positions.size() && positions[next] == i) {
            ++next;
            continue;
        }
        if (kept != i)
            entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
}

} // namespace gs
