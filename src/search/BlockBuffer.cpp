#include "search/BlockBuffer.h"

#include "common/FaultInjection.h"
#include "common/HugePages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace gs::search {

BlockBuffer::~BlockBuffer() {
#if defined(__linux__)
    if (m_mapped) {
        ::munmap(m_data, m_capacity);
        return;
    }
#endif
    std::free(m_data);
}

void BlockBuffer::reserve(std::size_t bytes, std::size_t keep) {
    if (bytes <= m_capacity)
        return;
    std::size_t capacity = std::max(bytes, m_capacity * 2);
    chargeAllocation(capacity - m_capacity);
    if (capacity >= kHugePageSize) {
        capacity = (capacity + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
#if defined(__linux__)
        // Mapped memory grows in place or is moved by the system without a copy, so a buffer holding
        // a line of hundreds of megabytes never needs room for two copies of it while it grows.
        void* grown = m_mapped ? ::mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE)
                               : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown == MAP_FAILED)
            throw std::bad_alloc();
        ::madvise(grown, capacity, MADV_HUGEPAGE);
        if (!m_mapped) {
            if (keep > 0)
                std::memcpy(grown, m_data, keep);
            std::free(m_data);
            m_mapped = true;
        }
        m_data = static_cast<char*>(grown);
        m_capacity = capacity;
        return;
#else
        auto* grown = static_cast<char*>(allocateHugePages(capacity));
        if (!grown)
            throw std::bad_alloc();
        if (keep > 0)
            std::memcpy(grown, m_data, keep);
        std::free(m_data);
        m_data = grown;
        m_capacity = capacity;
        return;
#endif
    }
    // Below the huge-page size realloc may extend the block in place.
    auto* grown = static_cast<char*>(std::realloc(m_data, capacity));
    if (!grown)
        throw std::bad_alloc();
    m_data = grown;
    m_capacity = capacity;
}

} // namespace gs::search
