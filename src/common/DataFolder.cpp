/*
 * Picks the folder the program reads its data from. The folder beside the executable wins when any
 * one of the listed entries exists there; otherwise ../share/gridsleuth from it, lexically
 * normalised, is used if it is a directory. For "/opt/app/bin" that gives
 * "/opt/app/share/gridsleuth". Failing both, the executable's folder is returned anyway.
 */
#include "common/DataFolder.h"

#include <filesystem>

namespace gs {

namespace {

// What the program looks for in its data folder.
constexpr const char* kDataEntries[] = {"Samples", "x/o.cjs", "HAND-M.CUR", "drag.ico"};

bool pathExists(const std::filesystem::path& path) {
    // A path that cannot be checked counts as absent instead of throwing.
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

} // namespace

std::string DataFolder(const std::string& executableFolder) {
    const std::filesystem::path beside(executableFolder);
    for (const char* entry : kDataEntries) {
        if (pathExists(beside / entry))
            return executableFolder;
    }
    std::error_code ignored;
    const std::filesystem::path shared = (beside / ".." / "share" / "gridsleuth").lexically_normal();
    if (std::filesystem::is_directory(shared, ignored)) {
        std::string folder = shared.string();
        // A trailing '/' is dropped, except when the path is the root "/" alone.
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    return executableFolder;
}

} // namespace gs
