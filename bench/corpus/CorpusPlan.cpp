#include "CorpusPlan.h"

#include "Rng.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gs::bench {

namespace {

struct Shape {
    const char* name;
    std::size_t files;
    double totalBytes;
    double minBytes; // file sizes are spread evenly on a log scale between these two, then scaled
    double maxBytes;
    std::size_t longLineFiles;
    std::uint64_t longLineMin; // size of each very long line
    std::uint64_t longLineMax;
    double mediumShare; // share of files holding the medium term
};

CorpusPlan plan(const Shape& shape, std::uint64_t seed, double scale) {
    CorpusPlan corpus;
    corpus.name = shape.name;
    const std::size_t count = std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(shape.files * scale)));
    Rng rng(mixSeed(seed, 0x91A7, corpus.name.size()));

    std::vector<double> sizes(count);
    double sum = 0;
    for (auto& s : sizes) {
        s = shape.minBytes * std::pow(shape.maxBytes / shape.minBytes, rng.unit());
        sum += s;
    }
    // The long-line files: spread through the list.
    std::vector<std::size_t> longFiles;
    for (std::size_t k = 0; k < shape.longLineFiles && k < count; ++k)
        longFiles.push_back((k * 2 + 1) * count / (shape.longLineFiles * 2 + 1));

    const double factor = shape.totalBytes * scale / sum;
    const int digits = count > 10000 ? 5 : 4;
    for (std::size_t i = 0; i < count; ++i) {
        FileSpec f;
        char name[64];
        if (std::string_view(shape.name) == "small")
            std::snprintf(name, sizeof name, "%s/%02zu/%0*zu.csv", shape.name, i / 1000, digits, i);
        else
            std::snprintf(name, sizeof name, "%s/orders-%0*zu.csv", shape.name, digits, i);
        f.path = name;
        f.seed = mixSeed(seed, i + 1, corpus.name.size());
        f.bytes = static_cast<std::uint64_t>(sizes[i] * factor);

        // Odd files: a few per thousand of each kind. UTF-16 files hold no planted term, so that
        // byte-oriented tools find the same rows as a search that decodes UTF-16.
        const auto r = rng.below(1000);
        if (r < 8) {
            f.kind.encoding = FileEncoding::Utf16Le;
            f.kind.plant = false;
        } else if (r < 23) {
            f.kind.encoding = FileEncoding::Windows1252;
        } else if (r < 38) {
            f.kind.encoding = FileEncoding::Utf8Bom;
        }
        f.kind.crlf = rng.chance(0.03);
        f.kind.finalNewline = !rng.chance(0.02);
        f.kind.medium = f.kind.plant && rng.chance(shape.mediumShare);
        if (std::find(longFiles.begin(), longFiles.end(), i) != longFiles.end()) {
            const auto lines = rng.between(2, 4);
            for (std::uint64_t k = 0; k < lines; ++k) {
                const auto b = rng.between(shape.longLineMin, shape.longLineMax);
                f.kind.longLineBytes.push_back(b);
                f.bytes += b;
            }
        }
        corpus.files.push_back(std::move(f));
    }
    return corpus;
}

} // namespace

CorpusPlan planBigCorpus(std::uint64_t seed, double scale) {
    return plan({"big", 2000, 1.5e9, 40e3, 4e6, 6, 1u << 20, 8u << 20, 0.8}, seed, scale);
}

CorpusPlan planSmallCorpus(std::uint64_t seed, double scale) {
    return plan({"small", 50000, 1.0e8, 300, 8000, 3, 1u << 20, 2u << 20, 0.5}, seed, scale);
}

} // namespace gs::bench
