/*
 * Reads facts about a path with stat, lstat and faccessat and maps them onto attribute bits.
 * FileAttributes gathers an EntryFacts, and attributesFromFacts turns it into those bits. The file
 * also checks bits, names, roots and errno codes.
 */
#include "filelist/FileAttributes.h"

#include "common/PathHelpers.h"
#include "common/TextDecoding.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gs {

std::uint32_t attributesFromFacts(const EntryFacts& facts) {
    std::uint32_t value = 0;
    if (facts.readOnly)
        value |= attr::kReadOnly;
    if (facts.hidden)
        value |= attr::kHidden;
    if (facts.isFolder)
        value |= attr::kFolder;
    if (facts.isRegularFile)
        value |= attr::kArchive;
    if (facts.isLink)
        value |= attr::kReparsePoint;
    return value;
}

std::optional<std::uint32_t> FileAttributes(const std::string& path) {
    // Empty paths, and paths of kMaxPathLength or more, fail before any system call.
    if (path.empty() || path.size() >= kMaxPathLength)
        return std::nullopt;
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return std::nullopt;
    struct stat self {};
    EntryFacts facts;
    facts.isFolder = S_ISDIR(target.st_mode);
    facts.isRegularFile = S_ISREG(target.st_mode);
    // stat follows links, so a link reports its target's kind; lstat then tells whether the path
    // itself is a link.
    facts.isLink = ::lstat(path.c_str(), &self) == 0 && S_ISLNK(self.st_mode);
    std::string_view name = path;
    // Trailing separators are stripped first, so /home/u/.cache/ gives .cache, which counts as
    // hidden. A lone / stays /, which does not.
    while (name.size() > 1 && name.back() == kPathSeparator)
        name.remove_suffix(1);
    if (const auto slash = name.rfind(kPathSeparator); slash != std::string_view::npos && name.size() > 1)
        name.remove_prefix(slash + 1);
    facts.hidden = !name.empty() && name.front() == '.' && name != "." && name != "..";
    // Any failure of the write check counts as read-only, not only denied access. AT_EACCESS makes
    // the check use the effective ids.
    facts.readOnly = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
    return attributesFromFacts(facts);
}

bool IsFolder(const std::string& path) {
    if (path.empty() || path.size() >= kMaxPathLength)
        return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsExistingFile(const std::string& path) {
    if (path.empty() || path.size() >= kMaxPathLength)
        return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool HasUnsafeCharacter(std::string_view name) {
    // Bytes 128 to 159 can be printable characters in other encodings, so they count only when the
    // name is valid UTF-8.
    if (!isValidUtf8(name)) {
        // Bytes of another encoding: only the control codes of every encoding count.
        return std::any_of(name.begin(), name.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 32 || byte == 127;
        });
    }
    std::size_t pos = 0;
    while (pos < name.size()) {
        const char32_t cp = nextCodePoint(name, pos);
        // Catches C0 controls, DEL and the C1 range U+0080 to U+009F.
        if (cp < 32 || (cp >= 127 && cp <= 159))
            return true;
    }
    return false;
}

bool isDriveRoot(std::string_view path) {
    // A path made only of separators, such as / or //, is a root.
    return !path.empty() && path.find_first_not_of(kPathSeparator) == std::string_view::npos;
}

bool isSkippedFolderAttributes(std::uint32_t attributes, bool driveRoot) {
    if (driveRoot)
        return false;
    constexpr std::uint32_t kProtected = attr::kFolder | attr::kSystem | attr::kHidden;
    // The comparison is exact, so a read-only or archive bit added to folder, system and hidden
    // means the folder is not skipped.
    return attributes == kProtected || attributes == (kProtected | attr::kReparsePoint);
}

FileError folderErrorFromErrno(int err) {
    switch (err) {
    case EACCES:
    case EPERM:
        return {70, "Permission denied"};
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return {76, "Path not found"};
    default:
        // Errors not named above keep fileErrorFromErrno's mapping.
        return fileErrorFromErrno(err);
    }
}

} // namespace gs
