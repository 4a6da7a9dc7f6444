/*
 * Decides which files a folder scan takes and, when archives are searched, which of their members
 * are searched, from extensions, shell patterns, include and exclude filters and checks on file
 * status. The constructor turns each extension into a NamePattern once and picks the pattern the
 * folder listing is narrowed to. fileWanted checks a file's name first, then its exclusions, then
 * its status. memberWanted applies the same name rules to an archive's members, but with no
 * archive exception and no status check.
 */
#include "filelist/ScanSelection.h"

#include "common/PathHelpers.h"
#include "filelist/FolderScan.h"
#include "search/CompressedInput.h"

#include <sys/stat.h>

namespace gs {

namespace {

// The part after the last kPathSeparator, or the whole path when there is none: "a/b.csv" gives
// "b.csv".
std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind(kPathSeparator);
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isPattern(std::string_view entry) {
    // "*" alone stays an extension; "a?.csv" and "[ab].txt" are patterns, while "csv" is an
    // extension.
    return entry != "*" && entry.find_first_of("*?[") != std::string_view::npos;
}

} // namespace

NameChoice parseExtensionAnswer(std::string_view answer) {
    NameChoice choice;
    for (std::string& entry : splitEntries(answer, true))
        (isPattern(entry) ? choice.patterns : choice.extensions).push_back(std::move(entry));
    return choice;
}

ScanSelection::ScanSelection(FolderRules rules) : m_rules(std::move(rules)) {
    for (const std::string& extension : m_rules.names.extensions)
        m_extensions.emplace_back(FolderScan::patternForExtension(extension));
    const ScanFilters& filters = m_rules.filters;
    // Archives, several extensions and name patterns need every name; the names are then checked here.
    const bool oneExtension = m_rules.names.extensions.size() == 1 && m_rules.names.patterns.empty() &&
                              !m_rules.archives && filters.include.empty();
    m_listingPattern =
        oneExtension ? FolderScan::patternForExtension(m_rules.names.extensions.front()) : std::string("*.*");
    // The listing alone decides only when nothing else could reject a listed file: no exclusions
    // and no status check.
    m_listingDecides = oneExtension && filters.exclude.empty() && !filters.needsStatus();
}

bool ScanSelection::extensionMatches(std::string_view name) const {
    for (const NamePattern& extension : m_extensions) {
        if (extension.matches(name))
            return true;
    }
    return false;
}

bool ScanSelection::patternMatches(std::string_view relative, bool archives) const {
    for (const std::string& pattern : m_rules.names.patterns) {
        if (ScanFilters::globMatches(pattern, relative, archives))
            return true;
    }
    return false;
}

bool ScanSelection::fileWanted(const std::string& path, std::string_view relative) const {
    const ScanFilters& filters = m_rules.filters;
    const bool archives = m_rules.archives;
    const std::string_view name = baseName(relative);
    if (!filters.include.empty()) {
        // Include patterns replace the names; with archives on, an archive passes even when not
        // included, so that its members can be filtered.
        if (!filters.included(relative, archives) && !(archives && search::isArchiveName(name)))
            return false;
    } else if (!extensionMatches(name) && !patternMatches(relative, archives)) {
        // A file the names reject is still taken, with archives on, when it is an archive or a
        // compressed file whose name without the compression suffix matches an extension; patterns
        // are not tried on that stripped name.
        const bool taken =
            archives && (search::isArchiveName(name) || (search::streamKindOf(name) != search::StreamKind::None &&
                                                         extensionMatches(search::withoutCompressionSuffix(name))));
        if (!taken)
            return false;
    }
    // Exclusions are checked after the names, so they override both includes and extensions.
    if (filters.excluded(relative, archives))
        return false;
    if (filters.needsStatus()) {
        struct stat info {};
        // The stat call is made only when a filter needs it; a file that cannot be stat'ed is
        // dropped.
        if (::stat(path.c_str(), &info) != 0 || !filters.statusPasses(info))
            return false;
    }
    return true;
}

bool ScanSelection::memberWanted(std::string_view memberName) const {
    const ScanFilters& filters = m_rules.filters;
    if (!filters.include.empty()) {
        // Members are matched with archives off, so an archive inside an archive is not taken for
        // its name alone.
        if (!filters.included(memberName, false))
            return false;
    } else if (!extensionMatches(baseName(memberName)) && !patternMatches(memberName, false)) {
        return false;
    }
    return !filters.excluded(memberName, false);
}

bool ScanSelection::filtersMembersOf(std::string_view path) const {
    return m_rules.archives && search::isArchiveName(baseName(path));
}

} // namespace gs
