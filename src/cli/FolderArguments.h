#pragma once

#include "cli/ScanFilters.h"
#include "filelist/FolderWalker.h"
#include "search/ArchiveInputs.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::cli {

// How folder operands are turned into files.
struct FolderRules {
    std::string_view extension = "csv"; // as typed; "*": every file
    const ScanFilters* filters = nullptr;
    // Compressed files count by their name without the compression suffix, and archives are taken
    // whatever their extension (their members are then filtered by name).
    bool archives = false;
};

// The files to search for the paths given on the command line: a file stays as given; a folder
// becomes the files of its tree ending in .extension ("*": every file) that pass the filters, in the
// order and by the rules of the window's folder scan. Folders that cannot be read go to failed, in
// the order met. Each input says whether a folder scan found it.
std::vector<search::ArchiveInputs::Input> expandFolderArguments(const std::vector<std::string>& paths,
                                                                const FolderRules& rules,
                                                                const std::function<void(const FolderFailure&)>& failed);

// Whether an archive member found through a folder scan is searched: by the extension and the
// name patterns, as files of the folder are.
bool memberWanted(std::string_view memberName, const FolderRules& rules);

} // namespace gs::cli
