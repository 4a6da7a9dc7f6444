#include "search/SearchEngine.h"

#include "search/CompiledQuery.h"
#include "search/BlockBuffer.h"
#include "search/FileSearcher.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstring>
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
        std::uint32_t term;
    };
    BlockBuffer text; // in huge pages where the system offers them: a fault per 2 MB
    std::size_t textSize = 0;
    std::vector<Row> rows;
};

// What a block of rows costs in memory while it waits for the caller's thread (all it holds, used
// or not: huge pages are held whole once touched).
std::size_t heldBytes(const RowBlock& block) {
    return block.text.capacity() + block.rows.capacity() * sizeof(RowBlock::Row);
}

// Emptied blocks kept for reuse, so that the search threads do not grow fresh buffers (and fault
// in fresh pages) for every block of rows.
class BlockPool {
public:
    RowBlock take() {
        std::lock_guard lock(m_mutex);
        if (m_free.empty())
            return {};
        RowBlock block = std::move(m_free.back());
        m_free.pop_back();
        return block;
    }
    void give(RowBlock&& block) {
        block.textSize = 0;
        block.rows.clear();
        std::lock_guard lock(m_mutex);
        if (m_free.size() < kKept)
            m_free.push_back(std::move(block));
    }

private:
    static constexpr std::size_t kKept = 16; // blocks of up to 2 MB: about what the kept rows' budget fills
    std::mutex m_mutex;
    std::vector<RowBlock> m_free;
};

// The rows of one file on their way from a search thread to the caller's thread.
struct FileSlot {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<RowBlock> blocks;   // guarded by mutex
    bool done = false;              // guarded by mutex
    std::optional<FileError> error; // guarded by mutex
    bool waiting = false;           // guarded by mutex: the caller's thread sleeps on changed
    std::atomic<bool> news{false};  // blocks or done were added since the caller last looked

    // Called on a search thread with the mutex held, after adding blocks or setting done.
    void announce(std::unique_lock<std::mutex>& lock) {
        news.store(true, std::memory_order_release);
        const bool wake = waiting;
        lock.unlock();
        // Waking a sleeping thread costs system calls; skip it when nobody sleeps.
        if (wake)
            changed.notify_one();
    }
};

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Collects rows on a search thread and hands them over in blocks.
class SlotOutput final : public RowOutput {
public:
    SlotOutput(FileSlot& slot, std::atomic<std::size_t>& held, BlockPool& pool)
        : m_slot(slot), m_held(held), m_pool(pool) {}

    void row(std::uint64_t lineNumber, std::string_view line, std::uint32_t term) override {
        // A block is never grown (that would touch fresh memory at every step): a line that does
        // not fit goes to the next block, which is made large enough for it.
        if (m_fromPool && m_block.textSize + line.size() > m_block.text.capacity())
            flush();
        if (!m_fromPool) {
            // A file's first block is small: most files have few rows, and many files wait at once.
            const bool first = !m_flushed;
            m_block = m_pool.take();
            m_block.text.reserve(std::max(first ? kFirstBlockText : kBlockText, line.size()), 0);
            m_block.rows.reserve(first ? kFirstBlockRows : kBlockRows);
            m_fromPool = true;
        }
        m_block.rows.push_back({lineNumber, m_block.textSize, line.size(), term});
        if (!line.empty())
            std::memcpy(m_block.text.data() + m_block.textSize, line.data(), line.size());
        m_block.textSize += line.size();
        if (m_block.rows.size() == m_block.rows.capacity() || m_block.textSize >= kBlockText)
            flush();
    }

    void flush() {
        if (m_block.rows.empty())
            return;
        m_held.fetch_add(heldBytes(m_block), std::memory_order_relaxed);
        std::unique_lock lock(m_slot.mutex);
        m_slot.blocks.push_back(std::move(m_block));
        m_slot.announce(lock);
        m_block = RowBlock{};
        m_fromPool = false;
        m_flushed = true;
    }

private:
    static constexpr std::size_t kBlockRows = 4096;
    static constexpr std::size_t kBlockText = std::size_t{2} << 20; // one huge page
    static constexpr std::size_t kFirstBlockRows = 256;
    static constexpr std::size_t kFirstBlockText = std::size_t{64} << 10;
    FileSlot& m_slot;
    std::atomic<std::size_t>& m_held;
    BlockPool& m_pool;
    RowBlock m_block;
    bool m_fromPool = false; // m_block came from the pool (possibly empty-handed)
    bool m_flushed = false;  // a block of this file was handed over already
};

// Passes rows straight to the sink (one-thread runs).
class DirectOutput final : public RowOutput {
public:
    DirectOutput(SearchSink& sink, std::size_t index, std::string_view path, std::uint64_t& rows)
        : m_sink(sink), m_row{index, path, 0, {}}, m_rows(rows) {}

    void row(std::uint64_t lineNumber, std::string_view line, std::uint32_t term) override {
        m_row.lineNumber = lineNumber;
        m_row.line = line;
        m_row.term = term;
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
    const unsigned threads =
        static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(pickThreads(m_config.threads), count)));
    auto aborted = [this] { return m_config.abort && m_config.abort->load(std::memory_order_relaxed); };

    // The caller's thread hands rows to the sink strictly in file order. It searches the next file
    // itself when no helper has taken it yet, passing rows straight on; helpers search files ahead
    // (at most a window of them, so that a slow file, say one with lines of megabytes, rarely makes
    // the others wait) and keep their rows until the caller reaches them. Once the rows kept reach
    // a budget, helpers start no file but the one the caller needs next.
    const std::size_t window = threads * 256;
    constexpr std::size_t kHeldBudget = std::size_t{32} << 20;
    std::vector<FileSlot> slots(window);
    std::atomic<std::size_t> nextFile{0};
    std::atomic<bool> cancelled{false};
    std::mutex progressMutex;
    std::condition_variable progressChanged;
    std::atomic<std::size_t> released{0}; // files whose slot is free again
    std::atomic<int> sleepers{0};         // helpers waiting for a free slot
    std::atomic<std::size_t> held{0};     // bytes of rows kept in slots
    BlockPool blockPool;
    auto mayStart = [&](std::size_t i) {
        const std::size_t next = released.load();
        return i == next || (i < next + window && held.load(std::memory_order_relaxed) < kHeldBudget);
    };

    auto searchIntoSlot = [&](FileSearcher& searcher, std::size_t i) {
        FileSlot& slot = slots[i % window];
        SlotOutput out(slot, held, blockPool);
        auto error = searcher.search(files[i], out);
        out.flush();
        std::unique_lock lock(slot.mutex);
        slot.error = std::move(error);
        slot.done = true;
        slot.announce(lock);
    };
    auto helper = [&] {
        FileSearcher searcher(*m_query);
        searcher.setCancelFlag(&cancelled);
        searcher.setSecondCancelFlag(m_config.abort);
        for (;;) {
            const std::size_t i = nextFile.fetch_add(1);
            if (i >= count)
                return;
            if (!mayStart(i)) {
                std::unique_lock lock(progressMutex);
                ++sleepers;
                progressChanged.wait(lock, [&] { return cancelled.load() || mayStart(i); });
                --sleepers;
            }
            if (cancelled.load() || aborted())
                return;
            searchIntoSlot(searcher, i);
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(helper);

    FileSearcher searcher(*m_query);
    searcher.setCancelFlag(m_config.abort);
    std::vector<RowBlock> taken;
    for (std::size_t i = 0; i < count && !aborted(); ++i) {
        sink.fileStarted(i, count, files[i]);
        if (sink.stopRequested()) {
            summary.stopped = true;
            break;
        }
        std::optional<FileError> error;
        std::size_t expected = i;
        if (nextFile.compare_exchange_strong(expected, i + 1)) {
            DirectOutput out(sink, i, files[i], summary.rows);
            error = searcher.search(files[i], out);
        } else {
            FileSlot& slot = slots[i % window];
            ResultRow row{i, files[i], 0, {}};
            bool done = false;
            while (!done && !aborted()) {
                // While a helper searches this file, search one further ahead rather than wait.
                if (!slot.news.load(std::memory_order_acquire) &&
                    held.load(std::memory_order_relaxed) < kHeldBudget) {
                    std::size_t ahead = nextFile.load();
                    while (ahead < count && ahead < i + window && !nextFile.compare_exchange_weak(ahead, ahead + 1)) {
                    }
                    if (ahead < count && ahead < i + window) {
                        searchIntoSlot(searcher, ahead);
                        continue;
                    }
                }
                {
                    // Small files are done within microseconds: look a while before going to sleep.
                    for (int spin = 0; spin < 500 && !slot.news.load(std::memory_order_acquire); ++spin)
                        cpuRelax();
                    std::unique_lock lock(slot.mutex);
                    slot.waiting = true;
                    // Woken at least every 50 ms so that an abort is noticed during a long file.
                    slot.changed.wait_for(lock, std::chrono::milliseconds(50),
                                          [&] { return slot.done || !slot.blocks.empty(); });
                    slot.waiting = false;
                    slot.news.store(false, std::memory_order_relaxed);
                    taken.swap(slot.blocks);
                    done = slot.done;
                    if (done) {
                        error = std::move(slot.error);
                        slot.error.reset();
                        slot.done = false;
                    }
                }
                for (const RowBlock& block : taken) {
                    for (const auto& r : block.rows) {
                        row.lineNumber = r.lineNumber;
                        row.line = std::string_view(block.text.data() + r.offset, r.length);
                        row.term = r.term;
                        sink.matched(row);
                    }
                    summary.rows += block.rows.size();
                    held.fetch_sub(heldBytes(block), std::memory_order_relaxed);
                }
                for (RowBlock& block : taken)
                    blockPool.give(std::move(block));
                taken.clear();
            }
        }
        if (aborted())
            break;
        if (error) {
            sink.fileFailed(i, files[i], *error);
            ++summary.filesFailed;
        }
        sink.fileFinished(i);
        ++summary.filesSearched;
        // Sequentially consistent, like the sleeper's count and check: a helper that counted itself
        // after this load sees the new value in its check, so none sleeps unwoken.
        released.store(i + 1);
        if (sleepers.load() > 0) {
            std::lock_guard lock(progressMutex); // pairs with the sleeper's check under the lock
            progressChanged.notify_all();
        }
    }

    {
        std::lock_guard lock(progressMutex);
        cancelled = true;
    }
    progressChanged.notify_all();
    for (auto& thread : pool)
        thread.join();
    return summary;
}

} // namespace gs::search
