#pragma once

#include <cstdint>

namespace gs::bench {

// Small deterministic generator (splitmix64): the same seed gives the same numbers on every platform
// and standard library, which the standard distributions do not promise.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [0, n).
    std::uint64_t below(std::uint64_t n) {
        // High half of the 128-bit product next() * n, in portable 64-bit pieces.
        const std::uint64_t x = next();
        const std::uint64_t xl = x & 0xFFFFFFFFu, xh = x >> 32, nl = n & 0xFFFFFFFFu, nh = n >> 32;
        const std::uint64_t mid = (xl * nl >> 32) + (xh * nl & 0xFFFFFFFFu) + (xl * nh & 0xFFFFFFFFu);
        return xh * nh + (xh * nl >> 32) + (xl * nh >> 32) + (mid >> 32);
    }
    std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + below(hi - lo + 1); }
    // A number in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    template <typename List> const auto& pick(const List& list) { return list[below(std::size(list))]; }

private:
    std::uint64_t m_state;
};

// Seed of an independent stream, so that files can be written in any order and on any thread.
inline std::uint64_t mixSeed(std::uint64_t seed, std::uint64_t a, std::uint64_t b = 0) {
    Rng rng(seed ^ (a * 0xD1B54A32D192ED03ull) ^ (b * 0x8CB92BA72F3D8DD7ull));
    rng.next();
    return rng.next();
}

} // namespace gs::bench
