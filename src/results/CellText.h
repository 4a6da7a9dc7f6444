#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Measuring and mending the UTF-8 text of result cells. Qt-free; any thread.
namespace gs::results {

// The number of characters (code points) in text; a byte that does not belong to a valid UTF-8
// sequence counts as one character, as it shows as one replacement mark.
std::size_t characterCount(std::string_view text);

// Whether text is valid UTF-8.
bool isValidText(std::string_view text);

// text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string mendedUtf8(std::string_view text);

// How many bytes of valid UTF-8 text fit in maxUnits UTF-16 code units, cut between characters.
std::size_t prefixWithinUtf16Units(std::string_view text, std::size_t maxUnits);

} // namespace gs::results
