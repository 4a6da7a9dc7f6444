/*
 * Reads small files whole and turns them into UTF-8 lines or list entries. readFileBytes opens
 * through openRegularFile and reads until end of file; the loaders decode the bytes with
 * decodeToUtf8 and split them, and loadEntries checks existence first so a missing file reports
 * found false rather than an error.
 */
#include "common/TextFile.h"

#include "common/PathHelpers.h"
#include "common/RegularFile.h"
#include "common/TextDecoding.h"

#include <cerrno>
#include <cstring>

namespace gs {

FileError fileErrorFromErrno(int err) {
    // errno values without a number of their own fall to 57 with the system's message.
    switch (err) {
    case ENOENT:
        return {53, "File not found"};
    case EACCES:
    case EPERM:
        return {70, "Permission denied"};
    case ENOTDIR:
    case ENAMETOOLONG:
        return {76, "Path not found"};
    case EISDIR:
        return {75, "Path/File access error"};
    default:
        return {57, std::string("Device I/O error: ") + std::strerror(err)};
    }
}

std::optional<FileError> readFileBytes(const std::string& path, std::string& bytes) {
    bytes.clear();
    FileHandle file;
    std::uint64_t size = 0;
    if (auto error = openRegularFile(path, file, &size))
        return error;
    // The reported size is only a first guess: the loop reads until read() returns 0.
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    for (;;) {
        // A file that matches its size still takes one grown read to see the end: 10 bytes read,
        // the buffer grows to 65546, read() returns 0, and the final resize cuts it back to 10.
        if (done == bytes.size())
            bytes.resize(bytes.size() + 65536); // the file grew, or reported no size
        std::size_t got = 0;
        if (auto error = readSome(file.get(), bytes.data() + done, bytes.size() - done, got)) {
            // A failed read leaves bytes empty rather than partly filled.
            bytes.clear();
            return error;
        }
        if (got == 0)
            break;
        done += got;
    }
    bytes.resize(done);
    return std::nullopt;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        else if (end > start && text[end - 1] == '\r')
            --end;
        lines.emplace_back(text.substr(start, end - start));
        start = next;
    }
    return lines;
}

LinesResult ReadFileToStringFSOLine(const std::string& path) {
    LinesResult result;
    std::string bytes;
    if (auto error = readFileBytes(path, bytes)) {
        result.error = std::move(error);
        return result;
    }
    result.lines = splitLines(decodeToUtf8(bytes));
    return result;
}

namespace {

// A list file's entries, as split cuts its decoded text; whether it exists, or why it could not be read.
LoadResult loadEntries(const std::string& path, std::vector<std::string> (*split)(std::string_view)) {
    LoadResult result;
    // A missing file gives found false, no entries and no error.
    result.found = FileExists(path);
    if (!result.found)
        return result;
    std::string bytes;
    if (auto error = readFileBytes(path, bytes)) {
        result.error = std::move(error);
        return result;
    }
    result.entries = split(decodeToUtf8(bytes));
    return result;
}

} // namespace

LoadResult LoadFileIntoList(const std::string& path) {
    return loadEntries(path, &nonBlankLines);
}

std::vector<std::string> nonBlankLines(std::string_view text) {
    std::vector<std::string> lines = splitLines(text);
    // Only spaces make a line blank; a line of tabs is kept.
    std::erase_if(lines, [](const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; });
    return lines;
}

std::vector<std::string> splitListFileEntries(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            entries.emplace_back(text.substr(start));
            break;
        }
        entries.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // CR LF counts as one break, while CR CR is two: "a\r\rb" gives "a", "", "b".
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return entries;
}

LoadResult readListFileEntries(const std::string& path) {
    return loadEntries(path, &splitListFileEntries);
}

} // namespace gs
