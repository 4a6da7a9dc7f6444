#pragma once

#include <string>
#include <string_view>

namespace gs::bench {

// Re-encodes generated UTF-8 text. The generator only uses characters that Windows-1252 can hold;
// anything else is a bug in the vocabulary and stops the program.
std::string utf8ToWindows1252(std::string_view utf8);
std::string utf8ToUtf16Le(std::string_view utf8);

} // namespace gs::bench
