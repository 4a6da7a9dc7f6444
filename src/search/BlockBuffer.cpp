#include "search/BlockBuffer.h"

#include "common/HugePages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace gs::search {

BlockBuffer::~BlockBuffer() {
    std::free(m_data);
}

void BlockBuffer::reserve(std::size_t bytes, std::size_t keep) {
    if (bytes <= m_capacity)
        return;
    std::size_t capacity = std::max(bytes, m_capacity * 2);
    if (capacity >= kHugePageSize) {
        capacity = (capacity + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
        auto* grown = static_cast<char*>(allocateHugePages(capacity));
        if (!grown)
            throw std::bad_alloc();
        if (keep > 0)
            std::memcpy(grown, m_data, keep);
        std::free(m_data);
        m_data = grown;
        m_capacity = capacity;
        return;
    }
    // Below the huge-page size realloc may extend the block in place.
    auto* grown = static_cast<char*>(std::realloc(m_data, capacity));
    if (!grown)
        throw std::bad_alloc();
    m_data = grown;
    m_capacity = capacity;
}

} // namespace gs::search
