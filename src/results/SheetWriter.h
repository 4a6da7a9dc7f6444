#pragma once

#include "results/WorkbookExport.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What both sheet layouts (whole lines, and lines split into fields) write through: cells mended,
// cut and measured, and rows that go on to a further sheet under the same header row.
namespace gs::results {

// Throws ExportCancelled once the flag is set.
void checkCancel(const std::atomic<bool>* cancel);

// Feeds one sheet's cells to the sink, mending and cutting texts and measuring columns.
class SheetWriter {
public:
    SheetWriter(SheetSink& sink, const SheetLayoutOptions& options, SheetLayoutReport& report)
        : m_sink(sink), m_options(options), m_report(report) {}

    void begin(std::size_t sheet);
    void text(std::size_t row, std::size_t column, std::string_view text); // an empty text writes no cell
    // written: the number as it stands in the line (ASCII), which the cell shows.
    void number(std::size_t row, std::size_t column, double value, int decimals, std::string_view written);
    void end(); // the sheet's column widths

private:
    void measure(std::size_t column, std::size_t characters);

    SheetSink& m_sink;
    const SheetLayoutOptions& m_options;
    SheetLayoutReport& m_report;
    std::vector<std::size_t> m_widths; // characters, by sheet column
    std::string m_mended;
};

// Gives each result row its row on a sheet: the header row heads every sheet, and a full sheet
// (the options' row limit, header included) continues on the next.
class SheetRows {
public:
    SheetRows(SheetWriter& writer, std::vector<std::string> headers, std::size_t rowLimit);
    std::size_t next(); // the sheet row of the next result row
    void finish() { m_writer.end(); }

private:
    void beginSheet();

    SheetWriter& m_writer;
    std::vector<std::string> m_headers;
    std::size_t m_rowLimit;
    std::size_t m_sheet = 0;
    std::size_t m_row = 0;
};

} // namespace gs::results
