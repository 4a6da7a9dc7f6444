#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace gs {

// What a file found by a folder scan must pass besides its name: shell patterns, a size range and a
// range of modification times. Shared by the command line's folder operands and the window's scans;
// immutable once filled, so any thread may read it.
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

    // A pattern matches the file's name, or with a / its path below the scanned folder, ignoring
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

// The entries of a list typed on one line or several: split at line ends, ";" and "," when
// commaSeparates, each trimmed of blanks; empty entries are dropped.
std::vector<std::string> splitEntries(std::string_view text, bool commaSeparates);

// The window's scan filters as the user typed them; every text empty means no filter.
struct ScanFilterTexts {
    std::string exclude; // shell patterns, one a line or separated by ";"
    std::string minSize; // N[K|M|G]
    std::string maxSize;
    std::string newer; // YYYY-MM-DD[THH:MM]
    std::string older;

    // How many of the five filters are in use (a pattern given, a field not blank), valid or not.
    int countInUse() const;
    // Fills filters from the texts (include stays empty). Returns a message that names the first
    // field that cannot be read, or whose range can hold no file; filters is then incomplete.
    std::optional<std::string> parse(ScanFilters& filters) const;
};

} // namespace gs
