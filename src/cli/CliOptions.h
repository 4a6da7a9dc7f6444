#pragma once

#include "filelist/ScanFilters.h"
#include "search/SearchOptions.h"

#include <optional>
#include <string>
#include <vector>

namespace gs::cli {

enum class Format { Plain, Text, Csv, Jsonl };

// What goes to the output in place of the rows themselves.
enum class Report {
    Rows,             // one line per result row
    FilesWithMatches, // -l: the path of each file with a row
    Counts,           // -c: path and number of matching lines, per file with a row
    Quiet,            // -q: nothing; the run ends at the first row
};

enum class Color { Never, Auto, Always };

struct CliOptions {
    search::SearchOptions search;
    std::vector<std::string> files; // operands: files, folders, "-" for standard input
    std::vector<std::string> filesFrom;
    std::vector<std::string> termsFrom;
    std::string extension = "csv"; // of the files taken from folder arguments, as typed; "*" every file
    ScanFilters scan;              // what else the files taken from folder arguments must pass
    bool archives = false;         // search compressed files and the members of archives
    Format format = Format::Plain;
    Report report = Report::Rows;
    Color color = Color::Auto;
    bool nullAfterPath = false; // -0: a NUL ends each path instead of ':' or a line end
    bool stats = false;
    std::string output;       // empty: standard output
    std::string xlsx;         // empty: no workbook
    bool splitFields = false; // the workbook's lines split into their fields
    bool progress = false;
    bool help = false;
    bool version = false;
    unsigned threads = 0;
};

struct ParseResult {
    CliOptions options;
    std::optional<std::string> error; // one line saying what is wrong with the command line
};

// Reads the command line by GNU rules: long options with their value after '=' or as the next
// argument, short options alone or bundled (-nc, -j4, -j 4), operands anywhere, and "--" ending the
// options. Without --text, --term or --terms-from the first operand is the search text.
ParseResult parseArguments(const std::vector<std::string>& args);

// The text of --help, built from the option table.
std::string usageText();

} // namespace gs::cli
