#pragma once

#include "search/SearchOptions.h"

#include <optional>
#include <string>
#include <vector>

namespace gs::cli {

enum class Format { Plain, Text, Csv, Jsonl };

struct CliOptions {
    search::SearchOptions search;
    std::vector<std::string> files;
    std::vector<std::string> filesFrom;
    std::vector<std::string> termsFrom;
    std::string extension = "csv"; // of the files taken from folder arguments, as typed; "*" every file
    Format format = Format::Plain;
    std::string output; // empty: standard output
    std::string xlsx;   // empty: no workbook
    bool splitFields = false; // the workbook's lines split into their fields
    bool progress = false;
    bool help = false;
    bool version = false;
    unsigned threads = 0;
};

struct ParseResult {
    CliOptions options;
    std::optional<std::string> error; // one line naming the bad option
};

ParseResult parseArguments(const std::vector<std::string>& args);

extern const char* const kUsage;

} // namespace gs::cli
