#include "results/WorkbookExport.h"

#include "results/CellText.h"
#include "results/ReplacingFile.h"
#include "results/SheetWriter.h"
#include "results/SplitLayout.h"
#include "results/TextExport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace gs::results {

SheetLayoutReport layOutSheets(const ResultSource& source, SheetSink& sink, const SheetLayoutOptions& options,
                               const std::atomic<bool>* cancel) {
    SheetLayoutReport report;
    SheetWriter writer(sink, options, report);
    const std::size_t rows = source.rowCount();
    const std::size_t columns = source.columnCount();
    std::string scratch;

    // A column's header is written only when the first result row has a cell in it.
    std::vector<std::string> headers;
    if (rows > 0) {
        for (std::size_t c = 0; c < columns; ++c) {
            if (!source.cell(0, c, scratch).empty())
                headers.emplace_back(source.header(c));
        }
    }
    SheetRows sheetRows(writer, std::move(headers), options.sheetRowLimit);
    for (std::size_t r = 0; r < rows; ++r) {
        if ((r & 0x3FF) == 0)
            checkCancel(cancel);
        const std::size_t sheetRow = sheetRows.next();
        std::size_t column = 0;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string_view text = source.cell(r, c, scratch);
            if (!text.empty())
                writer.text(sheetRow, column++, text);
        }
    }
    sheetRows.finish();
    return report;
}

namespace {

constexpr std::size_t kTempBufferBytes = 1 << 20; // the buffer of a sheet's temporary file of rows

// A SheetSink that writes through libxlsxwriter, in constant-memory mode: rows go to disk as they
// are written.
class XlsxSink final : public SheetSink {
public:
    XlsxSink(const std::string& path, const std::string& tempFolder, const ReplacingFile& file) : m_file(file) {
        m_tempFolder = tempFolder;
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tempFolder.data();
        m_workbook = workbook_new_opt(path.c_str(), &options);
        if (!m_workbook)
            throw ExportError("Cannot create the workbook " + m_file.target());
    }
    ~XlsxSink() override {
        if (m_workbook)
            workbook_close(m_workbook);
    }
    XlsxSink(const XlsxSink&) = delete;
    XlsxSink& operator=(const XlsxSink&) = delete;

    void beginSheet(std::size_t) override {
        m_sheet = workbook_add_worksheet(m_workbook, nullptr);
        if (!m_sheet)
            throw ExportError("Cannot add a sheet to the workbook " + m_file.target());
        // In constant-memory mode the rows go to a temporary file first; a large buffer writes it in
        // fewer, larger pieces than the C library's default of a page.
        if (m_sheet->optimize_tmpfile) {
            auto& buffer = m_buffers.emplace_back(std::make_unique<char[]>(kTempBufferBytes));
            std::setvbuf(m_sheet->optimize_tmpfile, buffer.get(), _IOFBF, kTempBufferBytes);
        }
    }
    void cell(std::size_t row, std::size_t column, std::string_view text) override {
        escape(text);
        check(worksheet_write_string(m_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                     m_text.c_str(), nullptr));
    }
    void number(std::size_t row, std::size_t column, double value, int decimals) override {
        check(worksheet_write_number(m_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), value,
                                     numberFormat(decimals)));
    }
    void columnWidth(std::size_t column, double width) override {
        const auto col = static_cast<lxw_col_t>(column);
        check(worksheet_set_column(m_sheet, col, col, width, nullptr));
    }
    void close() {
        lxw_workbook* workbook = std::exchange(m_workbook, nullptr);
        check(workbook_close(workbook));
    }

private:
    // "0", "0.0", "0.00" ...: a number shows as many digits after the point as its field had (and a
    // long whole number every digit, where the general format would turn to an exponent).
    lxw_format* numberFormat(int decimals) {
        const auto index = static_cast<std::size_t>(decimals);
        if (index >= m_numberFormats.size())
            m_numberFormats.resize(index + 1, nullptr);
        lxw_format*& format = m_numberFormats[index];
        if (!format) {
            format = workbook_add_format(m_workbook);
            if (!format)
                throw ExportError("Cannot write the workbook " + m_file.target() + ": out of memory");
            const std::string pattern = decimals == 0 ? "0" : "0." + std::string(index, '0');
            format_set_num_format(format, pattern.c_str());
        }
        return format;
    }
    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR)
            throw ExportError("Cannot write the workbook " + m_file.target() + ": " + lxw_strerror(error));
    }
    // The spreadsheet reads "_x0041_" as the character it codes, and control characters reach it in
    // that form: a text that holds such a code of its own gets its underscore coded, so that it
    // arrives as written. A NUL byte, which would end the text here, is coded the same way.
    void escape(std::string_view text) {
        m_text.clear();
        if (text.find("_x") == std::string_view::npos && text.find('\0') == std::string_view::npos) {
            m_text.append(text);
            return;
        }
        auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\0') {
                m_text.append("_x0000_");
                continue;
            }
            if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && isHex(text[i + 2]) &&
                isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_') {
                m_text.append("_x005F_");
                continue;
            }
            m_text.push_back(text[i]);
        }
    }

    const ReplacingFile& m_file;
    std::string m_tempFolder;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    std::string m_text;
    std::vector<lxw_format*> m_numberFormats;       // by digits after the point; owned by the workbook
    std::vector<std::unique_ptr<char[]>> m_buffers; // used by the sheets' temporary files until the close
};

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

SheetLayoutReport saveWorkbook(const ResultSource& source, const std::string& path, const SheetLayoutOptions& options,
                               const std::atomic<bool>* cancel) {
    ReplacingFile file(path);
    file.handOver();
    SheetLayoutReport report;
    {
        XlsxSink sink(file.workPath(), folderOf(file.workPath()), file);
        report = options.splitFields ? layOutSplitSheets(source, sink, options, cancel)
                                     : layOutSheets(source, sink, options, cancel);
        sink.close();
    }
    // The library does not notice every failed write of its own temporary files.
    std::string problem;
    if (!file.writesInPlace() && !isWholeWorkbook(file.workPath(), &problem))
        throw ExportError("Cannot write the workbook " + path + ": " + problem);
    file.commit();
    return report;
}

} // namespace gs::results
