#pragma once

#include <cstddef>
#include <utility>

namespace gs::search {

// A growable byte buffer: what a file is read into, and where found rows wait. Small sizes come
// from malloc; from 2 MB on (rows, or a file with lines of megabytes) the buffer is mapped memory in
// huge pages, which grows without being copied.
class BlockBuffer {
public:
    BlockBuffer() = default;
    ~BlockBuffer();
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;
    BlockBuffer(BlockBuffer&& other) noexcept { swap(other); }
    BlockBuffer& operator=(BlockBuffer&& other) noexcept {
        swap(other);
        return *this;
    }
    void swap(BlockBuffer& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_mapped, other.m_mapped);
    }

    char* data() const { return m_data; }
    std::size_t capacity() const { return m_capacity; }
    // Makes room for at least bytes, keeping the first keep bytes. Throws std::bad_alloc.
    void reserve(std::size_t bytes, std::size_t keep);

private:
    char* m_data = nullptr;
    std::size_t m_capacity = 0;
    bool m_mapped = false; // m_data is a mapping of its own (released with munmap, not free)
};

} // namespace gs::search
