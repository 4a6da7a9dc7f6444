// The splitting of list files and term files: entries never hold a line break, joining them again
// gives the text back, and term entries are exactly the lines that hold more than spaces.

#include "FuzzInput.h"
#include "Reference.h"
#include "common/TextDecoding.h"
#include "common/TextFile.h"

namespace {

std::string joined(const std::vector<std::string>& entries) {
    std::string out;
    for (const auto& entry : entries)
        out += entry + "\n";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = gs::decodeToUtf8(std::string_view(reinterpret_cast<const char*>(data), size));

    // A list of files ends its entries at CR, CR LF or LF.
    std::string normalized;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        normalized += text[i] == '\r' ? '\n' : text[i];
    }
    if (!normalized.empty() && normalized.back() != '\n')
        normalized += '\n';
    const auto entries = gs::splitListFileEntries(text);
    if (joined(entries) != normalized)
        reportMismatch("list entries joined again", normalized, joined(entries));

    const auto lines = reference::lines(text);
    if (joined(gs::splitLines(text)) != joined(lines))
        reportMismatch("lines", joined(lines), joined(gs::splitLines(text)));
    std::vector<std::string> terms;
    for (const auto& l : lines) {
        if (l.find_first_not_of(' ') != std::string::npos)
            terms.push_back(l);
    }
    if (joined(gs::nonBlankLines(text)) != joined(terms))
        reportMismatch("term entries", joined(terms), joined(gs::nonBlankLines(text)));
    return 0;
}
