#include "cli/FolderArguments.h"

#include "common/PathHelpers.h"
#include "filelist/FileAttributes.h"
#include "filelist/FolderScan.h"

namespace gs::cli {

namespace {

class CollectingSink final : public FolderScanSink {
public:
    CollectingSink(std::vector<std::string>& files, const std::function<void(const FolderFailure&)>& failed)
        : m_files(files), m_failed(failed) {}

    void filesFound(std::vector<std::string>&& batch) override {
        m_files.insert(m_files.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    }
    void folderFailed(const FolderFailure& failure) override { m_failed(failure); }

private:
    std::vector<std::string>& m_files;
    const std::function<void(const FolderFailure&)>& m_failed;
};

} // namespace

std::vector<std::string> expandFolderArguments(const std::vector<std::string>& paths, std::string_view extension,
                                               const std::function<void(const FolderFailure&)>& failed) {
    const std::string pattern = FolderScan::patternForExtension(extension);
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        if (!IsFolder(path)) {
            files.push_back(path);
            continue;
        }
        // The scan adds its own separator to the folder it is given.
        std::string folder = path;
        while (folder.size() > 1 && folder.back() == kPathSeparator)
            folder.pop_back();
        CollectingSink sink(files, failed);
        FolderScan(folder, pattern).run(sink);
    }
    return files;
}

} // namespace gs::cli
