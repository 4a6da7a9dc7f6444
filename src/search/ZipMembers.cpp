/*
 * Reads zip members straight from the file instead of through a general archive reader.
 * listZipMembers walks the central directory with the minizip unzip API and records, for each
 * eligible member, where its raw data starts, its sizes, CRC and method. openZipMember opens its
 * own handle and wraps it in a ZipMemberSource, which preads compressed bytes at dataOffset plus
 * what it has consumed so far. Stored data is copied out as it is; deflate data is inflated by
 * ISA-L. When the data ends, the produced byte count and CRC are checked against the recorded
 * place.
 */
#include "search/ZipMembers.h"

#include "common/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>
#include <unordered_set>
#include <unzip.h>
#include <vector>

namespace gs::search {

namespace {

constexpr int kStored = 0;
constexpr int kDeflated = 8;
// Compressed input is read in batches of 256 KiB for deflated members.
constexpr std::size_t kInputBlock = std::size_t{1} << 18;

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};

// The name as libarchive gives it for the same entry, so that the two listings meet.
std::string memberName(const char* raw, std::size_t size) {
    std::string text(raw, size);
    while (text.starts_with("./"))
        text.erase(0, 2);
    while (!text.empty() && text.front() == '/')
        text.erase(0, 1);
    return text;
}

// Lowercase hex with a "0x" prefix and no padding, for the CRC message.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

class ZipMemberSource final : public ByteSource {
public:
    ZipMemberSource(FileHandle file, const ZipMemberPlace& place) : m_file(std::move(file)), m_place(place) {
        // Only deflated members get the input buffer and inflater state; stored members are read
        // straight into the caller's buffer.
        if (m_place.deflated) {
            m_block.resize(kInputBlock);
            m_state = std::make_unique<inflate_state>();
            isal_inflate_init(m_state.get());
            // Raw deflate, with the CRC of what it gives kept beside it.
            m_state->crc_flag = ISAL_GZIP_NO_HDR;
        }
    }

    // A result of got 0 with no error means the member has ended. Once m_ended is set, by the end,
    // a failure or a read error, every later call gives 0 and no error.
    std::optional<FileError> read(char* into, std::size_t size, std::size_t& got) override {
        got = 0;
        if (m_ended || size == 0)
            return std::nullopt;
        if (!m_place.deflated) {
            // Stored members are only listed when their compressed and uncompressed sizes are
            // equal, so counting compressed bytes left also bounds the output.
            const std::uint64_t left = m_place.compressedSize - m_consumed;
            if (left == 0)
                return finish(m_crc);
            if (auto error = readData(into, static_cast<std::size_t>(std::min<std::uint64_t>(size, left)), got))
                return error;
            // The CRC runs over exactly the bytes handed out, starting from 0.
            m_crc = crc32_gzip_refl(m_crc, reinterpret_cast<const unsigned char*>(into), got);
            m_produced += got;
            return std::nullopt;
        }
        // A call to the inflater may take input without giving output (a block header, for
        // instance), so it loops until bytes come out or the stream finishes.
        while (got == 0) {
            if (m_state->block_state == ISAL_BLOCK_FINISH)
                return finish(m_state->crc);
            const std::uint64_t left = m_place.compressedSize - m_consumed;
            // The buffer is refilled only once the inflater has taken every byte in it and
            // compressed data remains.
            if (m_state->avail_in == 0 && left > 0) {
                std::size_t have = 0;
                if (auto error = readData(m_block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kInputBlock, left)), have))
                    return error;
                m_state->next_in = reinterpret_cast<unsigned char*>(m_block.data());
                m_state->avail_in = static_cast<std::uint32_t>(have);
            }
            // With all the input taken, the inflater may still hold output: it is asked once more.
            const std::uint32_t availBefore = m_state->avail_in;
            m_state->next_out = reinterpret_cast<unsigned char*>(into);
            // ISA-L counts output in 32 bits, so a larger request is capped.
            m_state->avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
            const int status = isal_inflate(m_state.get());
            // A raw deflate stream cannot name a preset dictionary, so a request for one is
            // treated as damage.
            if (status < 0 || status == ISAL_NEED_DICT)
                return fail("damaged compressed data");
            got = static_cast<std::size_t>(m_state->next_out - reinterpret_cast<unsigned char*>(into));
            m_produced += got;
            // No output and no input taken while unfinished means no progress is possible. With no
            // input left, the data was cut short; otherwise it is corrupt.
            if (got == 0 && m_state->avail_in == availBefore && m_state->block_state != ISAL_BLOCK_FINISH)
                return fail(availBefore == 0 ? "unexpected end of compressed data" : "damaged compressed data");
        }
        return std::nullopt;
    }

    std::uint64_t consumed() const override { return m_consumed; }

private:
    // Reads the next compressed bytes of the member, all of want unless the file ends first.
    std::optional<FileError> readData(char* into, std::size_t want, std::size_t& got) {
        got = 0;
        while (got < want) {
            const ssize_t n = ::pread(m_file.get(), into + got, want - got,
                                      static_cast<off_t>(m_place.dataOffset + m_consumed));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                m_ended = true;
                return fileErrorFromErrno(errno);
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
            m_consumed += static_cast<std::uint64_t>(n);
        }
        if (got == 0)
            return fail("unexpected end of archive");
        return std::nullopt;
    }

    // The size is compared before the CRC, so a truncated member reports the size mismatch.
    std::optional<FileError> finish(std::uint32_t crc) {
        m_ended = true;
        if (m_produced != m_place.size)
            return FileError{0, "damaged archive member: " + std::to_string(m_produced) + " bytes where the archive says " +
                                    std::to_string(m_place.size)};
        if (crc != m_place.crc)
            return FileError{0, "ZIP bad CRC: " + hex(crc) + " should be " + hex(m_place.crc)};
        return std::nullopt;
    }

    std::optional<FileError> fail(const char* what) {
        m_ended = true;
        return FileError{0, what};
    }

    FileHandle m_file;
    const ZipMemberPlace m_place;
    std::vector<char> m_block;
    std::unique_ptr<inflate_state> m_state;
    // Compressed bytes read so far, counted from dataOffset.
    std::uint64_t m_consumed = 0;
    // Decompressed bytes handed to callers so far.
    std::uint64_t m_produced = 0;
    std::uint32_t m_crc = 0;
    bool m_ended = false;
};

} // namespace

std::unordered_map<std::string, ZipMemberPlace> listZipMembers(const std::string& path) {
    std::unordered_map<std::string, ZipMemberPlace> places;
    // If the file cannot be opened as a zip, the map is empty.
    const std::unique_ptr<void, ZipCloser> zip(unzOpen64(path.c_str()));
    if (!zip)
        return places;
    std::unordered_set<std::string> seen;
    // The ZIP name length field is 16 bits, so 64 KiB holds any name; the min below still guards
    // the copy.
    std::vector<char> name(std::size_t{1} << 16);
    int status = unzGoToFirstFile(zip.get());
    for (; status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
        unz_file_info64 info{};
        // One unreadable entry makes the whole listing empty.
        if (unzGetCurrentFileInfo64(zip.get(), &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
            return {};
        const std::string text = memberName(name.data(), std::min<std::size_t>(info.size_filename, name.size()));
        // A name given twice is the last copy's: libarchive's own reading settles which that is.
        if (!seen.insert(text).second) {
            places.erase(text);
            continue;
        }
        // Bit 0 of the general-purpose flag marks encryption.
        const bool plain = (info.flag & 1) == 0 &&
                           (info.compression_method == kDeflated ||
                            (info.compression_method == kStored && info.compressed_size == info.uncompressed_size));
        if (!plain)
            continue;
        int method = 0;
        int level = 0;
        // Raw: the library only reads the member's local header, which says where its data begins.
        if (unzOpenCurrentFile2(zip.get(), &method, &level, 1) != UNZ_OK)
            continue;
        // With the member opened raw, the stream position is the first byte after its local
        // header, which is where its data starts.
        const ZPOS64_T offset = unzGetCurrentFileZStreamPos64(zip.get());
        unzCloseCurrentFile(zip.get());
        places.emplace(text, ZipMemberPlace{offset, info.compressed_size, info.uncompressed_size,
                                            static_cast<std::uint32_t>(info.crc), method == kDeflated});
    }
    // A directory that breaks off is libarchive's to report, member by member.
    if (status != UNZ_END_OF_LIST_OF_FILE)
        return {};
    return places;
}

// place is meant to come from listZipMembers for the same path. On an open error, source is left
// unchanged.
std::optional<FileError> openZipMember(const std::string& path, const ZipMemberPlace& place,
                                       std::unique_ptr<ByteSource>& source) {
    FileHandle file;
    if (auto error = openRegularFile(path, file))
        return error;
    source = std::make_unique<ZipMemberSource>(std::move(file), place);
    return std::nullopt;
}

} // namespace gs::search
