/*
 * Reads list and term inputs whole from any descriptor. readInputBytes opens the path, or takes
 * standard input for "-", and readAll fills a growing buffer until read reports the end. The two
 * list readers decode those bytes to UTF-8 and split them, into file entries or into non-blank
 * lines. Errors come back as a FileError built from errno, and entries stay empty when reading
 * failed.
 */
#include "cli/InputLists.h"

#include "common/TextDecoding.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gs::cli {

namespace {

std::optional<FileError> readAll(int fd, std::string& bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fileErrorFromErrno(errno);
    if (S_ISDIR(info.st_mode))
        return fileErrorFromErrno(EISDIR);
    // A pipe reports no size: grow as the bytes come.
    std::size_t done = 0;
    // A regular file starts one byte larger than its reported size, so the read that returns 0
    // happens without a resize; a file that grew since fstat still fits by doubling. A pipe starts
    // at 64 KiB and doubles whenever full.
    bytes.resize(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 65536);
    for (;;) {
        if (done == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            // A signal only restarts the read; any other error drops the partial bytes, so a
            // caller never sees half an input.
            if (errno == EINTR)
                continue;
            const int err = errno;
            bytes.clear();
            return fileErrorFromErrno(err);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // Shrinks the spare capacity away, leaving exactly the bytes read.
    bytes.resize(done);
    return std::nullopt;
}

LoadResult readDecoded(const std::string& path, std::string& text) {
    LoadResult result;
    std::string bytes;
    result.error = readInputBytes(path, bytes);
    // found is just the absence of an error; a readable empty input still counts as found.
    result.found = !result.error;
    if (!result.error)
        text = decodeToUtf8(bytes);
    return result;
}

} // namespace

std::optional<FileError> readInputBytes(const std::string& path, std::string& bytes) {
    bytes.clear();
    if (path == "-")
        return readAll(STDIN_FILENO, bytes);
    // An empty path is reported as not found without calling open.
    if (path.empty())
        return fileErrorFromErrno(ENOENT);
    int fd;
    // Retried on EINTR, which can interrupt an open of a FIFO while it waits for a writer.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fileErrorFromErrno(errno);
    // The descriptor is closed whatever readAll returns; the result of close is not checked.
    auto error = readAll(fd, bytes);
    ::close(fd);
    return error;
}

LoadResult readFileListInput(const std::string& path) {
    std::string text;
    LoadResult result = readDecoded(path, text);
    if (!result.error)
        result.entries = splitListFileEntries(text);
    return result;
}

LoadResult readTermListInput(const std::string& path) {
    std::string text;
    LoadResult result = readDecoded(path, text);
    if (!result.error)
        result.entries = nonBlankLines(text);
    return result;
}

} // namespace gs::cli
