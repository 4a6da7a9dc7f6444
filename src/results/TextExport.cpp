#include "results/TextExport.h"

#include "common/FaultInjection.h"
#include "common/PathHelpers.h"
#include "results/CellText.h"
#include "results/ReplacingFile.h"

#include <algorithm>

namespace gs::results {

namespace {

constexpr std::size_t kChunkBytes = 1 << 20; // lines are gathered and written in pieces of this size

void checkCancel(const std::atomic<bool>* cancel) {
    if (cancel && cancel->load(std::memory_order_relaxed))
        throw ExportCancelled();
}

void appendPadded(std::string& line, std::string_view text, std::size_t width) {
    line.append(text);
    const std::size_t length = characterCount(text);
    if (width > length)
        line.append(width - length, ' ');
}

// Appends each marked row to text, every cell padded to its column's width and followed by a TAB,
// then calls lineEnd(row) to finish the line.
template <typename LineEnd>
void appendMarkedRows(const ResultSource& source, const std::vector<std::size_t>& widths, std::string& text,
                      const std::atomic<bool>* cancel, LineEnd lineEnd) {
    std::string scratch;
    const std::size_t rows = source.rowCount();
    for (std::size_t r = 0; r < rows; ++r) {
        if ((r & 0x3FF) == 0)
            checkCancel(cancel);
        if (!source.isMarked(r))
            continue;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            appendPadded(text, source.cell(r, c, scratch), widths[c]);
            text.push_back('\t');
        }
        lineEnd(r);
    }
}

// Gathers lines and hands them to the stream a piece at a time.
class ChunkedWriter {
public:
    explicit ChunkedWriter(std::ostream& out) : m_out(out) {
        chargeAllocation(kChunkBytes + 4096);
        m_chunk.reserve(kChunkBytes + 4096);
    }
    std::string& buffer() { return m_chunk; }
    void lineDone() {
        if (m_chunk.size() >= kChunkBytes)
            flush();
    }
    void flush() {
        m_out.write(m_chunk.data(), static_cast<std::streamsize>(m_chunk.size()));
        m_chunk.clear();
        if (!m_out)
            throw ExportError("Cannot write the text");
    }

private:
    std::ostream& m_out;
    std::string m_chunk;
};

} // namespace

std::string writingText(const std::string& shortName) {
    return "Writing file: " + shortName;
}

std::vector<std::size_t> columnWidths(const ResultSource& source, bool withHeaders, const std::atomic<bool>* cancel) {
    std::vector<std::size_t> widths;
    std::string scratch;
    const std::size_t rows = source.rowCount();
    for (std::size_t c = 0; c < source.columnCount(); ++c) {
        std::size_t width = withHeaders ? characterCount(source.header(c)) : 0;
        for (std::size_t r = 0; r < rows; ++r) {
            if ((r & 0xFFFF) == 0)
                checkCancel(cancel);
            const std::string_view text = source.cell(r, c, scratch);
            // A cell cannot hold more characters than bytes: most are skipped without counting.
            if (text.size() > width)
                width = std::max(width, characterCount(text));
        }
        widths.push_back(width);
    }
    return widths;
}

void writeAlignedText(const ResultSource& source, std::ostream& out, const std::string& shortName,
                      const ExportProgress& progress, const std::atomic<bool>* cancel) {
    const std::string writing = writingText(shortName);
    if (progress)
        progress(1, writing);
    const std::vector<std::size_t> widths = columnWidths(source, true, cancel);
    if (progress)
        progress(10, writing);

    ChunkedWriter writer(out);
    std::string& text = writer.buffer();
    for (std::size_t c = 0; c < widths.size(); ++c) {
        appendPadded(text, source.header(c), widths[c]);
        text.push_back('\t');
    }
    text.append("\r\n");
    writer.lineDone();
    if (progress)
        progress(20, writing);

    const std::size_t rows = source.rowCount();
    const double headStart = static_cast<double>(rows / 2000);
    std::string barText = writing;
    appendMarkedRows(source, widths, text, cancel, [&](std::size_t r) {
        if (progress) {
            const std::size_t number = r + 1;
            // Past 2,000 rows the head start carries the value over 100 on the last rows.
            const double value =
                std::min(100.0, (headStart + static_cast<double>(number)) / static_cast<double>(rows) * 100.0);
            if (number % 1000 == 0)
                barText = writing + " (" + std::to_string(number) + ")";
            progress(value, barText);
        }
        text.append("\r\n");
        writer.lineDone();
    });
    writer.flush();
}

void saveAlignedText(const ResultSource& source, const std::string& path, const ExportProgress& progress,
                     const std::atomic<bool>* cancel) {
    ReplacingFile file(path);
    try {
        writeAlignedText(source, file.stream(), FileNameFromPath(path), progress, cancel);
    } catch (const ExportError&) {
        if (file.writeError())
            throw file.errorFor(file.writeError());
        throw;
    }
    file.commit();
    if (progress) {
        progress(100, "Done.");
        progress(0, "Progress Bar");
    }
}

std::string clipboardText(const ResultSource& source, const std::atomic<bool>* cancel) {
    const std::vector<std::size_t> widths = columnWidths(source, false, cancel);
    std::string text;
    appendMarkedRows(source, widths, text, cancel, [&](std::size_t) {
        // The last TAB goes, then the blanks before it (a TAB stops that).
        text.pop_back();
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        text.append("\r\n");
    });
    return text;
}

} // namespace gs::results
