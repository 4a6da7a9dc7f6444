#pragma once

namespace gs {

// Whether the processor runs AVX2 code; the vector routines fall back to plain code otherwise.
inline bool haveAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

} // namespace gs
