#pragma once

#include <atomic>
#include <cstddef>

// A test hook that makes the program's large allocations fail, so that tests can check what a
// thread does when memory runs out. The places that take big buffers (read buffers, blocks of rows,
// the results' storage, export buffers) charge their size here before allocating; once the bytes
// allowed are used up, the charge throws std::bad_alloc as a failed allocation would. Disarmed, a
// charge is one relaxed load. Qt-free; safe on any thread.
namespace gs {

namespace detail {
inline std::atomic<bool> allocationFaultsArmed{false};
void chargeArmedAllocation(std::size_t bytes);
} // namespace detail

// Called before a large allocation of bytes; throws std::bad_alloc while a failure is injected.
inline void chargeAllocation(std::size_t bytes) {
    if (detail::allocationFaultsArmed.load(std::memory_order_relaxed)) [[unlikely]]
        detail::chargeArmedAllocation(bytes);
}

// While it lives, large allocations succeed for bytesAllowed bytes in all, then fail. One at a time.
class InjectedAllocationFailure {
public:
    explicit InjectedAllocationFailure(std::size_t bytesAllowed);
    ~InjectedAllocationFailure();
    InjectedAllocationFailure(const InjectedAllocationFailure&) = delete;
    InjectedAllocationFailure& operator=(const InjectedAllocationFailure&) = delete;

    // Allocations refused so far, and the bytes of those that went through.
    static std::size_t failures();
    static std::size_t bytesCharged();
};

} // namespace gs
