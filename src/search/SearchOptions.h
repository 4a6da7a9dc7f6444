#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gs::search {

enum class Mode { Single, Multiple };

// True when text holds nothing but spaces (the search refuses it in single mode).
bool isBlankText(std::string_view text);

// What a search looks for and what each result row reports.
struct SearchOptions {
    Mode mode = Mode::Single;
    std::string text;               // single mode: the search text, UTF-8, as typed (not trimmed)
    std::vector<std::string> terms; // multiple mode: the term list in order, duplicates allowed
    bool entireLine = false;        // "Return entire line in results"
    bool lineNumber = false;        // "Return line number in results"
    bool matchCase = false;         // "Match case": ticked compares exactly, unticked ignores case
    bool matchedTerm = false;       // "Return matched term in results" (multiple mode): one row per line and term
    // "In column": a column named in each file's header line (ignoring case) or its number from 1;
    // a line matches only when the text or a term lies in that field. Blank: the whole line.
    std::string column;
    // The text and terms are PCRE2 patterns (matched line by line, or within the field).
    bool regex = false;
    // A match counts only where the characters just before and after it are not word characters.
    bool wholeWords = false;
    // "Where": a condition on the named columns of each record (see csvwhere/Condition.h). Blank:
    // none. With it, rows are whole records, one a matching record.
    std::string where;
    // Rows are whole records even without a condition (for exports that write their fields).
    bool wholeRecords = false;

    bool inColumn() const { return !isBlankText(column); }
    bool hasCondition() const { return !isBlankText(where); }
    bool byRecord() const { return wholeRecords || hasCondition(); }

    // Single mode with neither option: one row per file that holds the text.
    bool onePerFile() const { return mode == Mode::Single && !entireLine && !lineNumber && !byRecord(); }
    // Multiple mode with neither option: one row per line that holds any term.
    bool onePerLine() const { return mode == Mode::Multiple && !entireLine && !lineNumber && !matchedTerm; }
};

// Progress before file number position (from 1) of count: the integer part of position / count * 100.
int progressPercent(std::size_t position, std::size_t count);
// "Processing: " and the file name of path.
std::string progressText(std::string_view path);

} // namespace gs::search
