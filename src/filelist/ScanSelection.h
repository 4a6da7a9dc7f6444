#pragma once

#include "filelist/NamePattern.h"
#include "filelist/ScanFilters.h"

#include <string>
#include <string_view>
#include <vector>

// Which files a folder scan takes and, when archives are searched, which members of the archives it
// found. One rule for the command line's folder operands and the window's scans. Qt-free; immutable
// once built, so the scanning and the search threads may share it.
namespace gs {

// The names a scan takes: extensions as typed ("csv"; "*" every file) and shell patterns on the
// name (or, holding "/", on the path below the scanned folder).
struct NameChoice {
    std::vector<std::string> extensions;
    std::vector<std::string> patterns;
};

// The answer to the folder scan's extension prompt: entries separated by ";" or ",", blanks around
// them ignored. An entry holding "*", "?" or "[" is a shell pattern, except "*" alone, which is the
// extension that takes every file.
NameChoice parseExtensionAnswer(std::string_view answer);

struct FolderRules {
    NameChoice names{{"csv"}, {}};
    // Include patterns here stand in for names; exclusions, sizes and times apply to every file.
    ScanFilters filters;
    // Compressed files count by their name without the compression suffix, and archives are taken
    // whatever their name (their members are then taken by the names and patterns).
    bool archives = false;
};

class ScanSelection {
public:
    explicit ScanSelection(FolderRules rules);

    const FolderRules& rules() const { return m_rules; }
    // The pattern the folder listing can be narrowed to ("*.*": every name is looked at here).
    const std::string& listingPattern() const { return m_listingPattern; }
    // Whether the listing pattern alone decides, so fileWanted() need not be asked.
    bool listingDecides() const { return m_listingDecides; }

    // path: a file the scan found; relative: the same below the scanned folder, with "/".
    bool fileWanted(const std::string& path, std::string_view relative) const;
    // memberName: a member of an archive the scan found, without a compression suffix.
    bool memberWanted(std::string_view memberName) const;
    // Whether path, a file the scan took, is an archive whose members are then searched as
    // memberWanted says.
    bool filtersMembersOf(std::string_view path) const;

private:
    bool extensionMatches(std::string_view name) const;
    bool patternMatches(std::string_view relative, bool archives) const;

    FolderRules m_rules;
    std::vector<NamePattern> m_extensions;
    std::string m_listingPattern;
    bool m_listingDecides = false;
};

} // namespace gs
