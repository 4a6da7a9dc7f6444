#pragma once

#include "common/TextFile.h"
#include "filelist/NamePattern.h"

#include <atomic>
#include <string>
#include <vector>

// Walking folder trees level by level: the folder list of a scan and, optionally, the files of
// each folder in the same pass. Qt-free; runs on whatever thread calls it.
namespace gs {

struct FolderFailure {
    std::string folder; // as held in the folder list, ending in a separator
    FileError error;
};

// Receives what a walk finds, on the walking thread, in folder-list order.
class FolderWalkVisitor {
public:
    virtual ~FolderWalkVisitor() = default;
    // A folder that stays in the folder list; called before that folder's files.
    virtual void folderKept(const std::string& folder) { (void)folder; }
    // A file to add to the file list, already normalised.
    virtual void fileFound(std::string path) { (void)path; }
    // A folder whose listing failed. Permission denied (70) and path not found (76) drop the folder
    // from the list; other failures leave it in, though its files cannot be listed either.
    virtual void folderFailed(const FolderFailure& failure) { (void)failure; }
};

struct FolderWalkOptions {
    bool recurse = true;                // false: only the direct subfolders of the starting folders
    const NamePattern* files = nullptr; // also list the files matching this (none when null)
};

// Builds the folder list: the starting folders, then all their direct subfolders, then all folders
// two levels down, and so on; a parent's children in the order the file system lists them. A
// folder reached a second time (through links) is not listed again, so link cycles end.
class FolderWalker {
public:
    explicit FolderWalker(FolderWalkOptions options) : m_options(options) {}

    // folders each end in a separator. Returns false when stop was set before the walk ended.
    bool walk(const std::vector<std::string>& folders, FolderWalkVisitor& visitor,
              const std::atomic<bool>* stop = nullptr) const;

private:
    FolderWalkOptions m_options;
};

// Extends folders (each ending in a separator) in place with their subfolders, level by level (all
// levels when recurse is set). Returns the folders whose listing failed.
std::vector<FolderFailure> GetSubDirectories2016(std::vector<std::string>& folders, bool recurse);

// The names of the regular files in folder that match pattern, in listing order; subfolders,
// FIFOs, sockets and devices are left out; hidden files are included. None when the folder cannot
// be listed.
std::vector<std::string> ListFolderFiles(std::string folder, const NamePattern& pattern);

} // namespace gs
