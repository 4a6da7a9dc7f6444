/*
 * Reads the window's command line into paths and into the help, version and error answers, and
 * tells beforehand whether only a text answer is asked for. resolvePaths then makes the paths
 * absolute and normal and keeps only those that exist. Only the first unknown option goes into
 * error; later ones are passed over.
 */
#include "appcore/WindowArguments.h"

#include "common/PathHelpers.h"

#include <filesystem>

namespace gs::app {

const char* const kWindowUsage =
    "Usage: gridsleuth [OPTION]... [FILE|FOLDER]...\n"
    "Opens the window for finding text in many files at once. The files given are added to the\n"
    "file list; a folder adds every file of its tree, as dropping it onto the list does.\n"
    "\n"
    "Options:\n"
    "  --help       show this text\n"
    "  --version    show the program's version\n"
    "\n"
    "The window's options are kept in ~/.config/Ferncrest/Ferncrest.ini. Searches from scripts:\n"
    "see gridsleuth-cli(1).\n";

WindowArguments parseWindowArguments(const std::vector<std::string>& args) {
    WindowArguments result;
    bool onlyPaths = false;
    for (const std::string& arg : args) {
        // After "--", every word is a path; so are a lone "-" and any word not starting with "-".
        // Empty arguments are dropped.
        if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!arg.empty())
                result.paths.push_back(arg);
        } else if (arg == "--") {
            onlyPaths = true;
        } else if (arg == "--help" || arg == "-h") {
            result.help = true;
        } else if (arg == "--version") {
            result.version = true;
        } else if (!result.error) {
            result.error = "unknown option " + arg;
        }
    }
    return result;
}

bool asksForTextOnly(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        // The scan stops at "--", so a file named --help given after it is not taken for the
        // option.
        if (arg == "--")
            return false;
        if (arg == "--help" || arg == "-h" || arg == "--version")
            return true;
    }
    return false;
}

std::vector<std::string> resolvePaths(const std::vector<std::string>& paths, const std::string& currentFolder,
                                      std::vector<std::string>& missing) {
    std::vector<std::string> resolved;
    for (const std::string& path : paths) {
        std::filesystem::path full(path);
        if (full.is_relative())
            full = std::filesystem::path(currentFolder) / full;
        std::string text = full.lexically_normal().string();
        // Drops the separator that lexically_normal keeps at the end of a folder such as "data/",
        // but leaves a root that is just the separator.
        if (text.size() > 1 && text.back() == kPathSeparator)
            text.pop_back();
        if (FileExists(text))
            resolved.push_back(std::move(text));
        else
            missing.push_back(path);
    }
    return resolved;
}

} // namespace gs::app
