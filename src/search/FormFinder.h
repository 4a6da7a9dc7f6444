#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace gs::search {

// Finds a term that text may write in several ways (its bytes in UTF-8 and in Windows-1252, and
// ignoring case those of each case variant of its letters) through one or two ASCII bytes that
// every way holds: blocks are scanned for the rarer byte with the other one at one of a few
// distances after it, and each way is checked where both are found. Read-only once built.
class FormFinder {
public:
    // The encodings in which a way of writing the term reads as the term.
    static constexpr unsigned kUtf8 = 1;
    static constexpr unsigned kWindows1252 = 2;

    struct Form {
        std::string bytes;  // ASCII letters lower-cased when ignoring case
        std::size_t first;  // where the first shared byte lies in bytes
        std::size_t second; // and the second one (the same place when there is one only)
        unsigned encodings; // kUtf8 and/or kWindows1252
    };
    struct Match {
        const char* start = nullptr; // nullptr: none
        std::size_t size = 0;
        unsigned encodings = 0;
    };

    // Every form holds the same byte at its first place, and the same byte at its second place
    // (equal in ASCII letters' case when ignoring it); second is not before first.
    FormFinder(std::vector<Form> forms, bool ignoreAsciiCase);

    // The match with the earliest first shared byte among the forms read in one of encodings, lying
    // wholly in [begin, end).
    Match find(const char* begin, const char* end, unsigned encodings) const;

    static constexpr std::size_t kMostDistances = 4;

    // The bytes the scan compares: the first shared byte, the second one, and a third byte that
    // every form holds at offset3 from its first shared byte (when there is one).
    struct Bytes {
        unsigned char byte1 = 0; // lower-cased when folded
        unsigned char byte2 = 0;
        unsigned char byte3 = 0;
        bool fold1 = false; // compared in either ASCII case
        bool fold2 = false;
        bool fold3 = false;
        std::ptrdiff_t offset3 = 0;
    };

private:
    Match verify(const char* at, const char* begin, const char* end, unsigned encodings) const;
    bool candidate(const char* at) const;
    void chooseThirdByte();

    std::vector<Form> m_forms;
    bool m_ignoreCase = false;
    Bytes m_bytes;
    bool m_third = false;                                  // m_bytes has a third byte
    std::array<std::size_t, kMostDistances> m_distances{}; // from the first shared byte to the second
    std::size_t m_distanceCount = 0;                       // 0: one shared byte only
    std::size_t m_leastBefore = 0;                         // bytes of a form before its first shared byte
    std::size_t m_leastFrom = 0;                           // bytes of a form from its first shared byte on
    std::size_t m_mostDistance = 0;
    std::ptrdiff_t m_mostAhead = 0; // the most bytes past the first shared byte that the scan reads
};

} // namespace gs::search
