#pragma once

#include "search/CompressedInput.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

// The members of a zip file that can be read on their own: the central directory says where each
// one's data lies, so any thread can read any member through a handle of its own, and deflate data
// is inflated by ISA-L rather than through libarchive's zlib. Qt-free.
namespace gs::search {

// Where a member's data lies and what it must give.
struct ZipMemberPlace {
    std::uint64_t dataOffset = 0;     // of the compressed data, from the file's start
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;           // once decompressed
    std::uint32_t crc = 0;
    bool deflated = false;            // otherwise stored as it is
};

// The members of the zip at path that are stored or deflated, unencrypted, and whose name (as
// libarchive names it: without leading "./" or "/") occurs once in the archive; by that name. Any
// other member, or a file the zip library cannot read, is left to libarchive: nothing when the file
// cannot be read at all.
std::unordered_map<std::string, ZipMemberPlace> listZipMembers(const std::string& path);

// Opens the member at place of the zip at path. Its source checks the CRC and the size at the end
// and gives a damaged member's bytes up to the damage, then the error.
std::optional<FileError> openZipMember(const std::string& path, const ZipMemberPlace& place,
                                       std::unique_ptr<ByteSource>& source);

} // namespace gs::search
