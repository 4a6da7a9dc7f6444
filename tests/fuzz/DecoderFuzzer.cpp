// The whole-file decoder and the UTF-16 decoder fed in pieces: the text given back is always
// well-formed UTF-8, valid UTF-8 without a mark comes back unchanged, and UTF-16 decoded piece by
// piece equals UTF-16 decoded whole.

#include "FuzzInput.h"
#include "Reference.h"
#include "common/TextDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    gs::Encoding encoding{};
    const std::string text = gs::decodeToUtf8(bytes, &encoding);
    if (!reference::isValidUtf8(text))
        reportMismatch("decoded text is well-formed UTF-8", bytes, text);
    if (gs::detectByteOrderMark(bytes).length == 0 && reference::isValidUtf8(bytes) && text != bytes)
        reportMismatch("valid UTF-8 without a mark is kept as it is", bytes, text);

    if (size < 1)
        return 0;
    const bool bigEndian = data[0] & 1;
    const std::string_view body = bytes.substr(1);
    std::string whole;
    gs::appendUtf16AsUtf8(whole, body, bigEndian, true);
    if (!reference::isValidUtf8(whole))
        reportMismatch("UTF-16 decodes to well-formed UTF-8", body, whole);
    // The same bytes in pieces of varying length, as a reader hands over its blocks.
    std::string pieces;
    std::size_t at = 0;
    std::size_t step = (data[0] >> 1) % 7 + 1;
    while (at < body.size()) {
        const std::size_t end = std::min(body.size(), at + step);
        at += gs::appendUtf16AsUtf8(pieces, body.substr(at, end - at), bigEndian, false);
        if (end == body.size() || step == 0)
            break;
        step = step % 5 + 1;
    }
    gs::appendUtf16AsUtf8(pieces, body.substr(at), bigEndian, true);
    if (pieces != whole)
        reportMismatch("UTF-16 decoded in pieces equals UTF-16 decoded whole", whole, pieces);
    return 0;
}
