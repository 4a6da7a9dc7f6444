#pragma once

#include "common/TextDecoding.h"
#include "common/TextFile.h"
#include "search/BlockBuffer.h"
#include "search/CompiledQuery.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gs::search {

// Where a file's rows go, in line and term order. line is empty unless whole lines were asked for;
// term is the index in the term list of the term that gave the row (0 in single mode).
class RowOutput {
public:
    virtual ~RowOutput() = default;
    virtual void row(std::uint64_t lineNumber, std::string_view line, std::uint32_t term) = 0;
};

// Searches one file at a time with a fixed amount of memory: the file is read in blocks of whole
// lines, searched block by block, and line numbers are counted only where needed. One instance
// per thread.
class FileSearcher {
public:
    explicit FileSearcher(const CompiledQuery& query);

    std::optional<FileError> search(const std::string& path, RowOutput& out);

    // Checked between blocks: once set, the file in progress is abandoned (its rows are not wanted).
    void setCancelFlag(const std::atomic<bool>* cancelled) { m_cancelled = cancelled; }
    void setSecondCancelFlag(const std::atomic<bool>* cancelled) { m_cancelled2 = cancelled; }

    static constexpr std::size_t kBlockSize = 1 << 18;
    // Rows waiting for a file's encoding hold at most this many bytes of lines.
    static constexpr std::size_t kMostHeldBytes = std::size_t{4} << 20;

private:
    enum class Step { Continue, StopFile };

    std::optional<FileError> fill(int fd, bool& eof);
    void determineEncoding();
    Step searchBlock(const char* begin, const char* end);
    Step searchAnchored(const char* begin, const char* end);
    Step searchLines(const char* begin, const char* end);
    Step searchPatterns(const char* begin, const char* end);
    bool lineHasTerm(std::size_t t, const char* lineStart, const char* contentEnd, bool anchorFound);
    // One row per term of terms (the terms found in the line, in term order).
    Step emitRows(const char* lineStart, const char* contentEnd, std::span<const std::uint32_t> terms);
    void startValidating();
    void releasePending();
    std::uint64_t lineNumberAt(const char* lineStart);
    std::string_view decodedLine(const char* begin, const char* end);

    const CompiledQuery& m_query;
    const AnchorSet* m_anchors = nullptr; // those for the block being searched
    bool m_blockWithoutFolding = false;   // the block was seen to hold neither long s nor the Kelvin sign
    RowOutput* m_out = nullptr;
    const std::atomic<bool>* m_cancelled = nullptr;
    const std::atomic<bool>* m_cancelled2 = nullptr;
    std::string m_path;

    BlockBuffer m_buffer; // bytes being searched: whole lines plus a carried partial line
    std::size_t m_have = 0;
    std::uint64_t m_size = 0; // as the file reported when opened
    std::uint64_t m_read = 0;
    std::string m_raw; // UTF-16 bytes awaiting conversion
    std::string m_converted;

    std::optional<Encoding> m_encoding; // of the bytes in m_buffer; unknown until needed
    bool m_utf16 = false;
    bool m_bigEndian = false;
    bool m_wholeFile = false;         // the first block held the whole file
    bool m_validating = false;        // every byte read goes through m_validator
    std::uint64_t m_bufferOffset = 0; // where in the file the buffer starts (files read as bytes)
    Utf8Validator m_validator;

    // Rows waiting for the file's encoding; their lines' bytes are kept in m_pendingBytes.
    struct Pending {
        std::uint64_t lineNumber;
        std::size_t offset;
        std::size_t length;
        std::size_t firstTerm; // in m_pendingTerms
        std::size_t termCount;
    };
    std::vector<Pending> m_pending;
    std::string m_pendingBytes;
    std::vector<std::uint32_t> m_pendingTerms;

    // Lines counted so far: m_linesBefore newlines lie before m_countedTo.
    const char* m_countedTo = nullptr;
    std::uint64_t m_linesBefore = 0;

    std::vector<std::uint32_t> m_lineTerms;
    std::vector<std::uint32_t> m_linePatterns;
    std::vector<std::uint32_t> m_patternSeen; // stamp of the line in which each pattern was last seen
    std::uint32_t m_stamp = 0;
    // What is known of the line last tested, so that several terms decode it once.
    const char* m_lineCacheFor = nullptr;
    bool m_lineIsAscii = false;
    bool m_lineFolded = false;
    bool m_lineFoldingChecked = false;
    bool m_lineHoldsFolding = false; // a character outside ASCII that folds into ASCII
    std::string m_decoded;
    const char* m_decodedFor = nullptr;
    std::u32string m_foldedLine;
};

} // namespace gs::search
