#pragma once

#include "common/TextFile.h"

#include <optional>
#include <string>

// The list and term files a script hands the command line: regular files, pipes, process
// substitutions and "-" for standard input. Unlike the window, which never waits on a file, the
// command line reads each of them to its end, waiting for a writer as cat does.
namespace gs::cli {

// The whole content of path ("-": standard input) as bytes, however it arrives.
std::optional<FileError> readInputBytes(const std::string& path, std::string& bytes);

// The entries of a list of files, split as the window's list import splits them.
LoadResult readFileListInput(const std::string& path);

// The non-blank lines of a term file, kept untrimmed.
LoadResult readTermListInput(const std::string& path);

} // namespace gs::cli
