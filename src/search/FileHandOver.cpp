#include "search/FileHandOver.h"

#include "common/Assert.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace gs::search {

namespace {

// Files a thread may search ahead of the one being delivered, so that a slow file (say one with
// lines of megabytes) rarely makes the others wait.
constexpr std::size_t kWindowPerThread = 256;

// Rows dominate what is held ahead: naming the term left a row at 24 bytes.
static_assert(sizeof(RowBlock::Row) == 24);

// What a block of rows costs in memory while it waits for the caller's thread (all it holds, used
// or not: huge pages are held whole once touched).
std::size_t heldBytes(const RowBlock& block) {
    return block.text.capacity() + block.rows.capacity() * sizeof(RowBlock::Row);
}

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

bool isSet(const std::atomic<bool>* flag) {
    return flag && flag->load(std::memory_order_relaxed);
}

// Collects rows on a search thread and hands them over in blocks. Between blocks of the file it
// checks the budget: a helper waits for room, the caller's thread pauses the file.
class SlotOutput final : public RowOutput {
public:
    // delivering: on the caller's thread, the slot of the file it delivers; the file searched ahead
    // is paused as soon as rows wait there.
    // writer: the sink's, to keep the rows as its bytes; path: the file's.
    SlotOutput(FileHandOver& handOver, std::size_t file, std::string_view path, const RowWriter* writer, FileSlot& slot,
               std::atomic<std::size_t>& held, std::atomic<std::size_t>& mostHeld, BlockPool& pool,
               const FileSlot* delivering = nullptr, bool resumed = false)
        : m_handOver(handOver), m_file(file), m_path(path), m_writer(writer), m_slot(slot), m_held(held),
          m_mostHeld(mostHeld), m_pool(pool), m_delivering(delivering), m_flushed(resumed) {}

    void row(std::uint64_t lineNumber, std::string_view line, std::uint32_t term) override {
        if (m_writer) {
            // The work the sink would do on the caller's thread is done here, once.
            const ResultRow row{m_file, m_path, lineNumber, line, term};
            const std::size_t size = m_writer->size(row);
            m_writer->write(row, room(size));
            m_block.textSize += size;
            ++m_block.writtenRows;
            if (m_block.textSize >= kBlockText)
                flush();
            return;
        }
        char* const text = room(line.size());
        GS_ASSERT(m_block.textSize <= UINT32_MAX);
        m_block.rows.push_back({lineNumber, static_cast<std::uint32_t>(m_block.textSize), term, line.size()});
        if (!line.empty())
            std::memcpy(text, line.data(), line.size());
        m_block.textSize += line.size();
        if (m_block.rows.size() == m_block.rows.capacity() || m_block.textSize >= kBlockText)
            flush();
    }

    bool keepGoing() override {
        if (!m_delivering && m_slot.handOverWanted.load(std::memory_order_acquire)) {
            flush();
            return false;
        }
        const bool rowsWaiting = m_delivering && m_delivering->unseen.load(std::memory_order_acquire);
        if (!rowsWaiting && m_handOver.withinBudget(m_file, m_fromPool ? heldBytes(m_block) : 0))
            return true;
        flush();
        if (m_delivering || !m_handOver.waitForRoom(m_file))
            return false;
        return !m_slot.handOverWanted.load(std::memory_order_acquire);
    }

    void flush() {
        if (m_block.rows.empty() && m_block.writtenRows == 0)
            return;
        const std::size_t bytes = heldBytes(m_block);
        const std::size_t held = m_held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        std::size_t most = m_mostHeld.load(std::memory_order_relaxed);
        while (held > most && !m_mostHeld.compare_exchange_weak(most, held, std::memory_order_relaxed)) {
        }
        std::unique_lock lock(m_slot.mutex);
        m_slot.blocks.push_back(std::move(m_block));
        m_slot.announce(lock);
        m_block = RowBlock{};
        m_fromPool = false;
        m_flushed = true;
    }

private:
    // Where the next size bytes of text go, in the block being filled.
    char* room(std::size_t size) {
        if (m_fromPool && m_block.textSize + size > m_block.text.capacity())
            makeRoom(size);
        if (!m_fromPool) {
            // A file's first block is small: most files have few rows, and many files wait at once.
            m_block = m_pool.take();
            m_block.text.reserve(std::max(kFirstBlockText, size), 0);
            if (!m_writer)
                m_block.rows.reserve(m_flushed ? kBlockRows : kFirstBlockRows);
            m_fromPool = true;
        }
        return m_block.text.data() + m_block.textSize;
    }

    // The text of a block grows by doubling up to a huge page, so that short rows do not each take
    // a share of a 2 MB page; a line that does not fit a full block goes to a block made for it.
    void makeRoom(std::size_t lineSize) {
        const std::size_t needed = m_block.textSize + lineSize;
        if (needed <= kBlockText) {
            m_block.text.reserve(std::min(kBlockText, std::max(needed, 2 * m_block.text.capacity())), m_block.textSize);
            return;
        }
        flush();
    }

    static constexpr std::size_t kBlockRows = 16384;
    static constexpr std::size_t kBlockText = std::size_t{2} << 20; // one huge page
    static constexpr std::size_t kFirstBlockRows = 256;
    static constexpr std::size_t kFirstBlockText = std::size_t{64} << 10;
    FileHandOver& m_handOver;
    std::size_t m_file;
    std::string_view m_path;
    const RowWriter* m_writer;
    FileSlot& m_slot;
    std::atomic<std::size_t>& m_held;
    std::atomic<std::size_t>& m_mostHeld;
    BlockPool& m_pool;
    const FileSlot* m_delivering;
    RowBlock m_block;
    bool m_fromPool = false; // m_block came from the pool (possibly empty-handed)
    bool m_flushed = false;  // a block of this file was handed over already
};

} // namespace

RowBlock BlockPool::take() {
    std::lock_guard lock(m_mutex);
    if (m_free.empty())
        return {};
    RowBlock block = std::move(m_free.back());
    m_free.pop_back();
    GS_ASSERT(m_freeBytes >= heldBytes(block));
    m_freeBytes -= heldBytes(block);
    return block;
}

void BlockPool::give(RowBlock&& block) {
    block.textSize = 0;
    block.rows.clear();
    block.writtenRows = 0;
    const std::size_t bytes = heldBytes(block);
    std::lock_guard lock(m_mutex);
    if (m_freeBytes + bytes <= m_keptBytes) {
        m_freeBytes += bytes;
        m_free.push_back(std::move(block));
    }
}

void FileSlot::announce(std::unique_lock<std::mutex>& lock) {
    unseen.store(true, std::memory_order_release);
    const bool wake = waiting;
    lock.unlock();
    // Waking a sleeping thread costs system calls; skip it when nobody sleeps.
    if (wake)
        changed.notify_one();
}

FileHandOver::FileHandOver(const std::vector<std::string>& files, const CompiledQuery& query,
                           const std::atomic<bool>* abort, unsigned threads, std::size_t heldBudget,
                           const RowWriter* writer)
    : m_files(files), m_query(query), m_abort(abort), m_writer(writer), m_window(threads * kWindowPerThread),
      m_heldBudget(heldBudget), m_aheadBudget(heldBudget / 4 * 3), m_slots(m_window), m_blockPool(heldBudget) {}

bool FileHandOver::mayStart(std::size_t i) const {
    const std::size_t next = m_released.load();
    return i == next || (i < next + m_window && m_held.load(std::memory_order_relaxed) < m_aheadBudget);
}

std::optional<std::size_t> FileHandOver::nextForHelper() {
    const std::size_t i = m_nextFile.fetch_add(1);
    if (i >= m_files.size())
        return std::nullopt;
    if (!mayStart(i)) {
        std::unique_lock lock(m_progressMutex);
        ++m_sleepers;
        m_progressChanged.wait(lock, [&] { return m_finished.load() || mayStart(i); });
        --m_sleepers;
    }
    if (m_finished.load())
        return std::nullopt;
    // A slot holds one file at a time: file i starts only once the file before it in its slot is delivered.
    GS_ASSERT(i < m_released.load() + m_window);
    assertSlotFree(i, true);
    return i;
}

void FileHandOver::assertSlotFree([[maybe_unused]] std::size_t i, [[maybe_unused]] bool claimed) {
#if defined(GS_ASSERTIONS)
    FileSlot& slot = slotOf(i);
    std::lock_guard lock(slot.mutex);
    GS_ASSERT(slot.blocks.empty() && !slot.done && !slot.error && !slot.columnMissing && !slot.handedOver);
    // A helper woken to start a file the caller's thread is already waiting for finds the hand-over
    // asked for, and pauses at its first block.
    GS_ASSERT(claimed || !slot.handOverWanted.load());
#endif
}

void FileHandOver::searchIntoSlot(std::unique_ptr<FileSearcher>& searcher, std::size_t i) {
    FileSlot& slot = slotOf(i);
    SlotOutput out(*this, i, m_files[i], m_writer, slot, m_held, m_mostHeld, m_blockPool);
    auto result = searcher->search(m_files[i], out);
    out.flush();
    if (result.paused && slot.handOverWanted.load(std::memory_order_acquire) && !m_finished.load()) {
        // The caller's thread goes on with the file where this search stopped.
        auto fresh = std::make_unique<FileSearcher>(m_query);
        fresh->setCancelFlag(&m_finished);
        fresh->setAbortFlag(m_abort);
        m_handedOver.fetch_add(1, std::memory_order_relaxed);
        std::unique_lock lock(slot.mutex);
        slot.handedOver = std::exchange(searcher, std::move(fresh));
        slot.announce(lock);
        return;
    }
    std::unique_lock lock(slot.mutex);
    slot.error = std::move(result.error);
    slot.columnMissing = result.columnMissing;
    slot.patternLimit = result.patternLimit;
    slot.bytesRead = result.bytesRead;
    slot.done = true;
    slot.announce(lock);
}

// Searches (or goes on with) file i ahead on the caller's thread; at the budget the file is paused
// and its slot stays open.
void FileHandOver::searchAheadOnCaller(FileSearcher& searcher, std::size_t i, bool resume, const FileSlot& delivering) {
    FileSlot& slot = slotOf(i);
    SlotOutput out(*this, i, m_files[i], m_writer, slot, m_held, m_mostHeld, m_blockPool, &delivering, resume);
    auto result = resume ? searcher.resume(out) : searcher.search(m_files[i], out);
    out.flush();
    if (result.paused) {
        m_paused = i;
        return;
    }
    m_paused.reset();
    std::unique_lock lock(slot.mutex);
    slot.error = std::move(result.error);
    slot.columnMissing = result.columnMissing;
    slot.patternLimit = result.patternLimit;
    slot.bytesRead = result.bytesRead;
    slot.done = true;
    slot.announce(lock);
}

bool FileHandOver::withinBudget(std::size_t i, std::size_t pending) const {
    const std::size_t budget = m_released.load(std::memory_order_relaxed) == i ? m_heldBudget : m_aheadBudget;
    return m_held.load(std::memory_order_relaxed) + pending < budget;
}

bool FileHandOver::waitForRoom(std::size_t i) {
    // The file being delivered has the last quarter of the budget to itself, and beyond that it
    // waits only until the caller's thread has taken its rows, which it does without waiting for
    // anything else.
    FileSlot& slot = slotOf(i);
    auto room = [&] {
        return m_finished.load() || withinBudget(i) || slot.handOverWanted.load(std::memory_order_acquire) ||
               (m_released.load() == i && !slot.unseen.load(std::memory_order_acquire));
    };
    if (!room()) {
        m_roomWaits.fetch_add(1, std::memory_order_relaxed);
        std::unique_lock lock(m_progressMutex);
        ++m_sleepers;
        while (!room())
            m_progressChanged.wait_for(lock, std::chrono::milliseconds(50));
        --m_sleepers;
    }
    return !m_finished.load();
}

void FileHandOver::notifyProgress() {
    if (m_sleepers.load() > 0) {
        std::lock_guard lock(m_progressMutex); // pairs with the sleeper's check under the lock
        m_progressChanged.notify_all();
    }
}

bool FileHandOver::claimForCaller(std::size_t i) {
    std::size_t expected = i;
    return m_nextFile.compare_exchange_strong(expected, i + 1);
}

std::optional<std::size_t> FileHandOver::claimAhead(std::size_t delivering) {
    const std::size_t limit = std::min(m_files.size(), delivering + m_window);
    std::size_t ahead = m_nextFile.load();
    while (ahead < limit && !m_nextFile.compare_exchange_weak(ahead, ahead + 1)) {
    }
    if (ahead < limit) {
        GS_ASSERT(ahead > delivering);
        assertSlotFree(ahead);
        return ahead;
    }
    return std::nullopt;
}

void FileHandOver::releaseHeld(std::size_t bytes) {
    [[maybe_unused]] const std::size_t before = m_held.fetch_sub(bytes, std::memory_order_relaxed);
    // Every block is counted when its thread hands it over, before the caller's thread can take it.
    GS_ASSERT(before >= bytes);
}

void FileHandOver::takeBlocks(SearchSink& sink, ResultRow& row, std::uint64_t& rows) {
    for (const RowBlock& block : m_taken) {
        if (block.writtenRows > 0) {
            sink.matchedText(row.fileIndex, std::string_view(block.text.data(), block.textSize), block.writtenRows);
            rows += block.writtenRows;
            releaseHeld(heldBytes(block));
            continue;
        }
        for (const auto& r : block.rows) {
            row.lineNumber = r.lineNumber;
            row.line = std::string_view(block.text.data() + r.offset, r.length);
            row.term = r.term;
            sink.matched(row);
        }
        rows += block.rows.size();
        releaseHeld(heldBytes(block));
    }
    for (RowBlock& block : m_taken)
        m_blockPool.give(std::move(block));
    m_taken.clear();
    notifyProgress(); // helpers waiting for room
}

SearchResult FileHandOver::deliverRows(std::size_t i, FileSearcher& searcher, SearchSink& sink,
                                       const std::atomic<bool>* abort, std::uint64_t& rows) {
    // Files are delivered in order, and a file paused ahead is never behind the one delivered.
    GS_ASSERT(m_released.load() == i);
    GS_ASSERT(!m_paused || *m_paused >= i);
    FileSlot& slot = slotOf(i);
    ResultRow row{i, m_files[i], 0, {}};
    if (m_paused == i) {
        // Paused by this thread: the rows so far wait in the slot, the rest go straight on.
        {
            std::lock_guard lock(slot.mutex);
            m_taken.swap(slot.blocks);
            slot.unseen.store(false, std::memory_order_relaxed);
        }
        takeBlocks(sink, row, rows);
        m_paused.reset();
        DirectOutput out(sink, i, m_files[i], rows);
        return searcher.resume(out);
    }
    SearchResult result;
    bool done = false;
    // The run is finished early only when a helper failed: the file may then never be searched.
    while (!done && !isSet(abort) && !m_finished.load(std::memory_order_relaxed)) {
        // While a helper searches this file, search further ahead rather than wait, a read block at
        // a time: the rows of this file come first.
        if (!slot.unseen.load(std::memory_order_acquire) && withinBudget(i + 1)) {
            if (m_paused) {
                searchAheadOnCaller(searcher, *m_paused, true, slot);
                continue;
            }
            if (const auto ahead = claimAhead(i)) {
                searchAheadOnCaller(searcher, *ahead, false, slot);
                continue;
            }
        }
        std::unique_ptr<FileSearcher> rest;
        {
            // Small files are done within microseconds: look a while before going to sleep.
            for (int spin = 0; spin < 500 && !slot.unseen.load(std::memory_order_acquire); ++spin)
                cpuRelax();
            if (!slot.unseen.load(std::memory_order_acquire) && !slot.handOverWanted.load(std::memory_order_relaxed)) {
                // Nothing else to do but wait for the helper's rows: rather search the rest of the file
                // here, where its rows go straight on. Waiting would tie this thread to the helper's pace
                // on a busy machine, and make the helper hold the rows once more.
                slot.handOverWanted.store(true, std::memory_order_release);
                notifyProgress(); // a helper waiting for room
            }
            std::unique_lock lock(slot.mutex);
            slot.waiting = true;
            // Woken at least every 50 ms so that an abort is noticed during a long file.
            slot.changed.wait_for(lock, std::chrono::milliseconds(50),
                                  [&] { return slot.done || !slot.blocks.empty() || slot.handedOver; });
            slot.waiting = false;
            slot.unseen.store(false, std::memory_order_relaxed);
            m_taken.swap(slot.blocks);
            rest = std::move(slot.handedOver);
            done = slot.done;
            if (done) {
                result.error = std::move(slot.error);
                result.columnMissing = slot.columnMissing;
                result.patternLimit = slot.patternLimit;
                result.bytesRead = slot.bytesRead;
                slot.error.reset();
                slot.columnMissing = false;
                slot.patternLimit = false;
                slot.done = false;
            }
            if (done || rest)
                slot.handOverWanted.store(false, std::memory_order_relaxed);
        }
        // A helper waiting for room in this file may go on as soon as its rows are taken, while they
        // are delivered.
        if (!m_taken.empty())
            notifyProgress();
        takeBlocks(sink, row, rows);
        if (rest) {
            // The rows before the helper stopped are delivered: the rest goes straight on.
            DirectOutput out(sink, i, m_files[i], rows);
            return rest->resume(out);
        }
    }
    return result;
}

void FileHandOver::released(std::size_t i) {
    GS_ASSERT(m_released.load() == i);
    // Everything the file's slot held has been taken: it is free for a later file.
    assertSlotFree(i);
    // Sequentially consistent, like the sleeper's count and check: a helper that counted itself
    // after this load sees the new value in its check, so none sleeps unwoken.
    m_released.store(i + 1);
    notifyProgress();
}

void FileHandOver::abandon(std::optional<std::size_t> i) {
    finish();
    if (!i)
        return;
    FileSlot& slot = slotOf(*i);
    std::unique_lock lock(slot.mutex);
    slot.done = true;
    slot.announce(lock);
}

void FileHandOver::finish() {
    {
        std::lock_guard lock(m_progressMutex);
        m_finished = true;
    }
    m_progressChanged.notify_all();
}

} // namespace gs::search
