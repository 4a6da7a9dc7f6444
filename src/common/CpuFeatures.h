#pragma once

#include <cstdlib>

// The vector routines are written for x86 with AVX2, chosen at run time; every one of them has a
// plain fallback.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GS_X86 1
#endif

namespace gs {

// Whether the processor runs AVX2 code. Setting the environment variable GRIDSLEUTH_NO_AVX2 (to
// anything but 0) makes the program use the plain fallbacks, so that they can be tested on a
// processor that has AVX2.
inline bool haveAvx2() {
#ifdef GS_X86
    static const bool have = [] {
        const char* off = std::getenv("GRIDSLEUTH_NO_AVX2");
        if (off && *off && *off != '0')
            return false;
        return static_cast<bool>(__builtin_cpu_supports("avx2"));
    }();
    return have;
#else
    return false;
#endif
}

} // namespace gs
