#pragma once

#include "CsvFileGenerator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gs::bench {

struct FileSpec {
    std::string path; // relative to the corpus folder
    FileKind kind;
    std::uint64_t bytes = 0; // size to reach, before re-encoding
    std::uint64_t seed = 0;
};

// The files of one corpus: their names, sizes and kinds, all drawn from the seed.
struct CorpusPlan {
    std::string name; // "big" or "small": the subfolder and the list file name
    std::vector<FileSpec> files;
};

// About 1.5 GB in 2,000 files (10.7 million lines) at scale 1.
CorpusPlan planBigCorpus(std::uint64_t seed, double scale);
// 50,000 small files, about 0.1 GB in all, at scale 1.
CorpusPlan planSmallCorpus(std::uint64_t seed, double scale);

} // namespace gs::bench
