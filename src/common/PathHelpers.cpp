/*
 * Text helpers for paths that cut on, and collapse runs of, the platform separator, plus an
 * existence test through stat().
 */
#include "common/PathHelpers.h"

#include <sys/stat.h>

namespace gs {

std::string FileNameFromPath(std::string_view path) {
    // rfind finds the last separator, so "a/b/c.txt" gives "c.txt" and "a/b/" gives the empty
    // text.
    const auto pos = path.rfind(kPathSeparator);
    if (pos == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(pos + 1));
}

namespace {

// One pass: each separator directly followed by another swallows that one, so "a///b" becomes
// "a//b" (the first pair collapses, the third separator stays).
std::string collapsePairs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == kPathSeparator && i + 1 < text.size() && text[i + 1] == kPathSeparator)
            ++i;
    }
    return out;
}

} // namespace

std::string NormalizePath(std::string_view path) {
    if (path.empty())
        return {};
    if (path.front() != kPathSeparator)
        return collapsePairs(path);
    // first skips the whole leading run, which the fixed prefix below replaces.
    std::size_t first = 1;
    while (first < path.size() && path[first] == kPathSeparator)
        ++first;
#ifdef _WIN32
    return std::string(2, kPathSeparator) + collapsePairs(path.substr(first));
#else
    return std::string(1, kPathSeparator) + collapsePairs(path.substr(first));
#endif
}

bool FileExists(const std::string& path) {
    if (path.empty())
        return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace gs
