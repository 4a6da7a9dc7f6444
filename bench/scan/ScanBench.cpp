// Scans a folder tree as "Add All CSV File(s) In Folder" does and prints every file it would add,
// one per line, like find(1) prints what it finds.
#include "filelist/FolderScan.h"

#include <cstdio>
#include <string>

namespace {

class PrintingSink : public gs::FolderScanSink {
public:
    void filesFound(std::vector<std::string>&& batch) override {
        for (const std::string& path : batch) {
            std::fwrite(path.data(), 1, path.size(), stdout);
            std::fputc('\n', stdout);
        }
    }
    void folderFailed(const gs::FolderFailure& failure) override {
        std::fprintf(stderr, "%s: %s\n", failure.folder.c_str(), failure.error.description.c_str());
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: scan_bench FOLDER [EXTENSION]\n  EXTENSION as typed in the prompt: csv (the "
                             "default), txt, * for every file\n");
        return 2;
    }
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    PrintingSink sink;
    gs::FolderScan(argv[1], gs::FolderScan::patternForExtension(argc == 3 ? argv[2] : "csv")).run(sink);
    return 0;
}
