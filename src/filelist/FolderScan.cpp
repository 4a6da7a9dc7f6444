#include "filelist/FolderScan.h"

#include "common/PathHelpers.h"

namespace gs {

namespace {

class BatchingVisitor : public FolderWalkVisitor {
public:
    BatchingVisitor(FolderScanSink& sink, const FolderScanBatching& batching) : m_sink(sink), m_batching(batching) {}

    void fileFound(std::string path) override {
        if (m_batch.empty())
            m_oldest = std::chrono::steady_clock::now();
        m_batch.push_back(std::move(path));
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
        m_batch = {};
    }

private:
    FolderScanSink& m_sink;
    const FolderScanBatching& m_batching;
    std::vector<std::string> m_batch;
    std::chrono::steady_clock::time_point m_oldest;
};

} // namespace

FolderScan::FolderScan(std::string folder, std::string_view pattern)
    : m_folder(std::move(folder)), m_pattern(pattern) {}

std::string FolderScan::patternForExtension(std::string_view extension) {
    return "*." + std::string(extension);
}

bool FolderScan::run(FolderScanSink& sink, const std::atomic<bool>* stop) const {
    if (m_folder.empty())
        return true;
    BatchingVisitor visitor(sink, m_batching);
    const FolderWalker walker({.recurse = true, .files = &m_pattern});
    const bool finished = walker.walk({m_folder + kPathSeparator}, visitor, stop);
    visitor.flush();
    return finished;
}

} // namespace gs
