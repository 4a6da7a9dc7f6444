#include "results/CellText.h"

#include <cstdint>
#include <cstring>

namespace gs::results {

namespace {

// The length of the valid UTF-8 sequence that starts at p (at most end - p bytes), or 0 when the
// byte there does not start one.
std::size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = *p;
    if (c < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            lower = 0xA0;
        else if (c == 0xED)
            upper = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            lower = 0x90;
        else if (c == 0xF4)
            upper = 0x8F;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < length)
        return 0;
    if (p[1] < lower || p[1] > upper)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    }
    return length;
}

// The bytes from p on that are plain ASCII, eight at a time.
const unsigned char* skipAscii(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull)
            break;
        p += 8;
    }
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

} // namespace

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
        const std::size_t length = sequenceLength(p, end);
        p += length ? length : 1;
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
        const std::size_t length = sequenceLength(p, end);
        if (!length)
            return false;
        p += length;
    }
    return true;
}

std::string mendedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const auto end = p + text.size();
    while (p < end) {
        const unsigned char* ascii = skipAscii(p, end);
        out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(ascii - p));
        p = ascii;
        if (p == end)
            break;
        const std::size_t length = sequenceLength(p, end);
        if (length) {
            out.append(reinterpret_cast<const char*>(p), length);
            p += length;
        } else {
            out.append("\xEF\xBF\xBD");
            ++p;
        }
    }
    return out;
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
