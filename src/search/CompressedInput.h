#pragma once

#include "common/TextFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Reading compressed files and archive members as the plain bytes they hold, a block at a time,
// without writing anything to disk. Qt-free; every object belongs to one thread.
namespace gs::search {

enum class StreamKind { None, Gzip, Bzip2, Xz, Zstd };

// A single compressed file by its name's suffix (any case): .gz .bz2 .xz .zst. An archive whose
// name ends so (.tar.gz) is an archive, not a stream: see isArchiveName.
StreamKind streamKindOf(std::string_view name);
// .zip .tar .tar.gz .tgz .tar.bz2 .tar.xz .tar.zst .7z, any case.
bool isArchiveName(std::string_view name);
// The name as the extension filter sees it: without a compression suffix (orders.csv.gz is a
// .csv), unchanged otherwise.
std::string_view withoutCompressionSuffix(std::string_view name);

// How far a stream or member may expand before it is cut: past floorBytes, to at most ratio times
// the compressed bytes read for it; and never past mostBytes. Data that compresses better than
// that is not text anyone keeps: it is a bomb.
struct ExpansionLimits {
    std::uint64_t ratio = 1000;
    std::uint64_t floorBytes = std::uint64_t{1} << 30;
    std::uint64_t mostBytes = std::uint64_t{64} << 30;

    bool exceeded(std::uint64_t produced, std::uint64_t consumed) const {
        if (produced > mostBytes)
            return true;
        return produced > floorBytes && produced / ratio > consumed;
    }
};

// The decompressed bytes of one input.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to size bytes into into; got is 0 only at the end. An error is a damaged or unreadable input.
    virtual std::optional<FileError> read(char* into, std::size_t size, std::size_t& got) = 0;
    // The compressed bytes taken from the input so far (for the expansion limit).
    virtual std::uint64_t consumed() const = 0;
};

// Opens path as a single compressed stream of kind.
std::optional<FileError> openStream(const std::string& path, StreamKind kind, std::unique_ptr<ByteSource>& source);

} // namespace gs::search
