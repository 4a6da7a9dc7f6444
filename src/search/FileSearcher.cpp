#include "search/FileSearcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gs::search {

namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Opens a regular file for reading. Anything else (a folder, a pipe, a device) is refused: reading
// it could block the search or never end.
std::optional<FileError> openRegularFile(const std::string& path, int& fd, std::uint64_t* size = nullptr) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fileErrorFromErrno(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        fd = -1;
        return fileErrorFromErrno(err);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        fd = -1;
        return S_ISDIR(info.st_mode) ? fileErrorFromErrno(EISDIR)
                                     : FileError{75, "Path/File access error: not a regular file"};
    }
    if (size)
        *size = static_cast<std::uint64_t>(info.st_size);
    return std::nullopt;
}

std::optional<FileError> readSome(int fd, char* into, std::size_t size, std::size_t& got) {
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return std::nullopt;
        }
        if (errno != EINTR)
            return fileErrorFromErrno(errno);
    }
}

// Feeds the file's bytes from offset from, up to limit of them, to validator (stopping early once it
// has seen enough to say no). False when the file cannot be read that far: its encoding then cannot
// be known.
bool validateFromFile(const std::string& path, Utf8Validator& validator, std::uint64_t from, std::uint64_t limit) {
    if (limit == 0)
        return true;
    int rawFd = -1;
    if (openRegularFile(path, rawFd))
        return false;
    FileHandle fd(rawFd);
    if (from > 0 && ::lseek(fd.get(), static_cast<off_t>(from), SEEK_SET) < 0)
        return false;
    const bool wholeFile = limit == std::numeric_limits<std::uint64_t>::max();
    const auto block = std::make_unique_for_overwrite<char[]>(FileSearcher::kBlockSize);
    while (limit > 0 && validator.valid()) {
        std::size_t got = 0;
        if (readSome(fd.get(), block.get(),
                     static_cast<std::size_t>(std::min<std::uint64_t>(limit, FileSearcher::kBlockSize)), got))
            return false;
        if (got == 0)
            return wholeFile; // the end, reached early unless the whole file was wanted
        validator.feed(std::string_view(block.get(), got));
        limit -= got;
    }
    return true;
}

const char* lineStartOf(const char* from, const char* at) {
    const void* nl = at > from ? ::memrchr(from, '\n', static_cast<std::size_t>(at - from)) : nullptr;
    return nl ? static_cast<const char*>(nl) + 1 : from;
}

const char* lineEndOf(const char* at, const char* end) {
    const void* nl = at < end ? std::memchr(at, '\n', static_cast<std::size_t>(end - at)) : nullptr;
    return nl ? static_cast<const char*>(nl) : end;
}

const char* contentEndOf(const char* lineStart, const char* lineEnd) {
    return (lineEnd > lineStart && lineEnd[-1] == '\r') ? lineEnd - 1 : lineEnd;
}

} // namespace

FileSearcher::FileSearcher(const CompiledQuery& query) : m_query(query) {}

std::optional<FileError> FileSearcher::fill(int fd, bool& eof) {
    if (!m_utf16) {
        // One row per file ends the read at the first match: small reads then copy less.
        const std::size_t want = m_have + (m_query.options().onePerFile() ? kBlockSize / 4 : kBlockSize);
        m_buffer.reserve(want, m_have);
        while (m_have < want && !eof) {
            std::size_t got = 0;
            if (auto error = readSome(fd, m_buffer.data() + m_have, want - m_have, got))
                return error;
            m_have += got;
            m_read += got;
            // Having read as much as the file held when it was opened is the end: this saves a
            // read per file. Files that report no size are read until a read returns nothing.
            eof = got == 0 || (m_size > 0 && m_read == m_size);
        }
        return std::nullopt;
    }
    // UTF-16 is converted to UTF-8 as it is read, so everything after this works on UTF-8.
    std::size_t rawHave = m_raw.size();
    m_raw.resize(rawHave + kBlockSize);
    while (rawHave < m_raw.size() && !eof) {
        std::size_t got = 0;
        if (auto error = readSome(fd, m_raw.data() + rawHave, m_raw.size() - rawHave, got))
            return error;
        rawHave += got;
        m_read += got;
        eof = got == 0 || (m_size > 0 && m_read == m_size);
    }
    m_raw.resize(rawHave);
    m_converted.clear();
    const std::size_t used = appendUtf16AsUtf8(m_converted, m_raw, m_bigEndian, eof);
    m_raw.erase(0, used);
    m_buffer.reserve(m_have + m_converted.size(), m_have);
    std::memcpy(m_buffer.data() + m_have, m_converted.data(), m_converted.size());
    m_have += m_converted.size();
    return std::nullopt;
}

std::optional<FileError> FileSearcher::search(const std::string& path, RowOutput& out) {
    m_out = &out;
    m_path = path;
    m_have = 0;
    m_raw.clear();
    m_encoding.reset();
    m_utf16 = false;
    m_wholeFile = false;
    m_linesBefore = 0;
    m_decodedFor = nullptr;
    m_validating = false;
    m_validator = Utf8Validator();
    m_bufferOffset = 0;
    m_pending.clear();
    m_pendingBytes.clear();
    m_pendingTerms.clear();

    int rawFd = -1;
    if (auto error = openRegularFile(path, rawFd, &m_size))
        return error;
    FileHandle fd(rawFd);
    m_read = 0;

    bool eof = false;
    bool first = true;
    for (;;) {
        const std::size_t carried = m_have;
        if (auto error = fill(fd.get(), eof))
            return error;
        if (first) {
            const ByteOrderMark mark = detectByteOrderMark(std::string_view(m_buffer.data(), m_have));
            if (mark.length > 0) {
                m_encoding = Encoding::Utf8;
                if (mark.encoding != Encoding::Utf8) {
                    m_utf16 = true;
                    m_bigEndian = mark.encoding == Encoding::Utf16BE;
                    m_raw.assign(m_buffer.data() + mark.length, m_have - mark.length);
                    m_have = 0;
                    m_converted.clear();
                    const std::size_t used = appendUtf16AsUtf8(m_converted, m_raw, m_bigEndian, eof);
                    m_raw.erase(0, used);
                    m_buffer.reserve(m_converted.size(), 0);
                    std::memcpy(m_buffer.data(), m_converted.data(), m_converted.size());
                    m_have = m_converted.size();
                } else {
                    std::memmove(m_buffer.data(), m_buffer.data() + mark.length, m_have - mark.length);
                    m_have -= mark.length;
                }
            }
            m_wholeFile = eof;
        } else if (m_validating && !m_encoding) {
            if (!m_validator.feed(std::string_view(m_buffer.data() + carried, m_have - carried)))
                m_encoding = Encoding::Windows1252;
        }
        char* const begin = m_buffer.data();
        const char* const fresh = begin + std::min(carried, m_have);
        const void* lastNl = ::memrchr(fresh, '\n', static_cast<std::size_t>(begin + m_have - fresh));
        if (!lastNl && !eof) {
            first = false;
            continue; // a line longer than what has been read: read on
        }
        const char* const blockEnd = eof ? begin + m_have : static_cast<const char*>(lastNl) + 1;
        m_countedTo = begin;
        first = false;
        if (searchBlock(begin, blockEnd) == Step::StopFile)
            return std::nullopt;
        if (!m_pending.empty() && (m_encoding || eof)) {
            if (!m_encoding)
                m_encoding = m_validator.finish() ? Encoding::Utf8 : Encoding::Windows1252;
            releasePending();
        }
        if (m_query.options().lineNumber)
            m_linesBefore += countNewlines(m_countedTo, blockEnd);
        const std::size_t rest = static_cast<std::size_t>(begin + m_have - blockEnd);
        m_bufferOffset += static_cast<std::uint64_t>(blockEnd - begin);
        std::memmove(begin, blockEnd, rest);
        m_have = rest;
        if ((eof && m_have == 0) || (m_cancelled && m_cancelled->load(std::memory_order_relaxed)) ||
            (m_cancelled2 && m_cancelled2->load(std::memory_order_relaxed)))
            return std::nullopt;
    }
}

void FileSearcher::determineEncoding() {
    if (m_encoding)
        return;
    if (m_wholeFile) {
        m_encoding = isValidUtf8(std::string_view(m_buffer.data(), m_have)) ? Encoding::Utf8 : Encoding::Windows1252;
        return;
    }
    // The file is larger than one block: read it once more just to learn whether it is UTF-8.
    Utf8Validator validator;
    const bool read = validateFromFile(m_path, validator, 0, std::numeric_limits<std::uint64_t>::max());
    m_encoding = read && validator.finish() ? Encoding::Utf8 : Encoding::Windows1252;
}

FileSearcher::Step FileSearcher::searchBlock(const char* begin, const char* end) {
    if (!m_query.hasTerms() || begin == end)
        return Step::Continue;
    m_decodedFor = nullptr;
    // Ignoring case, a block without long s and the Kelvin sign may be searched with anchors that
    // keep s and k.
    m_blockWithoutFolding = m_query.hasAnchorsWithoutFolding() && !holdsFoldingIntoAscii(begin, end);
    m_anchors = m_blockWithoutFolding ? &m_query.anchorsWithoutFolding() : &m_query.anchors();
    return m_anchors->allAnchored ? searchAnchored(begin, end) : searchLines(begin, end);
}

std::uint64_t FileSearcher::lineNumberAt(const char* lineStart) {
    m_linesBefore += countNewlines(m_countedTo, lineStart);
    m_countedTo = lineStart;
    return m_linesBefore + 1;
}

std::string_view FileSearcher::decodedLine(const char* begin, const char* end) {
    const std::string_view bytes(begin, static_cast<std::size_t>(end - begin));
    if (isAscii(bytes))
        return bytes;
    determineEncoding();
    if (m_encoding == Encoding::Utf8)
        return bytes;
    if (m_decodedFor != begin) {
        m_decoded.clear();
        appendWindows1252AsUtf8(m_decoded, bytes);
        m_decodedFor = begin;
    }
    return m_decoded;
}

FileSearcher::Step FileSearcher::emitRows(const char* lineStart, const char* contentEnd,
                                          std::span<const std::uint32_t> terms) {
    const SearchOptions& options = m_query.options();
    if (terms.empty())
        return Step::Continue;
    if (options.onePerLine())
        terms = terms.first(1);
    const std::uint64_t lineNumber = options.lineNumber ? lineNumberAt(lineStart) : 0;
    std::string_view line;
    if (options.entireLine) {
        const std::string_view bytes(lineStart, static_cast<std::size_t>(contentEnd - lineStart));
        // A line that reads differently as UTF-8 and as Windows-1252 waits, with every row after
        // it, until the file's encoding is known: whether a long file is UTF-8 shows only at its
        // end. From here on its bytes are checked as they are read.
        if (m_pending.empty() && !m_encoding && !m_wholeFile && !isAscii(bytes))
            startValidating();
        if (!m_pending.empty() || (!m_encoding && !m_wholeFile && !isAscii(bytes))) {
            if (m_pendingBytes.size() + bytes.size() <= kMostHeldBytes) {
                m_pending.push_back(
                    {lineNumber, m_pendingBytes.size(), bytes.size(), m_pendingTerms.size(), terms.size()});
                m_pendingBytes.append(bytes);
                m_pendingTerms.insert(m_pendingTerms.end(), terms.begin(), terms.end());
                return Step::Continue;
            }
            // Rather than hold ever more, read the rest of the file ahead to learn its encoding.
            if (!m_encoding) {
                const bool read =
                    validateFromFile(m_path, m_validator, m_read, std::numeric_limits<std::uint64_t>::max());
                m_encoding = read && m_validator.finish() ? Encoding::Utf8 : Encoding::Windows1252;
            }
            releasePending();
        }
        line = decodedLine(lineStart, contentEnd);
    }
    for (const std::uint32_t term : terms)
        m_out->row(lineNumber, line, term);
    return options.onePerFile() ? Step::StopFile : Step::Continue;
}

bool FileSearcher::lineHasTerm(std::size_t t, const char* lineStart, const char* contentEnd, bool anchorFound) {
    const CompiledTerm& term = m_query.terms()[t];
    const auto& anchor = m_anchors->anchors[t];
    if (anchor && !anchorFound && !anchor->find(lineStart, contentEnd))
        return false;
    if (m_anchors->anchorIsTerm[t])
        return true;
    const std::string_view bytes(lineStart, static_cast<std::size_t>(contentEnd - lineStart));
    const bool ignoreCase = !m_query.options().matchCase;
    if (m_lineCacheFor != lineStart) {
        m_lineCacheFor = lineStart;
        m_lineIsAscii = isAscii(bytes);
        m_lineFolded = false;
        m_lineFoldingChecked = false;
    }
    if (m_lineIsAscii) {
        // Plain ASCII reads the same in every encoding, and folds to ASCII.
        if (!ignoreCase)
            return bytes.find(term.text) != std::string_view::npos;
        return term.foldedAscii && term.foldedAscii->find(bytes.data(), bytes.data() + bytes.size()) != nullptr;
    }
    if (ignoreCase && term.foldedAscii) {
        // An ASCII term in a line with other bytes: every character outside ASCII, in UTF-8 and in
        // Windows-1252 alike, folds outside ASCII but two, so without those two the line matches
        // exactly where its bytes do, whatever the file's encoding turns out to be.
        if (!m_lineFoldingChecked) {
            // A block searched with the anchors that keep s and k is known to hold neither.
            m_lineHoldsFolding =
                !m_blockWithoutFolding && holdsFoldingIntoAscii(bytes.data(), bytes.data() + bytes.size());
            m_lineFoldingChecked = true;
        }
        if (!m_lineHoldsFolding)
            return term.foldedAscii->find(bytes.data(), bytes.data() + bytes.size()) != nullptr;
    }
    const std::string_view text = decodedLine(lineStart, contentEnd);
    if (!ignoreCase)
        return text.find(term.text) != std::string_view::npos;
    if (!m_lineFolded) {
        m_foldedLine = foldedCodePoints(text);
        m_lineFolded = true;
    }
    return std::u32string_view(m_foldedLine).find(term.folded) != std::u32string_view::npos;
}

void FileSearcher::startValidating() {
    if (m_validating)
        return;
    m_validating = true;
    // The bytes before the buffer are read again; those in it and after it are checked in passing.
    if (validateFromFile(m_path, m_validator, 0, m_bufferOffset))
        m_validator.feed(std::string_view(m_buffer.data(), m_have));
    if (!m_validator.valid())
        m_encoding = Encoding::Windows1252;
}

void FileSearcher::releasePending() {
    for (const Pending& row : m_pending) {
        std::string_view line = std::string_view(m_pendingBytes).substr(row.offset, row.length);
        if (m_encoding == Encoding::Windows1252 && !isAscii(line)) {
            m_decoded.clear();
            appendWindows1252AsUtf8(m_decoded, line);
            line = m_decoded;
        }
        for (std::size_t i = 0; i < row.termCount; ++i)
            m_out->row(row.lineNumber, line, m_pendingTerms[row.firstTerm + i]);
    }
    m_pending.clear();
    m_pendingBytes.clear();
    m_pendingTerms.clear();
    m_decodedFor = nullptr;
}

FileSearcher::Step FileSearcher::searchAnchored(const char* begin, const char* end) {
    const auto& terms = m_query.terms();
    const char* pos = begin;
    m_lineCacheFor = nullptr;
    if (terms.size() == 1) {
        const LiteralFinder& anchor = *m_anchors->anchors.front();
        while (pos < end) {
            const char* hit = anchor.find(pos, end);
            if (!hit)
                break;
            const char* lineStart = lineStartOf(pos, hit);
            const char* lineEnd = lineEndOf(hit, end);
            const char* contentEnd = contentEndOf(lineStart, lineEnd);
            if (hit + anchor.size() > contentEnd) {
                pos = hit + 1; // the text ran into the line break
                continue;
            }
            static constexpr std::uint32_t kOnlyTerm[] = {0};
            if (lineHasTerm(0, lineStart, contentEnd, true) &&
                emitRows(lineStart, contentEnd, kOnlyTerm) == Step::StopFile)
                return Step::StopFile;
            pos = lineEnd < end ? lineEnd + 1 : end;
        }
        return Step::Continue;
    }

    return searchPatterns(begin, end);
}

FileSearcher::Step FileSearcher::searchPatterns(const char* begin, const char* end) {
    if (m_patternSeen.size() < m_anchors->patternTerms.size())
        m_patternSeen.assign(m_anchors->patternTerms.size(), 0);
    const Teddy* teddy = m_anchors->teddy.get();
    const LiteralSet* literalSet = m_anchors->literalSet.get();
    const AhoCorasick* automaton = m_anchors->automaton.get();
    std::optional<AhoCorasick::Scanner> scanner;
    if (automaton)
        scanner.emplace(*automaton, begin, end);
    const char* pos = begin;
    while (pos < end) {
        // Any byte of the first occurrence identifies its line.
        const char* inMatch = nullptr;
        if (teddy) {
            inMatch = teddy->find(pos, end);
        } else if (literalSet) {
            inMatch = literalSet->find(pos, end);
        } else if (const char* hitEnd = scanner->next(pos)) {
            inMatch = hitEnd - 1;
        }
        if (!inMatch)
            break;
        const char* lineStart = lineStartOf(pos, inMatch);
        const char* lineEnd = lineEndOf(inMatch, end);
        const char* contentEnd = contentEndOf(lineStart, lineEnd);
        // Every term whose anchor lies in the line, once, in term order.
        if (++m_stamp == 0) {
            std::fill(m_patternSeen.begin(), m_patternSeen.end(), 0);
            m_stamp = 1;
        }
        m_lineTerms.clear();
        auto note = [&](std::uint32_t pattern) {
            if (m_patternSeen[pattern] != m_stamp) {
                m_patternSeen[pattern] = m_stamp;
                const auto& owners = m_anchors->patternTerms[pattern];
                m_lineTerms.insert(m_lineTerms.end(), owners.begin(), owners.end());
            }
        };
        if (automaton) {
            automaton->forEachMatch(lineStart, contentEnd, note);
        } else {
            m_linePatterns.clear();
            if (teddy)
                teddy->findAll(lineStart, contentEnd, m_linePatterns);
            else
                literalSet->findAll(lineStart, contentEnd, m_linePatterns);
            for (const std::uint32_t pattern : m_linePatterns)
                note(pattern);
        }
        std::sort(m_lineTerms.begin(), m_lineTerms.end());
        std::erase_if(m_lineTerms, [&](std::uint32_t t) { return !lineHasTerm(t, lineStart, contentEnd, true); });
        if (emitRows(lineStart, contentEnd, m_lineTerms) == Step::StopFile)
            return Step::StopFile;
        pos = lineEnd < end ? lineEnd + 1 : end;
    }
    return Step::Continue;
}

FileSearcher::Step FileSearcher::searchLines(const char* begin, const char* end) {
    const auto& terms = m_query.terms();
    const char* lineStart = begin;
    m_lineCacheFor = nullptr;
    while (lineStart < end) {
        const char* lineEnd = lineEndOf(lineStart, end);
        const char* contentEnd = contentEndOf(lineStart, lineEnd);
        m_lineTerms.clear();
        for (std::size_t t = 0; t < terms.size(); ++t) {
            if (lineHasTerm(t, lineStart, contentEnd, false))
                m_lineTerms.push_back(static_cast<std::uint32_t>(t));
        }
        if (emitRows(lineStart, contentEnd, m_lineTerms) == Step::StopFile)
            return Step::StopFile;
        lineStart = lineEnd + 1;
    }
    return Step::Continue;
}

} // namespace gs::search
