// The folder scan's name patterns against a plain wildcard match of the case-folded pattern and
// name. A name that is not UTF-8 is read as Windows-1252, byte by byte: names have no byte-order mark.

#include "FuzzInput.h"
#include "Reference.h"
#include "common/TextDecoding.h"
#include "filelist/NamePattern.h"

namespace {

std::u32string foldedName(std::string_view name) {
    if (reference::isValidUtf8(name))
        return gs::foldedCodePoints(name);
    std::string utf8;
    gs::appendWindows1252AsUtf8(utf8, name);
    return gs::foldedCodePoints(utf8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::string_view pattern = input.piece('\0');
    const std::string_view name = input.rest();
    if (pattern.size() > 64 || name.size() > 256)
        return 0; // the reference is quadratic
    const std::u32string folded = reference::isValidUtf8(pattern) ? gs::foldedCodePoints(pattern) : std::u32string();
    const bool expected = pattern == "*.*" || reference::wildcard(folded, foldedName(name));
    if (gs::NamePattern(pattern).matches(name) != expected) {
        reportMismatch("name pattern", std::string(pattern) + (expected ? " matches " : " does not match "), name);
    }
    return 0;
}
