#pragma once

#include "search/CompressedInput.h"
#include "search/ZipMembers.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct archive;

// The inputs of a search that reads compressed files and archives: the members of each archive
// become entries of the file list named ARCHIVE!/MEMBER, and the readers learn from here what an
// entry stands for. Built before the run; read by every search thread during it.
namespace gs::search {

// The separator between an archive's path and a member's name in the rows.
inline constexpr std::string_view kMemberSeparator = "!/";

// Something the run could not search in full, said once the run has ended.
struct ArchiveNotice {
    enum class Kind {
        Nested,    // an archive or compressed file inside an archive: not opened
        Encrypted, // a member that needs a password
        Damaged,   // an archive whose listing broke off: the members before it are searched
        Cut,       // a stream or member that expanded past the limit: searched up to it
    };
    Kind kind;
    std::string path; // ARCHIVE!/MEMBER, the archive, or the compressed file
    std::string detail;
};

// One line of text for a notice, as the command line and the window show it.
std::string describeNotice(const ArchiveNotice& notice);

// Reads one archive member after another, on one thread at a time: kept from member to member (in
// a pool that the search threads share), so that the next member of the same archive is reached by
// reading on rather than from the archive's start.
class ArchiveCursor {
public:
    ArchiveCursor();
    ~ArchiveCursor();
    ArchiveCursor(const ArchiveCursor&) = delete;
    ArchiveCursor& operator=(const ArchiveCursor&) = delete;

    // Positions the cursor on the member with this index (from 0, counting every entry of the
    // archive) and makes source read its data. source reads through this cursor: it must not
    // outlive it, nor be used once seek() is called again.
    // passing, if given, is shown each member read past on the way, with its data.
    using Passing = std::function<void(std::uint64_t index, ByteSource& data, std::optional<std::uint64_t> size)>;
    std::optional<FileError> seek(const std::string& archivePath, std::uint64_t index,
                                  std::unique_ptr<ByteSource>& source, const Passing* passing = nullptr);
    // Whether the member with this index lies ahead of the cursor, in that archive.
    bool before(const std::string& archivePath, std::uint64_t index) const {
        return m_open && m_path == archivePath && m_index < index;
    }
    // The size the member's header gives, when it gives one.
    std::optional<std::uint64_t> memberSize() const { return m_size; }
    std::uint64_t index() const { return m_index; }

    class MemberSource;

private:
    void close();

    struct archive* m_archive = nullptr;
    std::string m_path;
    std::uint64_t m_index = 0; // the entry whose header was read last
    std::optional<std::uint64_t> m_size;
    bool m_open = false;
};

class ArchiveInputs {
public:
    struct Member {
        std::size_t archive; // index in archives()
        std::uint64_t index; // entry index in the archive
        // A zip member that any thread reads on its own, without the archive's cursors.
        std::optional<ZipMemberPlace> zip;
    };
    // An input to expand: a file named by the user, or one a folder scan found (whose archive
    // members must then pass memberWanted, by the member's name without a compression suffix).
    struct Input {
        std::string path;
        bool fromFolder = false;
    };
    using MemberFilter = std::function<bool(std::string_view memberName)>;

    explicit ArchiveInputs(ExpansionLimits limits = {}) : m_limits(limits) {}

    // The files to search for inputs: each archive replaced by its members (regular files only,
    // in archive order), everything else as given. A member's name that occurs twice in an archive
    // names its last copy (the one extracting the archive leaves). stopRequested, when given, is
    // asked between entries: once it says yes, the list returned is incomplete.
    std::vector<std::string> expand(const std::vector<Input>& inputs, const MemberFilter& memberWanted,
                                    const std::function<bool()>& stopRequested = {});

    // What path, an entry of the expanded list, stands for: a member, or nothing (a file, which is a
    // compressed stream when its name says so).
    const Member* memberOf(std::string_view path) const;
    const std::string& archivePath(std::size_t archive) const { return m_archives[archive]; }
    const ExpansionLimits& limits() const { return m_limits; }

    // Called from the search threads: a stream or member was cut at the limit.
    void noteCut(const std::string& path) const;
    // A cursor of the archive that stands before the member (reading on costs least), or a new one;
    // given back once its member is read, for any thread to go on with. In an archive that can only
    // be read on (a compressed tar, 7z), a member behind one that another thread decompresses whole
    // waits for that cursor rather than decompress the archive again from its start, and a member
    // that a cursor passed on its way to a later one may have been kept for its thread (stashed).
    struct Stashed {
        std::string bytes;
        std::uint64_t consumed; // the compressed bytes read for them, for the expansion limit
    };
    struct Taken {
        std::unique_ptr<ArchiveCursor> cursor;
        std::optional<Stashed> stashed;
    };
    Taken takeCursor(std::size_t archive, std::uint64_t index) const;
    // A cursor passes a member on its way to a later one: a wanted member that no thread has
    // started is kept, when small enough, for the thread that will ask for it.
    void passing(std::size_t archive, std::uint64_t index, ByteSource& data, std::optional<std::uint64_t> size) const;
    void giveCursor(std::unique_ptr<ArchiveCursor> cursor) const;
    // The cursor stays with its member while that is searched: no one waits for it.
    void keepsCursor(const ArchiveCursor* cursor) const;
    // Everything not searched in full, the listing's notices first, then the cut inputs in the
    // order they were cut.
    std::vector<ArchiveNotice> notices() const;

private:
    bool listArchive(const std::string& path, bool filtered, const MemberFilter& memberWanted,
                     const std::function<bool()>& stopRequested, std::vector<std::string>& files);

    ExpansionLimits m_limits;
    std::vector<std::string> m_archives;
    std::unordered_map<std::string, Member> m_members;
    std::vector<ArchiveNotice> m_notices;
    mutable std::mutex m_cutMutex;
    mutable std::vector<ArchiveNotice> m_cut; // guarded by m_cutMutex
    struct BusyCursor {
        const ArchiveCursor* cursor;
        std::size_t archive;
        std::optional<std::uint64_t> from; // where it stood when taken; none: a new cursor
        bool kept;                         // by a member searched through it
    };
    using MemberKey = std::pair<std::size_t, std::uint64_t>; // archive, entry index
    std::set<MemberKey> m_wanted;                            // the members in the expanded list read by cursors
    mutable std::mutex m_cursorMutex;
    mutable std::condition_variable m_cursorGiven;
    mutable std::vector<std::unique_ptr<ArchiveCursor>> m_cursors; // idle, guarded by m_cursorMutex
    mutable std::vector<BusyCursor> m_busy;                        // guarded by m_cursorMutex
    mutable std::set<MemberKey> m_started;                         // guarded by m_cursorMutex
    mutable std::map<MemberKey, Stashed> m_stash;                  // guarded by m_cursorMutex
    mutable std::size_t m_stashBytes = 0;                          // guarded by m_cursorMutex
};

// Opens path, an entry of the expanded list of inputs (which may be null: plain files only), as
// the bytes to search: source stays empty for a plain file, which is read directly. A member of up
// to kEagerMemberBytes is decompressed whole at once, so that its archive's cursor is free for the
// next member while it is searched: decompression goes on beside the search, once.
inline constexpr std::size_t kEagerMemberBytes = std::size_t{8} << 20;
std::optional<FileError> openInput(const ArchiveInputs* inputs, const std::string& path,
                                   std::unique_ptr<ByteSource>& source);

// The archive of path when path names a member of one (ARCHIVE!/MEMBER, ARCHIVE being an existing
// regular file with an archive's name).
std::optional<std::string> archiveOfMember(const std::string& path);

// Extracts the member that path names (ARCHIVE!/MEMBER) into to, a new file with mode 0600.
std::optional<FileError> extractMember(const std::string& path, const std::string& to);

} // namespace gs::search
