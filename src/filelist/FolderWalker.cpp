/*
 * Walks folder trees breadth-first for a visitor: the starting folders first, then each level
 * below, so the visitor receives folders (and, when a name pattern is given, their files) in
 * folder-list order. Walk holds one walk's state: a queue of pending folders with their depth, and
 * a set of device and inode pairs that keeps a folder reached twice through links from being
 * listed again. Each folder is read once with readdir. For each name, examine decides whether it
 * is a folder, a file or neither, and calls stat only when the listing type is not enough.
 * GetSubDirectories2016 runs a walk that only collects folders, and ListFolderFiles reuses examine
 * to list one folder's matching files.
 */
#include "filelist/FolderWalker.h"

#include "common/PathHelpers.h"
#include "common/TextDecoding.h"
#include "filelist/FileAttributes.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace gs {

namespace {

// A stop request is looked at once per folder and every so many entries of a large one.
constexpr unsigned kStopCheckEvery = 1024;

enum class EntryKind { Other, Folder, File };

// Device and inode are filled only when the name was stat'ed, so they stay zero for a plain file
// or a folder taken on the listing's word.
struct Entry {
    EntryKind kind = EntryKind::Other;
    bool isLink = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// What one listed name is, links followed. The listing's own type saves a call for plain files;
// folders are examined in full because the cycle guard needs their identity. A dangling link or a
// name that vanished since the listing is Other.
Entry examine(int dirFd, const dirent& ent, bool needFolderIdentity) {
    Entry entry;
    unsigned char type = ent.d_type;
    entry.isLink = type == DT_LNK;
    if (type == DT_REG)
        entry.kind = EntryKind::File;
    // Only the cases where the listing type is not enough cost a stat that follows links; plain
    // files, and folders when their identity is not needed, take their kind from the listing
    // alone.
    if (type == DT_UNKNOWN || type == DT_LNK || (type == DT_DIR && needFolderIdentity)) {
        struct stat info {};
        // A failed stat, as for a dangling link, returns the default Other entry, so the name is
        // neither listed nor descended.
        if (::fstatat(dirFd, ent.d_name, &info, 0) != 0)
            return {};
        entry.kind = S_ISDIR(info.st_mode)   ? EntryKind::Folder
                     : S_ISREG(info.st_mode) ? EntryKind::File
                                             : EntryKind::Other;
        entry.device = info.st_dev;
        entry.inode = info.st_ino;
        // With no listing type, the link flag needs a second stat that does not follow links.
        if (type == DT_UNKNOWN) {
            struct stat self {};
            entry.isLink = ::fstatat(dirFd, ent.d_name, &self, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(self.st_mode);
        }
    } else if (type == DT_DIR) {
        entry.kind = EntryKind::Folder;
    }
    return entry;
}

// Uses the effective ids (AT_EACCESS); the result feeds the read-only fact of folders and the
// dot-file rule for files.
bool writable(int dirFd, const char* name) {
    return ::faccessat(dirFd, name, W_OK, AT_EACCESS) == 0;
}

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
    // Mixes inode and device into one 64-bit value; inode 5 on device 2 hashes the value 157.
    // Collisions cost only a comparison, since equality checks both fields.
    std::size_t operator()(const FolderId& id) const {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 31u +
                                          static_cast<std::uint64_t>(id.device));
    }
};

// Depth 0 marks a starting folder, which descends treats differently from folders found by the
// walk.
struct Queued {
    std::string folder;
    int depth = 0;
};

// Single use: run fills the queue and the seen set and never clears them.
class Walk {
public:
    Walk(const FolderWalkOptions& options, FolderWalkVisitor& visitor, const std::atomic<bool>* stop)
        : m_options(options), m_visitor(visitor), m_stop(stop) {}

    bool run(const std::vector<std::string>& folders) {
        for (const std::string& folder : folders) {
            struct stat info {};
            // Starting folders enter the seen set so that a link back to one is not listed again
            // below it; a path that is too long or not a folder is still queued and left to visit.
            if (folder.size() < kMaxPathLength && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                m_seen.insert({info.st_dev, info.st_ino});
            m_queue.push_back({folder, 0});
        }
        while (!m_queue.empty()) {
            if (stopRequested())
                return false;
            Queued next = std::move(m_queue.front());
            m_queue.pop_front();
            if (!visit(next))
                return false;
        }
        return true;
    }

private:
    bool stopRequested() const { return m_stop && m_stop->load(std::memory_order_relaxed); }

    // A starting folder may be anything the caller was given; deeper folders were checked when found.
    bool descends(const Queued& item) const {
        // Deeper folders were queued only by a parent that descended; with recurse off they do not
        // descend in turn, so the walk lists exactly one level below the starting folders.
        if (item.depth > 0)
            return m_options.recurse;
        if (!IsFolder(item.folder) || item.folder.size() >= kMaxPathLength)
            return false;
        const bool root = isDriveRoot(item.folder);
        // A drive root always descends; other starting folders pass the same skip check as
        // subfolders, with plain folder attributes assumed when theirs cannot be read.
        return root || !isSkippedFolderAttributes(FileAttributes(item.folder).value_or(attr::kFolder), root);
    }

    // Returns false when stopped.
    bool visit(const Queued& item) {
        const std::string& folder = item.folder;
        const bool descend = descends(item);
        const bool listFiles = m_options.files != nullptr;
        // Nothing is needed from the folder, so it is kept without being opened and no failure can
        // be reported for it.
        if (!descend && !listFiles) {
            m_visitor.folderKept(folder);
            return true;
        }
        DIR* dir = folder.size() < kMaxPathLength ? ::opendir(folder.c_str()) : nullptr;
        if (!dir) {
            const int err = folder.size() < kMaxPathLength ? errno : ENAMETOOLONG;
            // A failure is reported only when the folder was to be descended; when reportFailure
            // returns false, the folder is dropped entirely.
            if (descend && !reportFailure(folder, err))
                return true;
            m_visitor.folderKept(folder); // its files cannot be listed either
            return true;
        }
        const int dirFd = ::dirfd(dir);
        // Paths of files are built from the folder without its trailing separator, then normalised,
        // which also mends the doubled separator of a root folder.
        const std::string base = folder.substr(0, folder.size() - 1);
        std::vector<std::string> subfolders;
        std::vector<std::string> files;
        unsigned sinceCheck = 0;
        int readError = 0;
        for (;;) {
            // sinceCheck is bumped before the test, so the first check falls on the 1024th entry;
            // the directory is closed before returning false.
            if (++sinceCheck == kStopCheckEvery) {
                sinceCheck = 0;
                if (stopRequested()) {
                    ::closedir(dir);
                    return false;
                }
            }
            // readdir returns null both at the end and on error, so errno is cleared first; only a
            // nonzero errno tells the two apart.
            errno = 0;
            const dirent* ent = ::readdir(dir);
            if (!ent) {
                readError = errno;
                break;
            }
            const std::string_view name = ent->d_name;
            if (name == "." || name == "..")
                continue;
            // Folder identity is fetched only when descending, since only then can a folder be
            // queued.
            const Entry entry = examine(dirFd, *ent, descend);
            if (entry.kind == EntryKind::Folder && descend)
                addSubfolder(folder, name, entry, dirFd, subfolders);
            else if (entry.kind == EntryKind::File && listFiles)
                addFile(base, name, entry, dirFd, files);
        }
        ::closedir(dir);
        // Subfolders found before a failure stay in the list, as in a listing that stops part-way.
        for (std::string& sub : subfolders)
            m_queue.push_back({std::move(sub), item.depth + 1});
        // A read error is reported after the subfolders were queued; if it drops the folder,
        // folderKept is not called and the files already gathered are discarded.
        if (readError != 0 && !reportFailure(folder, readError))
            return true;
        m_visitor.folderKept(folder);
        for (std::string& file : files)
            m_visitor.fileFound(std::move(file));
        return true;
    }

    // Reports a failed listing; returns whether the folder stays in the list.
    bool reportFailure(const std::string& folder, int err) {
        FolderFailure failure{folder, folderErrorFromErrno(err)};
        const bool stays = failure.error.code != 70 && failure.error.code != 76;
        m_visitor.folderFailed(failure);
        return stays;
    }

    void addSubfolder(const std::string& folder, std::string_view name, const Entry& entry, int dirFd,
                      std::vector<std::string>& subfolders) {
        if (name.size() >= kMaxPathLength || HasUnsafeCharacter(name))
            return;
        std::string child = folder;
        child += name;
        child += kPathSeparator;
        if (child.size() >= kMaxPathLength) // the system would refuse the path: not a folder to us
            return;
        // The identity is recorded before the attribute check, so a folder skipped here is also
        // marked seen, and a second path to it is skipped too.
        if (!m_seen.insert({entry.device, entry.inode}).second)
            return;
        const std::string nameText(name);
        EntryFacts facts;
        facts.isFolder = true;
        facts.isLink = entry.isLink;
        // A leading dot counts as hidden and lack of write access as read-only; these facts go
        // through the same skip rule as starting folders, with root false.
        facts.hidden = name.front() == '.';
        facts.readOnly = !writable(dirFd, nameText.c_str());
        if (isSkippedFolderAttributes(attributesFromFacts(facts), false))
            return;
        subfolders.push_back(std::move(child));
    }

    void addFile(const std::string& base, std::string_view name, const Entry& entry, int dirFd,
                 std::vector<std::string>& files) const {
        // Names starting with ~ are never listed; the pattern is tested before any path is built,
        // so non-matches cost no string work.
        if (name.front() == '~' || !m_options.files->matches(name))
            return;
        std::string path = base;
        path += kPathSeparator;
        path += name;
        if (path.size() >= kMaxPathLength)
            return;
        // Exactly hidden + archive (a plain, writable dot-file) is left out.
        if (name.front() == '.' && !entry.isLink && writable(dirFd, std::string(name).c_str()))
            return;
        files.push_back(NormalizePath(path));
    }

    const FolderWalkOptions& m_options;
    FolderWalkVisitor& m_visitor;
    const std::atomic<bool>* m_stop;
    std::deque<Queued> m_queue;
    std::unordered_set<FolderId, FolderIdHash> m_seen;
};

// The base class ignores found files, so only kept folders and failures are gathered.
class FolderListCollector : public FolderWalkVisitor {
public:
    void folderKept(const std::string& folder) override { folders.push_back(folder); }
    void folderFailed(const FolderFailure& failure) override { failures.push_back(failure); }
    std::vector<std::string> folders;
    std::vector<FolderFailure> failures;
};

} // namespace

bool FolderWalker::walk(const std::vector<std::string>& folders, FolderWalkVisitor& visitor,
                        const std::atomic<bool>* stop) const {
    return Walk(m_options, visitor, stop).run(folders);
}

std::vector<FolderFailure> GetSubDirectories2016(std::vector<std::string>& folders, bool recurse) {
    FolderListCollector collector;
    FolderWalker({.recurse = recurse, .files = nullptr}).walk(folders, collector);
    // The kept list replaces the input: the starting folders that were not dropped, then their
    // subfolders level by level.
    folders = std::move(collector.folders);
    return std::move(collector.failures);
}

std::vector<std::string> ListFolderFiles(std::string folder, const NamePattern& pattern) {
    std::vector<std::string> names;
    // An empty folder becomes the separator alone.
    if (folder.empty() || folder.back() != kPathSeparator)
        folder += kPathSeparator;
    if (folder.size() >= kMaxPathLength)
        return names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    const int dirFd = ::dirfd(dir);
    while (const dirent* ent = ::readdir(dir)) {
        const std::string_view name = ent->d_name;
        if (name == "." || name == ".." || !pattern.matches(name))
            continue;
        // No identity is needed, so folders are not stat'ed; the length test drops names whose
        // full path would reach kMaxPathLength.
        if (examine(dirFd, *ent, false).kind == EntryKind::File && folder.size() + name.size() < kMaxPathLength)
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace gs
