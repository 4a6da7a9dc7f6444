#pragma once

#include "common/TextDecoding.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Whole-buffer byte searching: one literal (exact or ignoring ASCII case) and newline counting.
// Qt-free; an instance may be shared by threads once built.
namespace gs::search {

// Whether literal lies at at (the bytes from at must be readable); when ignoring case, literal is
// lower-cased and the text's ASCII letters are compared lower-cased.
bool literalAt(const char* at, std::string_view literal, bool ignoreAsciiCase);

// Finds one literal in a buffer. Candidates come from comparing the two rarest bytes of the
// literal at once over 16 or 32 positions, then the whole literal is checked.
class LiteralFinder {
public:
    LiteralFinder() = default;
    LiteralFinder(std::string literal, bool ignoreAsciiCase);

    // The first occurrence starting in [begin, end), or nullptr.
    const char* find(const char* begin, const char* end) const;
    std::size_t size() const { return m_literal.size(); }
    const std::string& literal() const { return m_literal; } // lower-cased when ignoring case
    bool matchesAt(const char* at) const;                    // the literal occupies [at, at + size())

private:
    std::string m_literal; // lower-cased when ignoring case
    bool m_ignoreCase = false;
    std::size_t m_rare1 = 0; // offsets of the two rarest bytes
    std::size_t m_rare2 = 0;
};

std::uint64_t countNewlines(const char* begin, const char* end);

// The start of the line that holds at, looking back no further than from.
inline const char* lineStartOf(const char* from, const char* at) {
    const void* nl = at > from ? ::memrchr(from, '\n', static_cast<std::size_t>(at - from)) : nullptr;
    return nl ? static_cast<const char*>(nl) + 1 : from;
}

// The LF that ends the line holding at, or end.
inline const char* lineEndOf(const char* at, const char* end) {
    const void* nl = at < end ? std::memchr(at, '\n', static_cast<std::size_t>(end - at)) : nullptr;
    return nl ? static_cast<const char*>(nl) : end;
}

// Whether [begin, end) holds, as UTF-8, one of the two characters outside ASCII that fold into
// ASCII letters: LATIN SMALL LETTER LONG S (C5 BF, to s) or KELVIN SIGN (E2 84 AA, to k).
bool holdsFoldingIntoAscii(const char* begin, const char* end);

// A rough rank of how common a byte is in text files (higher is more common).
int byteCommonness(unsigned char c);

} // namespace gs::search
