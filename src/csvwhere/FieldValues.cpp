/*
 * Turns condition values and record fields into numbers and packed date-times that compare with
 * plain < and ==. Numbers are shape-checked by hand, then a rebuilt sign-free digit string with a
 * dot goes to std::from_chars, so a decimal comma ends up as a dot. Dates are checked position by
 * position and packed into one integer. The field forms trim spaces and TABs first.
 */
#include "csvwhere/FieldValues.h"

#include <charconv>
#include <string>

namespace gs::where {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// All-blank or empty text gives an empty view, which both readers then reject.
std::string_view trimmedBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// -?digits(.digits)? with the given separators; a leading + only when plusAllowed.
std::optional<double> readNumber(std::string_view text, bool plusAllowed, bool decimalComma) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || (plusAllowed && text[i] == '+'))) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t intStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    if (i == intStart)
        return std::nullopt;
    // Only the digits are copied, so from_chars never sees a sign; the sign is applied at the end.
    std::string digits(text.substr(intStart, i - intStart));
    if (i < text.size() && (text[i] == '.' || (decimalComma && text[i] == ','))) {
        ++i;
        const std::size_t fracStart = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        // A separator with no digits after it, as in 1., fails; so does .5, which has no integer
        // digits.
        if (i == fracStart)
            return std::nullopt;
        digits += '.';
        digits.append(text.substr(fracStart, i - fracStart));
    }
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Also fails when the digits are too large for a double.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return negative ? -value : value;
}

// Gives -1 when the two characters are missing or are not digits; every caller's range check then
// rejects it.
int twoDigits(std::string_view text, std::size_t at) {
    if (at + 2 > text.size() || !isDigit(text[at]) || !isDigit(text[at + 1]))
        return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool leapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

} // namespace

std::optional<double> numberValue(std::string_view text) {
    return readNumber(text, false, false);
}

std::optional<double> numberField(std::string_view text, bool decimalComma) {
    return readNumber(trimmedBlanks(text), true, decimalComma);
}

std::optional<std::int64_t> dateValue(std::string_view text) {
    // YYYY-MM-DD
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
    }
    const int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
    const int month = twoDigits(text, 5);
    const int day = twoDigits(text, 8);
    // month is range-checked before daysInMonth runs, so its table is only indexed with 1 to 12.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (text.size() > 10) {
        // T or a blank, then HH:MM and optionally :SS.
        if ((text[10] != 'T' && text[10] != ' ') || (text.size() != 16 && text.size() != 19) || text[13] != ':')
            return std::nullopt;
        hour = twoDigits(text, 11);
        minute = twoDigits(text, 14);
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
            return std::nullopt;
        if (text.size() == 19) {
            second = twoDigits(text, 17);
            if (text[16] != ':' || second < 0 || second > 59)
                return std::nullopt;
        }
    }
    // Each part stays below the factor after it (month below 13, day below 32), so later
    // date-times give larger numbers. For example, 2024-03-05 packs to 72756144000, and 2024-03-05
    // 00:00:01 packs to one more.
    return ((((static_cast<std::int64_t>(year) * 13 + month) * 32 + day) * 24 + hour) * 60 + minute) * 60 + second;
}

std::optional<std::int64_t> dateField(std::string_view text) {
    return dateValue(trimmedBlanks(text));
}

} // namespace gs::where
