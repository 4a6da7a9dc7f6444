#include "results/BlockStore.h"

#include "common/Assert.h"
#include "common/FaultInjection.h"
#include "common/HugePages.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <malloc.h>
#include <sys/mman.h>
#include <time.h>
#endif

namespace gs::results {

namespace {

// The processor time of the calling thread, where the system keeps one; else the time elapsed.
std::uint64_t threadNanos() {
#ifdef __linux__
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
#else
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
#endif
}

} // namespace

BlockStore& BlockStore::instance() {
    // Never destroyed: blocks may be dropped by anything that still runs while the program ends.
    static BlockStore* const store = new BlockStore;
    return *store;
}

BlockStore::BlockStore() {
    // Blocks are put back from deleters and on the store's thread, where a failed allocation would end
    // the program: the list never grows past this.
    m_ready.reserve(kMostKept);
    m_thread = std::thread([this] { work(); });
    m_thread.detach();
}

char* BlockStore::map() {
#ifdef __linux__
    return mapAligned(kBlockSize);
#else
    return static_cast<char*>(allocateHugePages(kBlockSize));
#endif
}

#ifdef __linux__
char* BlockStore::mapAligned(std::size_t size) {
    // Mapped on its own rather than taken from the heap, so that giving it back returns its memory to
    // the system at once; starting on a huge-page boundary, and only its whole huge pages marked, so
    // that the system can back each with one and a rest is not rounded up to one more.
    void* mapped = ::mmap(nullptr, size + kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kBlockSize - 1) & ~(std::uintptr_t{kBlockSize} - 1);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    const std::uintptr_t tail = start + size + kBlockSize - (aligned + size);
    if (tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    auto* block = reinterpret_cast<char*>(aligned);
    ::madvise(block, size / kBlockSize * kBlockSize, MADV_HUGEPAGE);
    return block;
}
#endif

void BlockStore::unmap(char* block) {
#ifdef __linux__
    ::munmap(block, kBlockSize);
#else
    std::free(block);
#endif
    m_held.fetch_sub(kBlockSize, std::memory_order_relaxed);
}

BlockStore::Block BlockStore::takeLong(std::size_t bytes) {
    chargeAllocation(bytes);
#ifdef __linux__
    const std::size_t pageSize = 4096;
    const std::size_t size = (bytes + pageSize - 1) / pageSize * pageSize;
    char* block = mapAligned(size);
    if (!block)
        throw std::bad_alloc();
    return Block(block, [size](char* dropped) { ::munmap(dropped, size); });
#else
    void* block = std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    return Block(static_cast<char*>(block), [](char* dropped) { std::free(dropped); });
#endif
}

BlockStore::Block BlockStore::takeSmall() {
    chargeAllocation(kBlockSize);
#ifdef __linux__
    void* mapped = ::mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(mapped, kBlockSize, MADV_NOHUGEPAGE);
    auto* block = static_cast<char*>(mapped);
#else
    auto* block = static_cast<char*>(std::malloc(kBlockSize));
    if (!block)
        throw std::bad_alloc();
#endif
    m_held.fetch_add(kBlockSize, std::memory_order_relaxed);
    return Block(block, [](char* dropped) { instance().unmap(dropped); });
}

BlockStore::Block BlockStore::take() {
    chargeAllocation(kBlockSize);
    char* block = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_ready.empty()) {
            block = m_ready.back();
            m_ready.pop_back();
            m_takenReady.fetch_add(1, std::memory_order_relaxed);
        }
        if (m_writers > 0)
            m_wake.notify_one();
    }
    if (!block) {
        m_takenFresh.fetch_add(1, std::memory_order_relaxed);
        block = map();
        if (!block)
            throw std::bad_alloc();
        m_held.fetch_add(kBlockSize, std::memory_order_relaxed);
    }
    return Block(block, [](char* dropped) { instance().recycle(dropped); });
}

void BlockStore::recycle(char* block) {
    {
        // While a search writes, a dropped block spares it a fresh one.
        std::lock_guard lock(m_mutex);
        if (m_writers > 0 && m_ready.size() < kMostKept) {
            GS_ASSERT(m_ready.size() < m_ready.capacity());
            m_ready.push_back(block);
            return;
        }
    }
    unmap(block);
}

void BlockStore::addWriter() {
    std::lock_guard lock(m_mutex);
    ++m_writers;
    m_wake.notify_one();
}

void BlockStore::removeWriter() {
    std::lock_guard lock(m_mutex);
    if (--m_writers == 0)
        m_trimDue = true;
    m_wake.notify_one();
}

void BlockStore::trimHeap() {
    std::lock_guard lock(m_mutex);
    m_trimDue = true;
    m_wake.notify_one();
}

void BlockStore::discard(std::shared_ptr<void> garbage) {
    std::lock_guard lock(m_mutex);
    m_garbage.push_back(std::move(garbage));
    m_wake.notify_one();
}

void BlockStore::settle() {
    std::unique_lock lock(m_mutex);
    m_settled.wait(
        lock, [this] { return !m_busy && m_garbage.empty() && (m_writers > 0 || (m_ready.empty() && !m_trimDue)); });
}

bool BlockStore::hasWork() const {
    return !m_garbage.empty() || (m_writers == 0 ? !m_ready.empty() || m_trimDue : m_ready.size() < kAhead);
}

void BlockStore::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        try {
            workOnce(lock);
        } catch (...) {
            // Out of memory for the list of blocks to give back: the store keeps serving, and tries
            // again a while later, rather than take the program down.
            if (!lock.owns_lock())
                lock.lock();
            m_busy = false;
            m_settled.notify_all();
            m_wake.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
}

void BlockStore::workOnce(std::unique_lock<std::mutex>& lock) {
    m_wake.wait(lock, [this] { return hasWork(); });
    m_busy = true;
    std::vector<char*> surplus;
    if (m_writers == 0) {
        // Copied rather than swapped: the list keeps the room reserved for it. First, so that a
        // failure leaves everything in place.
        surplus.assign(m_ready.begin(), m_ready.end());
        m_ready.clear();
    }
    std::vector<std::shared_ptr<void>> garbage;
    garbage.swap(m_garbage);
    const bool bringIn = garbage.empty() && surplus.empty();
    // The last search has ended: what it freed on the heap goes back too (not while a search
    // runs, since the trim holds the heap's locks that its threads allocate under).
    const bool trim = m_writers == 0 && (m_trimDue || !garbage.empty());
    if (trim)
        m_trimDue = false;
    lock.unlock();
    garbage.clear(); // the blocks whose last owner it was come back through recycle()
    for (char* block : surplus)
        unmap(block);
#ifdef __linux__
    if (trim)
        ::malloc_trim(0);
#endif
    char* fresh = nullptr;
    if (bringIn) {
        const std::uint64_t started = threadNanos();
        if ((fresh = map()) != nullptr) {
            m_held.fetch_add(kBlockSize, std::memory_order_relaxed);
            // Writing a byte of every page makes the system clear it now, on this thread.
            for (std::size_t at = 0; at < kBlockSize; at += 4096)
                static_cast<volatile char*>(fresh)[at] = 0;
            m_bringInNanos.fetch_add(threadNanos() - started, std::memory_order_relaxed);
        }
    }
    lock.lock();
    if (fresh) {
        GS_ASSERT(m_ready.size() < m_ready.capacity());
        m_ready.push_back(fresh);
    }
    m_busy = false;
    m_settled.notify_all();
    if (bringIn && !fresh) {
        // No memory for one more: try again a while later rather than spin.
        m_wake.wait_for(lock, std::chrono::milliseconds(100));
    }
}

} // namespace gs::results
