#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Numbers and dates in fields and in conditions. Qt-free.
namespace gs::where {

// A value of a condition read as a number: -?digits(.digits)? and nothing else.
std::optional<double> numberValue(std::string_view text);
// A field read as a number: blanks (spaces, TABs) around it trimmed, an optional sign, digits, and
// optionally a decimal point and digits; with decimalComma a comma is taken as the decimal
// separator too.
std::optional<double> numberField(std::string_view text, bool decimalComma);

// An ISO date, YYYY-MM-DD, optionally followed by T or a blank and HH:MM or HH:MM:SS, as a number
// that orders dates and times as time does (a date alone is its midnight). None when the text is no
// valid date. The field form trims blanks around it.
std::optional<std::int64_t> dateValue(std::string_view text);
std::optional<std::int64_t> dateField(std::string_view text);

} // namespace gs::where
