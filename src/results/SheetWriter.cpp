/*
 * Writes cells to a SheetSink, keeping a per-sheet record of each column's widest text. Invalid
 * UTF-8 is mended, and text over the options' cell limit is cut and counted in the report.
 * SheetRows drives a SheetWriter through begin, cells and end. It writes the headers on row 0 of
 * every sheet and starts the next sheet once the row limit is reached.
 */
#include "results/SheetWriter.h"

#include "results/CellText.h"
#include "results/TextExport.h"

#include <algorithm>

namespace gs::results {

void checkCancel(const std::atomic<bool>* cancel) {
    if (cancel && cancel->load(std::memory_order_relaxed))
        throw ExportCancelled();
}

void SheetWriter::begin(std::size_t sheet) {
    m_sink.beginSheet(sheet);
    m_widths.clear();
    ++m_report.sheets;
}

void SheetWriter::text(std::size_t row, std::size_t column, std::string_view text) {
    if (text.empty())
        return;
    if (!isValidText(text)) {
        // The mended copy lives in m_mended so that text stays valid through the sink call. The
        // next invalid text overwrites it.
        m_mended = mendedUtf8(text);
        text = m_mended;
    }
    const std::size_t keep = prefixWithinUtf16Units(text, m_options.cellUnitLimit);
    if (keep < text.size()) {
        text = text.substr(0, keep);
        ++m_report.cellsCut;
    }
    m_sink.cell(row, column, text);
    const std::size_t known = column < m_widths.size() ? m_widths[column] : 0;
    // A text with no more bytes than the known width cannot be wider, so it skips counting;
    // measuring 0 leaves the width unchanged.
    measure(column, text.size() > known ? characterCount(text) : 0); // bytes never undercount characters
}

void SheetWriter::number(std::size_t row, std::size_t column, double value, int decimals, std::string_view written) {
    m_sink.number(row, column, value, decimals);
    measure(column, written.size());
}

void SheetWriter::end() {
    for (std::size_t column = 0; column < m_widths.size(); ++column) {
        // A character of room beside the longest text, as fitting a column to its content gives.
        m_sink.columnWidth(column, std::min(kColumnWidthLimit, static_cast<double>(m_widths[column] + 1)));
    }
}

void SheetWriter::measure(std::size_t column, std::size_t characters) {
    if (column >= m_widths.size())
        m_widths.resize(column + 1, 0);
    m_widths[column] = std::max(m_widths[column], characters);
}

SheetRows::SheetRows(SheetWriter& writer, std::vector<std::string> headers, std::size_t rowLimit)
    : m_writer(writer), m_headers(std::move(headers)), m_rowLimit(std::max<std::size_t>(rowLimit, 2)) {
    beginSheet();
}

std::size_t SheetRows::next() {
    // With a limit of 3, rows 1 and 2 go on sheet 0. The third call ends sheet 0, begins sheet 1
    // with its headers, and returns 1.
    if (m_row == m_rowLimit) {
        m_writer.end();
        ++m_sheet;
        beginSheet();
    }
    return m_row++;
}

void SheetRows::beginSheet() {
    m_writer.begin(m_sheet);
    for (std::size_t i = 0; i < m_headers.size(); ++i)
        m_writer.text(0, i, m_headers[i]);
    m_row = 1;
}

} // namespace gs::results
