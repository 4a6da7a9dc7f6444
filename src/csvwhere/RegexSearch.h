#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A PCRE2 pattern searched for in UTF-8 text (Unicode classes, compiled just in time where the
// machine allows). Qt-free. An instance is used by one thread at a time.
namespace gs::where {

class RegexSearch {
public:
    struct Error {
        std::size_t offset = 0; // in the pattern, in bytes
        std::string message;
    };

    // The pattern, or why it cannot be compiled.
    static std::unique_ptr<RegexSearch> compile(std::string_view pattern, bool matchCase, Error& error);
    ~RegexSearch();
    RegexSearch(const RegexSearch&) = delete;
    RegexSearch& operator=(const RegexSearch&) = delete;

    // Whether the pattern matches somewhere in text, which must be valid UTF-8.
    bool search(std::string_view text);

private:
    struct Handles;
    explicit RegexSearch(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> m_handles;
};

} // namespace gs::where
