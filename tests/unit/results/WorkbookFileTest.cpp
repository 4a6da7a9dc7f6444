/*
 * Checks saving a result grid as a workbook file. A saved file must pass isWholeWorkbook, which
 * rejects truncated, altered or foreign bytes. A save that fails, whether for lack of room or an
 * unwritable target, must throw ExportError and leave any old file as it was. FileSizeLimit
 * creates a full disk for one scope.
 */
#include "results/ReplacingFile.h"
#include "results/WorkbookExport.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>

using namespace gs::results;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TextGrid manyRows(std::size_t count) {
    std::vector<TextGrid::Row> rows;
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back({{"/data/file" + std::to_string(i % 7) + ".csv", std::to_string(i + 1),
                         "some,line,contents," + std::to_string(i * 7919)}});
    return TextGrid({"Results", "Line number", "Line contents"}, std::move(rows));
}

// Limits the size of files this process writes, for one test.
class FileSizeLimit {
public:
    // Lowers the process's soft limit on file size to bytes. The destructor restores both the old
    // limit and the old SIGXFSZ handler, so the limit lasts only as long as the object's scope.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // writes past the limit fail instead
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

TEST(WorkbookFile, WrittenWholeAndRecognisedWhole) {
    TempDir dir;
    const std::string path = dir.path("out.xlsx");
    const SheetLayoutReport report = saveWorkbook(manyRows(5000), path);
    EXPECT_EQ(report.sheets, 1u);
    std::string problem;
    EXPECT_TRUE(isWholeWorkbook(path, &problem)) << problem;

    // Cut short anywhere, or with a byte changed inside a part, it is not whole.
    const std::string bytes = readFile(path);
    for (const std::size_t keep : {bytes.size() - 1, bytes.size() / 2, std::size_t(100)}) {
        SCOPED_TRACE(keep);
        const std::string cut = dir.write("cut.xlsx", bytes.substr(0, keep));
        EXPECT_FALSE(isWholeWorkbook(cut));
    }
    std::string damaged = bytes;
    // XOR with 0x55 always changes the byte, so the copy is sure to differ from the saved file.
    damaged[bytes.size() / 3] ^= 0x55;
    EXPECT_FALSE(isWholeWorkbook(dir.write("damaged.xlsx", damaged)));
    EXPECT_FALSE(isWholeWorkbook(dir.write("text.xlsx", "not a workbook")));
}

TEST(WorkbookFile, AFullDiskIsAnErrorAndTheOldFileStays) {
    TempDir dir;
    const std::string path = dir.write("old.xlsx", "old content");
    {
        FileSizeLimit limit(32 * 1024);
        // The 32 KiB limit makes writing 20000 rows fail part way, and that failure must surface
        // as ExportError.
        EXPECT_THROW(saveWorkbook(manyRows(20000), path), ExportError);
    }
    EXPECT_EQ(readFile(path), "old content");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path("")))
        files += entry.is_regular_file() ? 1 : 0;
    // Only old.xlsx remains, so no partly written file is left in the folder.
    EXPECT_EQ(files, 1u);
}

TEST(WorkbookFile, TargetsThatCannotBeWritten) {
    TempDir dir;
    const TextGrid grid = manyRows(3);
    // A path in a missing folder and the temporary folder itself must both fail, with the error
    // naming the path.
    for (const std::string& path : {dir.path("missing/out.xlsx"), dir.path("")}) {
        SCOPED_TRACE(path);
        try {
            saveWorkbook(grid, path);
            ADD_FAILURE() << "no error";
        } catch (const ExportError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}
