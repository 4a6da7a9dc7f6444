#pragma once

#include "results/WorkbookExport.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The results laid out on sheets with each matched line split into its fields, one cell per field.
// Qt-free; runs on any thread over a source that does not change meanwhile.
namespace gs::results {

// The header of the column that holds the matched lines.
inline constexpr std::string_view kLineContentsHeader = "Line contents";

// A field that a sheet holds as a number, and how many digits it shows after the point.
struct NumberField {
    double value = 0;
    int decimals = 0;
};

// The number a field stands for, when it is a plain decimal number: an optional minus, digits
// without a leading zero ("0" and "0.5" have none), optionally a point followed by digits, at most
// 15 significant digits (so that the number keeps every digit) and at most 30 after the point.
// Anything else stays text: "007", "1e5", "1,5", " 12", "12.", ".5", "+1", "-0".
std::optional<NumberField> numberField(std::string_view text);

// The first line of a file, decoded to UTF-8 as the search decodes files (a byte order mark chooses
// the encoding and is dropped; otherwise UTF-8 when valid, Windows-1252 when not), without its line
// break; at most the first MiB of a longer one. None when the file cannot be read.
std::optional<std::string> readHeaderLine(const std::string& path);

using HeaderReader = std::function<std::optional<std::string>(const std::string& path)>;

// Lays the rows out as layOutSheets does, except that the matched line (the "Line contents" column)
// is split into its fields: the other columns come first, each in its own sheet column, then one
// column per field. Each file's delimiter comes from its own first line, read once per distinct
// path through readHeader (a file that cannot be read splits by its first matched line). When every
// file was read and all first lines hold the same field names, those names head the field columns;
// otherwise they are headed "Field 1", "Field 2" and so on, as many as the widest line has (columns
// past the named ones are "Field n" too). Empty fields leave their cell empty; a field that
// numberField accepts becomes a number cell, any other is text as written. Without a "Line contents"
// column, or without rows, this is layOutSheets.
SheetLayoutReport layOutSplitSheets(const ResultSource& source, SheetSink& sink, const SheetLayoutOptions& options = {},
                                    const std::atomic<bool>* cancel = nullptr,
                                    const HeaderReader& readHeader = readHeaderLine);

} // namespace gs::results
