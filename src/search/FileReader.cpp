#include "search/FileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <unistd.h>

namespace gs::search {

namespace {

// How many bytes at the end of bytes start a UTF-8 sequence that the next read may finish.
std::size_t unfinishedUtf8Tail(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

std::optional<FileError> FileReader::open(const std::string& path, bool smallReads) {
    m_path = path;
    m_smallReads = smallReads;
    m_have = 0;
    m_linesEnd = nullptr;
    m_read = 0;
    m_eof = false;
    m_first = true;
    m_wholeFile = false;
    m_bufferOffset = 0;
    m_marked.reset();
    m_conversion = Conversion::None;
    m_raw.clear();
    m_validator = nullptr;
    m_peakHave = 0;
    m_lineStart = 0;
    m_startDropped = false;
    m_fedTo = 0;
    auto error = openRegularFile(path, m_file, &m_size);
    m_seekable = !error; // only regular files are opened
    return error;
}

std::optional<FileError> FileReader::fill() {
    const int fd = m_file.get();
    if (m_conversion == Conversion::None) {
        // One row per file ends the read at the first match: small reads then copy less.
        std::size_t want = m_have + (m_smallReads ? std::max<std::size_t>(m_blockSize / 4, 1) : m_blockSize);
        // The encoding is decided on the first read: it holds a whole byte-order mark, however
        // few bytes a read returns.
        if (m_first)
            want = std::max(want, kLongestMark);
        m_buffer.reserve(want, m_have);
        while (m_have < want && !m_eof) {
            std::size_t got = 0;
            if (auto error = readSome(fd, m_buffer.data() + m_have, want - m_have, got))
                return error;
            m_have += got;
            m_read += got;
            // Having read as much as the file held when it was opened is the end: this saves a
            // read per file. Files that report no size are read until a read returns nothing.
            m_eof = got == 0 || (m_size > 0 && m_read == m_size);
        }
        m_peakHave = std::max(m_peakHave, m_have);
        return std::nullopt;
    }
    std::size_t rawHave = m_raw.size();
    m_raw.resize(rawHave + m_blockSize);
    while (rawHave < m_raw.size() && !m_eof) {
        std::size_t got = 0;
        if (auto error = readSome(fd, m_raw.data() + rawHave, m_raw.size() - rawHave, got))
            return error;
        rawHave += got;
        m_read += got;
        m_eof = got == 0 || (m_size > 0 && m_read == m_size);
    }
    m_raw.resize(rawHave);
    convertRaw();
    m_peakHave = std::max(m_peakHave, m_have);
    return std::nullopt;
}

// Appends what m_raw holds, converted, to the buffer, keeping a sequence that may go on in the next read.
void FileReader::convertRaw() {
    if (m_conversion == Conversion::Utf8) {
        // Nearly every file with a UTF-8 mark is well-formed: its bytes are taken as they stand once
        // the vector check says so, and only a file with broken sequences is repaired byte by byte.
        const std::size_t whole = m_eof ? m_raw.size() : m_raw.size() - unfinishedUtf8Tail(m_raw);
        if (isValidUtf8(std::string_view(m_raw).substr(0, whole))) {
            noteLineStart(whole);
            m_buffer.reserve(m_have + whole, m_have);
            std::memcpy(m_buffer.data() + m_have, m_raw.data(), whole);
            m_have += whole;
            m_raw.erase(0, whole);
            return;
        }
    }
    m_converted.clear();
    const std::size_t used = m_conversion == Conversion::Utf16
                                 ? appendUtf16AsUtf8(m_converted, m_raw, m_bigEndian, m_eof)
                                 : appendRepairedUtf8(m_converted, m_raw, m_eof);
    noteLineStart(used);
    m_raw.erase(0, used);
    m_buffer.reserve(m_have + m_converted.size(), m_have);
    std::memcpy(m_buffer.data() + m_have, m_converted.data(), m_converted.size());
    m_have += m_converted.size();
}

// Converted text has a line break wherever the file has one, so the line in progress starts in the
// file after the last line break of the bytes converted so far.
void FileReader::noteLineStart(std::size_t used) {
    const std::uint64_t rawStart = m_read - m_raw.size();
    if (m_conversion == Conversion::Utf8) {
        if (const void* nl = ::memrchr(m_raw.data(), '\n', used))
            m_lineStart = rawStart + static_cast<std::size_t>(static_cast<const char*>(nl) - m_raw.data()) + 1;
        return;
    }
    const char high = m_bigEndian ? '\0' : '\n';
    const char low = m_bigEndian ? '\n' : '\0';
    for (std::size_t unit = used & ~std::size_t{1}; unit >= 2; unit -= 2) {
        if (m_raw[unit - 2] == high && m_raw[unit - 1] == low) {
            m_lineStart = rawStart + unit;
            return;
        }
    }
}

void FileReader::takeByteOrderMark() {
    const ByteOrderMark mark = detectByteOrderMark(buffered());
    if (mark.length == 0)
        return;
    m_marked = Encoding::Utf8;
    // From here on the file is converted as it is read, so everything after this works on UTF-8.
    m_conversion = mark.encoding == Encoding::Utf8 ? Conversion::Utf8 : Conversion::Utf16;
    m_bigEndian = mark.encoding == Encoding::Utf16BE;
    m_raw.assign(m_buffer.data() + mark.length, m_have - mark.length);
    m_have = 0;
    m_lineStart = mark.length;
    convertRaw();
}

std::optional<FileError> FileReader::readLines(std::size_t partialLimit) {
    m_partial = false;
    for (;;) {
        const std::size_t carried = m_have;
        if (auto error = fill())
            return error;
        if (m_first) {
            takeByteOrderMark();
            m_wholeFile = m_eof;
            m_first = false;
        } else if (m_validator) {
            // Bytes read again after a rewind have been fed already.
            const std::uint64_t freshAt = m_bufferOffset + carried;
            const std::size_t skip = static_cast<std::size_t>(
                std::min<std::uint64_t>(m_fedTo > freshAt ? m_fedTo - freshAt : 0, m_have - std::min(carried, m_have)));
            const std::size_t from = std::min(carried, m_have) + skip;
            if (!m_validator->feed(std::string_view(m_buffer.data() + from, m_have - from)))
                m_validator = nullptr; // known not to be UTF-8: nothing more to learn
            m_fedTo = std::max(m_fedTo, m_bufferOffset + m_have);
        }
        const char* const fresh = m_buffer.data() + std::min(carried, m_have);
        const void* lastNewline = ::memrchr(fresh, '\n', static_cast<std::size_t>(m_buffer.data() + m_have - fresh));
        if (!lastNewline && !m_eof) {
            if (partialLimit > 0 && m_have >= partialLimit) {
                m_partial = true;
                m_linesEnd = m_buffer.data();
                return std::nullopt;
            }
            continue; // a line longer than what has been read: read on
        }
        m_linesEnd = m_eof ? m_buffer.data() + m_have : static_cast<const char*>(lastNewline) + 1;
        return std::nullopt;
    }
}

void FileReader::dropLines() {
    const auto used = static_cast<std::size_t>(m_linesEnd - m_buffer.data());
    m_bufferOffset += used;
    std::memmove(m_buffer.data(), m_linesEnd, m_have - used);
    m_have -= used;
    m_linesEnd = m_buffer.data();
    m_startDropped = false;
    if (m_conversion == Conversion::None)
        m_lineStart = m_bufferOffset;
}

std::optional<FileError> FileReader::rewindToLineStart() {
    if (::lseek(m_file.get(), static_cast<off_t>(m_droppedLineStart), SEEK_SET) < 0)
        return fileErrorFromErrno(errno);
    m_lineStart = m_droppedLineStart;
    m_startDropped = false;
    m_read = m_lineStart;
    m_bufferOffset = m_lineStart;
    m_eof = false;
    m_partial = false;
    m_raw.clear();
    m_have = 0;
    m_linesEnd = m_buffer.data();
    return std::nullopt;
}

void FileReader::dropLineStart(std::size_t keep) {
    if (!m_startDropped) {
        // Conversion may read past the line's end before it is searched: where it starts is kept.
        m_droppedLineStart = m_lineStart;
        m_startDropped = true;
    }
    keep = std::min(keep, m_have);
    const std::size_t dropped = m_have - keep;
    m_bufferOffset += dropped;
    std::memmove(m_buffer.data(), m_buffer.data() + dropped, keep);
    m_have = keep;
    m_linesEnd = m_buffer.data();
}

void FileReader::validateFromStart(Utf8Validator& validator) {
    if (validateFromFile(validator, 0, m_bufferOffset))
        validator.feed(buffered());
    m_validator = validator.valid() ? &validator : nullptr;
    m_fedTo = m_bufferOffset + m_have;
}

bool FileReader::validateRest(Utf8Validator& validator) const {
    // After a rewind the validator has seen bytes past those read since.
    return validateFromFile(validator, std::max(m_read, m_fedTo), std::numeric_limits<std::uint64_t>::max());
}

bool FileReader::validateWholeFile(Utf8Validator& validator) const {
    return validateFromFile(validator, 0, std::numeric_limits<std::uint64_t>::max());
}

// Feeds the file's bytes from offset from, up to limit of them, to validator (stopping early once it
// has seen enough to say no), through a descriptor of its own so that the search's reading goes on
// where it was.
bool FileReader::validateFromFile(Utf8Validator& validator, std::uint64_t from, std::uint64_t limit) const {
    if (limit == 0)
        return true;
    FileHandle file;
    if (openRegularFile(m_path, file))
        return false;
    if (from > 0 && ::lseek(file.get(), static_cast<off_t>(from), SEEK_SET) < 0)
        return false;
    const bool wholeFile = limit == std::numeric_limits<std::uint64_t>::max();
    const auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
    while (limit > 0 && validator.valid()) {
        std::size_t got = 0;
        if (readSome(file.get(), block.get(), static_cast<std::size_t>(std::min<std::uint64_t>(limit, kBlockSize)),
                     got))
            return false;
        if (got == 0)
            return wholeFile; // the end, reached early unless the whole file was wanted
        validator.feed(std::string_view(block.get(), got));
        limit -= got;
    }
    return true;
}

} // namespace gs::search
