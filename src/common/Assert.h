#pragma once

// GS_ASSERT checks an invariant in the builds that run the tests under the sanitizers (GS_ASSERTIONS,
// see the top-level CMakeLists.txt); elsewhere the condition is not evaluated, so the checks cost the
// engine nothing. A failed check names the condition and where it is, then aborts.
namespace gs {

[[noreturn]] void assertionFailed(const char* condition, const char* file, int line);

} // namespace gs

#if defined(GS_ASSERTIONS)
#define GS_ASSERT(condition)                                                                                           \
    ((condition) ? static_cast<void>(0) : ::gs::assertionFailed(#condition, __FILE__, __LINE__))
#else
#define GS_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif
