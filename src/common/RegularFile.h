#pragma once

#include "common/TextFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Opening and reading regular files through POSIX descriptors. Qt-free; safe on any thread.
namespace gs {

// Owns an open file descriptor and closes it.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() { reset(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileHandle& operator=(FileHandle&& other) noexcept;

    int get() const { return m_fd; }
    void reset();

private:
    int m_fd = -1;
};

// Opens a regular file for reading and gives its size as the system reports it. Anything else (a
// folder, a pipe, a device) is refused with what it is: reading it could block or never end.
std::optional<FileError> openRegularFile(const std::string& path, FileHandle& file, std::uint64_t* size = nullptr);

// One read() of up to size bytes, repeated when a signal interrupts it; got is 0 at the end.
std::optional<FileError> readSome(int fd, char* into, std::size_t size, std::size_t& got);

} // namespace gs
