// The UTF-8 validator, 32 bytes at a step and byte by byte, fed in pieces of every size, against a
// plain reading of the standard's table of well-formed sequences.

#include "FuzzInput.h"
#include "Reference.h"
#include "common/TextDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t piece = data[0] % 67 + 1; // pieces cross the 32-byte steps at every offset
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool expected = reference::isValidUtf8(bytes);
    for (const bool vector : {true, false}) {
        gs::Utf8Validator validator(vector);
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            validator.feed(bytes.substr(at, piece));
        if (validator.finish() != expected)
            reportMismatch(vector ? "vector validator" : "byte-by-byte validator", expected ? "valid" : "invalid",
                           bytes);
    }
    if (gs::isValidUtf8(bytes) != expected)
        reportMismatch("isValidUtf8", expected ? "valid" : "invalid", bytes);
    return 0;
}
