#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Measuring and mending the UTF-8 text of result cells. Qt-free; any thread.
namespace gs::results {

// The number of characters (code points) in text; each ill-formed part (a byte that cannot start a
// sequence, or the longest start of one that is cut short) counts as one character, as it shows as
// one replacement mark.
std::size_t characterCount(std::string_view text);

// Whether text is valid UTF-8.
bool isValidText(std::string_view text);

// text with every ill-formed part replaced by one U+FFFD, by the rule the file decoder follows
// (appendRepairedUtf8: the maximal part of an ill-formed sequence is one mark).
std::string mendedUtf8(std::string_view text);

// A line break in a record's cell (LF, or CR LF: a quoted field may hold one) as the layouts of
// rows in lines write it: one mark, so that the row stays on its line and its columns line up.
inline constexpr std::string_view kLineBreakMark = "\u21B5";
// text with each line break replaced by the mark, in scratch; text itself when it holds none.
std::string_view withLineBreaksMarked(std::string_view text, std::string& scratch);

// How many bytes of valid UTF-8 text fit in maxUnits UTF-16 code units, cut between characters.
std::size_t prefixWithinUtf16Units(std::string_view text, std::size_t maxUnits);

} // namespace gs::results
