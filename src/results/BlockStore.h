#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace gs::results {

// Where the result table's 2 MB blocks come from and go to. While a search fills a table, a thread of
// the store's own brings blocks into memory ahead of need, so that the thread writing rows does not
// wait for the system to clear fresh pages; blocks dropped meanwhile are kept for the next ones. Storage
// that a table lets go of is dropped on that thread too, so that clearing millions of rows returns at
// once, and blocks nobody needs any more go back to the system. Qt-free; every member may be called
// from any thread. The store lives as long as the program.
class BlockStore {
public:
    static constexpr std::size_t kBlockSize = std::size_t{2} << 20; // one huge page where the system offers them
    using Block = std::shared_ptr<char>;

    static BlockStore& instance();

    // A block of kBlockSize bytes, its contents unspecified: one brought in ahead when there is one.
    Block take();
    // A block of its own of at least kBlockSize bytes (a long line), its contents unspecified: each
    // whole 2 MB of it in one huge page where the system offers them, so that filling it faults once
    // per 2 MB rather than once per 4 KB page; its memory goes back to the system when it is dropped.
    static Block takeLong(std::size_t bytes);
    // A block of kBlockSize bytes in ordinary pages, never one brought in ahead, for a table's first
    // rows: a search that finds a handful of rows then holds a page or two of it, not a whole huge page.
    Block takeSmall();
    // A search is writing rows: blocks are brought in ahead until as many writers have ended.
    void addWriter();
    void removeWriter();
    // Drops garbage (storage moved out of a table) on the store's thread, so that the caller does not
    // wait for its memory to be given back.
    void discard(std::shared_ptr<void> garbage);
    // Hands the memory that lies free on the heap back to the system, on the store's thread, once no
    // search is writing (say, after a large structure was freed).
    void trimHeap();
    // Waits until everything discarded so far is dropped and, when no search is writing, every block
    // kept ahead is given back. For measurements and tests.
    void settle();
    // Bytes of kBlockSize blocks in memory: in use, or kept ahead (for measurements and tests).
    std::size_t bytesHeld() const { return m_held.load(std::memory_order_relaxed); }
    // Blocks taken so far that were in memory already, and those the taker had to bring in itself.
    std::size_t takenReady() const { return m_takenReady.load(std::memory_order_relaxed); }
    std::size_t takenFresh() const { return m_takenFresh.load(std::memory_order_relaxed); }
    // Processor seconds the store's thread has spent bringing blocks into memory ahead of need, that
    // is, in the system providing and clearing fresh pages (for measurements).
    double secondsBringingIn() const {
        return static_cast<double>(m_bringInNanos.load(std::memory_order_relaxed)) * 1e-9;
    }

private:
    BlockStore();
    ~BlockStore() = delete;
    static char* map();
#ifdef __linux__
    // size bytes (a multiple of 4 KB) mapped from a huge-page boundary; null when there is no memory.
    static char* mapAligned(std::size_t size);
#endif
    void unmap(char* block);
    void recycle(char* block);
    void work();
    void workOnce(std::unique_lock<std::mutex>& lock); // with m_mutex held
    bool hasWork() const;                              // with m_mutex held

    // Blocks brought in ahead while a search writes, and the most kept from dropped blocks.
    static constexpr std::size_t kAhead = 8;
    static constexpr std::size_t kMostKept = 64;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_settled;
    std::vector<char*> m_ready;                   // in memory, unused; guarded by m_mutex
    std::vector<std::shared_ptr<void>> m_garbage; // guarded by m_mutex
    unsigned m_writers = 0;                       // guarded by m_mutex
    bool m_trimDue = false;                       // the last writer has ended; guarded by m_mutex
    bool m_busy = false;                          // the store's thread is at work; guarded by m_mutex
    std::atomic<std::size_t> m_held{0};
    std::atomic<std::size_t> m_takenReady{0};
    std::atomic<std::size_t> m_takenFresh{0};
    std::atomic<std::uint64_t> m_bringInNanos{0};
    std::thread m_thread;
};

} // namespace gs::results
