#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace gs::results {

// A file could not be written; the text names the file and the reason.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes a file under a temporary name in its target's folder and moves it into the target's place
// only when it is complete, so that a failure leaves an existing file of that name untouched. A
// target that exists but is not a regular file (a device such as /dev/null) is written in place.
// Qt-free; used by one thread at a time.
class ReplacingFile {
public:
    // Creates the temporary file. Throws ExportError when the target cannot be written: a missing
    // folder, a folder chosen as the target, no permission.
    explicit ReplacingFile(const std::string& target);
    ~ReplacingFile(); // removes the temporary file unless committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Buffered writes to the temporary file; a failing write throws ExportError.
    std::ostream& stream();
    // For a writer that opens the file by name itself: closes this side's handle. The file at
    // workPath() stays and is the one that commit() moves.
    void handOver();
    const std::string& workPath() const { return m_workPath; }
    const std::string& target() const { return m_target; }
    bool writesInPlace() const { return m_inPlace; }

    // Flushes and closes the file and moves it over the target. Throws ExportError (and removes the
    // temporary file) when any of that fails.
    void commit();

    // An ExportError naming the target, with the system's text for error.
    ExportError errorFor(int error) const;
    // The error of the first failed write to stream(), or 0.
    int writeError() const;

private:
    class Buffer;
    void discard();

    std::string m_target;    // as given
    std::string m_finalPath; // the file replaced: the target, or the file its link points to
    std::string m_workPath;  // the temporary file, or the target when written in place
    bool m_inPlace = false;
    bool m_committed = false;
    int m_fd = -1;
    std::unique_ptr<Buffer> m_buffer;
    std::unique_ptr<std::ostream> m_stream;
};

} // namespace gs::results
