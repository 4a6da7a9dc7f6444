#pragma once

#include "results/ResultSource.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// The column-aligned text layouts of the results: the saved text file and the clipboard text.
// Qt-free; runs on any thread over a source that does not change meanwhile.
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

// Writes the header line and one line per marked row, every cell padded with blanks to its
// column's width and followed by a TAB, every line ended by CR LF. shortName is the file name
// shown in the progress texts. Progress (when given) runs from 1 to the last row's value, held at
// 100; the caller reports the end. A failing stream throws ExportError.
void writeAlignedText(const ResultSource& source, std::ostream& out, const std::string& shortName,
                      const ExportProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// writeAlignedText to the file path, which is replaced only once it has been written whole. The
// progress ends with 100 and "Done.", then 0 and "Progress Bar". Throws ExportError naming the file.
void saveAlignedText(const ResultSource& source, const std::string& path, const ExportProgress& progress = {},
                     const std::atomic<bool>* cancel = nullptr);

// The clipboard text: one line per marked row, no header line, widths without the headers, each
// line without its last TAB and trailing blanks, ended by CR LF. Empty when no row is marked.
std::string clipboardText(const ResultSource& source, const std::atomic<bool>* cancel = nullptr);

// The progress text of a file being written.
std::string writingText(const std::string& shortName);

} // namespace gs::results
