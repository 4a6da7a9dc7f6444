#include "search/BlockBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#define GS_HUGE_PAGES 1
#endif

namespace gs::search {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

} // namespace

BlockBuffer::~BlockBuffer() {
    release();
}

void BlockBuffer::release() {
#ifdef GS_HUGE_PAGES
    if (m_mapped) {
        ::munmap(m_data, m_capacity);
        m_data = nullptr;
        return;
    }
#endif
    std::free(m_data);
    m_data = nullptr;
}

void BlockBuffer::reserve(std::size_t bytes, std::size_t keep) {
    if (bytes <= m_capacity)
        return;
    std::size_t capacity = std::max(bytes, m_capacity * 2);
#ifdef GS_HUGE_PAGES
    if (capacity >= kHugePage) {
        capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
        // Map one huge page more than needed and cut the ends off, so that the buffer starts on a
        // huge-page boundary.
        void* raw = ::mmap(nullptr, capacity + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        auto* start = static_cast<char*>(raw);
        auto* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) &
                                                ~(kHugePage - 1));
        if (aligned > start)
            ::munmap(start, static_cast<std::size_t>(aligned - start));
        const std::size_t after = static_cast<std::size_t>(start + capacity + kHugePage - (aligned + capacity));
        if (after > 0)
            ::munmap(aligned + capacity, after);
        ::madvise(aligned, capacity, MADV_HUGEPAGE); // a hint: without huge pages the buffer still works
        if (keep > 0)
            std::memcpy(aligned, m_data, keep);
        release();
        m_data = aligned;
        m_capacity = capacity;
        m_mapped = true;
        return;
    }
#endif
    // Below the huge-page size realloc may extend the block in place.
    auto* grown = static_cast<char*>(std::realloc(m_data, capacity));
    if (!grown)
        throw std::bad_alloc();
    m_data = grown;
    m_capacity = capacity;
}

} // namespace gs::search
