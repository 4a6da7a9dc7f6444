#pragma once

#include "filelist/FolderWalker.h"
#include "filelist/ScanSelection.h"
#include "search/ArchiveInputs.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gs::cli {

// The files to search for the paths given on the command line: a file stays as given; a folder
// becomes the files of its tree that the selection takes (by default those ending in .csv), in the
// order and by the rules of the window's folder scan. Folders that cannot be read go to failed, in
// the order met. Each input says whether a folder scan found it.
std::vector<search::ArchiveInputs::Input>
expandFolderArguments(const std::vector<std::string>& paths, const std::shared_ptr<const ScanSelection>& selection,
                      const std::function<void(const FolderFailure&)>& failed);

} // namespace gs::cli
