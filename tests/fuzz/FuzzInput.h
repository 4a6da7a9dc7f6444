#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Takes a fuzzer's bytes apart: option bits from the front, then pieces split at a separator.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_rest(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t byte() {
        if (m_rest.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return b;
    }
    // The bytes up to the next separator (or the end), which is dropped.
    std::string_view piece(char separator) {
        const std::size_t at = m_rest.find(separator);
        const std::string_view piece = m_rest.substr(0, at);
        m_rest.remove_prefix(at == std::string_view::npos ? m_rest.size() : at + 1);
        return piece;
    }
    std::string_view rest() const { return m_rest; }
    bool empty() const { return m_rest.empty(); }

private:
    std::string_view m_rest;
};

// Reports a disagreement with the reference and stops, so that libFuzzer keeps the input.
[[noreturn]] inline void reportMismatch(const char* what, std::string_view expected, std::string_view actual) {
    std::fprintf(stderr, "MISMATCH: %s\n--- expected (%zu bytes)\n%.*s\n--- actual (%zu bytes)\n%.*s\n", what,
                 expected.size(), static_cast<int>(std::min<std::size_t>(expected.size(), 4000)), expected.data(),
                 actual.size(), static_cast<int>(std::min<std::size_t>(actual.size(), 4000)), actual.data());
    std::abort();
}
