#pragma once

#include "filelist/FolderWalker.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::cli {

// The files to search for the paths given on the command line: a file stays as given; a folder
// becomes the files of its tree ending in .extension ("*": every file), in the order and by the
// rules of the window's folder scan. Folders that cannot be read go to failed, in the order met.
std::vector<std::string> expandFolderArguments(const std::vector<std::string>& paths, std::string_view extension,
                                               const std::function<void(const FolderFailure&)>& failed);

} // namespace gs::cli
