/*
 * FolderScan::run walks the folder tree with FolderWalker and the listing pattern. A
 * BatchingVisitor passes each found file through the ScanSelection, when one is kept, and collects
 * the wanted ones. It hands a batch to the sink when maxFiles are waiting, or when the oldest has
 * waited maxDelay, checked once per kept folder. A final flush after the walk hands over the rest,
 * even when the walk was stopped.
 */
#include "filelist/FolderScan.h"

#include "common/PathHelpers.h"

namespace gs {

namespace {

class BatchingVisitor : public FolderWalkVisitor {
public:
    BatchingVisitor(FolderScanSink& sink, const FolderScanBatching& batching, const ScanSelection* selection,
                    std::string_view folder)
        : m_sink(sink), m_batching(batching), m_selection(selection), m_prefix(NormalizePath(folder)) {}

    void fileFound(std::string path) override {
        // The selection sees the path below the scanned folder as well as the full path.
        if (m_selection && !m_selection->fileWanted(path, relative(path)))
            return;
        if (m_batch.empty())
            m_oldest = std::chrono::steady_clock::now();
        m_batch.push_back(std::move(path));
        // With the default of 32768, the 32768th waiting file sends the batch at once.
        if (m_batch.size() >= m_batching.maxFiles)
            flush();
    }

    // Checking the clock once per folder keeps a slow walk of many small folders flowing.
    void folderKept(const std::string&) override {
        if (!m_batch.empty() && std::chrono::steady_clock::now() - m_oldest >= m_batching.maxDelay)
            flush();
    }

    void folderFailed(const FolderFailure& failure) override { m_sink.folderFailed(failure); }

    void flush() {
        if (m_batch.empty())
            return;
        m_sink.filesFound(std::move(m_batch));
        // Reassigned after the move, so the next file starts from a known empty batch.
        m_batch = {};
    }

private:
    // The found path below the scanned folder; the name alone should the two not line up.
    std::string_view relative(std::string_view path) const {
        // With prefix "/data/", the path "/data/a/b.csv" gives "a/b.csv".
        if (path.starts_with(m_prefix))
            return path.substr(m_prefix.size());
        const std::size_t slash = path.rfind(kPathSeparator);
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    }

    FolderScanSink& m_sink;
    const FolderScanBatching& m_batching;
    const ScanSelection* m_selection; // null: every file found is wanted
    const std::string m_prefix;       // the scanned folder with its separator, as found paths begin
    std::vector<std::string> m_batch;
    std::chrono::steady_clock::time_point m_oldest;
};

} // namespace

FolderScan::FolderScan(std::string folder, std::string_view pattern)
    : m_folder(std::move(folder)), m_pattern(pattern) {}

// The selection is kept only when the listing pattern cannot decide alone; otherwise every listed
// file is wanted.
FolderScan::FolderScan(std::string folder, std::shared_ptr<const ScanSelection> selection)
    : m_folder(std::move(folder)), m_pattern(selection->listingPattern()),
      m_selection(selection->listingDecides() ? nullptr : std::move(selection)) {}

std::string FolderScan::patternForExtension(std::string_view extension) {
    // The extension is used unchanged: "csv" gives "*.csv".
    return "*." + std::string(extension);
}

bool FolderScan::run(FolderScanSink& sink, const std::atomic<bool>* stop) const {
    // An empty folder name scans nothing and counts as finished.
    if (m_folder.empty())
        return true;
    // The separator makes the prefix match the found paths, which start with the folder and its
    // separator.
    BatchingVisitor visitor(sink, m_batching, m_selection.get(), m_folder + kPathSeparator);
    const FolderWalker walker({.recurse = true, .files = &m_pattern});
    const bool finished = walker.walk({m_folder + kPathSeparator}, visitor, stop);
    visitor.flush();
    return finished;
}

} // namespace gs
