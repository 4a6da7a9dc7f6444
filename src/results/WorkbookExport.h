#pragma once

#include "results/ResultSource.h"

#include <atomic>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

// The results as spreadsheet sheets, and the .xlsx workbook that holds them. Qt-free; runs on any
// thread over a source that does not change meanwhile.
namespace gs::results {

inline constexpr std::size_t kSheetRowLimit = 1048576; // rows of one sheet, the header row included
inline constexpr std::size_t kCellUnitLimit = 32767;   // UTF-16 code units of one cell
inline constexpr double kColumnWidthLimit = 255;       // characters

// Receives the cells of the sheets in order: a sheet, its header row and rows, its column widths,
// then the next sheet. Rows and columns count from 0; texts are valid UTF-8.
class SheetSink {
public:
    virtual ~SheetSink() = default;
    virtual void beginSheet(std::size_t sheet) = 0;
    virtual void cell(std::size_t row, std::size_t column, std::string_view text) = 0;
    // A number cell that shows decimals digits after the point; by default the number as that text.
    virtual void number(std::size_t row, std::size_t column, double value, int decimals) {
        char text[64];
        const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
        cell(row, column, std::string_view(text, static_cast<std::size_t>(end - text)));
    }
    virtual void columnWidth(std::size_t column, double width) = 0;
};

struct SheetLayoutOptions {
    std::size_t sheetRowLimit = kSheetRowLimit;
    std::size_t cellUnitLimit = kCellUnitLimit;
    bool splitFields = false; // saveWorkbook: each matched line split into its fields (layOutSplitSheets)
};

// What the layout had to change to fit the format.
struct SheetLayoutReport {
    std::size_t sheets = 0;
    std::size_t cellsCut = 0; // cells cut to the cell limit
};

// Lays the rows out on sheets. Row 0 of a sheet holds the headers of the columns whose cell in the
// first result row is not empty; every result row follows on a row of its own, its non-empty
// cells from column 0 on without gaps (an empty cell moves the later ones left). Texts are written
// unchanged, except that bytes that are not UTF-8 become U+FFFD and a cell longer than the limit is
// cut to it. Rows past the sheet's limit continue on a further sheet under the same header row.
// Each sheet's columns get the width of their longest text in characters, at most 255.
SheetLayoutReport layOutSheets(const ResultSource& source, SheetSink& sink, const SheetLayoutOptions& options = {},
                               const std::atomic<bool>* cancel = nullptr);

// Writes the sheets into a new .xlsx workbook at path, replacing a file of that name only once the
// workbook has been written whole and checked. Every value is a text cell, except the numbers of
// split fields (options.splitFields). Throws ExportError
// naming the file, or ExportCancelled.
SheetLayoutReport saveWorkbook(const ResultSource& source, const std::string& path,
                               const SheetLayoutOptions& options = {}, const std::atomic<bool>* cancel = nullptr);

// Whether the file at path is a whole .xlsx workbook: a complete zip archive whose parts all
// inflate to their recorded sizes and checksums, and whose XML parts end with their closing tag.
// On false, problem says what is wrong.
bool isWholeWorkbook(const std::string& path, std::string* problem = nullptr);

} // namespace gs::results
