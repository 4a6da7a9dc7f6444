/*
 * Re-encodes generated UTF-8 text as Windows-1252 or UTF-16LE. Both functions read one code point
 * at a time with nextCodePoint. Any byte pattern or character they cannot handle prints a message
 * and aborts the process. Neither function writes a byte order mark.
 */
#include "TextEncoding.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace gs::bench {

namespace {

[[noreturn]] void badText(const char* what) {
    std::fprintf(stderr, "gs-corpus: %s\n", what);
    std::abort();
}

// Decodes the code point at text[i] and moves i past it. The input is our own well-formed UTF-8.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    // The lead byte tells how many continuation bytes follow. For example, C3 BC gives 0x03,
    // shifted left by 6 and combined with 0x3C, which is U+00FC.
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        cp = b0 & 0x1F;
        extra = 1;
    } else if ((b0 & 0xF0) == 0xE0) {
        cp = b0 & 0x0F;
        extra = 2;
    } else if ((b0 & 0xF8) == 0xF0) {
        cp = b0 & 0x07;
        extra = 3;
    } else {
        badText("malformed UTF-8 in generated text");
    }
    // The last continuation byte must lie inside text, that is, at index i + extra < size.
    if (i + static_cast<std::size_t>(extra) >= text.size() && extra > 0)
        badText("truncated UTF-8 in generated text");
    for (int k = 1; k <= extra; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += 1 + static_cast<std::size_t>(extra);
    return cp;
}

} // namespace

std::string utf8ToWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = nextCodePoint(utf8, i);
        // ASCII and U+00A0 to U+00FF keep their value as one byte, and U+20AC becomes byte 0x80.
        // Every other code point, including U+0080 to U+009F, aborts.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
            out.push_back(static_cast<char>(cp));
        else if (cp == 0x20AC)
            out.push_back(static_cast<char>(0x80));
        else
            badText("a character without a Windows-1252 form");
    }
    return out;
}

std::string utf8ToUtf16Le(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    // Writes one 16-bit unit, low byte first.
    auto unit = [&](std::uint32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = nextCodePoint(utf8, i);
        if (cp < 0x10000) {
            unit(cp);
        } else {
            // Code points above the 16-bit range become a surrogate pair. For example, U+1F600
            // leaves 0xF600, which gives units D83D and DE00.
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

} // namespace gs::bench
