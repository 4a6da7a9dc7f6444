#pragma once

#include "results/ResultSource.h"
#include "results/TextExport.h"

#include <atomic>
#include <string>

// The marked rows of the results written as records: CSV (RFC 4180) or JSON Lines, each row's
// "Line contents" split into the fields of its file's header line. Qt-free; runs on any thread.
namespace gs::results {

enum class RecordFormat { Csv, JsonLines };

// Writes the rows to path, which is replaced only once it has been written whole. The columns are
// found by their headers ("Results", "Line number", "Term", "Line contents"): a row without a line
// number has an empty line (null in JSON), one without contents no fields. Progress as
// saveAlignedText's. Throws ExportError naming the file, ExportCancelled when cancelled.
void saveRecords(const ResultSource& source, const std::string& path, RecordFormat format,
                 const ExportProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

} // namespace gs::results
