/*
 * Parses and applies the scan filters. parse turns the window's texts into ScanFilters, reading
 * sizes with parseByteSize and dates with parseScanDate, and checks that each range can hold a
 * file. Once filled, ScanFilters judges each file: excluded and included match shell patterns with
 * fnmatch against the name or the relative path, and statusPasses compares a stat result with the
 * size and time bounds. splitEntries turns a typed list into entries for parse and for the
 * settings code.
 */
#include "filelist/ScanFilters.h"

#include "search/CompressedInput.h"

#include <charconv>
#include <ctime>
#include <fnmatch.h>

namespace gs {

namespace {

// A path with no slash is its own name.
std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool matchOne(const std::string& pattern, const std::string& subject, bool pathPattern) {
    return ::fnmatch(pattern.c_str(), subject.c_str(), FNM_CASEFOLD | (pathPattern ? FNM_PATHNAME : 0)) == 0;
}

// Succeeds only when the field lies inside text and from_chars consumes all of its characters:
// reading 2024 at 0 with 4 digits gives 2024, while 20x4 fails.
bool readNumber(std::string_view text, std::size_t at, std::size_t digits, int& to) {
    if (text.size() < at + digits)
        return false;
    const char* begin = text.data() + at;
    const auto [end, ec] = std::from_chars(begin, begin + digits, to);
    return ec == std::errc() && end == begin + digits;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool blank(std::string_view text) {
    return trimmed(text).empty();
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(trimmed(text)) + "\"";
}

const char* const kSizeHelp = "Give a number of bytes, which may end in K, M or G (such as 10K or 5M).";
const char* const kDateHelp = "Give a date as YYYY-MM-DD, or with a time as YYYY-MM-DDTHH:MM (such as 2024-01-31 "
                              "or 2024-01-31T08:00).";

} // namespace

std::optional<std::string> ScanFilters::addGlob(std::string_view pattern) {
    // A leading ! routes the pattern to the exclusions, so !*.log adds *.log to exclude; a lone !
    // leaves the pattern empty and is refused.
    const bool negated = pattern.starts_with('!');
    if (negated)
        pattern.remove_prefix(1);
    if (pattern.empty())
        return std::string("option --glob needs a non-empty pattern");
    (negated ? exclude : include).emplace_back(pattern);
    return std::nullopt;
}

bool ScanFilters::globMatches(std::string_view pattern, std::string_view relative, bool archives) {
    const bool pathPattern = pattern.find('/') != std::string_view::npos;
    std::string p(pattern);
    // A pattern with a leading / is anchored at the folder operand, as the relative path is.
    if (pathPattern && p.front() == '/')
        p.erase(0, 1);
    // Without a slash the pattern sees only the name: *.c against src/a.c tests a.c.
    const std::string_view subject = pathPattern ? relative : baseName(relative);
    if (matchOne(p, std::string(subject), pathPattern))
        return true;
    if (!archives)
        return false;
    // The second try is made only when the suffix helper actually shortened the name.
    const std::string_view plain = search::withoutCompressionSuffix(subject);
    return plain.size() != subject.size() && matchOne(p, std::string(plain), pathPattern);
}

// Any one matching pattern is enough; an empty list returns false, as does included below.
bool ScanFilters::excluded(std::string_view relative, bool archives) const {
    for (const std::string& pattern : exclude) {
        if (globMatches(pattern, relative, archives))
            return true;
    }
    return false;
}

bool ScanFilters::included(std::string_view relative, bool archives) const {
    for (const std::string& pattern : include) {
        if (globMatches(pattern, relative, archives))
            return true;
    }
    return false;
}

bool ScanFilters::statusPasses(const struct stat& info) const {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Both size bounds are inclusive: a file of exactly minSize or maxSize bytes passes.
    if ((minSize && size < *minSize) || (maxSize && size > *maxSize))
        return false;
    const std::int64_t changed = info.st_mtim.tv_sec;
    // After newer means strictly later: with newer 1000, a time of 1000.0 s fails and 1000.5 s
    // passes.
    if (newer && !(changed > *newer || (changed == *newer && info.st_mtim.tv_nsec > 0)))
        return false;
    // older compares whole seconds and is exclusive: with older 1000, 999.9 s passes and 1000.0 s
    // fails.
    if (older && changed >= *older)
        return false;
    return true;
}

std::optional<std::uint64_t> parseByteSize(std::string_view text) {
    std::uint64_t value = 0;
    // Unsigned from_chars takes no sign and no blanks, so the text must start with a digit.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data())
        return std::nullopt;
    // Whatever follows the digits must be one unit letter or nothing: 10K gives 10240, while 1.5K
    // and 10KB fail.
    std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    int shift = 0;
    if (unit == "K" || unit == "k")
        shift = 10;
    else if (unit == "M" || unit == "m")
        shift = 20;
    else if (unit == "G" || unit == "g")
        shift = 30;
    else if (!unit.empty())
        return std::nullopt;
    // The value must still fit after the shift; 5M gives 5 << 20 = 5242880.
    if (shift > 0 && value > (UINT64_MAX >> shift))
        return std::nullopt;
    return value << shift;
}

std::optional<std::int64_t> parseScanDate(std::string_view text) {
    std::tm when{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (!readNumber(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !readNumber(text, 5, 2, month) ||
        text[7] != '-' || !readNumber(text, 8, 2, day))
        return std::nullopt;
    // Longer text must be exactly 16 characters, with T or a blank at 10, the hour at 11-12, a
    // colon at 13 and the minute at 14-15.
    if (text.size() > 10) {
        if (text.size() != 16 || (text[10] != 'T' && text[10] != ' ') || !readNumber(text, 11, 2, hour) ||
            text[13] != ':' || !readNumber(text, 14, 2, minute))
            return std::nullopt;
    }
    // Days past the end of a shorter month pass here and are caught after mktime.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
        return std::nullopt;
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    // -1 lets mktime decide whether daylight saving applies at that local time.
    when.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&when);
    // mktime moves 2024-02-31 to March: such a date is refused.
    if (seconds == static_cast<std::time_t>(-1) || when.tm_mday != day || when.tm_mon != month - 1)
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

std::vector<std::string> splitEntries(std::string_view text, bool commaSeparates) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    // i runs one past the end so the last entry is flushed without a trailing separator: "a;
    // b\n\nc" gives a, b and c, and the empty entry between the line ends is dropped.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != ';' && text[i] != '\n' && text[i] != '\r' && !(commaSeparates && text[i] == ','))
            continue;
        const std::string_view entry = trimmed(text.substr(start, i - start));
        if (!entry.empty())
            entries.emplace_back(entry);
        start = i + 1;
    }
    return entries;
}

int ScanFilterTexts::countInUse() const {
    // The exclusions count once however many patterns they hold, so the result is at most 5.
    int count = splitEntries(exclude, false).empty() ? 0 : 1;
    for (const std::string* text : {&minSize, &maxSize, &newer, &older})
        count += blank(*text) ? 0 : 1;
    return count;
}

std::optional<std::string> ScanFilterTexts::parse(ScanFilters& filters) const {
    // The exclusions are set first and cannot fail, so they are in filters even when a later field
    // returns an error.
    filters.exclude = splitEntries(exclude, false);
    const auto size = [](const std::string& text, const char* field,
                         std::optional<std::uint64_t>& into) -> std::optional<std::string> {
        // A blank field leaves its bound untouched and is not an error.
        if (blank(text))
            return std::nullopt;
        into = parseByteSize(trimmed(text));
        if (!into)
            return std::string(field) + ": " + quoted(text) + " is not a size. " + kSizeHelp;
        return std::nullopt;
    };
    const auto date = [](const std::string& text, const char* field,
                         std::optional<std::int64_t>& into) -> std::optional<std::string> {
        if (blank(text))
            return std::nullopt;
        into = parseScanDate(trimmed(text));
        if (!into)
            return std::string(field) + ": " + quoted(text) + " is not a date. " + kDateHelp;
        return std::nullopt;
    };
    // Fields are checked in form order and the first error returns at once, leaving later bounds
    // unfilled.
    if (auto error = size(minSize, "Minimum size", filters.minSize))
        return error;
    if (auto error = size(maxSize, "Maximum size", filters.maxSize))
        return error;
    // A range that holds nothing would leave every file out without a word.
    if (filters.minSize && filters.maxSize && *filters.minSize > *filters.maxSize)
        return std::string("Minimum size: ") + quoted(minSize) + " is larger than the maximum size " + quoted(maxSize) +
               ", so no file would be added.";
    if (auto error = date(newer, "Modified after", filters.newer))
        return error;
    if (auto error = date(older, "Modified before", filters.older))
        return error;
    // Equal dates are refused too, since a file must be changed strictly after newer and strictly
    // before older: 2024-01-31 in both leaves no time between them.
    if (filters.newer && filters.older && *filters.newer >= *filters.older)
        return std::string("Modified after: ") + quoted(newer) + " is not earlier than \"modified before\" " +
               quoted(older) + ", so no file would be added.";
    return std::nullopt;
}

} // namespace gs
