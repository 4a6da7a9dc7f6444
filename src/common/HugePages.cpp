/*
 * Asks for memory aligned to whole huge pages and hints the kernel to back it with them.
 */
#include "common/HugePages.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace gs {

void* allocateHugePages(std::size_t bytes) {
    // aligned_alloc wants a size that is a multiple of the alignment, so 3 MB is rounded up to 4
    // MB.
    const std::size_t size = (bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    void* memory = std::aligned_alloc(kHugePageSize, size);
#if defined(__linux__)
    if (memory)
        ::madvise(memory, size, MADV_HUGEPAGE);
#endif
    return memory;
}

} // namespace gs
