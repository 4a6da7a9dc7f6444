/*
 * Formats search results for a terminal or a file. Output gathers bytes in one buffer and writes
 * them to a descriptor. PlainRows lays out a row as the path, then an optional line number and
 * term, then the line itself. CliSink routes each result by report kind: to the output, to a
 * result table, or into a count that is printed when the file ends. It also keeps the RunTally.
 * With colour, a row is built as a string whose path, number and matched byte ranges are wrapped
 * in escape codes.
 */
#include "cli/RowOutput.h"

#include "results/ResultTable.h"
#include "search/SearchOptions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace gs::cli {

namespace {

// ripgrep's default colours: path magenta, line number green, match bold red.
constexpr std::string_view kPathColour = "\x1b[35m";
constexpr std::string_view kLineNumberColour = "\x1b[32m";
constexpr std::string_view kMatchColour = "\x1b[1;31m";
constexpr std::string_view kReset = "\x1b[0m";

// The caller must have room for text.size() bytes at out; memcpy is skipped for empty text.
char* put(char* out, std::string_view text) {
    if (!text.empty())
        std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

std::size_t digits(std::uint64_t n) {
    // The bit width gives the digits less one, or two: one comparison tells which.
    static constexpr auto kPowers = [] {
        std::array<std::uint64_t, 20> powers{};
        powers[0] = 1;
        for (std::size_t i = 1; i < powers.size(); ++i)
            powers[i] = powers[i - 1] * 10;
        return powers;
    }();
    // 1233/4096 approximates log10(2). For n = 1000: bit_width is 10, 12330 >> 12 = 3, and 1000 >=
    // kPowers[3] gives 4. For n = 999 the same guess stays 3. n | 1 makes 0 count as one digit,
    // and the guess never exceeds 19, which kPowers holds.
    const std::size_t guess = static_cast<std::size_t>(std::bit_width(n | 1)) * 1233 >> 12;
    return guess + ((n | 1) >= kPowers[guess] ? 1 : 0);
}

// Where UTF-16 position units lies in the UTF-8 text line, as a byte offset.
class Utf16ToBytes {
public:
    explicit Utf16ToBytes(std::string_view line) : m_line(line) {}

    // Positions must come in order.
    std::size_t offset(std::size_t units) {
        // The scan resumes where the last call stopped, so converting all ranges in order walks
        // the line only once.
        while (m_units < units && m_byte < m_line.size()) {
            const auto lead = static_cast<unsigned char>(m_line[m_byte]);
            // The length is read from the lead byte alone. A four-byte sequence lies outside the
            // BMP, so it takes a surrogate pair and counts two units. A sequence cut off by the
            // end of the line is clamped to the line's size.
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            m_units += length == 4 ? 2 : 1;
            m_byte = std::min(m_line.size(), m_byte + length);
        }
        return m_byte;
    }

private:
    std::string_view m_line;
    std::size_t m_byte = 0;
    std::size_t m_units = 0;
};

// The byte ranges of line where the run's text or any of its terms occurs, in order, merged.
std::vector<std::pair<std::size_t, std::size_t>> matchRanges(std::string_view line,
                                                             const search::MatchLocator& locator) {
    // Ranges from every text are pooled and then sorted by start before merging.
    std::vector<search::Utf16Range> units;
    for (std::size_t i = 0; i < locator.textCount(); ++i) {
        const auto found = locator.find(line, i);
        units.insert(units.end(), found.begin(), found.end());
    }
    std::sort(units.begin(), units.end(),
              [](const search::Utf16Range& a, const search::Utf16Range& b) { return a.start < b.start; });
    std::vector<std::pair<std::size_t, std::size_t>> bytes;
    std::size_t reach = 0;
    for (const auto& range : units) {
        // A range that starts at or before the current reach extends it. Example: units [2,5),
        // [4,8) and [8,9) merge into [2,9), since both touching and overlapping ranges join.
        if (!bytes.empty() && range.start <= reach) {
            reach = std::max(reach, range.start + range.length);
            continue;
        }
        if (!bytes.empty())
            bytes.back().second = reach;
        bytes.emplace_back(range.start, 0);
        reach = range.start + range.length;
    }
    if (!bytes.empty())
        bytes.back().second = reach;
    Utf16ToBytes convert(line);
    // Merged ranges are disjoint and ascending, so every position comes in the order Utf16ToBytes
    // requires.
    for (auto& [start, end] : bytes) {
        start = convert.offset(start);
        end = convert.offset(end);
    }
    return bytes;
}

} // namespace

// The buffer is allocated once at kCapacity. failedFlag lets other threads see that a write has
// failed.
Output::Output(int fd, std::atomic<bool>& failedFlag)
    : m_fd(fd), m_buffer(new char[kCapacity]), m_failedFlag(failedFlag) {}

void Output::append(std::string_view text) {
    // flush comes first, so the bytes already buffered still precede this text.
    if (text.size() > kFlushAt) {
        // A line of megabytes, or a block of rows written ahead, is written as it stands rather
        // than copied into the buffer.
        flush();
        write(text);
        return;
    }
    std::memcpy(room(text.size()), text.data(), text.size());
}

char* Output::room(std::size_t bytes) {
    // Flushes when the request would overflow, or once kFlushAt is reached. The pointer stays
    // valid only until the next call, and a request may not exceed kCapacity.
    if (m_size + bytes > kCapacity || m_size >= kFlushAt)
        flush();
    char* const at = m_buffer.get() + m_size;
    m_size += bytes;
    return at;
}

bool Output::flush() {
    // The buffer is emptied even if the write fails; after a failure its bytes are dropped.
    write(std::string_view(m_buffer.get(), m_size));
    m_size = 0;
    return !m_failed;
}

void Output::write(std::string_view text) {
    std::size_t done = 0;
    // Loops over partial writes. After the first failure no write is tried again, and the error
    // code is kept in m_error.
    while (done < text.size() && !m_failed) {
        const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            m_failed = true;
            m_failedFlag.store(true, std::memory_order_relaxed);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
}

// A row is just a path when no line number, term or line is shown; only then does -0 end the row
// with NUL, and otherwise it ends with a line break.
PlainRows::PlainRows(const search::SearchOptions& options, const InputNames& names, bool nullAfterPath)
    : m_options(options), m_names(names),
      m_pathOnly(!options.lineNumber && !options.matchedTerm && !options.entireLine),
      m_afterPath(nullAfterPath ? '\0' : ':'), m_end(nullAfterPath && m_pathOnly ? '\0' : '\n') {}

// out must have headSize(row) + row.line.size() + 1 bytes free.
void PlainRows::write(const search::ResultRow& row, char* out) const {
    out = writeHead(row, out);
    out = put(out, row.line);
    *out = m_end;
}

std::size_t PlainRows::headSize(const search::ResultRow& row) const {
    std::size_t size = m_names.shown(row.fileIndex, row.path).size();
    if (m_options.lineNumber)
        size += 1 + digits(row.lineNumber);
    if (m_options.matchedTerm)
        size += 1 + m_options.terms[row.term].size();
    if (m_options.entireLine)
        size += 1;
    return size;
}

char* PlainRows::writeHead(const search::ResultRow& row, char* out) const {
    out = put(out, m_names.shown(row.fileIndex, row.path));
    // Only the separator right after the path can be NUL; every later one is ':'.
    char separator = m_afterPath;
    if (m_options.lineNumber) {
        *out++ = separator;
        separator = ':';
        // 20 bytes hold any 64-bit decimal.
        out = std::to_chars(out, out + 20, row.lineNumber).ptr;
    }
    if (m_options.matchedTerm) {
        *out++ = separator;
        separator = ':';
        out = put(out, m_options.terms[row.term]);
    }
    if (m_options.entireLine)
        *out++ = separator;
    return out;
}

std::string PlainRows::coloured(const search::ResultRow& row, const Colours& colours) const {
    std::string text;
    // The 64 spare bytes are for escape codes, since the count of match ranges is not known yet.
    text.reserve(headSize(row) + row.line.size() + 64);
    text += kPathColour;
    text += m_names.shown(row.fileIndex, row.path);
    text += kReset;
    char separator = m_afterPath;
    if (m_options.lineNumber) {
        text += separator;
        separator = ':';
        text += kLineNumberColour;
        char number[20];
        text.append(number, std::to_chars(number, number + sizeof number, row.lineNumber).ptr);
        text += kReset;
    }
    if (m_options.matchedTerm) {
        text += separator;
        separator = ':';
        text += m_options.terms[row.term];
    }
    if (m_options.entireLine) {
        text += separator;
        std::size_t done = 0;
        // Ranges are ascending byte offsets, so done only moves forward, and the text between
        // matches is copied uncoloured.
        for (const auto& [start, end] : matchRanges(row.line, colours.matches)) {
            text += row.line.substr(done, start - done);
            text += kMatchColour;
            text += row.line.substr(start, end - start);
            text += kReset;
            done = end;
        }
        text += row.line.substr(done);
    }
    text += m_end;
    return text;
}

CliSink::CliSink(const Setup& setup, RunTally& tally)
    : m_setup(setup), m_tally(tally), m_rows(setup.options.search, setup.names, setup.options.nullAfterPath) {}

void CliSink::fileStarted(std::size_t index, std::size_t count, std::string_view path) {
    if (m_setup.options.progress) {
        std::fprintf(stderr, "%3d%% %s\n", search::progressPercent(index + 1, count),
                     search::progressText(m_setup.names.shown(index, path)).c_str());
    }
}

const search::RowWriter* CliSink::rowWriter() const {
    // Rows written ahead by the searching threads are plain rows, and only go to the output.
    const bool plainRowsOnly =
        m_setup.out && !m_setup.table && !m_setup.colours && m_setup.options.report == Report::Rows;
    return plainRowsOnly ? &m_rows : nullptr;
}

// Counts the rows. It returns true only when index differs from the last file that had a row, so
// rows of one file are taken to arrive together.
bool CliSink::noteRow(std::size_t index, std::uint64_t rows) {
    m_tally.found = true;
    m_tally.rows += rows;
    if (index == m_lastFileWithRow)
        return false;
    m_lastFileWithRow = index;
    ++m_tally.filesWithMatch;
    return true;
}

// text holds rows that PlainRows formatted on a searching thread; rows is how many there are, for
// the tally.
void CliSink::matchedText(std::size_t index, std::string_view text, std::uint64_t rows) {
    noteRow(index, rows);
    m_setup.out->append(text);
}

void CliSink::writePath(std::string_view path) {
    if (m_setup.colours) {
        m_setup.out->append(kPathColour);
        m_setup.out->append(path);
        m_setup.out->append(kReset);
    } else {
        m_setup.out->append(path);
    }
}

void CliSink::writeRow(const search::ResultRow& row) {
    if (m_setup.colours) {
        m_setup.out->append(m_rows.coloured(row, *m_setup.colours));
        return;
    }
    const std::size_t head = m_rows.headSize(row);
    // A row below kRoomAtOnce is written straight into the buffer, plus one byte for its end.
    if (head + row.line.size() < Output::kRoomAtOnce) {
        m_rows.write(row, m_setup.out->room(head + row.line.size() + 1));
        return;
    }
    // A long line goes out as it stands, after its head.
    std::string text(head, '\0');
    m_rows.writeHead(row, text.data());
    m_setup.out->append(text);
    m_setup.out->append(row.line);
    m_setup.out->append('\n');
}

void CliSink::matched(const search::ResultRow& row) {
    // Counted before the report kind is checked, so Quiet runs still record a match in the tally.
    const bool firstOfFile = noteRow(row.fileIndex, 1);
    const CliOptions& o = m_setup.options;
    // Setting the shared stop flag is what ends a Quiet run at its first row.
    if (o.report == Report::Quiet) {
        if (m_setup.stop)
            m_setup.stop->store(true, std::memory_order_relaxed);
        return;
    }
    if (m_setup.table) {
        // The table gets each file's path once per run of that file's rows, and addPath's result
        // is cached for the rows that follow.
        if (row.fileIndex != m_tableFile) {
            m_tableFile = row.fileIndex;
            m_tablePath = m_setup.table->addPath(m_setup.names.shown(row.fileIndex, row.path));
        }
        m_setup.table->appendRow(m_tablePath, row.lineNumber, row.line, row.term);
    }
    if (!m_setup.out)
        return;
    switch (o.report) {
    case Report::Rows:
        writeRow(row);
        break;
    case Report::FilesWithMatches:
        if (firstOfFile) {
            writePath(m_setup.names.shown(row.fileIndex, row.path));
            m_setup.out->append(o.nullAfterPath ? '\0' : '\n');
        }
        break;
    case Report::Counts:
        // Counts build up until fileFinished prints them. This happens only when an output exists,
        // because of the return above.
        ++m_fileRows;
        break;
    case Report::Quiet:
        break;
    }
}

void CliSink::fileFailed(std::size_t index, std::string_view path, const FileError& error) {
    // Once writing has failed, read failures are neither printed nor marked as errors in the
    // tally.
    if (m_setup.out && m_setup.out->failed())
        return; // the failed write is what the run ends with
    m_tally.error = true;
    const std::string_view shown = m_setup.names.shown(index, path);
    std::fprintf(stderr, "gridsleuth-cli: %.*s: %s\n", static_cast<int>(shown.size()), shown.data(),
                 error.description.c_str());
}

void CliSink::columnMissing(std::size_t index, std::string_view path) {
    m_tally.withoutColumn.emplace_back(m_setup.names.shown(index, path));
}

void CliSink::patternLimitHit(std::size_t index, std::string_view path) {
    m_tally.atPatternLimit.emplace_back(m_setup.names.shown(index, path));
}

// Prints "path:count" for Counts, the only report that raises m_fileRows. The path comes from
// m_setup.files because no row is at hand, and the separator follows -0.
void CliSink::fileFinished(std::size_t index, std::uint64_t bytesRead) {
    if (m_fileRows > 0) {
        writePath(m_setup.names.shown(index, m_setup.files[index]));
        m_setup.out->append(m_rows.afterPath());
        char number[20];
        m_setup.out->append(std::string_view(number, std::to_chars(number, number + sizeof number, m_fileRows).ptr));
        m_setup.out->append('\n');
        m_fileRows = 0;
    }
    // Bytes count for every file, whether or not it had rows.
    m_tally.bytesSearched += bytesRead;
}

} // namespace gs::cli
