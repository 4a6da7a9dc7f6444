#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading small text files (term lists, file lists) whole into UTF-8 lines. Searched files do not go
// through here: the search streams them. Qt-free; safe on any thread.
namespace gs {

// A failed file operation, numbered like the errors the user has always been shown
// (53 file not found, 70 permission denied, 76 path not found, 75 path/file access error).
struct FileError {
    int code = 0;
    std::string description;
};

FileError fileErrorFromErrno(int err);

// The whole content of a file as bytes, or the error that stopped the read.
std::optional<FileError> readFileBytes(const std::string& path, std::string& bytes);

// Splits decoded text into lines ending at LF or CR LF (a lone CR stays in its line); a line break
// at the very end adds no empty line.
std::vector<std::string> splitLines(std::string_view text);

struct LinesResult {
    std::vector<std::string> lines;
    std::optional<FileError> error; // set when the file could not be read; lines is then empty
};

// The lines of a text file, first line first, decoded to UTF-8. An empty file gives no lines.
LinesResult ReadFileToStringFSOLine(const std::string& path);

struct LoadResult {
    bool found = false; // false: the file does not exist ("File not found")
    std::vector<std::string> entries;
    std::optional<FileError> error;
};

// The lines of a term file to append to a list: lines that are empty or hold only spaces are left
// out, the others kept untrimmed.
LoadResult LoadFileIntoList(const std::string& path);
// The lines of decoded text that hold something besides spaces, as a term file's entries.
std::vector<std::string> nonBlankLines(std::string_view text);

// The entries of a list of files: lines end at CR, CR LF or LF; empty lines are entries; a break at
// the very end adds no entry.
LoadResult readListFileEntries(const std::string& path);
std::vector<std::string> splitListFileEntries(std::string_view text);

} // namespace gs
