#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Decoding of text files: byte-order marks, UTF-8 validation, Windows-1252 and UTF-16 to UTF-8, and
// Unicode simple case folding. Qt-free; safe on any thread.
namespace gs {

enum class Encoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

struct ByteOrderMark {
    Encoding encoding = Encoding::Utf8;
    std::size_t length = 0; // 0 when the text starts with no mark
};

// The mark at the start of head (UTF-8 EF BB BF, UTF-16 LE FF FE, UTF-16 BE FE FF), if any.
ByteOrderMark detectByteOrderMark(std::string_view head);

// Validates UTF-8 that arrives in pieces; a sequence may be split across pieces.
// With AVX2 it checks 32 bytes at a step by table lookups on the nibbles of each byte and of the
// bytes before it; otherwise byte by byte.
class Utf8Validator {
public:
    // allowVector false: byte by byte even where AVX2 is available (to compare the two in tests).
    explicit Utf8Validator(bool allowVector = true);
    // Returns false (and stays false) once the bytes seen so far are known not to be UTF-8; the
    // last few bytes of a piece may be judged only with the next piece or at finish().
    bool feed(std::string_view bytes);
    // True when every byte fed forms complete, valid UTF-8. Call once, after the last feed.
    bool finish();
    bool valid() const { return m_valid; }

private:
    bool feedSlowly(const unsigned char* p, const unsigned char* end);
    void checkBlocks(const unsigned char* blocks, std::size_t count);

    bool m_valid = true;
    bool m_vector = false;
    // Byte by byte:
    int m_pending = 0;            // continuation bytes still expected
    std::uint32_t m_lower = 0x80; // allowed range of the next continuation byte
    std::uint32_t m_upper = 0xBF;
    // 32 bytes at a step: the last block checked, whether it ended inside a sequence, the errors
    // seen, and the bytes still short of a whole block.
    alignas(32) unsigned char m_previous[32] = {};
    alignas(32) unsigned char m_previousIncomplete[32] = {};
    alignas(32) unsigned char m_errors[32] = {};
    std::uint32_t m_open = 0; // how the last block checked ended: inside a two-byte or a longer sequence
    unsigned char m_tail[32] = {};
    std::size_t m_tailSize = 0;
};

bool isValidUtf8(std::string_view bytes);
bool isAscii(std::string_view bytes);

void appendCodePointAsUtf8(std::string& out, char32_t cp);
void appendWindows1252AsUtf8(std::string& out, std::string_view bytes);
char32_t windows1252ToCodePoint(unsigned char byte);
// Whole code units only; a lone surrogate becomes U+FFFD. Returns the bytes consumed (even count,
// fewer when the input ends inside a surrogate pair).
std::size_t appendUtf16AsUtf8(std::string& out, std::string_view bytes, bool bigEndian, bool atEnd);

// Copies UTF-8 with every ill-formed sequence (each maximal part of one) replaced by U+FFFD, as
// editors show them. Returns the bytes consumed: all of them when atEnd, otherwise fewer when the
// input ends inside a sequence that may continue in the next piece.
std::size_t appendRepairedUtf8(std::string& out, std::string_view bytes, bool atEnd);

// Decodes a whole file's bytes: a mark selects its encoding and is dropped (after a UTF-8 mark,
// ill-formed sequences become U+FFFD); otherwise valid UTF-8 is taken as it is and anything else is
// read as Windows-1252.
std::string decodeToUtf8(std::string_view bytes, Encoding* detected = nullptr);

// A file or folder name as UTF-8: valid UTF-8 as it is, anything else read as Windows-1252. Names
// are not files: bytes that look like a byte-order mark are letters ("\xFF\xFE" is "ÿþ").
std::string decodeNameToUtf8(std::string_view name);

// Decodes the next code point of valid UTF-8 at text[pos], advancing pos.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

// ASCII lower case; other bytes unchanged.
inline unsigned char asciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
inline char asciiLower(char c) {
    return static_cast<char>(asciiLower(static_cast<unsigned char>(c)));
}
void lowerAscii(std::string& text);

// Unicode simple case folding (one code point to one code point).
char32_t simpleCaseFold(char32_t cp);
std::u32string foldedCodePoints(std::string_view utf8);
// Whether the folded code points of utf8 hold folded as a run: foldedCodePoints(utf8) contains
// folded, found without building the folded text.
bool containsFolded(std::string_view utf8, std::u32string_view folded);
// Every code point that folds to folded (itself included when it folds to itself).
std::u32string caseVariants(char32_t folded);
// The folded code points of a name (decoded as decodeNameToUtf8 does).
std::u32string foldedName(std::string_view name);

// A text to look for ignoring case: its folded code points and, when all of them are ASCII, the same
// as bytes, so that ASCII text can be compared lower-cased byte by byte without decoding.
struct FoldedText {
    explicit FoldedText(std::string_view utf8);
    std::u32string codePoints;
    bool ascii = false;
    std::string asciiBytes; // when ascii
};

} // namespace gs
