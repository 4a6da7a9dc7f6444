/*
 * Owns POSIX descriptors through a move-only handle. openRegularFile checks an opened descriptor
 * with fstat before handing it to the caller's handle, and readSome then reads from that
 * descriptor.
 */
#include "common/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gs {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // The self-check keeps a self-move from closing the descriptor it would then keep.
    if (this != &other) {
        reset();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void FileHandle::reset() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::optional<FileError> openRegularFile(const std::string& path, FileHandle& file, std::uint64_t* size) {
    // The caller's handle is closed first, so on any failure it holds no descriptor; opened closes
    // itself on each early return.
    file.reset();
    if (path.empty())
        return fileErrorFromErrno(ENOENT);
    // Without O_NONBLOCK opening a FIFO would wait for a writer before it could be refused.
    FileHandle opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (opened.get() < 0)
        return fileErrorFromErrno(errno);
    struct stat info {};
    if (::fstat(opened.get(), &info) != 0)
        return fileErrorFromErrno(errno);
    if (S_ISDIR(info.st_mode))
        return fileErrorFromErrno(EISDIR);
    // Pipes, sockets and devices get code 75, the same code as a folder, with their own wording.
    if (!S_ISREG(info.st_mode))
        return FileError{75, "Path/File access error: not a regular file"};
    if (size)
        *size = static_cast<std::uint64_t>(info.st_size);
    file = std::move(opened);
    return std::nullopt;
}

std::optional<FileError> readSome(int fd, char* into, std::size_t size, std::size_t& got) {
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return std::nullopt;
        }
        if (errno != EINTR)
            return fileErrorFromErrno(errno);
    }
}

} // namespace gs
