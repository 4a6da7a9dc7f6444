#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace gs::cli {

// What a file found in a folder operand's tree must pass besides the extension: name patterns,
// a size range and a range of modification times.
struct ScanFilters {
    std::vector<std::string> include; // shell patterns; when any, they stand in for the extension
    std::vector<std::string> exclude;
    std::optional<std::uint64_t> minSize;
    std::optional<std::uint64_t> maxSize;
    std::optional<std::int64_t> newer; // seconds since the epoch: changed after it
    std::optional<std::int64_t> older; // changed before it

    // Adds PAT or !PAT; an error message when the pattern is empty.
    std::optional<std::string> addGlob(std::string_view pattern);
    // Whether sizes or times are asked about (the file must then be looked at).
    bool needsStatus() const { return minSize || maxSize || newer || older; }

    // A pattern matches the file's name, or with a / its path below the folder operand, ignoring
    // case; with archives searched, also the name without a compression suffix.
    static bool globMatches(std::string_view pattern, std::string_view relative, bool archives);
    bool excluded(std::string_view relative, bool archives) const;
    bool included(std::string_view relative, bool archives) const;
    bool statusPasses(const struct stat& info) const;
};

// N, NK, NM or NG (powers of 1024; k, m, g too).
std::optional<std::uint64_t> parseByteSize(std::string_view text);
// YYYY-MM-DD or YYYY-MM-DDTHH:MM (also with a blank for T), in local time.
std::optional<std::int64_t> parseScanDate(std::string_view text);

} // namespace gs::cli
