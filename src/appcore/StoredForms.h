#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text forms in which the window's options are kept in the settings store, and the application
// title rule. Qt-free.
namespace gs::app {

// The term list as stored: "" and then "::" before every entry (a, b, c gives "::a::b::c").
std::string joinTermList(const std::vector<std::string>& terms);
// The stored term list cut at every "::" from the left; empty pieces are skipped.
std::vector<std::string> splitTermList(std::string_view stored);

// A stored mode value: "True"/"False" in any letter case, or a whole number (0 is false). Anything
// else gives nothing.
std::optional<bool> parseStoredBool(std::string_view stored);
std::string storedBool(bool value); // "True" or "False"

// A stored check-box state: a whole number, surrounding blanks allowed. Anything else gives nothing.
std::optional<long long> parseStoredWholeNumber(std::string_view stored);

// The short title: the product name cut back to the text before its last blank, again while it is
// longer than 40 characters. A name without a blank is kept whole.
std::string appTitleFromProductName(std::string_view productName);

} // namespace gs::app
