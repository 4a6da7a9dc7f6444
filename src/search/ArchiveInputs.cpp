/*
 * Expands archive inputs into member paths made of the archive's path, kMemberSeparator and the
 * member's name. It opens those members, and compressed streams, as byte sources for the search,
 * each wrapped so that it stops at the expansion limits. expand lists members through libarchive
 * and records notices for nested, encrypted and damaged entries. A member is opened in one of
 * three ways: directly at its zip place, from bytes another thread stashed, or through an
 * ArchiveCursor lent from a pool that threads share under m_cursorMutex. For a lent cursor,
 * takeCursor lends it, seek walks it forward and offers skipped members to passing, and the cursor
 * returns through giveCursor or through the member's source.
 */
#include "search/ArchiveInputs.h"

#include "common/RegularFile.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace gs::search {

namespace {

// The 128 KiB block handed to libarchive, also used as the copy buffer of extractMember.
constexpr std::size_t kArchiveBlock = 1 << 17;

// Lets an ArchivePtr free the reader on every return path, including the early error returns of
// openArchive.
struct ArchiveCloser {
    void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveCloser>;

// Falls back to the given text when libarchive has no message or an empty one.
std::string errorText(struct archive* a, const char* fallback) {
    const char* text = archive_error_string(a);
    return text && *text ? text : fallback;
}

// Opens an archive of the formats searched, compressed or not; seekable, so that 7z and the central
// directory of a zip file can be read.
std::optional<FileError> openArchive(const std::string& path, ArchivePtr& opened) {
    // A null reader is treated as a failed allocation, not as an error of the file.
    ArchivePtr a(archive_read_new());
    if (!a)
        throw std::bad_alloc();
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_filter_zstd(a.get());
    archive_read_support_format_zip_seekable(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    archive_read_support_format_7zip(a.get());
    // Only regular files are opened: a folder named as an archive is no archive.
    FileHandle probe;
    // Errors of the probe go back unchanged. The descriptor is closed at once because libarchive
    // opens the file by name itself.
    if (auto error = openRegularFile(path, probe))
        return error;
    probe.reset();
    // The file opened a moment ago: what fails now is its content.
    if (archive_read_open_filename(a.get(), path.c_str(), kArchiveBlock) != ARCHIVE_OK)
        return FileError{0, errorText(a.get(), "not an archive that can be read")};
    // The reader passes to the caller only on success; on failure a frees it here.
    opened = std::move(a);
    return std::nullopt;
}

// Only the text's letters are lowered, so suffix must be lower case. "A.ZIP" ends with ".zip", but
// no text ends with ".ZIP".
bool endsWithAnyCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); });
}

bool isRegularEntry(struct archive_entry* entry) {
    return archive_entry_filetype(entry) == AE_IFREG;
}

// Prefers the UTF-8 name, and a missing name gives an empty text, which callers skip. Leading "./"
// is stripped first, then leading "/", so "././a" and "/a" become "a", while "/./a" becomes "./a".
std::string entryName(struct archive_entry* entry) {
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name)
        name = archive_entry_pathname(entry);
    std::string text = name ? name : "";
    while (text.starts_with("./"))
        text.erase(0, 2);
    while (!text.empty() && text.front() == '/')
        text.erase(0, 1);
    return text;
}

// Where in ARCHIVE!/MEMBER the archive's path ends: at the first separator after a regular file
// whose name is an archive's.
std::optional<std::size_t> archiveEnd(const std::string& path) {
    // Tries separators from the left and stops at the first prefix that is named as an archive and
    // exists as a regular file. So a folder named like an archive is passed over, and an archive
    // inside an existing archive never counts as the archive.
    for (std::size_t at = path.find(kMemberSeparator); at != std::string::npos;
         at = path.find(kMemberSeparator, at + 1)) {
        const std::string archive = path.substr(0, at);
        struct stat info {};
        if (isArchiveName(archive) && ::stat(archive.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return at;
    }
    return std::nullopt;
}

// Archives whose members can be reached only by decompressing every one before them.
bool readsOnlyForward(std::string_view path) {
    // Every archive name but .zip and .tar, in any case, counts as forward-only. takeCursor waits
    // for busy cursors only on these archives.
    return isArchiveName(path) && !endsWithAnyCase(path, ".zip") && !endsWithAnyCase(path, ".tar");
}

// Cuts a source at the expansion limit and says so once: to inputs, or without them as an error.
class BoundedSource final : public ByteSource {
public:
    // inputs may be null, as in extractMember; then passing the limit is an error instead of a
    // notice.
    BoundedSource(std::unique_ptr<ByteSource> inner, const ExpansionLimits& limits, const ArchiveInputs* inputs,
                  std::string path)
        : m_inner(std::move(inner)), m_limits(limits), m_inputs(inputs), m_path(std::move(path)) {}

    // The read that crosses the limit still hands over all its bytes. Every later read gives no
    // bytes and no error, which reads as the end of the data.
    std::optional<FileError> read(char* into, std::size_t size, std::size_t& got) override {
        got = 0;
        if (m_cut)
            return std::nullopt;
        if (auto error = m_inner->read(into, size, got))
            return error;
        m_produced += got;
        // The limit is judged after every read, on the bytes produced together with the inner
        // source's consumed input.
        if (m_limits.exceeded(m_produced, m_inner->consumed())) {
            m_cut = true;
            if (!m_inputs)
                return FileError{0, "expands beyond the limit"};
            m_inputs->noteCut(m_path);
        }
        return std::nullopt;
    }
    std::uint64_t consumed() const override { return m_inner->consumed(); }

private:
    std::unique_ptr<ByteSource> m_inner;
    const ExpansionLimits m_limits;
    const ArchiveInputs* m_inputs;
    std::string m_path;
    std::uint64_t m_produced = 0;
    bool m_cut = false;
};

} // namespace

// The last return covers a kind value outside the enumerators.
std::string describeNotice(const ArchiveNotice& notice) {
    switch (notice.kind) {
    case ArchiveNotice::Kind::Nested:
        return notice.path + ": archive inside an archive, not searched";
    case ArchiveNotice::Kind::Encrypted:
        return notice.path + ": encrypted, not searched";
    case ArchiveNotice::Kind::Damaged:
        return notice.path + ": damaged archive, searched up to the damage (" + notice.detail + ")";
    case ArchiveNotice::Kind::Cut:
        return notice.path + ": expands beyond the limit, searched only up to it";
    }
    return notice.path;
}

// The data of the member the cursor stands on.
class ArchiveCursor::MemberSource final : public ByteSource {
public:
    // archive_filter_bytes with -1 counts the raw input bytes libarchive has read; the count at
    // construction is the baseline for consumed.
    explicit MemberSource(struct archive* a) : m_archive(a), m_start(archive_filter_bytes(a, -1)) {}
    // Only a source that was given its cursor through keep gives it back. A source made for
    // passing, or one read whole, does not.
    ~MemberSource() override {
        if (m_owner)
            m_owner->giveCursor(std::move(m_cursor));
    }
    // The source keeps the cursor it reads through until it is done with, then gives it back.
    void keep(std::unique_ptr<ArchiveCursor> cursor, const ArchiveInputs& owner) {
        m_cursor = std::move(cursor);
        m_owner = &owner;
    }

    // archive_read_data gives 0 at the member's end. A failure keeps ENOMEM as its code so a
    // memory shortage stays distinct, and any other failure gets code 0 and reads as damage.
    std::optional<FileError> read(char* into, std::size_t size, std::size_t& got) override {
        got = 0;
        const la_ssize_t n = archive_read_data(m_archive, into, size);
        if (n < 0) {
            const int code = archive_errno(m_archive);
            return FileError{code == ENOMEM ? ENOMEM : 0, errorText(m_archive, "damaged archive member")};
        }
        got = static_cast<std::size_t>(n);
        return std::nullopt;
    }
    std::uint64_t consumed() const override {
        const la_int64_t now = archive_filter_bytes(m_archive, -1);
        // Clamped at 0 should the counter read lower than at the start.
        return now > m_start ? static_cast<std::uint64_t>(now - m_start) : 0;
    }

private:
    struct archive* m_archive;
    la_int64_t m_start;
    std::unique_ptr<ArchiveCursor> m_cursor;
    const ArchiveInputs* m_owner = nullptr;
};

namespace {

// A member decompressed whole, read from memory.
class HeldMember final : public ByteSource {
public:
    HeldMember(std::string bytes, std::uint64_t consumed, std::optional<FileError> error)
        : m_bytes(std::move(bytes)), m_consumed(consumed), m_error(std::move(error)) {}

    // Hands out the held bytes in order, so got is 0 only once they are used up; the pending error
    // is given once and then cleared.
    std::optional<FileError> read(char* into, std::size_t size, std::size_t& got) override {
        got = std::min(size, m_bytes.size() - m_at);
        std::memcpy(into, m_bytes.data() + m_at, got);
        m_at += got;
        // A damaged member gives its bytes up to the damage, then the error.
        if (got == 0 && m_error)
            return std::exchange(m_error, std::nullopt);
        return std::nullopt;
    }
    std::uint64_t consumed() const override { return m_consumed; }

private:
    std::string m_bytes;
    std::size_t m_at = 0;
    std::uint64_t m_consumed;
    std::optional<FileError> m_error;
};

} // namespace

ArchiveCursor::ArchiveCursor() = default;

// Frees the reader, so a cursor dropped from the pool also releases its archive.
ArchiveCursor::~ArchiveCursor() {
    close();
}

void ArchiveCursor::close() {
    if (m_archive)
        archive_read_free(m_archive);
    m_archive = nullptr;
    m_open = false;
    m_path.clear();
}

// An open cursor is reused only on the same archive and only while it stands before index. Because
// libarchive reads forward, any other case reopens the archive from entry 0, including index equal
// to the current one, whose data may already have been read.
std::optional<FileError> ArchiveCursor::seek(const std::string& archivePath, std::uint64_t index,
                                             std::unique_ptr<ByteSource>& source, const Passing* passing) {
    source.reset();
    if (!m_open || m_path != archivePath || m_index >= index) {
        close();
        ArchivePtr a;
        if (auto error = openArchive(archivePath, a))
            return error;
        m_archive = a.release();
        m_path = archivePath;
        m_open = true;
        struct archive_entry* entry = nullptr;
        // ARCHIVE_WARN or better is accepted. Anything worse closes the cursor, so that the next
        // seek reopens the archive.
        if (archive_read_next_header(m_archive, &entry) < ARCHIVE_WARN) {
            auto error = FileError{0, errorText(m_archive, "damaged archive")};
            close();
            return error;
        }
        m_index = 0;
        // The size is kept only when the entry records one; an unknown size makes openMember
        // stream the member.
        m_size = archive_entry_size_is_set(entry) ? std::optional(static_cast<std::uint64_t>(archive_entry_size(entry)))
                                                  : std::nullopt;
    }
    // Members a thread skips are read past, not decompressed where the format allows.
    while (m_index < index) {
        // passing sees each skipped member before the next header is read, and whatever it leaves
        // unread libarchive skips.
        if (passing) {
            MemberSource data(m_archive);
            (*passing)(m_index, data, m_size);
        }
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(m_archive, &entry);
        // Running out of entries before index also counts as damage.
        if (status < ARCHIVE_WARN || status == ARCHIVE_EOF) {
            auto error = FileError{0, errorText(m_archive, "damaged archive")};
            close();
            return error;
        }
        ++m_index;
        m_size = archive_entry_size_is_set(entry) ? std::optional(static_cast<std::uint64_t>(archive_entry_size(entry)))
                                                  : std::nullopt;
    }
    // The source reads through this cursor's reader, so the cursor must outlive it.
    source = std::make_unique<MemberSource>(m_archive);
    return std::nullopt;
}

// Returns false only when the archive cannot be opened. A listing cut short by damage or by a stop
// request still returns true, with the members found so far.
bool ArchiveInputs::listArchive(const std::string& path, bool filtered, const MemberFilter& memberWanted,
                                const std::function<bool()>& stopRequested, std::vector<std::string>& files) {
    ArchivePtr a;
    if (auto error = openArchive(path, a))
        return false;
    // Members refer to their archive by this position in m_archives.
    const std::size_t archive = m_archives.size();
    m_archives.push_back(path);
    std::vector<std::string> names;
    std::unordered_map<std::string, std::size_t> firstAt; // a name's place in names
    // Only zip files get places, through listZipMembers; members that have one are opened
    // directly, not through a cursor.
    const auto zipPlaces = endsWithAnyCase(path, ".zip") ? listZipMembers(path)
                                                         : std::unordered_map<std::string, ZipMemberPlace>{};
    const auto placeOf = [&zipPlaces](const std::string& name) {
        const auto found = zipPlaces.find(name);
        return found == zipPlaces.end() ? std::nullopt : std::optional(found->second);
    };
    struct archive_entry* entry = nullptr;
    for (std::uint64_t index = 0;; ++index) {
        // A stop request ends the listing after the last whole entry; the names found so far are
        // still appended.
        if (stopRequested && stopRequested())
            break;
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN) {
            // Damage ends the listing. The members before it stay listed, and the notice carries
            // libarchive's message.
            m_notices.push_back({ArchiveNotice::Kind::Damaged, path, errorText(a.get(), "unreadable entry")});
            break;
        }
        if (!isRegularEntry(entry))
            continue;
        const std::string name = entryName(entry);
        if (name.empty())
            continue;
        std::string shown = path;
        shown += kMemberSeparator;
        shown += name;
        const std::string_view plainName = withoutCompressionSuffix(name);
        // The filter applies only to inputs found in a folder, on the name without a compression
        // suffix. Archive names pass it so that they are reported as nested rather than dropped
        // without a word.
        if (filtered && !memberWanted(plainName) && !isArchiveName(name))
            continue;
        if (isArchiveName(name) || streamKindOf(name) != StreamKind::None) {
            m_notices.push_back({ArchiveNotice::Kind::Nested, shown, {}});
            continue;
        }
        if (archive_entry_is_encrypted(entry)) {
            m_notices.push_back({ArchiveNotice::Kind::Encrypted, shown, {}});
            continue;
        }
        // A name seen before: the later entry wins, as in extractMember. It loses any zip place
        // and is read by index through a cursor, so its index replaces the old one in m_wanted.
        // The name stays listed once, at its first position.
        if (const auto known = firstAt.find(shown); known != firstAt.end()) {
            m_wanted.erase({archive, m_members[shown].index});
            m_members[shown] = Member{archive, index, std::nullopt};
            m_wanted.insert({archive, index});
            continue;
        }
        firstAt.emplace(shown, names.size());
        m_members[shown] = Member{archive, index, placeOf(name)};
        // Only members read through cursors enter m_wanted, the set that passing may stash.
        if (!m_members[shown].zip)
            m_wanted.insert({archive, index});
        names.push_back(std::move(shown));
    }
    // Names are appended only after the whole listing, in the order they first appeared.
    files.insert(files.end(), std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
    return true;
}

std::vector<std::string> ArchiveInputs::expand(const std::vector<Input>& inputs, const MemberFilter& memberWanted,
                                               const std::function<bool()>& stopRequested) {
    std::vector<std::string> files;
    files.reserve(inputs.size());
    // Archives met in a folder (fromFolder) have their members filtered, while archives named
    // directly list every member.
    for (const Input& input : inputs) {
        // An archive that cannot be opened as one stays in the list: its search names the error.
        if (!isArchiveName(input.path) ||
            !listArchive(input.path, input.fromFolder, memberWanted, stopRequested, files))
            files.push_back(input.path);
    }
    return files;
}

// Two quick exits come before the lookup: no archive was listed, or the path has no separator.
const ArchiveInputs::Member* ArchiveInputs::memberOf(std::string_view path) const {
    if (m_members.empty() || path.find(kMemberSeparator) == std::string_view::npos)
        return nullptr;
    const auto found = m_members.find(std::string(path));
    return found == m_members.end() ? nullptr : &found->second;
}

// Lends what reads member index of archive: its stashed bytes if a thread kept them, or else a
// cursor. The loop repeats only after a wait. Putting the key in m_started stops passing from
// stashing a member that is already being opened.
ArchiveInputs::Taken ArchiveInputs::takeCursor(std::size_t archive, std::uint64_t index) const {
    const std::string& path = m_archives[archive];
    const bool onlyForward = readsOnlyForward(path);
    const MemberKey key{archive, index};
    std::unique_lock lock(m_cursorMutex);
    for (;;) {
        if (const auto stashed = m_stash.find(key); stashed != m_stash.end()) {
            Taken taken{nullptr, std::move(stashed->second)};
            m_stashBytes -= taken.stashed->bytes.size();
            m_stash.erase(stashed);
            m_started.insert(key);
            return taken;
        }
        auto best = m_cursors.end();
        for (auto it = m_cursors.begin(); it != m_cursors.end(); ++it) {
            // before(path, index) picks cursors that reach the member by reading forward, and the
            // highest index has the fewest members left to skip.
            if ((*it)->before(path, index) && (best == m_cursors.end() || (*it)->index() > (*best)->index()))
                best = it;
        }
        Taken taken;
        if (best != m_cursors.end()) {
            taken.cursor = std::move(*best);
            m_cursors.erase(best);
        } else if (onlyForward && std::ranges::any_of(m_busy, [&](const BusyCursor& busy) {
                       return busy.archive == archive && (!busy.from || *busy.from < index) && !busy.kept;
                   })) {
            // A cursor on its way through this member comes back soon, or keeps the member.
            m_cursorGiven.wait(lock);
            continue;
        } else {
            taken.cursor = std::make_unique<ArchiveCursor>();
        }
        // A new cursor, or one that seek will reopen, is recorded with no position, which means it
        // starts from entry 0.
        const bool fresh = !taken.cursor->before(path, index);
        m_busy.push_back({taken.cursor.get(), archive,
                          fresh ? std::nullopt : std::optional(taken.cursor->index()), false});
        m_started.insert(key);
        return taken;
    }
}

void ArchiveInputs::passing(std::size_t archive, std::uint64_t index, ByteSource& data,
                            std::optional<std::uint64_t> size) const {
    // 32 MiB caps the bytes the stash holds at once.
    constexpr std::size_t kMostStashed = std::size_t{32} << 20;
    const MemberKey key{archive, index};
    // Only members of known size up to kEagerMemberBytes that a search will open are considered.
    if (!size || *size > kEagerMemberBytes || !m_wanted.contains(key))
        return;
    {
        std::lock_guard lock(m_cursorMutex);
        // Checked under the lock, then read without it, so that decompressing does not hold up
        // other threads.
        if (m_started.contains(key) || m_stash.contains(key) || m_stashBytes + *size > kMostStashed)
            return;
    }
    // One byte more than the recorded size shows a member longer than it claims. With a size of
    // 1000, reading 1001 bytes, or fewer than 1000, leaves the member unstashed.
    std::string bytes(static_cast<std::size_t>(*size) + 1, '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        std::size_t got = 0;
        if (data.read(bytes.data() + have, bytes.size() - have, got))
            return; // its own search meets the damage and names it
        if (got == 0)
            break;
        have += got;
    }
    if (have != *size)
        return;
    bytes.resize(have);
    {
        std::lock_guard lock(m_cursorMutex);
        // Checked again, because another thread may have started or stashed the member while it
        // was read.
        if (m_started.contains(key) || m_stash.contains(key))
            return;
        m_stashBytes += bytes.size();
        m_stash.emplace(key, Stashed{std::move(bytes), data.consumed()});
    }
    // Wakes the threads waiting in takeCursor so they find the stash.
    m_cursorGiven.notify_all();
}

// Removes the cursor from the busy list and makes it idle. Past eight idle cursors, the oldest
// one, at the front, is destroyed and its archive closed.
void ArchiveInputs::giveCursor(std::unique_ptr<ArchiveCursor> cursor) const {
    // A few idle cursors are enough for the threads of a run; older ones are closed.
    constexpr std::size_t kMostIdle = 8;
    {
        std::lock_guard lock(m_cursorMutex);
        std::erase_if(m_busy, [&](const BusyCursor& busy) { return busy.cursor == cursor.get(); });
        m_cursors.push_back(std::move(cursor));
        if (m_cursors.size() > kMostIdle)
            m_cursors.erase(m_cursors.begin());
    }
    m_cursorGiven.notify_all();
}

// Marks a lent cursor as held by a member's source, so that takeCursor stops waiting on it.
void ArchiveInputs::keepsCursor(const ArchiveCursor* cursor) const {
    {
        std::lock_guard lock(m_cursorMutex);
        for (BusyCursor& busy : m_busy) {
            if (busy.cursor == cursor)
                busy.kept = true;
        }
    }
    m_cursorGiven.notify_all();
}

// Called from reading threads, so it has its own mutex, apart from the cursor pool's.
void ArchiveInputs::noteCut(const std::string& path) const {
    std::lock_guard lock(m_cutMutex);
    m_cut.push_back({ArchiveNotice::Kind::Cut, path, {}});
}

// The listing's notices come first, then each cut notice once for its kind and path.
std::vector<ArchiveNotice> ArchiveInputs::notices() const {
    std::vector<ArchiveNotice> all = m_notices;
    std::lock_guard lock(m_cutMutex);
    // An input read again (to learn its encoding) is cut again: it is named once.
    for (const ArchiveNotice& cut : m_cut) {
        if (std::ranges::none_of(all, [&cut](const ArchiveNotice& n) { return n.kind == cut.kind && n.path == cut.path; }))
            all.push_back(cut);
    }
    return all;
}

namespace {

// Gives a cursor back to the pool however the code that borrowed it ends: a cursor missing from
// the pool would keep other threads waiting for it.
class CursorLoan {
public:
    // Takes over a lent cursor until handTo passes it to a source or the loan ends.
    CursorLoan(const ArchiveInputs& inputs, std::unique_ptr<ArchiveCursor> cursor)
        : m_inputs(inputs), m_cursor(std::move(cursor)) {}
    ~CursorLoan() {
        if (m_cursor)
            m_inputs.giveCursor(std::move(m_cursor));
    }
    CursorLoan(const CursorLoan&) = delete;
    CursorLoan& operator=(const CursorLoan&) = delete;
    ArchiveCursor& operator*() const { return *m_cursor; }
    ArchiveCursor* operator->() const { return m_cursor.get(); }
    // The cursor goes with the member's source, which gives it back when done.
    void handTo(ByteSource& source) {
        // Marked kept before the move, which releases waiters. source must be the MemberSource
        // that seek made through this cursor.
        m_inputs.keepsCursor(m_cursor.get());
        static_cast<ArchiveCursor::MemberSource&>(source).keep(std::move(m_cursor), m_inputs);
    }

private:
    const ArchiveInputs& m_inputs;
    std::unique_ptr<ArchiveCursor> m_cursor;
};

// Members with a zip place are opened directly. The others come from the stash or through a lent
// cursor.
std::optional<FileError> openMember(const ArchiveInputs& inputs, const ArchiveInputs::Member& member,
                                    std::unique_ptr<ByteSource>& inner) {
    const std::string& archivePath = inputs.archivePath(member.archive);
    if (member.zip)
        return openZipMember(archivePath, *member.zip, inner);
    ArchiveInputs::Taken taken = inputs.takeCursor(member.archive, member.index);
    if (taken.stashed) {
        inner = std::make_unique<HeldMember>(std::move(taken.stashed->bytes), taken.stashed->consumed, std::nullopt);
        return std::nullopt;
    }
    CursorLoan cursor(inputs, std::move(taken.cursor));
    const ArchiveCursor::Passing passing = [&inputs, &member](std::uint64_t index, ByteSource& data,
                                                              std::optional<std::uint64_t> size) {
        inputs.passing(member.archive, index, data, size);
    };
    // passing lets the cursor stash, for other threads, wanted members it walks past.
    if (auto error = cursor->seek(archivePath, member.index, inner, &passing))
        return error;
    const auto size = cursor->memberSize();
    // An unknown or large size streams through the cursor, which the source keeps and gives back
    // when destroyed.
    if (!size || *size > kEagerMemberBytes) {
        cursor.handTo(*inner);
        return std::nullopt;
    }
    // Whole at once, however large it claims to be, and never more than it claims.
    std::string bytes(static_cast<std::size_t>(*size) + 1, '\0');
    std::size_t have = 0;
    std::optional<FileError> error;
    while (have < bytes.size()) {
        std::size_t got = 0;
        // An error or the end of data ends the read; the error is kept to follow the bytes.
        if ((error = inner->read(bytes.data() + have, bytes.size() - have, got)) || got == 0)
            break;
        have += got;
    }
    bytes.resize(have);
    const std::uint64_t consumed = inner->consumed();
    // The source that reads through the lent cursor is dropped before the loan returns that cursor
    // to the pool, at the end of the function.
    inner.reset();
    // Up to its size, the member is held in memory, with any error reported after its bytes. With
    // a size of 1000, reading 1001 bytes goes on below.
    if (have <= *size) {
        inner = std::make_unique<HeldMember>(std::move(bytes), consumed, std::move(error));
        return std::nullopt;
    }
    // More than its header said: it is read again, through a cursor of its own.
    CursorLoan own(inputs, std::make_unique<ArchiveCursor>());
    if (auto again = own->seek(archivePath, member.index, inner))
        return again;
    own.handTo(*inner);
    return std::nullopt;
}

} // namespace

// source stays null, with no error, when inputs is null or the path is neither a listed member nor
// a compressed stream. Otherwise the source is bounded, and cuts are noted on inputs.
std::optional<FileError> openInput(const ArchiveInputs* inputs, const std::string& path,
                                   std::unique_ptr<ByteSource>& source) {
    source.reset();
    if (!inputs)
        return std::nullopt;
    std::unique_ptr<ByteSource> inner;
    if (const ArchiveInputs::Member* member = inputs->memberOf(path)) {
        if (auto error = openMember(*inputs, *member, inner))
            return error;
    } else if (const StreamKind kind = streamKindOf(path); kind != StreamKind::None) {
        if (auto error = openStream(path, kind, inner))
            return error;
    } else {
        return std::nullopt;
    }
    source = std::make_unique<BoundedSource>(std::move(inner), inputs->limits(), inputs, path);
    return std::nullopt;
}

std::optional<std::string> archiveOfMember(const std::string& path) {
    if (const auto end = archiveEnd(path))
        return path.substr(0, *end);
    return std::nullopt;
}

// Copies the member searched under path into a new file through a fresh cursor and the default
// limits. Passing the limits is an error here, since no inputs collect the cut.
std::optional<FileError> extractMember(const std::string& path, const std::string& to) {
    const auto end = archiveEnd(path);
    if (!end)
        return FileError{ENOENT, "no such archive member"};
    const std::string archivePath = path.substr(0, *end);
    const std::string name = path.substr(*end + kMemberSeparator.size());
    // The last entry of that name is the member searched.
    std::optional<std::uint64_t> found;
    {
        ArchivePtr a;
        if (auto error = openArchive(archivePath, a))
            return error;
        struct archive_entry* entry = nullptr;
        // Reads every header up to the end or a failure and keeps the last regular entry of that
        // name, the same entry listArchive keeps.
        for (std::uint64_t index = 0; archive_read_next_header(a.get(), &entry) >= ARCHIVE_WARN; ++index) {
            if (isRegularEntry(entry) && entryName(entry) == name)
                found = index;
        }
    }
    if (!found)
        return FileError{ENOENT, "no such archive member"};
    ArchiveCursor cursor;
    std::unique_ptr<ByteSource> source;
    if (auto error = cursor.seek(archivePath, *found, source))
        return error;
    // Never more than the limits allow a search to read.
    source = std::make_unique<BoundedSource>(std::move(source), ExpansionLimits{}, nullptr, path);
    // O_EXCL makes an existing file at to fail with its errno; a new file gets mode 0600.
    FileHandle out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return fileErrorFromErrno(errno);
    std::vector<char> block(kArchiveBlock);
    for (;;) {
        std::size_t got = 0;
        if (auto error = source->read(block.data(), block.size(), got))
            return error;
        if (got == 0)
            break;
        // Retries on EINTR and goes on after short writes until the whole block is written.
        for (std::size_t done = 0; done < got;) {
            const ssize_t n = ::write(out.get(), block.data() + done, got - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fileErrorFromErrno(errno);
            done += static_cast<std::size_t>(n);
        }
    }
    return std::nullopt;
}

} // namespace gs::search
