#pragma once

#include "common/TextDecoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gs::search {

class FileReader;
class RowOutput;

// The encoding of the file being searched, learnt only when a line needs it, and the rows that wait
// for it. Without a mark a file is UTF-8 when all of it is valid UTF-8, which a long file shows only
// at its end: a reported line that reads differently in the two encodings waits, with every row
// after it, until the file's bytes have been checked that far. One instance per thread.
class PendingEncoding {
public:
    // Rows waiting for a file's encoding hold at most this many bytes of lines.
    static constexpr std::size_t kMostHeldBytes = std::size_t{4} << 20;

    // A new file; marked is the encoding its byte-order mark gave, if any.
    void start(std::optional<Encoding> marked);

    // The text of a line of the buffer as UTF-8, deciding the encoding first when the line is not
    // plain ASCII. Valid until the next call or forgetDecoded().
    std::string_view textOf(const char* begin, const char* end, FileReader& reader);
    // The buffer's bytes moved: a line decoded before is not where it was.
    void forgetDecoded() { m_decodedFor = nullptr; }

    // Keeps the rows of a reported line when they have to wait for the encoding (true); false when
    // the line may be reported now as textOf gives it. The line gives a row for each term of ifUtf8
    // when the file is UTF-8, of if1252 when it is Windows-1252. Rows held past the budget are
    // released first.
    bool holdRow(std::uint64_t lineNumber, std::string_view bytes, std::span<const std::uint32_t> ifUtf8,
                 std::span<const std::uint32_t> if1252, FileReader& reader, RowOutput& out);
    // Whether the encoding is known without reading anything more.
    bool known();
    // The file's encoding, learnt now if need be (reading the file once more when it is long).
    Encoding encodingOf(FileReader& reader) {
        decide(reader);
        return *m_encoding;
    }
    // After a block of lines: the rows waiting go out once the encoding is known or the file ends.
    void blockSearched(const FileReader& reader, RowOutput& out);

private:
    void decide(FileReader& reader);
    void release(RowOutput& out);

    std::optional<Encoding> m_encoding;
    bool m_validating = false; // the reader feeds m_validator every byte it reads
    Utf8Validator m_validator;

    struct HeldRow {
        std::uint64_t lineNumber;
        std::size_t offset; // of the line in m_heldBytes
        std::size_t length;
        // In m_heldTerms: the terms of the line's rows when the file is UTF-8, and when it is
        // Windows-1252.
        std::size_t firstUtf8;
        std::size_t countUtf8;
        std::size_t first1252;
        std::size_t count1252;
    };
    std::vector<HeldRow> m_held;
    std::string m_heldBytes;
    std::vector<std::uint32_t> m_heldTerms;

    std::string m_decoded;
    const char* m_decodedFor = nullptr;
};

} // namespace gs::search
