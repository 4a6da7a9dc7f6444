/*
 * Holds the state shared by all threads for injected allocation failures: the bytes allowed, the
 * bytes left and the count of refusals. The constructor sets the budget and then arms the hook;
 * each armed charge takes its bytes from the budget or throws; the destructor only disarms, so the
 * counters can still be read after it.
 */
#include "common/FaultInjection.h"

#include <new>

namespace gs {

namespace {

std::atomic<std::size_t> bytesGiven{0};
std::atomic<std::size_t> bytesLeft{0};
std::atomic<std::size_t> refused{0};

} // namespace

void detail::chargeArmedAllocation(std::size_t bytes) {
    std::size_t left = bytesLeft.load(std::memory_order_relaxed);
    // On a failed exchange compare_exchange_weak reloads left, so the check is redone against the
    // current budget. A refused charge leaves the budget as it was: with 100 allowed, 60 passes
    // (40 left), 50 is refused, 30 still passes.
    do {
        if (bytes > left) {
            refused.fetch_add(1, std::memory_order_relaxed);
            throw std::bad_alloc();
        }
    } while (!bytesLeft.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
}

InjectedAllocationFailure::InjectedAllocationFailure(std::size_t bytesAllowed) {
    // The budget and counters are set before the hook is armed.
    bytesGiven.store(bytesAllowed);
    bytesLeft.store(bytesAllowed);
    refused.store(0);
    detail::allocationFaultsArmed.store(true);
}

InjectedAllocationFailure::~InjectedAllocationFailure() {
    detail::allocationFaultsArmed.store(false);
}

std::size_t InjectedAllocationFailure::bytesCharged() {
    // Refused charges take nothing from the budget, so only charges that went through count here.
    return bytesGiven.load() - bytesLeft.load();
}

std::size_t InjectedAllocationFailure::failures() {
    return refused.load();
}

} // namespace gs
