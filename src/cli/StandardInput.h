#pragma once

#include <string>

// Standard input as a file the engine can open by name. The engine reads regular files only (it
// reads some of them twice), so a pipe or a terminal is first copied to an unnamed temporary file;
// standard input that is a regular file read from its start is opened again through its descriptor.
namespace gs::cli {

class StandardInput {
public:
    StandardInput() = default;
    ~StandardInput();
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    // Makes standard input available under path(); reads it to its end unless it is a regular
    // file. False, with error() saying why, when that failed.
    bool open();
    const std::string& path() const { return m_path; }
    const std::string& error() const { return m_error; }

private:
    bool copyToTemporaryFile();

    std::string m_path;
    std::string m_error;
    int m_fd = -1;
    std::string m_unlinkAtEnd; // a named temporary file, where no unnamed one could be made
};

} // namespace gs::cli
