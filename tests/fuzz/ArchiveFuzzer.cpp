// Compressed files and archives of any bytes, read as the search reads them: each format's reader
// ends every input (an error is fine), never reads past the expansion limits, and gives back no
// more than it was given leave to.

#include "FuzzInput.h"
#include "search/ArchiveInputs.h"
#include "search/FileReader.h"

#include <array>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr std::array<const char*, 10> kNames{"in.csv.gz", "in.csv.bz2", "in.csv.xz", "in.csv.zst", "in.zip",
                                             "in.tar",    "in.tar.gz",  "in.tgz",    "in.7z",      "in.tar.zst"};

const std::string& folder() {
    static const std::string path = [] {
        char pattern[] = "/tmp/gs-archive-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            std::abort();
        return std::string(made) + "/";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::uint8_t choice = input.byte();
    const std::string path = folder() + kNames[choice % kNames.size()];
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(input.rest().data(), static_cast<std::streamsize>(input.rest().size()));
    }
    const gs::search::ExpansionLimits limits{.ratio = 50, .floorBytes = 1 << 16, .mostBytes = 1 << 20};
    gs::search::ArchiveInputs inputs(limits);
    const auto files = inputs.expand({{path, (choice & 0x80) != 0}}, [](std::string_view name) {
        return name.size() % 2 == 0;
    });
    gs::search::FileReader reader;
    reader.setBlockSize(1 << 12);
    for (const std::string& file : files) {
        if (reader.open(file, false, &inputs))
            continue;
        std::uint64_t total = 0;
        while (!reader.done()) {
            if (reader.readLines(1 << 14))
                break;
            if (reader.partialLine()) {
                total += reader.buffered().size() - 16;
                reader.dropLineStart(16);
                continue;
            }
            total += static_cast<std::uint64_t>(reader.linesEnd() - reader.begin());
            reader.dropLines();
        }
        // The last read may go one block past the limit before the cut is noticed.
        if (total > limits.mostBytes + (1 << 18)) {
            std::fprintf(stderr, "read %llu bytes of %s, past the limit\n", static_cast<unsigned long long>(total),
                         file.c_str());
            std::abort();
        }
    }
    return 0;
}
