/*
 * Limits malloc to one arena where the C library defines M_ARENA_MAX.
 */
#include "common/ProcessHeap.h"

#if defined(__linux__)
#include <malloc.h>
#endif

namespace gs {

void useOneHeap() {
#if defined(M_ARENA_MAX)
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace gs
