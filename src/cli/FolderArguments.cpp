/*
 * Turns the command line's paths into the inputs to search. A path that is not a folder passes
 * through, marked as not found by a scan. A folder is handed to a folder scan, and a private sink
 * appends the batches the scan finds to the same list, marked as scanned. Folder failures are
 * forwarded to the caller's callback as the scan reports them.
 */
#include "cli/FolderArguments.h"

#include "common/PathHelpers.h"
#include "filelist/FileAttributes.h"
#include "filelist/FolderScan.h"

namespace gs::cli {

namespace {

// Takes the files a scan finds; the scan has applied the selection.
class CollectingSink final : public FolderScanSink {
public:
    // Holds references to the caller's list and callback, so it lives only inside one iteration of
    // expandFolderArguments's loop, which makes a fresh sink for each folder.
    CollectingSink(std::vector<search::ArchiveInputs::Input>& files,
                   const std::function<void(const FolderFailure&)>& failed)
        : m_files(files), m_failed(failed) {}

    void filesFound(std::vector<std::string>&& batch) override {
        // The batch is taken as an rvalue, so each path is moved rather than copied; appending
        // keeps the results in argument order.
        for (std::string& path : batch)
            m_files.push_back({std::move(path), true});
    }
    void folderFailed(const FolderFailure& failure) override { m_failed(failure); }

private:
    std::vector<search::ArchiveInputs::Input>& m_files;
    const std::function<void(const FolderFailure&)>& m_failed;
};

} // namespace

std::vector<search::ArchiveInputs::Input>
expandFolderArguments(const std::vector<std::string>& paths, const std::shared_ptr<const ScanSelection>& selection,
                      const std::function<void(const FolderFailure&)>& failed) {
    std::vector<search::ArchiveInputs::Input> files;
    for (const std::string& path : paths) {
        // Anything IsFolder rejects, including a path that does not exist, is kept as a plain file
        // input.
        if (!IsFolder(path)) {
            files.push_back({path, false});
            continue;
        }
        // The scan adds its own separator to the folder it is given.
        std::string folder = path;
        // Trailing separators are trimmed, but size > 1 keeps a lone root separator: "data//"
        // becomes "data", while a single separator stays as it is.
        while (folder.size() > 1 && folder.back() == kPathSeparator)
            folder.pop_back();
        CollectingSink sink(files, failed);
        FolderScan(folder, selection).run(sink);
    }
    return files;
}

} // namespace gs::cli
