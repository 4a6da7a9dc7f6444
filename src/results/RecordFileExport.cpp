/*
 * Writes the marked rows of a result source as CSV or JSON Lines records through a ReplacingFile,
 * so the target is replaced only once the whole output has been written. writeRecords makes two
 * passes over the rows. The first reads the header line of each distinct file that marked rows
 * come from. The second builds each row's record and appends it to a text buffer that is handed to
 * the stream a megabyte at a time. saveRecords turns a failed write into the file's own error and
 * commits only after writeRecords returns.
 */
#include "results/RecordFileExport.h"

#include "common/PathHelpers.h"
#include "csvwhere/RecordExport.h"
#include "results/ReplacingFile.h"

#include <charconv>
#include <map>
#include <optional>

namespace gs::results {

namespace {

// Exact match on the header text; the first matching column wins, and a missing column yields
// nullopt, which the export tolerates.
std::optional<std::size_t> columnNamed(const ResultSource& source, std::string_view header) {
    for (std::size_t c = 0; c < source.columnCount(); ++c) {
        if (source.header(c) == header)
            return c;
    }
    return std::nullopt;
}

void writeRecords(const ResultSource& source, std::ostream& out, RecordFormat format, const std::string& shortName,
                  const ExportProgress& progress, const std::atomic<bool>* cancel) {
    const std::optional<std::size_t> pathColumn = columnNamed(source, "Results");
    const std::optional<std::size_t> lineColumn = columnNamed(source, "Line number");
    const std::optional<std::size_t> termColumn = columnNamed(source, "Term");
    const std::optional<std::size_t> textColumn = columnNamed(source, "Line contents");
    const std::size_t rows = source.rowCount();
    std::string scratch;

    // The header line of each file the marked rows come from.
    std::map<std::string, where::FileHeader, std::less<>> headers;
    for (std::size_t r = 0; r < rows; ++r) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw ExportCancelled();
        if (!source.isMarked(r) || !pathColumn)
            continue;
        const std::string_view path = source.cell(r, *pathColumn, scratch);
        // The transparent comparator lets the view be looked up without a copy; a string is built
        // only for a new path, so each file's header is read once however many of its rows are
        // marked.
        if (headers.find(path) == headers.end())
            headers.emplace(std::string(path), where::readFileHeader(std::string(path)));
    }
    // Rows whose path has no collected header, such as when there is no Results column, are
    // written against this empty header.
    static const where::FileHeader kNoHeader;
    std::string text;
    if (format == RecordFormat::Csv) {
        // The CSV header line goes out once, before any row, built from all collected file headers
        // together, with a Term column only when the source has one.
        std::vector<where::FileHeader> all;
        for (const auto& entry : headers)
            all.push_back(entry.second);
        where::RecordWriter::appendCsvHeader(text, termColumn.has_value(), where::sharedColumns(all));
    }
    where::RecordWriter writer;
    std::string pathText;
    std::string lineText;
    std::string term;
    std::string contents;
    const std::string writing = writingText(shortName);
    for (std::size_t r = 0; r < rows; ++r) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw ExportCancelled();
        if (!source.isMarked(r))
            continue;
        // Each cell is copied into its own string because cell() may return a view into scratch,
        // which the next cell() call overwrites.
        pathText = pathColumn ? std::string(source.cell(r, *pathColumn, scratch)) : std::string();
        lineText = lineColumn ? std::string(source.cell(r, *lineColumn, scratch)) : std::string();
        term = termColumn ? std::string(source.cell(r, *termColumn, scratch)) : std::string();
        contents = textColumn ? std::string(source.cell(r, *textColumn, scratch)) : std::string();
        where::RecordRow row;
        row.path = pathText;
        row.term = termColumn ? &term : nullptr;
        if (source.keepsRecords()) {
            // The rows hold their records whatever the columns show.
            row.line = source.recordLineNumber(r);
            row.text = source.recordText(r);
        } else {
            if (lineColumn) {
                std::uint64_t line = 0;
                // Text that does not start with digits leaves line at 0; from_chars reports
                // failure without throwing.
                std::from_chars(lineText.data(), lineText.data() + lineText.size(), line);
                row.line = line;
            }
            if (textColumn)
                row.text = contents;
        }
        const auto found = headers.find(pathText);
        const where::FileHeader& header = found != headers.end() ? found->second : kNoHeader;
        if (format == RecordFormat::Csv)
            writer.appendCsvRow(text, row, header);
        else
            writer.appendJsonRow(text, row, header);
        // Text is handed to the stream in pieces of at least 1 MiB, which bounds memory on large
        // exports while keeping the writes few.
        if (text.size() >= (std::size_t{1} << 20)) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
        // Reported every 1024 rows, when the low ten bits of r are zero, and scaled into 1..100:
        // with rows = 10000, r = 5120 gives 1 + 5120 × 99 / 10000 = 51.688.
        if (progress && (r & 1023) == 0)
            progress(1 + static_cast<double>(r) * 99.0 / static_cast<double>(rows), writing);
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    // A stream that failed on any earlier write stays failed, so this one check covers every
    // write.
    if (!out)
        throw ExportError("Cannot write " + shortName);
}

} // namespace

void saveRecords(const ResultSource& source, const std::string& path, RecordFormat format,
                 const ExportProgress& progress, const std::atomic<bool>* cancel) {
    // Its construction creates the temporary file, so an unwritable target fails before any row is
    // read.
    ReplacingFile file(path);
    try {
        writeRecords(source, file.stream(), format, FileNameFromPath(path), progress, cancel);
    } catch (const ExportError&) {
        // When the buffer recorded an errno, the error is rethrown with the system's reason;
        // otherwise the original passes on. Any exception leaving here destroys file uncommitted,
        // which removes its temporary file.
        if (file.writeError())
            throw file.errorFor(file.writeError());
        throw;
    }
    file.commit();
    if (progress) {
        // A final report at 100, then a reset of the bar to 0 with its idle text.
        progress(100, "Done.");
        progress(0, "Progress Bar");
    }
}

} // namespace gs::results
