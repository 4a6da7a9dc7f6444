#pragma once

#include <string>
#include <string_view>

namespace gs {

// The separator the helpers below split and collapse on: "\" on Windows, "/" elsewhere.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The part of path after its last separator; the whole path when it has none; empty when it ends
// with one.
std::string FileNameFromPath(std::string_view path);

// Collapses doubled separators in one left-to-right pass over non-overlapping pairs (two become one,
// three become two). A leading run of separators becomes exactly two on Windows (network paths keep
// their prefix) and exactly one elsewhere, where a doubled root means nothing.
std::string NormalizePath(std::string_view path);

// True when some entry equals text exactly (case-sensitive). Works on any range of strings.
template <typename List> bool ListContains(const List& list, std::string_view text) {
    bool found = false;
    for (const auto& entry : list) {
        if (std::string_view(entry) == text)
            found = true;
    }
    return found;
}

// True when path names anything that exists, a folder included; false for the empty text.
bool FileExists(const std::string& path);

} // namespace gs
