#include "cli/FolderArguments.h"

#include "common/PathHelpers.h"
#include "filelist/FileAttributes.h"
#include "filelist/FolderScan.h"
#include "filelist/NamePattern.h"

#include <sys/stat.h>

namespace gs::cli {

namespace {

std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind(kPathSeparator);
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Takes the files a scan finds that pass the rules.
class CollectingSink final : public FolderScanSink {
public:
    CollectingSink(std::vector<search::ArchiveInputs::Input>& files, const std::string& folder,
                   const FolderRules& rules, const NamePattern& extension,
                   const std::function<void(const FolderFailure&)>& failed)
        : m_files(files), m_prefix(folder.size() + 1), m_rules(rules), m_extension(extension), m_failed(failed) {}

    void filesFound(std::vector<std::string>&& batch) override {
        for (std::string& path : batch) {
            if (wanted(path))
                m_files.push_back({std::move(path), true});
        }
    }
    void folderFailed(const FolderFailure& failure) override { m_failed(failure); }

private:
    bool wanted(const std::string& path) const {
        const std::string_view relative = std::string_view(path).substr(std::min(m_prefix, path.size()));
        const ScanFilters* filters = m_rules.filters;
        const bool archives = m_rules.archives;
        if (filters && !filters->include.empty()) {
            if (!filters->included(relative, archives) && !(archives && search::isArchiveName(relative)))
                return false;
        } else if (!m_extension.matches(baseName(path))) {
            const std::string_view name = baseName(path);
            const bool taken = archives && (search::isArchiveName(name) ||
                                            (search::streamKindOf(name) != search::StreamKind::None &&
                                             m_extension.matches(search::withoutCompressionSuffix(name))));
            if (!taken)
                return false;
        }
        if (filters && filters->excluded(relative, archives))
            return false;
        if (filters && filters->needsStatus()) {
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0 || !filters->statusPasses(info))
                return false;
        }
        return true;
    }

    std::vector<search::ArchiveInputs::Input>& m_files;
    const std::size_t m_prefix; // the folder and its separator, cut to give the relative path
    const FolderRules& m_rules;
    const NamePattern& m_extension;
    const std::function<void(const FolderFailure&)>& m_failed;
};

} // namespace

std::vector<search::ArchiveInputs::Input> expandFolderArguments(const std::vector<std::string>& paths,
                                                                const FolderRules& rules,
                                                                const std::function<void(const FolderFailure&)>& failed) {
    const NamePattern extension(FolderScan::patternForExtension(rules.extension));
    // Archives and name patterns need every name; the extension is then checked here.
    const bool everyName = rules.archives || (rules.filters && !rules.filters->include.empty());
    const std::string pattern = everyName ? "*.*" : FolderScan::patternForExtension(rules.extension);
    std::vector<search::ArchiveInputs::Input> files;
    for (const std::string& path : paths) {
        if (!IsFolder(path)) {
            files.push_back({path, false});
            continue;
        }
        // The scan adds its own separator to the folder it is given.
        std::string folder = path;
        while (folder.size() > 1 && folder.back() == kPathSeparator)
            folder.pop_back();
        CollectingSink sink(files, folder == "/" ? std::string() : folder, rules, extension, failed);
        FolderScan(folder, pattern).run(sink);
    }
    return files;
}

bool memberWanted(std::string_view memberName, const FolderRules& rules) {
    const ScanFilters* filters = rules.filters;
    if (filters && !filters->include.empty()) {
        if (!filters->included(memberName, false))
            return false;
    } else if (!NamePattern(FolderScan::patternForExtension(rules.extension)).matches(baseName(memberName))) {
        return false;
    }
    return !(filters && filters->excluded(memberName, false));
}

} // namespace gs::cli
