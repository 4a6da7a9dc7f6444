// gridsleuth-cli: the search engine without a window, for scripts and benchmarks.

#include "cli/CliOptions.h"
#include "cli/FolderArguments.h"
#include "cli/InputLists.h"
#include "cli/RecordSink.h"
#include "cli/RowOutput.h"
#include "cli/StandardInput.h"
#include "common/BuildConfig.h"
#include "common/PathHelpers.h"
#include "common/TextFile.h"
#include "csvwhere/Condition.h"
#include "results/ReplacingFile.h"
#include "results/ResultTable.h"
#include "results/TextExport.h"
#include "results/WorkbookExport.h"
#include "search/ArchiveInputs.h"
#include "search/ColumnNotice.h"
#include "search/PatternNotice.h"
#include "search/SearchEngine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace gs;

// Writes the collected rows as the aligned table (to the output file, or standard output) and the
// workbook. False, with a message naming the file, when a write failed.
bool writeExports(const cli::CliOptions& o, const results::ResultTable& table) {
    const results::ResultSnapshot rows = table.snapshot();
    try {
        if (o.format == cli::Format::Text) {
            if (o.output.empty()) {
                // Redirected to a file, the table is refused before anything is written when it would
                // not fit.
                results::SizeCheck checkSize;
                struct stat st {};
                if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode))
                    checkSize = [](std::uint64_t bytes) {
                        results::checkRoom(bytes, results::freeSpaceOf(STDOUT_FILENO), "Standard output");
                    };
                results::writeAlignedText(rows, std::cout, "", {}, nullptr, checkSize);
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
    } catch (const std::bad_alloc&) {
        std::fputs("gridsleuth-cli: out of memory\n", stderr);
        return false;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gridsleuth-cli: %s\n", e.what());
        return false;
    }
    return true;
}

// Names the files without the column, once, after the run.
void reportColumnMissing(const search::SearchOptions& options, const std::vector<std::string>& names) {
    const std::string notice = search::missingColumnNotice(options, names, names.size());
    if (!notice.empty())
        std::fprintf(stderr, "gridsleuth-cli: %s", notice.c_str());
}

// Names the files on some line of which the pattern gave up, once, after the run.
void reportPatternLimit(const std::vector<std::string>& paths) {
    const std::string notice = search::patternLimitNotice(paths, paths.size());
    if (!notice.empty())
        std::fprintf(stderr, "gridsleuth-cli: %s", notice.c_str());
}

// False, said on standard error, when PCRE2 refuses one of the patterns.
bool patternsCompile(const search::SearchOptions& options) {
    if (const auto error = search::firstPatternError(options)) {
        std::fprintf(stderr, "gridsleuth-cli: %s\n", error->message().c_str());
        return false;
    }
    return true;
}

// Names what was not searched in full, once, after the run. False when something could not be
// read (an encrypted member, a damaged archive), which is an error as an unreadable file is.
bool reportArchiveNotices(const search::ArchiveInputs& archives) {
    bool readable = true;
    for (const search::ArchiveNotice& notice : archives.notices()) {
        std::fprintf(stderr, "gridsleuth-cli: %s\n", search::describeNotice(notice).c_str());
        readable = readable && notice.kind != search::ArchiveNotice::Kind::Encrypted &&
                   notice.kind != search::ArchiveNotice::Kind::Damaged;
    }
    return readable;
}

// The term list that heads the Term column, or none when rows do not name their term.
std::vector<std::string> termColumn(const search::SearchOptions& options) {
    return options.matchedTerm ? options.terms : std::vector<std::string>{};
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
std::optional<std::size_t> inputAlsoOutput(const struct stat& output, const std::vector<std::string>& files) {
    if (!S_ISREG(output.st_mode))
        return std::nullopt;
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat info {};
        if (::stat(files[i].c_str(), &info) == 0 && info.st_dev == output.st_dev && info.st_ino == output.st_ino)
            return i;
    }
    return std::nullopt;
}

// Where the rows go, and what the run knows about its inputs to say so.
class OutputOpener {
public:
    OutputOpener(const std::vector<std::string>& files, const cli::InputNames& names)
        : m_files(files), m_names(names) {}

    // Whether output, when it exists, is one of the inputs (then said on standard error).
    bool existingIsInput(const std::string& output) const {
        struct stat info {};
        return ::stat(output.c_str(), &info) == 0 && refusedAsInput(info);
    }

    // Opens where the rows go, or says why not and gives -1. An existing output is compared with the
    // inputs before it is truncated; a new one is created, compared, and removed again if an input
    // names it.
    int open(const std::string& output) const {
        struct stat info {};
        if (output.empty())
            return ::fstat(STDOUT_FILENO, &info) == 0 && refusedAsInput(info) ? -1 : STDOUT_FILENO;
        if (::stat(output.c_str(), &info) == 0) {
            if (refusedAsInput(info))
                return -1;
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
        if (::fstat(fd, &info) == 0 && refusedAsInput(info)) {
            ::close(fd);
            ::unlink(output.c_str());
            return -1;
        }
        return fd;
    }

private:
    bool refusedAsInput(const struct stat& output) const {
        const auto same = inputAlsoOutput(output, m_files);
        if (!same)
            return false;
        const std::string_view name = m_names.shown(*same, m_files[*same]);
        std::fprintf(stderr, "gridsleuth-cli: %.*s: input file is also the output\n", static_cast<int>(name.size()),
                     name.data());
        return true;
    }

    const std::vector<std::string>& m_files;
    const cli::InputNames& m_names;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "gridsleuth-cli: %s\nTry 'gridsleuth-cli --help' for more information.\n", message.c_str());
    return 2;
}

bool colourWanted(const cli::CliOptions& o) {
    if (o.format != cli::Format::Plain || o.color == cli::Color::Never)
        return false;
    if (o.color == cli::Color::Always)
        return true;
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    return o.output.empty() && ::isatty(STDOUT_FILENO) == 1 && !(noColour && *noColour) &&
           !(term && std::string_view(term) == "dumb");
}

// The files the operands, the folders below them and the list files name. Standard input stands in
// when nothing names a file and it is not a terminal (nor taken by a list). False, said on standard
// error, when there is nothing to search.
bool collectFiles(cli::CliOptions& o, cli::RunTally& tally, search::ArchiveInputs& archives) {
    const bool noFileOperand = o.files.empty() && o.filesFrom.empty();
    if (noFileOperand) {
        const bool listOnStandardInput = std::find(o.termsFrom.begin(), o.termsFrom.end(), "-") != o.termsFrom.end();
        if (listOnStandardInput || ::isatty(STDIN_FILENO) == 1) {
            usageError("no files given");
            return false;
        }
        o.files.push_back("-");
    }
    FolderRules rules;
    rules.names = {{o.extension}, {}};
    rules.filters = o.scan;
    rules.archives = o.archives;
    const auto selection = std::make_shared<const ScanSelection>(std::move(rules));
    auto inputs = cli::expandFolderArguments(o.files, selection, [&tally](const FolderFailure& failure) {
        std::string folder = failure.folder; // the scan's folders end in a separator
        if (folder.size() > 1 && folder.back() == kPathSeparator)
            folder.pop_back();
        std::fprintf(stderr, "gridsleuth-cli: %s: %s\n", folder.c_str(), failure.error.description.c_str());
        tally.error = true;
    });
    for (const auto& list : o.filesFrom) {
        std::vector<std::string> listed;
        if (!appendLoaded(list, cli::readFileListInput(list), listed))
            return false;
        for (std::string& path : listed)
            inputs.push_back({std::move(path), false});
    }
    if (o.archives) {
        o.files =
            archives.expand(inputs, [&selection](std::string_view name) { return selection->memberWanted(name); });
    } else {
        o.files.clear();
        o.files.reserve(inputs.size());
        for (auto& input : inputs)
            o.files.push_back(std::move(input.path));
    }
    for (const auto& list : o.termsFrom) {
        if (!appendLoaded(list, cli::readTermListInput(list), o.search.terms))
            return false;
    }
    if (o.files.empty()) {
        std::fputs("gridsleuth-cli: no files given\n", stderr);
        return false;
    }
    return true;
}

void reportStats(const cli::RunTally& tally, const search::SearchSummary& summary, double seconds) {
    std::fprintf(stderr,
                 "gridsleuth-cli: %" PRIu64 " rows, %zu files searched, %zu files with a match, %" PRIu64
                 " bytes searched, %.3f seconds\n",
                 tally.rows, summary.filesSearched - summary.filesFailed, tally.filesWithMatch, tally.bytesSearched,
                 seconds);
}

int run(const std::vector<std::string>& args) {
    const auto started = std::chrono::steady_clock::now();
    auto parsed = cli::parseArguments(args);
    if (parsed.error)
        return usageError(*parsed.error);
    cli::CliOptions& o = parsed.options;
    if (o.help) {
        std::fputs(cli::usageText().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("gridsleuth-cli %s\n", config::kVersion);
        return 0;
    }
    // A pattern PCRE2 refuses ends the run before folders are scanned; those of the term lists are
    // known only once the lists are read, still before anything is searched.
    if (!patternsCompile(o.search))
        return 2;
    if (o.search.hasCondition()) {
        where::ParseError error;
        if (!where::Condition::parse(o.search.where, o.search.matchCase, error)) {
            std::fprintf(stderr, "gridsleuth-cli: --where: %s", error.describe(o.search.where).c_str());
            return 2;
        }
    }
    cli::RunTally tally;
    search::ArchiveInputs archives;
    if (!collectFiles(o, tally, archives))
        return 2;
    if (!o.termsFrom.empty() && !patternsCompile(o.search))
        return 2;
    cli::InputNames names;
    cli::StandardInput standardInput;
    for (std::size_t i = 0; i < o.files.size(); ++i) {
        if (o.files[i] != "-")
            continue;
        if (!standardInput.open()) {
            std::fprintf(stderr, "gridsleuth-cli: %s: %s\n", cli::InputNames::kStandardInput.data(),
                         standardInput.error().c_str());
            return 2;
        }
        o.files[i] = standardInput.path();
        names.markStandardInput(i);
    }

    const OutputOpener opener(o.files, names);
    const bool records = o.format == cli::Format::Csv || o.format == cli::Format::Jsonl;
    // Plain rows and records are written as they come; the aligned table and -q write none.
    const bool plainOutput = (o.format == cli::Format::Plain || records) && o.report != cli::Report::Quiet;
    // The aligned table replaces its output only when complete, but an input is never replaced.
    if (o.format == cli::Format::Text && !o.output.empty() && opener.existingIsInput(o.output))
        return 2;
    const int fd = plainOutput ? opener.open(o.output) : -1;
    if (plainOutput && fd < 0)
        return 2;

    // The aligned table and the workbook need every row before they write: the rows are kept.
    const bool keepRows = o.format == cli::Format::Text || !o.xlsx.empty();
    results::ResultTable table;
    table.reset(o.search.entireLine, o.search.lineNumber, termColumn(o.search), o.search.hasCondition());
    std::optional<cli::Colours> colours;
    if (plainOutput && colourWanted(o))
        colours.emplace(o.search);

    std::atomic<bool> stop{false}; // a failed write, or the first row with -q
    search::SearchSummary summary;
    int writeError = 0;
    {
        std::optional<cli::Output> out;
        if (plainOutput)
            out.emplace(fd, stop);
        cli::CliSink sink({o, o.files, names, out ? &*out : nullptr, keepRows ? &table : nullptr,
                           colours ? &*colours : nullptr, &stop},
                          tally);
        search::EngineConfig config{o.threads, &stop};
        if (o.archives)
            config.inputs = &archives;
        search::SearchEngine engine(o.search, config);
        if (records) {
            cli::RecordSink recordSink(
                o.format == cli::Format::Csv ? cli::RecordSink::Kind::Csv : cli::RecordSink::Kind::Jsonl,
                cli::readHeaders(o.files, o.archives ? &archives : nullptr), termColumn(o.search), [&out](std::string_view text) { out->append(text); },
                [&out] { return out->failed(); }, tally.withoutColumn);
            recordSink.setProgress(o.progress);
            recordSink.start();
            summary = engine.run(o.files, recordSink);
            tally.rows = summary.rows;
            tally.found = summary.rows > 0;
            tally.error = tally.error || summary.filesFailed > 0;
        } else {
            summary = engine.run(o.files, sink);
        }
        if (out && !out->flush())
            writeError = out->error();
    }
    if (plainOutput && fd != STDOUT_FILENO && ::close(fd) != 0 && writeError == 0)
        writeError = errno;
    reportColumnMissing(o.search, tally.withoutColumn);
    reportPatternLimit(tally.atPatternLimit);
    if (o.archives && !reportArchiveNotices(archives))
        tally.error = true;
    if (writeError != 0) {
        std::fprintf(stderr, "gridsleuth-cli: writing to %s failed: %s\n",
                     o.output.empty() ? "standard output" : o.output.c_str(), std::strerror(writeError));
        return 2;
    }
    if (keepRows && !writeExports(o, table))
        return 2;
    if (o.stats) {
        reportStats(tally, summary, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    if (o.report == cli::Report::Quiet && tally.found)
        return 0;
    // A column that none of the files read has is a mistyped column, not a search without rows.
    const std::size_t filesRead = summary.filesSearched - summary.filesFailed;
    if (o.search.inColumn() && filesRead > 0 && summary.filesWithoutColumn == filesRead)
        tally.error = true;
    if (tally.error)
        return 2;
    return tally.found ? 0 : 1;
}

// The last resort for what escapes a thread of the search: still a message and exit status 2,
// rather than an abort and a core file.
[[noreturn]] void onTerminate() {
    std::string message = "gridsleuth-cli: the search failed on an internal error\n";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            message = "gridsleuth-cli: out of memory\n";
        } catch (const std::exception& e) {
            message = std::string("gridsleuth-cli: ") + e.what() + "\n";
        } catch (...) {
        }
    }
    const ssize_t ignored = ::write(STDERR_FILENO, message.data(), message.size());
    (void)ignored;
    ::_exit(2);
}

} // namespace

int main(int argc, char** argv) {
    std::set_terminate(onTerminate);
    // Whatever the engine or an export throws ends in a message and exit status 2, never in a
    // terminated process; rows written until then stay written.
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fputs("gridsleuth-cli: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gridsleuth-cli: %s\n", e.what());
    } catch (...) {
        std::fputs("gridsleuth-cli: the search failed for an unknown reason\n", stderr);
    }
    return 2;
}
