#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Plain, slow versions of what the program does fast, for the fuzzers to compare against.
namespace reference {

// Well-formed UTF-8 as the Unicode standard's table of byte sequences defines it.
inline bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0;
            if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90;
            if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (s.size() - i <= static_cast<std::size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
                return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// "*" any run, "?" one character, everything else itself; both sides already folded.
inline bool wildcard(std::u32string_view pattern, std::u32string_view text) {
    // matched[j]: pattern so far matches text[0, j).
    std::vector<char> matched(text.size() + 1, 0);
    matched[0] = 1;
    for (const char32_t p : pattern) {
        std::vector<char> next(text.size() + 1, 0);
        for (std::size_t j = 0; j <= text.size(); ++j) {
            if (p == U'*')
                next[j] = matched[j] || (j > 0 && next[j - 1]);
            else if (j > 0 && matched[j - 1] && (p == U'?' || p == text[j - 1]))
                next[j] = 1;
        }
        matched.swap(next);
    }
    return matched[text.size()] != 0;
}

// Lines end at LF or CR LF; a lone CR, the last byte of the text included, stays in its line; a
// break at the very end adds no empty line.
inline std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            break;
        }
        const std::size_t next = end + 1;
        if (end > start && text[end - 1] == '\r')
            --end;
        out.emplace_back(text.substr(start, end - start));
        start = next;
    }
    return out;
}

} // namespace reference
