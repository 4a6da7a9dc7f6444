#include "results/CellText.h"

#include "common/TextDecoding.h"
#include "common/Utf8Sequence.h"

namespace gs::results {

std::size_t characterCount(std::string_view text) {
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const auto end = p + text.size();
    std::size_t count = 0;
    while (p < end) {
        const unsigned char* ascii = skipAscii(p, end);
        count += static_cast<std::size_t>(ascii - p);
        p = ascii;
        if (p == end)
            break;
        // The longest start of a sequence that is cut short counts as one character: it shows as one
        // replacement mark (see mendedUtf8).
        p += utf8SequenceAt(p, end).length;
        ++count;
    }
    return count;
}

bool isValidText(std::string_view text) {
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const auto end = p + text.size();
    while (p < end) {
        p = skipAscii(p, end);
        if (p == end)
            break;
        const Utf8Sequence sequence = utf8SequenceAt(p, end);
        if (!sequence.valid)
            return false;
        p += sequence.length;
    }
    return true;
}

std::string mendedUtf8(std::string_view text) {
    // The decoder's rule, so that a line shows the same in the list and in the workbook.
    std::string out;
    appendRepairedUtf8(out, text, true);
    return out;
}

std::string_view withLineBreaksMarked(std::string_view text, std::string& scratch) {
    std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos)
        return text;
    scratch.clear();
    std::size_t from = 0;
    for (; lf != std::string_view::npos; lf = text.find('\n', from)) {
        const std::size_t end = lf > from && text[lf - 1] == '\r' ? lf - 1 : lf;
        scratch.append(text.substr(from, end - from));
        scratch.append(kLineBreakMark);
        from = lf + 1;
    }
    scratch.append(text.substr(from));
    return scratch;
}

std::size_t prefixWithinUtf16Units(std::string_view text, std::size_t maxUnits) {
    if (text.size() <= maxUnits)
        return text.size(); // never more units than bytes
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::size_t needed = length == 4 ? 2 : 1; // a surrogate pair beyond U+FFFF
        if (units + needed > maxUnits)
            break;
        units += needed;
        pos += length;
    }
    return pos < text.size() ? pos : text.size();
}

} // namespace gs::results
