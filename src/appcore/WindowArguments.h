#pragma once

#include <optional>
#include <string>
#include <vector>

// The window's command line, once the toolkit has taken its own options: files and folders to put
// in the file list, and the two answers given without opening a window. Qt-free.
namespace gs::app {

struct WindowArguments {
    bool help = false;
    bool version = false;
    std::vector<std::string> paths;   // in the order given
    std::optional<std::string> error; // one line naming the bad option
};

WindowArguments parseWindowArguments(const std::vector<std::string>& args);

// True when the arguments ask for --help or --version, which are answered before the toolkit
// starts, so that no display is needed for them.
bool asksForTextOnly(const std::vector<std::string>& args);

// The paths for the file list: relative ones made absolute against currentFolder, "." and ".."
// resolved, a trailing separator dropped. Paths that name nothing go to missing, as given.
std::vector<std::string> resolvePaths(const std::vector<std::string>& paths, const std::string& currentFolder,
                                      std::vector<std::string>& missing);

extern const char* const kWindowUsage;

} // namespace gs::app
