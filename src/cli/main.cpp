// gridsleuth-cli: the search engine without a window, for scripts and benchmarks.

#include "cli/CliOptions.h"
#include "cli/FolderArguments.h"
#include "cli/InputLists.h"
#include "common/BuildConfig.h"
#include "common/PathHelpers.h"
#include "common/TextFile.h"
#include "results/ReplacingFile.h"
#include "results/ResultTable.h"
#include "results/TextExport.h"
#include "results/WorkbookExport.h"
#include "search/ColumnNotice.h"
#include "search/PatternNotice.h"
#include "search/SearchEngine.h"

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace gs;

// Buffered writes to a file descriptor. The first failed write ends all writing and is kept, so that
// it can be named.
class Output {
public:
    // What room() is meant for: a row of up to this size is written in place.
    static constexpr std::size_t kRoomAtOnce = 64 << 10;

    explicit Output(int fd) : m_fd(fd), m_buffer(new char[kCapacity]) {}
    ~Output() { flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void append(std::string_view text) {
        if (text.size() > kFlushAt) {
            // A line of megabytes, or a block of rows written ahead, is written as it stands rather
            // than copied into the buffer.
            flush();
            write(text);
            return;
        }
        std::memcpy(room(text.size()), text.data(), text.size());
    }
    void append(char c) { *room(1) = c; }
    // The next bytes of the output (at most kRoomAtOnce), for the caller to fill.
    char* room(std::size_t bytes) {
        if (m_size + bytes > kCapacity || m_size >= kFlushAt)
            flush();
        char* const at = m_buffer.get() + m_size;
        m_size += bytes;
        return at;
    }
    bool flush() {
        write(std::string_view(m_buffer.get(), m_size));
        m_size = 0;
        return !m_failed;
    }
    bool failed() const { return m_failed; }
    int error() const { return m_error; }
    // Set at the first failed write, for ending the search there.
    const std::atomic<bool>& failedFlag() const { return m_failedFlag; }

private:
    void write(std::string_view text) {
        std::size_t done = 0;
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

    static constexpr std::size_t kFlushAt = 1 << 20;
    static constexpr std::size_t kCapacity = kFlushAt + kRoomAtOnce;
    int m_fd;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_size = 0;
    bool m_failed = false;
    int m_error = 0;
    std::atomic<bool> m_failedFlag{false};
};

// A row as a line of text: path, then the line number, the term and the line as asked for, each
// after a colon. Used on every thread that searches.
class PlainRows final : public search::RowWriter {
public:
    explicit PlainRows(const search::SearchOptions& options) : m_options(options) {}

    std::size_t size(const search::ResultRow& row) const override { return headSize(row) + row.line.size() + 1; }
    void write(const search::ResultRow& row, char* out) const override {
        out = writeHead(row, out);
        if (!row.line.empty())
            std::memcpy(out, row.line.data(), row.line.size());
        out[row.line.size()] = '\n';
    }

    // What comes before the line's text (its colon included).
    std::size_t headSize(const search::ResultRow& row) const {
        std::size_t size = row.path.size();
        if (m_options.lineNumber)
            size += 1 + digits(row.lineNumber);
        if (m_options.matchedTerm)
            size += 1 + m_options.terms[row.term].size();
        if (m_options.entireLine)
            size += 1;
        return size;
    }
    char* writeHead(const search::ResultRow& row, char* out) const {
        out = put(out, row.path);
        if (m_options.lineNumber) {
            *out++ = ':';
            out = std::to_chars(out, out + 20, row.lineNumber).ptr;
        }
        if (m_options.matchedTerm) {
            *out++ = ':';
            out = put(out, m_options.terms[row.term]);
        }
        if (m_options.entireLine)
            *out++ = ':';
        return out;
    }

private:
    static char* put(char* out, std::string_view text) {
        if (!text.empty())
            std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    static std::size_t digits(std::uint64_t n) {
        // The bit width gives the digits less one, or two: one comparison tells which.
        static constexpr auto kPowers = [] {
            std::array<std::uint64_t, 20> powers{};
            powers[0] = 1;
            for (std::size_t i = 1; i < powers.size(); ++i)
                powers[i] = powers[i - 1] * 10;
            return powers;
        }();
        const std::size_t guess = static_cast<std::size_t>(std::bit_width(n | 1)) * 1233 >> 12;
        return guess + ((n | 1) >= kPowers[guess] ? 1 : 0);
    }

    const search::SearchOptions& m_options;
};

class PlainSink final : public search::SearchSink {
public:
    PlainSink(Output& out, const search::SearchOptions& options, bool progress, std::vector<std::string>& withoutColumn)
        : m_out(out), m_rows(options), m_progress(progress), m_withoutColumn(withoutColumn) {}

    void fileStarted(std::size_t index, std::size_t count, std::string_view path) override {
        if (m_progress) {
            std::fprintf(stderr, "%3d%% %s\n", search::progressPercent(index + 1, count),
                         search::progressText(path).c_str());
        }
    }
    bool stopRequested() override { return m_out.failed(); }
    void matched(const search::ResultRow& row) override {
        const std::size_t head = m_rows.headSize(row);
        if (head + row.line.size() < Output::kRoomAtOnce) {
            m_rows.write(row, m_out.room(head + row.line.size() + 1));
            return;
        }
        // A long line goes out as it stands, after its head.
        std::string text(head, '\0');
        m_rows.writeHead(row, text.data());
        m_out.append(text);
        m_out.append(row.line);
        m_out.append('\n');
    }
    const search::RowWriter* rowWriter() const override { return &m_rows; }
    void matchedText(std::size_t, std::string_view text, std::uint64_t) override { m_out.append(text); }
    void fileFailed(std::size_t, std::string_view path, const FileError& error) override {
        if (m_out.failed())
            return; // the failed write is what the run ends with
        std::fprintf(stderr, "gridsleuth-cli: %.*s: %s\n", static_cast<int>(path.size()), path.data(),
                     error.description.c_str());
    }
    void columnMissing(std::size_t, std::string_view path) override { m_withoutColumn.emplace_back(path); }
    void patternLimitHit(std::size_t, std::string_view path) override { atPatternLimit.emplace_back(path); }

    std::vector<std::string> atPatternLimit; // files on some line of which the pattern gave up

private:
    Output& m_out;
    PlainRows m_rows;
    bool m_progress;
    std::vector<std::string>& m_withoutColumn;
};

// Keeps the rows in a results table for the exports that need every row before they write, and
// passes them on to a plain sink when there is one.
class TableSink final : public search::SearchSink {
public:
    TableSink(results::ResultTable& table, search::SearchSink* next, std::vector<std::string>& withoutColumn)
        : m_table(table), m_next(next), m_withoutColumn(withoutColumn) {}

    void fileStarted(std::size_t index, std::size_t count, std::string_view path) override {
        if (m_next)
            m_next->fileStarted(index, count, path);
    }
    void matched(const search::ResultRow& row) override {
        if (row.fileIndex != m_fileIndex) {
            m_fileIndex = row.fileIndex;
            m_pathId = m_table.addPath(row.path);
        }
        m_table.appendRow(m_pathId, row.lineNumber, row.line, row.term);
        if (m_next)
            m_next->matched(row);
    }
    void fileFailed(std::size_t index, std::string_view path, const FileError& error) override {
        if (m_next)
            m_next->fileFailed(index, path, error);
    }
    void columnMissing(std::size_t index, std::string_view path) override {
        if (m_next)
            m_next->columnMissing(index, path);
        else
            m_withoutColumn.emplace_back(path);
    }
    bool stopRequested() override { return m_next && m_next->stopRequested(); }
    void patternLimitHit(std::size_t index, std::string_view path) override {
        if (m_next)
            m_next->patternLimitHit(index, path);
        else
            atPatternLimit.emplace_back(path);
    }

    std::vector<std::string> atPatternLimit; // without a sink to pass them to

private:
    results::ResultTable& m_table;
    search::SearchSink* m_next;
    std::vector<std::string>& m_withoutColumn;
    std::size_t m_fileIndex = SIZE_MAX;
    std::uint32_t m_pathId = 0;
};

// Writes the collected rows as the aligned table (to the output file, or standard output) and the
// workbook. False, with a message naming the file, when a write failed.
bool writeExports(const cli::CliOptions& o, const results::ResultTable& table) {
    const results::ResultSnapshot rows = table.snapshot();
    try {
        if (o.format == cli::Format::Text) {
            if (o.output.empty()) {
                results::writeAlignedText(rows, std::cout, "");
                std::cout.flush();
                if (!std::cout)
                    throw results::ExportError("Cannot write to standard output");
            } else {
                results::saveAlignedText(rows, o.output);
            }
        }
        if (!o.xlsx.empty()) {
            results::SheetLayoutOptions layout;
            layout.splitFields = o.splitFields;
            results::saveWorkbook(rows, o.xlsx, layout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gridsleuth-cli: %s\n", e.what());
        return false;
    }
    return true;
}

// Names the files without the column, once, after the run. They are not failures: the exit status
// stays that of the rows found.
// Names the files on some line of which the pattern gave up, once, after the run.
void reportPatternLimit(const std::vector<std::string>& paths) {
    const std::string notice = search::patternLimitNotice(paths, paths.size());
    if (!notice.empty())
        std::fprintf(stderr, "gridsleuth-cli: %s", notice.c_str());
}

void reportColumnMissing(const search::SearchOptions& options, const std::vector<std::string>& paths) {
    const std::string notice = search::columnNotice(options.column, paths, paths.size());
    if (!notice.empty())
        std::fprintf(stderr, "gridsleuth-cli: %s", notice.c_str());
}

// The term list that heads the Term column, or none when rows do not name their term.
std::vector<std::string> termColumn(const search::SearchOptions& options) {
    return options.matchedTerm ? options.terms : std::vector<std::string>{};
}

int exitStatus(const search::SearchSummary& summary) {
    if (summary.filesFailed == summary.filesSearched)
        return 2;
    return summary.rows > 0 ? 0 : 1;
}

// Appends the entries of a list file to to, or says why it could not be read.
bool appendLoaded(const std::string& list, const LoadResult& loaded, std::vector<std::string>& to) {
    if (!loaded.found || loaded.error) {
        std::fprintf(stderr, "gridsleuth-cli: %s: %s\n", list.c_str(),
                     loaded.error ? loaded.error->description.c_str() : "File not found");
        return false;
    }
    to.insert(to.end(), loaded.entries.begin(), loaded.entries.end());
    return true;
}

// The first input that is the same file as the output (same device and inode), if any: writing the
// rows would empty it before it is searched, or make it grow while it is read.
const std::string* inputAlsoOutput(const struct stat& output, const std::vector<std::string>& files) {
    if (!S_ISREG(output.st_mode))
        return nullptr;
    for (const auto& file : files) {
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0 && info.st_dev == output.st_dev && info.st_ino == output.st_ino)
            return &file;
    }
    return nullptr;
}

int refuseSameFile(const std::string& file) {
    std::fprintf(stderr, "gridsleuth-cli: %s: input file is also the output\n", file.c_str());
    return -1;
}

// Opens where the rows go, or says why not and gives -1. An existing output is compared with the
// inputs before it is truncated; a new one is created, compared, and removed again if an input
// names it.
int openOutput(const std::string& output, const std::vector<std::string>& files) {
    struct stat info {};
    if (output.empty()) {
        if (::fstat(STDOUT_FILENO, &info) == 0) {
            if (const std::string* same = inputAlsoOutput(info, files))
                return refuseSameFile(*same);
        }
        return STDOUT_FILENO;
    }
    if (::stat(output.c_str(), &info) == 0) {
        if (const std::string* same = inputAlsoOutput(info, files))
            return refuseSameFile(*same);
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            std::fprintf(stderr, "gridsleuth-cli: %s: %s\n", output.c_str(), std::strerror(errno));
        return fd;
    }
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "gridsleuth-cli: %s: %s\n", output.c_str(), std::strerror(errno));
        return -1;
    }
    if (::fstat(fd, &info) == 0) {
        if (const std::string* same = inputAlsoOutput(info, files)) {
            ::close(fd);
            ::unlink(output.c_str());
            return refuseSameFile(*same);
        }
    }
    return fd;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "gridsleuth-cli: %s\n%s", message.c_str(), cli::kUsage);
    return 2;
}

int run(const std::vector<std::string>& args) {
    auto parsed = cli::parseArguments(args);
    if (parsed.error)
        return usageError(*parsed.error);
    cli::CliOptions& o = parsed.options;
    if (o.help) {
        std::fputs(cli::kUsage, stdout);
        return 0;
    }
    if (o.version) {
        std::printf("gridsleuth-cli %s\n", config::kVersion);
        return 0;
    }
    o.files = cli::expandFolderArguments(o.files, o.extension, [](const FolderFailure& failure) {
        std::string folder = failure.folder; // the scan's folders end in a separator
        if (folder.size() > 1 && folder.back() == kPathSeparator)
            folder.pop_back();
        std::fprintf(stderr, "gridsleuth-cli: %s: %s\n", folder.c_str(), failure.error.description.c_str());
    });
    for (const auto& list : o.filesFrom) {
        if (!appendLoaded(list, cli::readFileListInput(list), o.files))
            return 2;
    }
    for (const auto& list : o.termsFrom) {
        if (!appendLoaded(list, cli::readTermListInput(list), o.search.terms))
            return 2;
    }
    if (o.files.empty()) {
        std::fputs("No folders added.\n", stderr);
        return 2;
    }
    if (o.search.mode == search::Mode::Single && search::isBlankText(o.search.text)) {
        std::fputs("You forgot to input search text\n", stderr);
        return 2;
    }
    if (const auto error = search::firstPatternError(o.search)) {
        std::fprintf(stderr, "gridsleuth-cli: %s\n", error->message().c_str());
        return 2;
    }
    if (o.format == cli::Format::Text) {
        // The aligned table replaces its output only when complete, but an input is never replaced.
        struct stat info {};
        if (!o.output.empty() && ::stat(o.output.c_str(), &info) == 0) {
            if (const std::string* same = inputAlsoOutput(info, o.files)) {
                refuseSameFile(*same);
                return 2;
            }
        }
        // The aligned table needs every row before its first line: the rows are kept, then written.
        results::ResultTable table;
        table.reset(o.search.entireLine, o.search.lineNumber, termColumn(o.search));
        std::vector<std::string> withoutColumn;
        TableSink sink(table, nullptr, withoutColumn);
        search::SearchEngine engine(o.search, search::EngineConfig{o.threads});
        const search::SearchSummary summary = engine.run(o.files, sink);
        reportColumnMissing(o.search, withoutColumn);
        reportPatternLimit(sink.atPatternLimit);
        if (!writeExports(o, table))
            return 2;
        return exitStatus(summary);
    }

    const int fd = openOutput(o.output, o.files);
    if (fd < 0)
        return 2;
    search::SearchSummary summary;
    int writeError = 0;
    results::ResultTable table; // rows for the workbook, when one is asked for
    table.reset(o.search.entireLine, o.search.lineNumber, termColumn(o.search));
    std::vector<std::string> withoutColumn;
    std::vector<std::string> atPatternLimit;
    {
        Output out(fd);
        PlainSink plain(out, o.search, o.progress, withoutColumn);
        TableSink keep(table, &plain, withoutColumn);
        search::SearchEngine engine(o.search, search::EngineConfig{o.threads, &out.failedFlag()});
        summary = engine.run(o.files, o.xlsx.empty() ? static_cast<search::SearchSink&>(plain) : keep);
        if (!out.flush())
            writeError = out.error();
        atPatternLimit = std::move(plain.atPatternLimit);
    }
    if (fd != STDOUT_FILENO && ::close(fd) != 0 && writeError == 0)
        writeError = errno;
    reportColumnMissing(o.search, withoutColumn);
    reportPatternLimit(atPatternLimit);
    if (writeError != 0) {
        std::fprintf(stderr, "gridsleuth-cli: writing to %s failed: %s\n",
                     o.output.empty() ? "standard output" : o.output.c_str(), std::strerror(writeError));
        return 2;
    }
    if (!writeExports(o, table))
        return 2;
    return exitStatus(summary);
}

} // namespace

int main(int argc, char** argv) {
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
