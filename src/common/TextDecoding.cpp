/*
 * Turns file and name bytes into UTF-8 and folds case for searching. decodeToUtf8 picks the
 * encoding from a byte-order mark, else from whether the whole text validates as UTF-8, and routes
 * the body to the UTF-16, repairing or Windows-1252 converter. The UTF-16 and repairing converters
 * also work on pieces, returning the bytes they used so the caller carries the rest into the next
 * piece. Folding looks code points up in a table searched by binary search, and containsFolded
 * matches a folded needle against UTF-8 without building folded text.
 */
#include "common/TextDecoding.h"

#include "common/Utf8Sequence.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace gs {

ByteOrderMark detectByteOrderMark(std::string_view head) {
    // The three-byte UTF-8 mark is tested first; without a mark the text is taken as UTF-8 with
    // nothing to skip.
    if (head.size() >= 3 && head.substr(0, 3) == "\xEF\xBB\xBF")
        return {Encoding::Utf8, 3};
    if (head.size() >= 2 && head.substr(0, 2) == "\xFF\xFE")
        return {Encoding::Utf16LE, 2};
    if (head.size() >= 2 && head.substr(0, 2) == "\xFE\xFF")
        return {Encoding::Utf16BE, 2};
    return {Encoding::Utf8, 0};
}

bool isValidUtf8(std::string_view bytes) {
    Utf8Validator validator;
    // feed's result is not needed: finish returns false once feed has found an error.
    validator.feed(bytes);
    return validator.finish();
}

bool isAscii(std::string_view bytes) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    std::uint64_t high = 0;
    // All bytes are ORed together, eight at a time and then singly; the text is ASCII only when no
    // byte set its top bit.
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; p < end; ++p)
        high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ULL) == 0;
}

namespace {

char* writeCodePointAsUtf8(char* out, char32_t cp) {
    // Writes one to four bytes by the code point's range; for example U+00E9 gives 0xC3 then 0xA9.
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

} // namespace

void appendCodePointAsUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, writeCodePointAsUtf8(bytes, cp));
}

namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the five unassigned ones map to the C1 control of the same
// value, as the platform's converters do, so no byte is lost.
constexpr std::array<char16_t, 32> kWindows1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

char32_t windows1252ToCodePoint(unsigned char byte) {
    // Only 0x80 to 0x9F need the table; every other byte has the code point of the same value.
    if (byte >= 0x80 && byte < 0xA0)
        return kWindows1252High[byte - 0x80];
    return byte;
}

void appendWindows1252AsUtf8(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out.push_back(c);
        else
            appendCodePointAsUtf8(out, windows1252ToCodePoint(byte));
    }
}

std::size_t appendUtf16AsUtf8(std::string& out, std::string_view bytes, bool bigEndian, bool atEnd) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) -> char32_t {
        return bigEndian ? char32_t(p[2 * i] << 8 | p[2 * i + 1]) : char32_t(p[2 * i + 1] << 8 | p[2 * i]);
    };
    // Each unit gives at most three bytes (a pair of units four), plus three for a dangling odd byte.
    const std::size_t before = out.size();
    // The output grows to the worst case once and is written through a raw pointer, then cut back
    // to what was written.
    out.resize(before + units * 3 + 3);
    char* const first = out.data() + before;
    char* o = first;
    std::size_t i = 0;
    while (i < units) {
        const char32_t u = unit(i);
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate as the last unit: mid-stream it is left unconsumed, at the end it
            // becomes U+FFFD.
            if (i + 1 >= units) {
                if (!atEnd)
                    break; // the pair may continue in the next piece
                o = writeCodePointAsUtf8(o, 0xFFFD);
                ++i;
                continue;
            }
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                o = writeCodePointAsUtf8(o, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
            // A high surrogate not followed by a low one becomes U+FFFD alone; the next unit is
            // then decoded on its own.
            o = writeCodePointAsUtf8(o, 0xFFFD);
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            o = writeCodePointAsUtf8(o, 0xFFFD);
            ++i;
        } else {
            o = writeCodePointAsUtf8(o, u);
            ++i;
        }
    }
    // used counts only whole units read, so an unused surrogate or odd byte is left for the next
    // piece.
    std::size_t used = i * 2;
    if (atEnd && i == units && bytes.size() % 2 == 1) {
        o = writeCodePointAsUtf8(o, 0xFFFD); // a dangling odd byte
        used = bytes.size();
    }
    out.resize(before + static_cast<std::size_t>(o - first));
    return used;
}

std::size_t appendRepairedUtf8(std::string& out, std::string_view bytes, bool atEnd) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = begin + bytes.size();
    out.reserve(out.size() + bytes.size());
    const unsigned char* p = begin;
    while (p < end) {
        // Runs of ASCII are copied in bulk before each non-ASCII sequence is judged.
        const unsigned char* ascii = skipAscii(p, end);
        out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(ascii - p));
        p = ascii;
        if (p == end)
            break;
        const Utf8Sequence sequence = utf8SequenceAt(p, end);
        if (sequence.valid)
            out.append(reinterpret_cast<const char*>(p), sequence.length);
        else if (sequence.cutShort && !atEnd)
            return static_cast<std::size_t>(p - begin); // the sequence may go on in the next piece
        else
            appendCodePointAsUtf8(out, 0xFFFD); // an invalid byte, or the valid start of a broken sequence
        // Advancing by the sequence's length makes one U+FFFD stand for its maximal prefix: E2 82
        // then "A" gives U+FFFD then "A".
        p += sequence.length;
    }
    return bytes.size();
}

std::string decodeToUtf8(std::string_view bytes, Encoding* detected) {
    // An empty input has no mark, validates, and comes back empty as Utf8.
    const ByteOrderMark mark = detectByteOrderMark(bytes);
    const std::string_view body = bytes.substr(mark.length);
    Encoding encoding = mark.encoding;
    std::string out;
    if (mark.length > 0 && encoding != Encoding::Utf8) {
        out.reserve(body.size());
        appendUtf16AsUtf8(out, body, encoding == Encoding::Utf16BE, true);
    } else if (mark.length > 0) {
        // After a UTF-8 mark the body stays UTF-8, repaired where needed, and is never read as
        // Windows-1252.
        if (isValidUtf8(body))
            out.assign(body);
        else
            appendRepairedUtf8(out, body, true);
    } else if (isValidUtf8(body)) {
        out.assign(body);
    } else {
        // Without a mark, one invalid byte sends the whole text to Windows-1252; the extra eighth
        // reserved is room for bytes above 0x7F, which grow to two or three bytes.
        encoding = Encoding::Windows1252;
        out.reserve(body.size() + body.size() / 8);
        appendWindows1252AsUtf8(out, body);
    }
    if (detected)
        *detected = encoding;
    return out;
}

std::string decodeNameToUtf8(std::string_view name) {
    if (isValidUtf8(name))
        return std::string(name);
    std::string out;
    appendWindows1252AsUtf8(out, name);
    return out;
}

char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
    const auto c = static_cast<unsigned char>(text[pos++]);
    if (c < 0x80)
        return c;
    // The lead byte gives the count of continuation bytes, and 0x3F >> extra masks its payload
    // bits: C3 A9 gives 3, then (3 << 6) | 0x29 = U+00E9.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t cp = c & (0x3F >> extra);
    while (extra-- > 0 && pos < text.size())
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    return cp;
}

namespace {

struct FoldPair {
    char32_t from;
    char32_t to;
};

constexpr FoldPair kFoldTable[] = {
#include "common/CaseFoldTable.inc"
};

} // namespace

char32_t simpleCaseFold(char32_t cp) {
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    const auto* end = std::end(kFoldTable);
    // lower_bound is a binary search, so kFoldTable must stay ordered by from; a code point absent
    // from it folds to itself.
    const auto* it = std::lower_bound(std::begin(kFoldTable), end, cp,
                                      [](const FoldPair& pair, char32_t value) { return pair.from < value; });
    return (it != end && it->from == cp) ? it->to : cp;
}

std::u32string caseVariants(char32_t folded) {
    std::u32string variants;
    // folded is listed itself only when it folds to itself, not when it would fold on to something
    // else.
    if (simpleCaseFold(folded) == folded)
        variants.push_back(folded);
    if (folded < 0x80 && folded >= 'a' && folded <= 'z')
        variants.push_back(folded - 32);
    // The table is scanned whole; ASCII sources are skipped because simpleCaseFold never consults
    // the table below 0x80, and the upper-case ASCII letter is added above.
    for (const FoldPair& pair : kFoldTable) {
        if (pair.to == folded && pair.from >= 0x80)
            variants.push_back(pair.from);
    }
    return variants;
}

std::u32string foldedCodePoints(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size())
        out.push_back(simpleCaseFold(nextCodePoint(utf8, pos)));
    return out;
}

namespace {

// The folded code point at text[pos], advancing pos.
inline char32_t foldedAt(std::string_view text, std::size_t& pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
        ++pos;
        return asciiLower(c);
    }
    return simpleCaseFold(nextCodePoint(text, pos));
}

} // namespace

bool containsFolded(std::string_view utf8, std::u32string_view folded) {
    // An empty needle is found in any text, the empty text included.
    if (folded.empty())
        return true;
    const char32_t first = folded.front();
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (foldedAt(utf8, pos) != first)
            continue;
        // at continues after the matched first code point while pos stays there, so a failed
        // attempt resumes one code point later: "xAb" with "ab" fails at x, then matches from A.
        std::size_t at = pos;
        std::size_t matched = 1;
        while (matched < folded.size() && at < utf8.size() && foldedAt(utf8, at) == folded[matched])
            ++matched;
        if (matched == folded.size())
            return true;
    }
    return false;
}

std::u32string foldedName(std::string_view name) {
    // Valid names are folded directly, without the copy decodeNameToUtf8 would make.
    return isValidUtf8(name) ? foldedCodePoints(name) : foldedCodePoints(decodeNameToUtf8(name));
}

void lowerAscii(std::string& text) {
    for (char& c : text)
        c = asciiLower(c);
}

FoldedText::FoldedText(std::string_view utf8) : codePoints(foldedCodePoints(utf8)) {
    // An empty text counts as ASCII, with empty asciiBytes.
    ascii = std::all_of(codePoints.begin(), codePoints.end(), [](char32_t c) { return c < 0x80; });
    if (ascii) {
        // The folded ASCII code points are already lower case, so asciiBytes is the lower-cased
        // text.
        for (const char32_t c : codePoints)
            asciiBytes.push_back(static_cast<char>(c));
    }
}

} // namespace gs
