#pragma once

#include "common/RegularFile.h"
#include "common/TextDecoding.h"
#include "search/ArchiveInputs.h"
#include "search/BlockBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gs::search {

// Reads one file into a buffer of whole lines, a block at a time. A file with a byte-order mark is
// converted to UTF-8 as it is read (from UTF-16, or from UTF-8 with ill-formed sequences replaced by
// U+FFFD), so that the buffer holds either the file's own bytes or well-formed UTF-8. One instance per thread, reused
// from file to file.
class FileReader {
public:
    static constexpr std::size_t kBlockSize = 1 << 18;

    // Opens path and forgets the previous file. smallReads: the caller will likely stop at the first
    // match, so reads are kept short. inputs: when compressed files and archives are searched, what
    // the entries of the file list stand for; a compressed file or archive member is then read
    // decompressed, a block at a time.
    std::optional<FileError> open(const std::string& path, bool smallReads, const ArchiveInputs* inputs = nullptr);

    // Reads on until the buffer holds at least one whole line past the partial line carried over,
    // or the rest of the file. The lines are then [begin(), linesEnd()). With partialLimit, reading
    // stops also when the line in progress holds that many bytes: partialLine() is then true and the
    // buffer holds no whole line.
    std::optional<FileError> readLines(std::size_t partialLimit = 0);
    bool partialLine() const { return m_partial; }
    // Drops the start of the line in progress (it cannot be wanted), keeping its last keep bytes.
    void dropLineStart(std::size_t keep);
    // Whether the line in progress can be read again from its start once its start was dropped, and
    // doing so: the buffer then starts at that line's first byte, and reading goes on from there.
    bool canRewind() const { return m_seekable; }
    std::optional<FileError> rewindToLineStart();
    const char* begin() const { return m_buffer.data(); }
    const char* linesEnd() const { return m_linesEnd; }
    // Drops the lines, keeping the partial line after them for the next read.
    void dropLines();

    bool atEnd() const { return m_eof; }
    bool done() const { return m_eof && m_have == 0; }
    // The encoding a byte-order mark gave the buffer's text (UTF-8 in both cases), if there was one.
    std::optional<Encoding> markedEncoding() const { return m_marked; }
    // The first read held the whole file, which is still all in the buffer.
    bool wholeFileRead() const { return m_wholeFile; }
    std::string_view buffered() const { return {m_buffer.data(), m_have}; }
    // The most bytes the buffer held at once since the file was opened.
    std::size_t peakBuffered() const { return m_peakHave; }
    // How far into the file (its decompressed text) reading got.
    std::uint64_t bytesRead() const { return m_read; }
    // Reads in blocks of this many bytes from the next file on (for tests of block edges).
    void setBlockSize(std::size_t bytes) { m_blockSize = bytes; }

    // Validation of the file's bytes as UTF-8 (files read as bytes only). validateFromStart feeds
    // validator every byte up to the end of the buffer (reading those before it again) and then
    // every byte read, until stopValidating() or until validator finds the bytes invalid.
    void validateFromStart(Utf8Validator& validator);
    void stopValidating() { m_validator = nullptr; }
    // Feed validator the rest of the file past what has been read, or the whole file, reading it
    // ahead of the search. False when the file cannot be read that far.
    bool validateRest(Utf8Validator& validator);
    bool validateWholeFile(Utf8Validator& validator);

private:
    static constexpr std::size_t kLongestMark = 3; // UTF-8's byte-order mark
    std::optional<FileError> fill();
    void takeByteOrderMark();
    void convertRaw();
    bool validateFromFile(Utf8Validator& validator, std::uint64_t from, std::uint64_t limit);

    void noteLineStart(std::size_t used);
    std::optional<FileError> readSomeBytes(char* into, std::size_t size, std::size_t& got) {
        return m_source ? readSourceBytes(into, size, got) : readSome(m_file.get(), into, size, got);
    }
    std::optional<FileError> readSourceBytes(char* into, std::size_t size, std::size_t& got);
    bool validateSourceAhead(Utf8Validator& validator);

    std::string m_path;
    FileHandle m_file;
    const ArchiveInputs* m_inputs = nullptr;
    std::unique_ptr<ByteSource> m_source; // the decompressed bytes, in place of m_file
    // Decompressed bytes cannot be read again cheaply, so every byte taken from m_source is checked
    // as UTF-8 on the way (m_sourceBytes), and bytes read ahead to learn the encoding wait in
    // m_ahead for the search.
    Utf8Validator m_sourceBytes;
    std::uint64_t m_pulled = 0; // bytes taken from m_source
    std::string m_ahead;
    std::size_t m_aheadAt = 0;
    bool m_smallReads = false;
    bool m_seekable = false;
    std::size_t m_blockSize = kBlockSize;
    std::size_t m_peakHave = 0;
    // Where in the file the line in progress (the last line of the buffer) starts.
    std::uint64_t m_lineStart = 0;
    // Where the line whose start was dropped starts, once it was.
    std::uint64_t m_droppedLineStart = 0;
    bool m_startDropped = false;
    std::uint64_t m_fedTo = 0; // the file's bytes up to here have gone to m_validator
    BlockBuffer m_buffer;      // whole lines plus a carried partial line
    std::size_t m_have = 0;
    const char* m_linesEnd = nullptr;
    std::uint64_t m_size = 0; // as the file reported when opened
    std::uint64_t m_read = 0;
    bool m_eof = false;
    bool m_first = true;
    bool m_partial = false;
    bool m_wholeFile = false;
    std::uint64_t m_bufferOffset = 0; // where in the file the buffer starts (files read as bytes)
    std::optional<Encoding> m_marked;
    enum class Conversion { None, Utf8, Utf16 };
    Conversion m_conversion = Conversion::None;
    bool m_bigEndian = false;
    std::string m_raw; // bytes awaiting conversion
    std::string m_converted;
    Utf8Validator* m_validator = nullptr;
};

} // namespace gs::search
