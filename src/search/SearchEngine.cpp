#include "search/SearchEngine.h"

#include "search/CompiledQuery.h"
#include "search/FileSearcher.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace gs::search {

namespace {

// Rows of one file kept compactly: every line's text in one string.
struct RowBlock {
    struct Row {
        std::uint64_t lineNumber;
        std::size_t offset;
        std::size_t length;
    };
    std::string text;
    std::vector<Row> rows;
};

// The rows of one file on their way from a search thread to the caller's thread.
struct FileSlot {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<RowBlock> blocks;   // guarded by mutex
    bool done = false;              // guarded by mutex
    std::optional<FileError> error; // guarded by mutex
};

// Collects rows on a search thread and hands them over in blocks.
class SlotOutput final : public RowOutput {
public:
    explicit SlotOutput(FileSlot& slot) : m_slot(slot) {}

    void row(std::uint64_t lineNumber, std::string_view line) override {
        m_block.rows.push_back({lineNumber, m_block.text.size(), line.size()});
        m_block.text.append(line);
        if (m_block.rows.size() >= 4096 || m_block.text.size() >= (1u << 20))
            flush();
    }

    void flush() {
        if (m_block.rows.empty())
            return;
        {
            std::lock_guard lock(m_slot.mutex);
            m_slot.blocks.push_back(std::move(m_block));
        }
        m_slot.changed.notify_one();
        m_block = RowBlock{};
    }

private:
    FileSlot& m_slot;
    RowBlock m_block;
};

// Passes rows straight to the sink (one-thread runs).
class DirectOutput final : public RowOutput {
public:
    DirectOutput(SearchSink& sink, std::size_t index, std::string_view path, std::uint64_t& rows)
        : m_sink(sink), m_row{index, path, 0, {}}, m_rows(rows) {}

    void row(std::uint64_t lineNumber, std::string_view line) override {
        m_row.lineNumber = lineNumber;
        m_row.line = line;
        m_sink.matched(m_row);
        ++m_rows;
    }

private:
    SearchSink& m_sink;
    ResultRow m_row;
    std::uint64_t& m_rows;
};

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
    SearchSummary summary;
    const std::size_t count = files.size();
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(pickThreads(m_config.threads), count));

    auto aborted = [this] { return m_config.abort && m_config.abort->load(std::memory_order_relaxed); };
    if (threads <= 1) {
        FileSearcher searcher(*m_query);
        searcher.setCancelFlag(m_config.abort);
        for (std::size_t i = 0; i < count && !aborted(); ++i) {
            sink.fileStarted(i, count, files[i]);
            if (sink.stopRequested()) {
                summary.stopped = true;
                break;
            }
            DirectOutput out(sink, i, files[i], summary.rows);
            if (auto error = searcher.search(files[i], out)) {
                sink.fileFailed(i, files[i], *error);
                ++summary.filesFailed;
            }
            sink.fileFinished(i);
            ++summary.filesSearched;
        }
        return summary;
    }

    // Search threads run ahead by at most a few files; the caller's thread hands the rows to the
    // sink strictly in file order.
    const std::size_t window = threads * 4;
    std::vector<FileSlot> slots(window);
    std::atomic<std::size_t> nextFile{0};
    std::atomic<bool> cancelled{false};
    std::mutex progressMutex;
    std::condition_variable progressChanged;
    std::size_t released = 0; // files whose slot is free again; guarded by progressMutex

    auto worker = [&] {
        FileSearcher searcher(*m_query);
        searcher.setCancelFlag(&cancelled);
        searcher.setSecondCancelFlag(m_config.abort);
        for (;;) {
            const std::size_t i = nextFile.fetch_add(1);
            if (i >= count)
                return;
            {
                std::unique_lock lock(progressMutex);
                progressChanged.wait(lock, [&] { return cancelled.load() || i < released + window; });
            }
            if (cancelled.load() || aborted())
                return;
            FileSlot& slot = slots[i % window];
            SlotOutput out(slot);
            auto error = searcher.search(files[i], out);
            out.flush();
            {
                std::lock_guard lock(slot.mutex);
                slot.error = std::move(error);
                slot.done = true;
            }
            slot.changed.notify_one();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(worker);

    std::vector<RowBlock> taken;
    for (std::size_t i = 0; i < count && !aborted(); ++i) {
        sink.fileStarted(i, count, files[i]);
        if (sink.stopRequested()) {
            summary.stopped = true;
            break;
        }
        FileSlot& slot = slots[i % window];
        ResultRow row{i, files[i], 0, {}};
        bool done = false;
        std::optional<FileError> error;
        while (!done) {
            {
                std::unique_lock lock(slot.mutex);
                // Woken at least every 50 ms so that an abort is noticed during a long file.
                slot.changed.wait_for(lock, std::chrono::milliseconds(50),
                                      [&] { return slot.done || !slot.blocks.empty(); });
                taken.swap(slot.blocks);
                done = slot.done;
                if (done) {
                    error = std::move(slot.error);
                    slot.error.reset();
                    slot.done = false;
                }
            }
            if (aborted())
                break;
            for (const RowBlock& block : taken) {
                for (const auto& r : block.rows) {
                    row.lineNumber = r.lineNumber;
                    row.line = std::string_view(block.text).substr(r.offset, r.length);
                    sink.matched(row);
                }
                summary.rows += block.rows.size();
            }
            taken.clear();
        }
        if (aborted())
            break;
        if (error) {
            sink.fileFailed(i, files[i], *error);
            ++summary.filesFailed;
        }
        sink.fileFinished(i);
        ++summary.filesSearched;
        {
            std::lock_guard lock(progressMutex);
            released = i + 1;
        }
        progressChanged.notify_all();
    }

    cancelled = true;
    progressChanged.notify_all();
    for (auto& thread : pool)
        thread.join();
    return summary;
}

} // namespace gs::search
