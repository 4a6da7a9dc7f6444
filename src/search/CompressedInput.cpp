/*
 * Opens a file compressed as gzip, bzip2, xz or zstd and presents its decompressed bytes through
 * ByteSource, and tells these names from archive names by suffix. Each source owns a
 * CompressedFile that reads compressed blocks; the decoder's input pointer aims into that block,
 * and take() advances the block by what the decoder used, so refill() overwrites it only once it
 * is fully consumed. Every read() loops until it yields at least one byte, an error or the end; a
 * return with got 0 and no error means the stream has ended. open() must be called before read(),
 * and openStream() is the only way in from outside.
 */
#include "search/CompressedInput.h"

#include "common/RegularFile.h"

#include <algorithm>
#include <array>
#include <bzlib.h>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <new>
#include <vector>
#include <zstd.h>
#include <zstd_errors.h>

namespace gs::search {

namespace {

// Only the name's characters are lowered, so the suffix must be given in lower case: "LOG.GZ" ends
// with ".gz", but no name ends with ".GZ".
bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size())
        return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

constexpr std::array<std::pair<std::string_view, StreamKind>, 4> kStreamSuffixes{{
    {".gz", StreamKind::Gzip},
    {".bz2", StreamKind::Bzip2},
    {".xz", StreamKind::Xz},
    {".zst", StreamKind::Zstd},
}};

// The compound tar suffixes must be here so that streamKindOf() does not treat "a.tar.gz" as a
// plain gzip stream.
constexpr std::array<std::string_view, 8> kArchiveSuffixes{".zip",     ".tar",    ".tar.gz", ".tgz",
                                                           ".tar.bz2", ".tar.xz", ".tar.zst", ".7z"};

// A decoding error carries code 0 and only this message, unlike an error from opening or reading
// the file.
FileError damaged(std::string_view what) {
    return FileError{0, std::string(what)};
}

// Reads the compressed file in large blocks; the decoders take their input from here.
class CompressedFile {
public:
    // 256 KiB per read; available() therefore always fits the 32-bit and unsigned input counts the
    // decoders take.
    static constexpr std::size_t kInputBlock = 1 << 18;

    std::optional<FileError> open(const std::string& path) {
        m_block.resize(kInputBlock);
        return openRegularFile(path, m_file);
    }
    // Reads the next block once the previous one is used up; at the end, empty() stays true.
    std::optional<FileError> refill() {
        // While bytes of the block remain, the decoder may still point into it, so it must not be
        // overwritten.
        if (m_at < m_have || m_ended)
            return std::nullopt;
        std::size_t got = 0;
        if (auto error = readSome(m_file.get(), m_block.data(), m_block.size(), got))
            return error;
        m_have = got;
        m_at = 0;
        // Counts compressed bytes read from the file, not decompressed output; consumed() reports
        // this.
        m_consumed += got;
        // A read of 0 bytes marks the end; later refills then do nothing and available() stays 0.
        m_ended = got == 0;
        return std::nullopt;
    }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(m_block.data()) + m_at; }
    std::size_t available() const { return m_have - m_at; }
    void take(std::size_t n) { m_at += n; }
    bool ended() const { return m_ended && m_at == m_have; }
    std::uint64_t consumed() const { return m_consumed; }

private:
    FileHandle m_file;
    std::vector<char> m_block;
    std::size_t m_have = 0;
    std::size_t m_at = 0;
    bool m_ended = false;
    std::uint64_t m_consumed = 0;
};

// gzip through ISA-L, which inflates about twice as fast as zlib. Members written one after another
// (as `cat a.gz b.gz` makes) are one stream.
class GzipSource final : public ByteSource {
public:
    std::optional<FileError> open(const std::string& path) {
        // startMember() copies next_in and avail_in from the state, so the state must exist first;
        // new state holds no input yet.
        m_state = std::make_unique<inflate_state>();
        startMember();
        return m_in.open(path);
    }

    std::optional<FileError> read(char* into, std::size_t size, std::size_t& got) override {
        got = 0;
        while (got == 0 && size > 0) {
            // A member has ended: either a new member begins at the next two bytes, the gzip magic
            // 0x1f 0x8b, or the stream is over.
            if (m_state->block_state == ISAL_BLOCK_FINISH) {
                if (auto error = m_in.refill())
                    return error;
                // Another member follows, or the end (anything else after a member is ignored, as
                // gzip does).
                if (m_in.available() < 2 || m_in.data()[0] != 0x1f || m_in.data()[1] != 0x8b)
                    return std::nullopt;
                startMember();
            }
            // The decoder has used all it was given, so the next block is handed over; running out
            // of file here means the member was cut short.
            if (m_state->avail_in == 0) {
                if (auto error = m_in.refill())
                    return error;
                if (m_in.ended())
                    return damaged("unexpected end of compressed data");
                m_state->next_in = const_cast<unsigned char*>(m_in.data());
                m_state->avail_in = static_cast<std::uint32_t>(m_in.available());
            }
            const std::uint32_t inBefore = m_state->avail_in;
            m_state->next_out = reinterpret_cast<unsigned char*>(into);
            // avail_out is 32-bit, so a larger buffer is filled at most UINT32_MAX bytes per call.
            m_state->avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
            const int status = isal_inflate(m_state.get());
            if (status < 0 || status == ISAL_NEED_DICT)
                return damaged("damaged compressed data");
            // Moves the block position by exactly what isal_inflate read, keeping CompressedFile
            // and the decoder in step.
            m_in.take(inBefore - m_state->avail_in);
            got = static_cast<std::size_t>(m_state->next_out - reinterpret_cast<unsigned char*>(into));
        }
        return std::nullopt;
    }

    std::uint64_t consumed() const override { return m_in.consumed(); }

private:
    // isal_inflate_init clears the input pointers, so any unread input after the previous member
    // is saved and restored; the next member then starts from those bytes.
    void startMember() {
        const unsigned char* next = m_state->next_in;
        const std::uint32_t left = m_state->avail_in;
        isal_inflate_init(m_state.get());
        m_state->crc_flag = ISAL_GZIP;
        m_state->next_in = const_cast<unsigned char*>(next);
        m_state->avail_in = left;
    }

    std::unique_ptr<inflate_state> m_state;
    CompressedFile m_in;
};

class Bzip2Source final : public ByteSource {
public:
    ~Bzip2Source() override {
        // Ending a stream that was never initialised is avoided, also when re-initialisation fails
        // part way.
        if (m_started)
            BZ2_bzDecompressEnd(&m_stream);
    }

    std::optional<FileError> open(const std::string& path) {
        if (BZ2_bzDecompressInit(&m_stream, 0, 0) != BZ_OK)
            throw std::bad_alloc();
        m_started = true;
        return m_in.open(path);
    }

    std::optional<FileError> read(char* into, std::size_t size, std::size_t& got) override {
        got = 0;
        while (got == 0 && size > 0) {
            if (m_memberEnded) {
                if (auto error = m_in.refill())
                    return error;
                if (m_in.ended())
                    return std::nullopt;
                // bzip2 also writes one stream after another.
                BZ2_bzDecompressEnd(&m_stream);
                m_started = false;
                // bzlib takes null allocator fields to mean its default allocator, so the struct
                // is cleared before each init.
                std::memset(&m_stream, 0, sizeof m_stream);
                if (BZ2_bzDecompressInit(&m_stream, 0, 0) != BZ_OK)
                    throw std::bad_alloc();
                m_started = true;
                m_memberEnded = false;
            }
            if (m_in.available() == 0) {
                if (auto error = m_in.refill())
                    return error;
                if (m_in.ended())
                    return damaged("unexpected end of compressed data");
            }
            // Input is handed over anew on every call from the block's current position, as take()
            // below consumes exactly what the decoder read.
            m_stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(m_in.data()));
            m_stream.avail_in = static_cast<unsigned>(m_in.available());
            m_stream.next_out = into;
            m_stream.avail_out = static_cast<unsigned>(std::min<std::size_t>(size, UINT32_MAX));
            const int status = BZ2_bzDecompress(&m_stream);
            if (status == BZ_MEM_ERROR)
                throw std::bad_alloc();
            if (status != BZ_OK && status != BZ_STREAM_END)
                return damaged("damaged compressed data");
            m_in.take(m_in.available() - m_stream.avail_in);
            got = static_cast<std::size_t>(m_stream.next_out - into);
            // Seen at the top of the next loop pass: more input starts a new stream, while end of
            // file is a clean end.
            m_memberEnded = status == BZ_STREAM_END;
        }
        return std::nullopt;
    }

    std::uint64_t consumed() const override { return m_in.consumed(); }

private:
    bz_stream m_stream{};
    bool m_started = false;
    bool m_memberEnded = false;
    CompressedFile m_in;
};

class XzSource final : public ByteSource {
public:
    static constexpr std::uint64_t kMostXzMemory = std::uint64_t{128} << 20;

    ~XzSource() override { lzma_end(&m_stream); }

    std::optional<FileError> open(const std::string& path) {
        // Concatenated .xz streams read as one, as xz does. xz -9 needs 65 MB; a stream that asks for
        // more than twice that is refused rather than allocated.
        if (lzma_stream_decoder(&m_stream, kMostXzMemory, LZMA_CONCATENATED) != LZMA_OK)
            throw std::bad_alloc();
        return m_in.open(path);
    }

    std::optional<FileError> read(char* into, std::size_t size, std::size_t& got) override {
        got = 0;
        // Once the decoder has reported the end of all streams, later reads return 0 bytes at
        // once.
        while (got == 0 && size > 0 && !m_ended) {
            if (m_in.available() == 0) {
                if (auto error = m_in.refill())
                    return error;
            }
            // With no input left, LZMA_FINISH asks the decoder to finish; a stream still
            // incomplete then gives LZMA_BUF_ERROR.
            const bool last = m_in.ended();
            m_stream.next_in = m_in.data();
            m_stream.avail_in = m_in.available();
            m_stream.next_out = reinterpret_cast<std::uint8_t*>(into);
            m_stream.avail_out = size;
            const lzma_ret status = lzma_code(&m_stream, last ? LZMA_FINISH : LZMA_RUN);
            m_in.take(m_in.available() - m_stream.avail_in);
            got = static_cast<std::size_t>(m_stream.next_out - reinterpret_cast<std::uint8_t*>(into));
            if (status == LZMA_STREAM_END) {
                m_ended = true;
            } else if (status == LZMA_MEM_ERROR) {
                throw std::bad_alloc();
            } else if (status == LZMA_MEMLIMIT_ERROR) {
                return damaged("compressed with a dictionary larger than 128 MB, not read");
            } else if (status == LZMA_BUF_ERROR && last) {
                return damaged("unexpected end of compressed data");
            } else if (status != LZMA_OK && status != LZMA_BUF_ERROR) {
                return damaged("damaged compressed data");
            }
        }
        return std::nullopt;
    }

    std::uint64_t consumed() const override { return m_in.consumed(); }

private:
    lzma_stream m_stream = LZMA_STREAM_INIT;
    bool m_ended = false;
    CompressedFile m_in;
};

class ZstdSource final : public ByteSource {
public:
    ~ZstdSource() override { ZSTD_freeDStream(m_stream); }

    std::optional<FileError> open(const std::string& path) {
        m_stream = ZSTD_createDStream();
        if (!m_stream)
            throw std::bad_alloc();
        // A frame's window is at most zstd's default limit (128 MB): a larger one is refused rather
        // than allocated.
        return m_in.open(path);
    }

    std::optional<FileError> read(char* into, std::size_t size, std::size_t& got) override {
        got = 0;
        while (got == 0 && size > 0) {
            if (m_in.available() == 0) {
                if (auto error = m_in.refill())
                    return error;
                // End of file between frames is a clean end; inside a frame it means the data was
                // cut short.
                if (m_in.ended())
                    return m_frameOpen ? std::optional(damaged("unexpected end of compressed data")) : std::nullopt;
            }
            ZSTD_inBuffer in{m_in.data(), m_in.available(), 0};
            ZSTD_outBuffer out{into, size, 0};
            const std::size_t status = ZSTD_decompressStream(m_stream, &out, &in);
            if (ZSTD_isError(status)) {
                const ZSTD_ErrorCode code = ZSTD_getErrorCode(status);
                if (code == ZSTD_error_memory_allocation)
                    throw std::bad_alloc();
                return damaged(code == ZSTD_error_frameParameter_windowTooLarge
                                   ? "compressed with a window larger than 128 MB, not read"
                                   : "damaged compressed data");
            }
            m_in.take(in.pos);
            got = out.pos;
            // 0: a frame has ended and been flushed whole; frames may follow one another.
            m_frameOpen = status != 0;
        }
        return std::nullopt;
    }

    std::uint64_t consumed() const override { return m_in.consumed(); }

private:
    ZSTD_DStream* m_stream = nullptr;
    bool m_frameOpen = false;
    CompressedFile m_in;
};

template <class Source>
std::optional<FileError> openAs(const std::string& path, std::unique_ptr<ByteSource>& source) {
    // The caller's pointer is replaced only when open succeeds; on failure the new source is
    // discarded and the old value kept.
    auto made = std::make_unique<Source>();
    if (auto error = made->open(path))
        return error;
    source = std::move(made);
    return std::nullopt;
}

} // namespace

StreamKind streamKindOf(std::string_view name) {
    // Archives are checked first, since ".tar.gz" also ends in ".gz": "logs.tar.gz" gives None,
    // "app.log.gz" gives Gzip.
    if (isArchiveName(name))
        return StreamKind::None;
    for (const auto& [suffix, kind] : kStreamSuffixes) {
        if (endsWithIgnoringCase(name, suffix))
            return kind;
    }
    return StreamKind::None;
}

bool isArchiveName(std::string_view name) {
    return std::ranges::any_of(kArchiveSuffixes, [name](std::string_view suffix) {
        // The name must be longer than the suffix, so a bare ".zip" or ".tgz" is not taken as an
        // archive.
        return name.size() > suffix.size() && endsWithIgnoringCase(name, suffix);
    });
}

std::string_view withoutCompressionSuffix(std::string_view name) {
    for (const auto& [suffix, kind] : kStreamSuffixes) {
        // "notes.TXT.GZ" gives "notes.TXT"; a name that is only the suffix, such as ".gz", is
        // returned whole.
        if (name.size() > suffix.size() && endsWithIgnoringCase(name, suffix))
            return name.substr(0, name.size() - suffix.size());
    }
    return name;
}

std::optional<FileError> openStream(const std::string& path, StreamKind kind, std::unique_ptr<ByteSource>& source) {
    switch (kind) {
    case StreamKind::Gzip:
        return openAs<GzipSource>(path, source);
    case StreamKind::Bzip2:
        return openAs<Bzip2Source>(path, source);
    case StreamKind::Xz:
        return openAs<XzSource>(path, source);
    case StreamKind::Zstd:
        return openAs<ZstdSource>(path, source);
    case StreamKind::None:
        break;
    }
    // StreamKind::None, or any value not listed, ends here with an error and leaves source
    // untouched.
    return FileError{0, "not a compressed file"};
}

} // namespace gs::search
