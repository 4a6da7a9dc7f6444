/*
 * Makes standard input openable by name. A regular file still at offset zero is reopened through
 * /dev/stdin; anything else is read to its end into a temporary file under TMPDIR (or /tmp). That
 * file is unnamed where the file system allows, otherwise named and unlinked by the destructor.
 * The copy's descriptor stays open for the object's life.
 */
#include "cli/StandardInput.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace gs::cli {

namespace {

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

} // namespace

StandardInput::~StandardInput() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_unlinkAtEnd.empty())
        ::unlink(m_unlinkAtEnd.c_str());
}

bool StandardInput::open() {
    // A second call returns the first outcome without reading standard input again, which could no
    // longer succeed once it has been copied.
    if (!m_path.empty() || !m_error.empty())
        return m_error.empty();
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0) {
        m_error = std::strerror(errno);
        return false;
    }
    // A regular file is opened again from its start, so one read partly by an earlier command is
    // copied instead, from where that command left it.
    if (S_ISREG(info.st_mode) && ::lseek(STDIN_FILENO, 0, SEEK_CUR) == 0) {
        m_path = "/dev/stdin";
        return true;
    }
    return copyToTemporaryFile();
}

bool StandardInput::copyToTemporaryFile() {
    const std::string folder = temporaryFolder();
    // O_TMPFILE makes a file without a name, reached only through its descriptor's /proc path, so
    // m_fd must stay open while the engine reads it.
    m_fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    } else {
        // A file system without unnamed files: a named one, removed at the end.
        std::string name = folder + "/gridsleuth-cli-stdin-XXXXXX";
        // mkostemp replaces the six X's in place, so name then holds the created file's real path.
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0) {
            m_error = folder + ": " + std::strerror(errno);
            return false;
        }
        m_path = m_unlinkAtEnd = name;
    }
    constexpr std::size_t kChunk = 1 << 16;
    const auto buffer = std::make_unique<char[]>(kChunk);
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.get(), kChunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_error = std::strerror(errno);
            return false;
        }
        if (got == 0)
            return true;
        // A write may take fewer bytes than asked, so the chunk's remainder is written until done
        // reaches got.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(m_fd, buffer.get() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                m_error = "copying to a temporary file in " + folder + " failed: " + std::strerror(errno);
                return false;
            }
            done += put;
        }
    }
}

} // namespace gs::cli
