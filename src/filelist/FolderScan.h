#pragma once

#include "filelist/FolderWalker.h"
#include "filelist/NamePattern.h"
#include "filelist/ScanSelection.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One scan of a folder tree for the files to add to the file list. Runs wholly on the thread that
// calls run(), typically a worker; hands the files over in batches, in file-list order.
namespace gs {

// Receives a scan's results on the scanning thread.
class FolderScanSink {
public:
    virtual ~FolderScanSink() = default;
    // The next files, in the order they go to the end of the file list; never empty.
    virtual void filesFound(std::vector<std::string>&& batch) = 0;
    virtual void folderFailed(const FolderFailure& failure) { (void)failure; }
};

// A view lays out all its rows again for each insertion, so a large list wants few, large batches;
// the delay keeps the first files of a scan coming quickly.
struct FolderScanBatching {
    std::size_t maxFiles = 32768;           // hand over once this many are waiting
    std::chrono::milliseconds maxDelay{50}; // or once the oldest waiting file is this old
};

class FolderScan {
public:
    // pattern: the file-name pattern, e.g. "*.csv" or "*.*" for every file. folder: the chosen
    // folder, with or without a trailing separator.
    FolderScan(std::string folder, std::string_view pattern);
    // Takes the files that selection wants, which also gives the listing pattern.
    FolderScan(std::string folder, std::shared_ptr<const ScanSelection> selection);

    // The pattern for an extension typed by the user, exactly as typed: "csv" gives "*.csv", "*"
    // gives "*.*".
    static std::string patternForExtension(std::string_view extension);

    void setBatching(const FolderScanBatching& batching) { m_batching = batching; }

    // Scans the folder and every subfolder, level by level, and passes every matching regular file
    // to sink, leaving out names starting with "~" and plain hidden files. Returns false when stop
    // was set before the scan ended (files found until then have been passed on).
    bool run(FolderScanSink& sink, const std::atomic<bool>* stop = nullptr) const;

private:
    std::string m_folder;
    NamePattern m_pattern;
    std::shared_ptr<const ScanSelection> m_selection; // null: the pattern alone decides
    FolderScanBatching m_batching;
};

} // namespace gs
