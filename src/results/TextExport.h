#pragma once

#include "results/ResultSource.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// The column-aligned text layouts of the results: the saved text file and the clipboard text.
// Cells are written as they are, except that in the rows of records each line break is written as
// kLineBreakMark (CellText.h). Qt-free; runs on any thread over a source that does not change meanwhile.
namespace gs::results {

// An export stopped because its cancel flag was set.
class ExportCancelled : public std::runtime_error {
public:
    ExportCancelled() : std::runtime_error("The export was cancelled") {}
};

// The progress bar's value (0 to 100) and text.
using ExportProgress = std::function<void(double value, const std::string& text)>;

// The width of every column in characters: the longest cell of any row, marked or not, and the
// header when withHeaders.
std::vector<std::size_t> columnWidths(const ResultSource& source, bool withHeaders,
                                      const std::atomic<bool>* cancel = nullptr);

// Called with the size in bytes of the text once the column widths are known, before anything is
// written; it throws to write nothing.
using SizeCheck = std::function<void(std::uint64_t bytes)>;

// Writes the header line and one line per marked row, every cell padded with blanks to its
// column's width and followed by a TAB, every line ended by CR LF. shortName is the file name
// shown in the progress texts. Progress (when given) runs from 1 to the last row's value, held at
// 100; the caller reports the end. A failing stream throws ExportError.
void writeAlignedText(const ResultSource& source, std::ostream& out, const std::string& shortName,
                      const ExportProgress& progress = {}, const std::atomic<bool>* cancel = nullptr,
                      const SizeCheck& checkSize = {});

// The bytes writeAlignedText writes for these column widths (as columnWidths gives them with headers).
std::uint64_t alignedTextSize(const ResultSource& source, const std::vector<std::size_t>& widths,
                              const std::atomic<bool>* cancel = nullptr);

// The bytes free for this user on the file system that holds path (a file or a folder), or of an
// open file; nothing when that cannot be known.
using FreeSpace = std::function<std::optional<std::uint64_t>(const std::string& path)>;
std::optional<std::uint64_t> freeSpaceAt(const std::string& path);
std::optional<std::uint64_t> freeSpaceOf(int fd);

// Throws ExportError naming both sizes when a file of bytes does not fit into free (when known).
// what names the file at the start of the message ("The file /a/b.txt").
void checkRoom(std::uint64_t bytes, std::optional<std::uint64_t> free, const std::string& what);

// writeAlignedText to the file path, which is replaced only once it has been written whole. The
// progress ends with 100 and "Done.", then 0 and "Progress Bar". Throws ExportError naming the file,
// before anything is written when the text would not fit into the free space of the file's file
// system (freeSpace, by default freeSpaceAt, is asked about the file being written).
void saveAlignedText(const ResultSource& source, const std::string& path, const ExportProgress& progress = {},
                     const std::atomic<bool>* cancel = nullptr, const FreeSpace& freeSpace = freeSpaceAt);

// The clipboard text: one line per marked row, no header line, widths without the headers, each
// line without its last TAB and trailing blanks, ended by CR LF. Empty when no row is marked.
std::string clipboardText(const ResultSource& source, const std::atomic<bool>* cancel = nullptr);

// The progress text of a file being written.
std::string writingText(const std::string& shortName);

} // namespace gs::results
