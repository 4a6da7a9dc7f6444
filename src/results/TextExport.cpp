#include "results/TextExport.h"

#include "common/FaultInjection.h"
#include "common/PathHelpers.h"
#include "results/CellText.h"
#include "results/ReplacingFile.h"

#include <algorithm>
#include <cstdio>

#ifndef _WIN32
#include <sys/statvfs.h>
#endif

namespace gs::results {

namespace {

constexpr std::size_t kChunkBytes = 1 << 20; // lines are gathered and written in pieces of this size

void checkCancel(const std::atomic<bool>* cancel) {
    if (cancel && cancel->load(std::memory_order_relaxed))
        throw ExportCancelled();
}

// The text a cell is laid out with: the rows of records (whose quoted fields may hold line breaks)
// have each line break marked, so that a row keeps to its line; other cells are written unchanged.
std::string_view laidOut(const ResultSource& source, std::string_view cell, std::string& scratch) {
    return source.holdsRecords() ? withLineBreaksMarked(cell, scratch) : cell;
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
    std::string marked;
    const std::size_t rows = source.rowCount();
    for (std::size_t r = 0; r < rows; ++r) {
        if ((r & 0x3FF) == 0)
            checkCancel(cancel);
        if (!source.isMarked(r))
            continue;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            appendPadded(text, laidOut(source, source.cell(r, c, scratch), marked), widths[c]);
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
    std::string marked;
    const std::size_t rows = source.rowCount();
    for (std::size_t c = 0; c < source.columnCount(); ++c) {
        std::size_t width = withHeaders ? characterCount(source.header(c)) : 0;
        for (std::size_t r = 0; r < rows; ++r) {
            if ((r & 0xFFFF) == 0)
                checkCancel(cancel);
            const std::string_view text = source.cell(r, c, scratch);
            // A cell cannot hold more characters than bytes, nor once its line breaks are marked:
            // most are skipped without counting.
            if (text.size() > width)
                width = std::max(width, characterCount(laidOut(source, text, marked)));
        }
        widths.push_back(width);
    }
    return widths;
}

std::uint64_t alignedTextSize(const ResultSource& source, const std::vector<std::size_t>& widths,
                              const std::atomic<bool>* cancel) {
    // Every line holds each column's width and a TAB, plus CR LF; a cell with characters of more
    // than one byte adds the bytes beyond its characters.
    std::uint64_t lineBase = 2;
    for (const std::size_t width : widths)
        lineBase += width + 1;
    std::string marked;
    const auto extraBytes = [&](std::string_view cell) -> std::uint64_t {
        const std::string_view text = laidOut(source, cell, marked);
        return text.size() - std::min(text.size(), characterCount(text));
    };
    std::uint64_t total = lineBase;
    for (std::size_t c = 0; c < widths.size(); ++c)
        total += extraBytes(source.header(c));
    std::string scratch;
    const std::size_t rows = source.rowCount();
    for (std::size_t r = 0; r < rows; ++r) {
        if ((r & 0xFFFF) == 0)
            checkCancel(cancel);
        if (!source.isMarked(r))
            continue;
        total += lineBase;
        for (std::size_t c = 0; c < widths.size(); ++c)
            total += extraBytes(source.cell(r, c, scratch));
    }
    return total;
}

std::optional<std::uint64_t> freeSpaceAt(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return std::nullopt;
#else
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
#endif
}

std::optional<std::uint64_t> freeSpaceOf(int fd) {
#ifdef _WIN32
    (void)fd;
    return std::nullopt;
#else
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
#endif
}

namespace {

// "212.4 MB (222,708,112 bytes)": the rounded size to read, the exact one to compare.
std::string sizeText(std::uint64_t bytes) {
    std::string exact = std::to_string(bytes);
    for (std::size_t at = exact.size(); at > 3; at -= 3)
        exact.insert(at - 3, ",");
    if (bytes < 1024)
        return exact + " bytes";
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    char rounded[32];
    std::snprintf(rounded, sizeof rounded, "%.1f %s", value, units[unit]);
    return std::string(rounded) + " (" + exact + " bytes)";
}

} // namespace

void checkRoom(std::uint64_t bytes, std::optional<std::uint64_t> free, const std::string& what) {
    if (free && bytes > *free)
        throw ExportError(what + " would take " + sizeText(bytes) +
                          ", but its file system has only " + sizeText(*free) + " free. Nothing was written.");
}

void writeAlignedText(const ResultSource& source, std::ostream& out, const std::string& shortName,
                      const ExportProgress& progress, const std::atomic<bool>* cancel, const SizeCheck& checkSize) {
    const std::string writing = writingText(shortName);
    if (progress)
        progress(1, writing);
    const std::vector<std::size_t> widths = columnWidths(source, true, cancel);
    if (checkSize)
        checkSize(alignedTextSize(source, widths, cancel));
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
                     const std::atomic<bool>* cancel, const FreeSpace& freeSpace) {
    ReplacingFile file(path);
    SizeCheck checkSize;
    // A device written in place (such as /dev/null) has no room to run out of.
    if (freeSpace && !file.writesInPlace())
        checkSize = [&](std::uint64_t bytes) { checkRoom(bytes, freeSpace(file.workPath()), "The file " + path); };
    try {
        writeAlignedText(source, file.stream(), FileNameFromPath(path), progress, cancel, checkSize);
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
