/*
 * Converts the window's options to and from the text kept in the settings store: term lists marked
 * by "::", booleans as True/False or as numbers, and whole numbers allowing blanks and a leading
 * plus. It also cuts a short title out of the product name at its blanks. The parsers give
 * nothing, rather than throwing, for text they cannot read.
 */
#include "appcore/StoredForms.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace gs::app {

namespace {

// Only spaces and tabs are stripped, at both ends; a text made only of blanks gives the empty
// view.
std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::string joinTermList(const std::vector<std::string>& terms) {
    std::string stored;
    for (const auto& term : terms) {
        stored += "::";
        stored += term;
    }
    return stored;
}

std::vector<std::string> splitTermList(std::string_view stored) {
    std::vector<std::string> terms;
    while (!stored.empty()) {
        const auto cut = stored.find("::");
        const std::string_view piece = stored.substr(0, cut);
        // Empty pieces come from the leading "::", from "::::" and from a trailing "::", so
        // "::a::::b::" gives only a and b.
        if (!piece.empty())
            terms.emplace_back(piece);
        if (cut == std::string_view::npos)
            break;
        stored.remove_prefix(cut + 2);
    }
    return terms;
}

std::optional<bool> parseStoredBool(std::string_view stored) {
    const std::string_view text = trimBlanks(stored);
    if (equalsIgnoringCase(text, "True"))
        return true;
    if (equalsIgnoringCase(text, "False"))
        return false;
    if (auto number = parseStoredWholeNumber(text))
        return *number != 0;
    return std::nullopt;
}

std::string storedBool(bool value) {
    return value ? "True" : "False";
}

std::optional<long long> parseStoredWholeNumber(std::string_view stored) {
    std::string_view text = trimBlanks(stored);
    // The plus is dropped here because from_chars accepts a leading minus but not a plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be the number: "12x", the empty text and a value beyond long
    // long all give nothing.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string appTitleFromProductName(std::string_view productName) {
    std::string_view title = productName;
    // The name is cut at its last blank at least once, even when it is already short, and then
    // again while it is longer than 40; "A B" gives "A".
    do {
        const auto blank = title.rfind(' ');
        if (blank == std::string_view::npos)
            break;
        title = title.substr(0, blank);
    } while (title.size() > 40);
    return std::string(title);
}

} // namespace gs::app
