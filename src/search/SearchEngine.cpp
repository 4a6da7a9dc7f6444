#include "search/SearchEngine.h"

#include "search/CompiledQuery.h"
#include "search/FileHandOver.h"
#include "search/FileSearcher.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace gs::search {

namespace {

unsigned pickThreads(unsigned wanted) {
    if (wanted > 0)
        return wanted;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

} // namespace

SearchEngine::SearchEngine(SearchOptions options, EngineConfig config)
    : m_options(std::move(options)), m_config(config), m_query(std::make_unique<CompiledQuery>(m_options)) {}

SearchEngine::~SearchEngine() = default;

SearchSummary SearchEngine::run(const std::vector<std::string>& files, SearchSink& sink) {
    m_query->setInputs(m_config.inputs);
    SearchSummary summary;
    const std::size_t fileCount = files.size();
    const unsigned threads = static_cast<unsigned>(
        std::max<std::size_t>(1, std::min<std::size_t>(pickThreads(m_config.threads), fileCount)));
    const std::atomic<bool>* const abort = m_config.abort;
    auto aborted = [abort] { return abort && abort->load(std::memory_order_relaxed); };

    // The caller's thread hands rows to the sink strictly in file order. It searches the next file
    // itself when no helper has taken it yet, passing rows straight on; helpers search files ahead
    // and keep their rows until the caller reaches them.
    FileHandOver handOver(files, *m_query, abort, threads, m_config.heldBudget, sink.rowWriter());

    // The first failure of any thread of the run (memory running out, say). It ends the run as an
    // abort does, and run() throws it once every helper has returned; the rows passed on stay.
    std::mutex failureMutex;
    std::exception_ptr failure; // guarded by failureMutex
    std::atomic<bool> failed{false};
    auto fail = [&](std::exception_ptr thrown) {
        std::lock_guard lock(failureMutex);
        if (!failure)
            failure = std::move(thrown);
        failed.store(true, std::memory_order_relaxed);
    };

    auto helper = [&] {
        std::optional<std::size_t> searching;
        try {
            auto searcher = std::make_unique<FileSearcher>(*m_query);
            searcher->setCancelFlag(handOver.finishedFlag());
            searcher->setAbortFlag(abort);
            while (const auto i = handOver.nextForHelper()) {
                if (aborted())
                    return;
                searching = i;
                handOver.searchIntoSlot(searcher, *i);
                searching.reset();
            }
        } catch (...) {
            fail(std::current_exception());
            // The caller's thread must not wait for the rest of the file, nor start another.
            handOver.abandon(searching);
        }
    };
    std::vector<std::thread> helpers;

    try {
        FileSearcher searcher(*m_query);
        searcher.setAbortFlag(abort);
        // The first file is the caller's before any helper starts: its rows go straight on, none are
        // held, and which thread searches what does not hang on how fast a helper starts.
        const bool firstClaimed = fileCount > 0 && handOver.claimForCaller(0);
        helpers.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back(helper);

        auto ended = [&] { return aborted() || failed.load(std::memory_order_relaxed); };
        for (std::size_t i = 0; i < fileCount && !ended(); ++i) {
            sink.fileStarted(i, fileCount, files[i]);
            if (sink.stopRequested()) {
                summary.stopped = true;
                break;
            }
            SearchResult result;
            if (i == 0 ? firstClaimed : handOver.claimForCaller(i)) {
                DirectOutput out(sink, i, files[i], summary.rows);
                result = searcher.search(files[i], out);
            } else {
                result = handOver.deliverRows(i, searcher, sink, abort, summary.rows);
            }
            if (ended())
                break;
            if (result.error) {
                sink.fileFailed(i, files[i], *result.error);
                ++summary.filesFailed;
            } else if (result.columnMissing) {
                sink.columnMissing(i, files[i]);
                ++summary.filesWithoutColumn;
            }
            if (result.patternLimit) {
                sink.patternLimitHit(i, files[i]);
                ++summary.filesAtPatternLimit;
            }
            sink.fileFinished(i, result.bytesRead);
            ++summary.filesSearched;
            handOver.released(i);
        }
    } catch (...) {
        fail(std::current_exception());
    }

    handOver.finish();
    for (auto& thread : helpers)
        thread.join();
    if (failed.load(std::memory_order_relaxed))
        std::rethrow_exception(failure);
    summary.mostHeldBytes = handOver.mostHeldBytes();
    summary.roomWaits = handOver.roomWaits();
    summary.filesHandedOver = handOver.filesHandedOver();
    return summary;
}

} // namespace gs::search
