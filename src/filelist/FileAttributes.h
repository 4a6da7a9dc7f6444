#pragma once

#include "common/TextFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The file tests of the folder scan, over POSIX. Attribute values follow the numbering the scan's
// rules are written in: read-only 1, hidden 2, system 4, folder 16, archive 32, reparse point 1024.
// Qt-free; safe on any thread.
namespace gs {

namespace attr {
inline constexpr std::uint32_t kReadOnly = 1;
inline constexpr std::uint32_t kHidden = 2;
inline constexpr std::uint32_t kSystem = 4;
inline constexpr std::uint32_t kFolder = 16;
inline constexpr std::uint32_t kArchive = 32;
inline constexpr std::uint32_t kReparsePoint = 1024;
} // namespace attr

// Paths this long (in bytes) or longer are not handed to the file system: it would refuse them.
// Subfolder names are held to the same limit.
inline constexpr std::size_t kMaxPathLength = 4096;

// Attributes of one entry, from what the system reports:
//   folder: a directory (links followed); archive: a regular file (links followed);
//   reparse point: the name itself is a symbolic link; hidden: the name starts with ".";
//   read-only: this user may not write to it; system: never set here.
struct EntryFacts {
    bool isFolder = false;
    bool isRegularFile = false;
    bool isLink = false;
    bool hidden = false;
    bool readOnly = false;
};
std::uint32_t attributesFromFacts(const EntryFacts& facts);

// The attribute value of a path; nothing when the path cannot be examined (missing, dangling link).
std::optional<std::uint32_t> FileAttributes(const std::string& path);

// True when the path's attributes include the folder bit; any failure gives false.
bool IsFolder(const std::string& path);

// True when the path names an existing regular file (links followed). Folders, FIFOs, sockets and
// devices give false, and so does a path the system would refuse for its length.
bool IsExistingFile(const std::string& path);

// True when a folder name must not be entered: it holds a control character (below 32, or 127 to
// 159). A name that is not valid UTF-8 is entered unless it holds a byte below 32 or 127, the control
// codes of every encoding.
bool HasUnsafeCharacter(std::string_view name);

// True for the root of the file system ("/", or any run of separators).
bool isDriveRoot(std::string_view path);

// Folders with exactly these attributes (folder + system + hidden, with or without a reparse point)
// are not descended into, except a drive root.
bool isSkippedFolderAttributes(std::uint32_t attributes, bool driveRoot);

// The error a folder listing failed with: 70 permission denied, 76 path not found, or another.
FileError folderErrorFromErrno(int err);

} // namespace gs
