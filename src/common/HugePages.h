#pragma once

#include <cstddef>

// Memory in huge pages, for large buffers that are filled once and used whole: their first use
// then faults once per 2 MB rather than once per 4 KB page. Qt-free; safe on any thread.
namespace gs {

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// At least bytes (rounded up to whole huge pages), starting on a huge-page boundary and marked for
// huge pages where the system offers them (a hint: without them the memory works the same).
// Release with std::free. nullptr when no memory is left.
void* allocateHugePages(std::size_t bytes);

} // namespace gs
