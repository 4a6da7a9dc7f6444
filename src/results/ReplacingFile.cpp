/*
 * Replaces a file only once its new content is complete. The constructor picks where the bytes go:
 * a uniquely named hidden temporary beside the target, or the target itself when it exists but is
 * not a regular file. Buffer is a 1 MiB streambuf that writes straight to the descriptor and keeps
 * the first write's errno. Callers write through stream(), or call handOver() and write by name.
 * commit() then flushes, closes and renames the temporary over the final path. A failure, or
 * destruction without a commit, removes the temporary.
 */
#include "results/ReplacingFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gs::results {

// A stream buffer over a file descriptor that remembers the first failing write's error.
class ReplacingFile::Buffer final : public std::streambuf {
public:
    // The whole vector is the put area; nothing is written to the descriptor until it fills or is
    // flushed.
    explicit Buffer(int fd) : m_fd(fd), m_data(1 << 20) { setp(m_data.data(), m_data.data() + m_data.size()); }
    int error() const { return m_error; }
    bool flush() { return sync() == 0; }

protected:
    int_type overflow(int_type c) override {
        if (!drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        // not_eof turns an eof argument, which only asks for a drain, into a success result.
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // Data that fits is copied into the buffer. Otherwise the buffer is drained first, and a
        // piece at least as large as the whole buffer, such as 3 MiB, bypasses it. Returning 0
        // makes the ostream set badbit.
        if (n > epptr() - pptr()) {
            if (!drain())
                return 0;
            if (n >= static_cast<std::streamsize>(m_data.size()))
                return writeAll(s, static_cast<std::size_t>(n)) ? n : 0;
        }
        std::memcpy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        const std::size_t used = static_cast<std::size_t>(pptr() - pbase());
        const bool ok = writeAll(pbase(), used);
        // The put area is reset even after a failure, so bytes that failed are dropped rather than
        // retried.
        setp(m_data.data(), m_data.data() + m_data.size());
        return ok;
    }
    bool writeAll(const char* p, std::size_t n) {
        // After the first error every later write fails at once, so m_error keeps the first errno.
        if (m_error)
            return false;
        while (n > 0) {
            // Short writes advance the pointer and loop; an interrupted write is retried.
            const ssize_t written = ::write(m_fd, p, n);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                m_error = errno;
                return false;
            }
            p += written;
            n -= static_cast<std::size_t>(written);
        }
        return true;
    }

    int m_fd;
    std::vector<char> m_data;
    int m_error = 0;
};

namespace {

// Examples: "a.csv" gives ".", "/a.csv" gives "/", and "out/a.csv" gives "out".
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

ExportError ReplacingFile::errorFor(int error) const {
    return ExportError("Cannot write " + m_target + ": " + std::strerror(error));
}

ReplacingFile::ReplacingFile(const std::string& target) : m_target(target) {
    if (target.empty())
        throw ExportError("Cannot write a file without a name");
    std::string real = target;
    struct stat st {};
    // stat follows symbolic links; for a missing target it fails and st stays zeroed.
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw errorFor(EISDIR);
        if (::access(target.c_str(), W_OK) != 0)
            throw errorFor(errno);
        if (!S_ISREG(st.st_mode)) {
            // A device or pipe is written as it is; moving a file over it would replace it.
            m_inPlace = true;
            m_workPath = target;
            m_fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (m_fd < 0)
                throw errorFor(errno);
            return;
        }
        // Through a symbolic link the file it points to is replaced, not the link.
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            real = resolved;
            std::free(resolved);
        }
    }
    // For "out/a.csv" the names look like "out/.a.csv.<number>.tmp": hidden, and in the same
    // folder, so rename() can move the file over the target.
    const std::string prefix = folderOf(real) + "/." + nameOf(real) + ".";
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_workPath = prefix + std::to_string(random() % 1000000) + ".tmp";
        m_fd = ::open(m_workPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL makes a taken name fail with EEXIST, which tries another number up to 100 times;
        // any other error, such as a missing folder or no permission, stops at once.
        if (m_fd >= 0 || errno != EEXIST)
            break;
    }
    if (m_fd < 0)
        throw errorFor(errno);
    // st_mode is nonzero only when stat succeeded; a new target keeps the 0666 mode of creation,
    // less the umask.
    if (st.st_mode && S_ISREG(st.st_mode))
        ::fchmod(m_fd, st.st_mode & 07777); // the replacement keeps the old file's permissions
    m_finalPath = real;
}

ReplacingFile::~ReplacingFile() {
    if (!m_committed)
        discard();
}

void ReplacingFile::discard() {
    m_stream.reset();
    m_buffer.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // A target written in place is never unlinked.
    if (!m_inPlace && !m_workPath.empty())
        ::unlink(m_workPath.c_str());
}

std::ostream& ReplacingFile::stream() {
    if (!m_stream) {
        // Created on the first call; later calls return the same stream.
        m_buffer = std::make_unique<Buffer>(m_fd);
        m_stream = std::make_unique<std::ostream>(m_buffer.get());
    }
    return *m_stream;
}

int ReplacingFile::writeError() const {
    return m_buffer ? m_buffer->error() : 0;
}

void ReplacingFile::handOver() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void ReplacingFile::commit() {
    int error = 0;
    // A flush failure with no errno recorded is reported as EIO.
    if (m_buffer && !m_buffer->flush())
        error = m_buffer->error() ? m_buffer->error() : EIO;
    // A failed xsputn leaves badbit set on the stream without failing the flush, so the stream's
    // state is checked as well.
    if (!error && m_stream && !*m_stream)
        error = m_buffer->error() ? m_buffer->error() : EIO;
    if (m_fd >= 0) {
        // close can report a write error that shows up only then; the first error found is the one
        // reported.
        if (::close(m_fd) != 0 && !error)
            error = errno;
        m_fd = -1;
    }
    // rename() within one folder replaces the final path in a single step, so readers see either
    // the old file or the new one.
    if (!error && !m_inPlace && ::rename(m_workPath.c_str(), m_finalPath.c_str()) != 0)
        error = errno;
    if (error) {
        discard();
        throw errorFor(error);
    }
    m_committed = true;
}

} // namespace gs::results
