/*
 * Enciphers and deciphers byte strings by adding or taking off key codes, stepping round the key
 * one byte at a time, and joins or splits the sample list at "|". Sums wrap within the codes 1 to
 * 255, so DecipherText undoes EncipherText only for texts that hold no code 0.
 */
#include "appcore/SampleList.h"

#include <stdexcept>

namespace gs::app {

namespace {

// Reads a char as its code from 0 to 255, so bytes above 127 do not turn negative in the sums
// below.
unsigned code(char c) {
    return static_cast<unsigned char>(c);
}

void requireKey(std::string_view key) {
    if (key.empty())
        throw std::invalid_argument("Invalid procedure call or argument");
}

} // namespace

std::string EncipherText(std::string_view text, std::string_view key) {
    requireKey(key);
    std::string result;
    result.reserve(text.size());
    std::size_t k = 0;
    for (char c : text) {
        // Example: a text code of 200 and a key code of 100 give 300, which becomes 45.
        unsigned s = code(c) + code(key[k]);
        if (s > 255)
            s -= 255; // 255, not 256: codes 1 to 255 go round among themselves
        result.push_back(static_cast<char>(s));
        k = (k + 1) % key.size();
    }
    return result;
}

std::string DecipherText(std::string_view text, std::string_view key) {
    requireKey(key);
    std::string result;
    result.reserve(text.size());
    std::size_t k = 0;
    for (char c : text) {
        int d = static_cast<int>(code(c)) - static_cast<int>(code(key[k]));
        // Undoes the wrap: 45 less 100 is -55, and adding 255 gives back 200.
        if (d < 1)
            d += 255;
        result.push_back(static_cast<char>(d));
        k = (k + 1) % key.size();
    }
    return result;
}

std::string joinSampleList(const std::vector<std::string>& paths) {
    std::string list;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0)
            list += '|';
        list += paths[i];
    }
    return list;
}

std::vector<std::string> splitSampleList(std::string_view list) {
    std::vector<std::string> pieces;
    if (list.empty())
        return pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = list.find('|', start);
        // The last piece runs to the end, so a trailing bar gives one more empty piece: "a|" gives
        // "a" and "".
        pieces.emplace_back(list.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos)
            return pieces;
        start = bar + 1;
    }
}

} // namespace gs::app
