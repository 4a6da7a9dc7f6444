// Whether a written workbook is whole: every part of the zip archive is read back and inflated.

#include "results/WorkbookExport.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace gs::results {

namespace {

// Lets File close the stream on every early return of isWholeWorkbook.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Little-endian: the bytes 34 12 give 0x1234.
std::uint32_t le16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// False when the seek fails or fewer than size bytes are read.
bool readAt(std::FILE* f, std::uint64_t offset, unsigned char* into, std::size_t size) {
    return ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(into, 1, size, f) == size;
}

// One central directory record. ZIP64 values from its extra field replace the 32-bit ones.
struct Entry {
    std::string name;
    std::uint32_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
};

// The root element's name of an XML text that starts with head.
std::string rootName(const std::string& head) {
    // Skips "<?…" declarations and "<!…" comments. For example, "<?xml version="1.0"?><workbook
    // xmlns=…>" gives "workbook". A name not ended within head gives "".
    std::size_t pos = 0;
    while ((pos = head.find('<', pos)) != std::string::npos) {
        if (pos + 1 < head.size() && head[pos + 1] != '?' && head[pos + 1] != '!') {
            const std::size_t end = head.find_first_of(" \t\r\n/>", pos + 1);
            return end == std::string::npos ? std::string() : head.substr(pos + 1, end - pos - 1);
        }
        ++pos;
    }
    return {};
}

bool checkEntry(std::FILE* f, std::uint64_t fileSize, const Entry& e, std::string& problem) {
    unsigned char local[30];
    // The local header's 30 fixed bytes, which must start with the local header signature.
    if (!readAt(f, e.localOffset, local, sizeof local) || le32(local) != 0x04034b50) {
        problem = e.name + " is missing";
        return false;
    }
    // The data starts after the local header's own name and extra lengths (at 26 and 28), which
    // can differ from the central record's.
    const std::uint64_t dataStart = e.localOffset + 30 + le16(local + 26) + le16(local + 28);
    if (dataStart + e.compressedSize > fileSize) {
        problem = e.name + " is cut short";
        return false;
    }
    const bool xml = e.name.ends_with(".xml") || e.name.ends_with(".rels");
    std::string head;
    std::string tail;
    // Only the start and the end of an XML part are kept: its root element's name and its last tag.
    constexpr std::size_t kHeadBytes = 1024;
    constexpr std::size_t kTailBytes = 256;
    // head keeps the first 1024 bytes of the whole part. tail keeps the last 256 across chunks: a
    // chunk of 256 bytes or more replaces it outright, and a shorter one is appended and trimmed.
    auto take = [&](const unsigned char* p, std::size_t n) {
        if (!xml)
            return;
        const auto* text = reinterpret_cast<const char*>(p);
        if (head.size() < kHeadBytes)
            head.append(text, std::min(n, kHeadBytes - head.size()));
        if (n >= kTailBytes) {
            tail.assign(text + n - kTailBytes, kTailBytes);
        } else {
            tail.append(text, n);
            if (tail.size() > kTailBytes)
                tail.erase(0, tail.size() - kTailBytes);
        }
    };

    std::vector<unsigned char> in(256 * 1024);
    std::vector<unsigned char> out(256 * 1024);
    // ISA-L's inflate, about twice as fast as zlib's here, also keeps the CRC-32 of what it gives out.
    auto inflater = std::make_unique<inflate_state>();
    isal_inflate_init(inflater.get());
    // Raw deflate data with no header, as a zip part holds it, while the inflater keeps the gzip
    // CRC-32, the same CRC that zip stores.
    inflater->crc_flag = ISAL_GZIP_NO_HDR;
    std::uint32_t storedCrc = 0;
    std::uint64_t produced = 0;
    std::uint64_t left = e.compressedSize;
    bool ok = ::fseeko(f, static_cast<off_t>(dataStart), SEEK_SET) == 0;
    // Inflates what the inflater holds until it needs more input; false on damaged data.
    auto drain = [&] {
        for (;;) {
            inflater->next_out = out.data();
            inflater->avail_out = static_cast<std::uint32_t>(out.size());
            if (isal_inflate(inflater.get()) < 0)
                return false;
            const std::size_t got = out.size() - inflater->avail_out;
            produced += got;
            take(out.data(), got);
            // A full output buffer may leave more to give out, even with the input used up.
            if (inflater->block_state == ISAL_BLOCK_FINISH || (inflater->avail_out > 0 && inflater->avail_in == 0))
                return true;
            // Guards against looping forever on input that never yields output.
            if (got == 0)
                return false; // input left that gives nothing
        }
    };
    while (ok && left > 0) {
        const std::size_t n = std::fread(in.data(), 1, std::min<std::uint64_t>(left, in.size()), f);
        // The file ended before compressedSize bytes were read.
        if (n == 0) {
            ok = false;
            break;
        }
        left -= n;
        if (e.method == 0) {
            // Stored parts are checked against a CRC taken over their raw bytes.
            storedCrc = crc32_gzip_refl(storedCrc, in.data(), n);
            produced += n;
            take(in.data(), n);
            continue;
        }
        if (inflater->block_state == ISAL_BLOCK_FINISH)
            continue; // bytes after the end of the data are not looked at
        inflater->next_in = in.data();
        inflater->avail_in = static_cast<std::uint32_t>(n);
        ok = drain();
    }
    const std::uint32_t crc = e.method == 0 ? storedCrc : inflater->crc;
    // Deflated data must also have reached its final block; output stopping early is damage even
    // when the bytes read ran out cleanly.
    if (e.method == 8)
        ok = ok && inflater->block_state == ISAL_BLOCK_FINISH;
    // The byte count and the CRC must both match the central record.
    if (!ok || produced != e.size || crc != e.crc) {
        problem = e.name + " is damaged";
        return false;
    }
    if (xml) {
        // Trailing blanks and line breaks are ignored before the last tag is compared.
        while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
            tail.pop_back();
        const std::string root = rootName(head);
        // The part passes when it ends with the root's closing tag, or with any "/>", which covers
        // an empty root element.
        if (root.empty() || !(tail.ends_with("</" + root + ">") || tail.ends_with("/>"))) {
            problem = e.name + " is incomplete";
            return false;
        }
    }
    return true;
}

} // namespace

bool isWholeWorkbook(const std::string& path, std::string* problemOut) {
    std::string problem;
    // The problem text is stored only when problemOut is given.
    auto fail = [&](std::string text) {
        if (problemOut)
            *problemOut = std::move(text);
        return false;
    };
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return fail("the file cannot be read back");
    if (::fseeko(f.get(), 0, SEEK_END) != 0)
        return fail("the file cannot be read back");
    const auto fileSize = static_cast<std::uint64_t>(::ftello(f.get()));
    // 22 bytes is the smallest end-of-directory record.
    if (fileSize < 22)
        return fail("the file is cut short");

    // The end-of-directory record lies within the last 64 KB and 22 bytes.
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, 65557);
    std::vector<unsigned char> tail(tailSize);
    if (!readAt(f.get(), fileSize - tailSize, tail.data(), tailSize))
        return fail("the file cannot be read back");
    std::int64_t at = -1;
    // Searches backwards from the last position where a whole record fits, so the match nearest
    // the end wins.
    for (std::int64_t i = static_cast<std::int64_t>(tailSize) - 22; i >= 0; --i) {
        if (le32(&tail[static_cast<std::size_t>(i)]) == 0x06054b50) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return fail("the file is cut short");
    const unsigned char* eocd = &tail[static_cast<std::size_t>(at)];
    // Offsets 10, 12 and 16 hold the total entry count, the directory size and the directory
    // offset.
    std::uint64_t entries = le16(eocd + 10);
    std::uint64_t dirSize = le32(eocd + 12);
    std::uint64_t dirOffset = le32(eocd + 16);
    // 0xFFFFFFFF or 0xFFFF in these fields sends the reader to the 64-bit record.
    if (dirOffset == 0xFFFFFFFF || entries == 0xFFFF) {
        // ZIP64: the locator sits just before the record and names the 64-bit record.
        unsigned char locator[20];
        const std::uint64_t eocdPos = fileSize - tailSize + static_cast<std::uint64_t>(at);
        if (eocdPos < 20 || !readAt(f.get(), eocdPos - 20, locator, 20) || le32(locator) != 0x07064b50)
            return fail("the file's directory is damaged");
        // Offset 8 of the locator holds the 64-bit record's position.
        const std::uint64_t recordPos = le32(locator + 8) | (static_cast<std::uint64_t>(le32(locator + 12)) << 32);
        unsigned char record[56];
        if (!readAt(f.get(), recordPos, record, 56) || le32(record) != 0x06064b50)
            return fail("the file's directory is damaged");
        auto le64 = [&](const unsigned char* p) { return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32); };
        // Offsets 32, 40 and 48 hold the entry count, the directory size and the directory offset.
        entries = le64(record + 32);
        dirSize = le64(record + 40);
        dirOffset = le64(record + 48);
    }
    // An empty directory, or one running past the end of the file, counts as damaged.
    if (entries == 0 || dirOffset + dirSize > fileSize)
        return fail("the file's directory is damaged");
    std::vector<unsigned char> dir(dirSize);
    if (!readAt(f.get(), dirOffset, dir.data(), dirSize))
        return fail("the file cannot be read back");

    std::size_t pos = 0;
    bool sawSheet = false;
    for (std::uint64_t i = 0; i < entries; ++i) {
        // Each record has 46 fixed bytes and starts with the central header signature.
        if (pos + 46 > dir.size() || le32(&dir[pos]) != 0x02014b50)
            return fail("the file's directory is damaged");
        const unsigned char* h = &dir[pos];
        Entry e;
        // Fixed offsets: 10 method, 16 CRC, 20 compressed size, 24 size, 28/30/32
        // name/extra/comment lengths, 42 local header offset.
        e.method = le16(h + 10);
        e.crc = le32(h + 16);
        e.compressedSize = le32(h + 20);
        e.size = le32(h + 24);
        const std::size_t nameLength = le16(h + 28);
        const std::size_t extraLength = le16(h + 30);
        const std::size_t commentLength = le16(h + 32);
        e.localOffset = le32(h + 42);
        if (pos + 46 + nameLength + extraLength + commentLength > dir.size())
            return fail("the file's directory is damaged");
        e.name.assign(reinterpret_cast<const char*>(h + 46), nameLength);
        // ZIP64 sizes and offset, in the order of the fields that hold 0xFFFFFFFF.
        const unsigned char* extra = h + 46 + nameLength;
        for (std::size_t x = 0; x + 4 <= extraLength;) {
            const std::uint32_t id = le16(extra + x);
            const std::uint32_t size = le16(extra + x + 2);
            // Id 1 is the ZIP64 field. Its 8-byte values appear only for fields that hold
            // 0xFFFFFFFF, in the order size, compressed size, offset.
            if (id == 1) {
                const unsigned char* v = extra + x + 4;
                auto next = [&]() {
                    const std::uint64_t value = le32(v) | (static_cast<std::uint64_t>(le32(v + 4)) << 32);
                    v += 8;
                    return value;
                };
                if (e.size == 0xFFFFFFFF)
                    e.size = next();
                if (e.compressedSize == 0xFFFFFFFF)
                    e.compressedSize = next();
                if (e.localOffset == 0xFFFFFFFF)
                    e.localOffset = next();
            }
            // Moves on by each field's own size, so unknown fields are skipped.
            x += 4 + size;
        }
        pos += 46 + nameLength + extraLength + commentLength;
        // Only stored (0) and deflated (8) parts are accepted.
        if (e.method != 0 && e.method != 8)
            return fail(e.name + " is stored in an unknown way");
        // The first part that fails ends the check with that part's problem.
        if (!checkEntry(f.get(), fileSize, e, problem))
            return fail(problem);
        // At least one part under xl/worksheets/ named "sheet…" is required.
        sawSheet = sawSheet || e.name.starts_with("xl/worksheets/sheet");
    }
    if (!sawSheet)
        return fail("the workbook holds no sheet");
    return true;
}

} // namespace gs::results
