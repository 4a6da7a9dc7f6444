#pragma once

#include "Reference.h"
#include "common/TextDecoding.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// What the fuzzers that search files share: a folder of their own for the files, and texts made of
// any bytes.

// A folder for this process's files, in memory where the system has it.
inline const std::filesystem::path& scratchFolder(std::string_view name) {
    static const std::filesystem::path dir = [name] {
        std::filesystem::path base =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        auto d = base / ("gs-" + std::string(name) + "-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline void writeFile(const std::filesystem::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
}

// The bytes as text: as they are when they are UTF-8, read as Windows-1252 otherwise.
inline std::string utf8Text(std::string_view bytes) {
    if (reference::isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    gs::appendWindows1252AsUtf8(out, bytes);
    return out;
}

// The texts of bytes split at \1: up to most of them, none empty or holding a line break.
inline std::vector<std::string> splitTexts(std::string_view bytes, std::size_t most) {
    std::vector<std::string> texts;
    while (!bytes.empty()) {
        const std::size_t at = bytes.find('\1');
        std::string text = utf8Text(bytes.substr(0, at));
        if (!text.empty() && text.find('\n') == std::string::npos && texts.size() < most)
            texts.push_back(std::move(text));
        bytes.remove_prefix(at == std::string_view::npos ? bytes.size() : at + 1);
    }
    return texts;
}
