#pragma once

#include <string>
#include <string_view>
#include <vector>

// The recorded list of sample files and the cipher it is kept under. Texts are byte strings: each
// byte is one character code from 0 to 255. Qt-free.
namespace gs::app {

// Adds the key's codes to the text's, one key character per text character, going round the key;
// a sum above 255 has 255 taken off. Same length as text. Throws std::invalid_argument for an empty
// key.
std::string EncipherText(std::string_view text, std::string_view key);
// The inverse of EncipherText for texts of codes 1 to 255.
std::string DecipherText(std::string_view text, std::string_view key);

// The sample list: the paths joined by "|".
std::string joinSampleList(const std::vector<std::string>& paths);
// The sample list cut at every "|"; the empty text gives no pieces.
std::vector<std::string> splitSampleList(std::string_view list);

} // namespace gs::app
