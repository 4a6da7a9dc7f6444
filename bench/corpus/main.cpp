// gs-corpus: writes the benchmark corpus (CSV files, their file lists and the term files).
// The same seed and scale give the same bytes; the checksum printed at the end shows it.

#include "CorpusPlan.h"
#include "TextEncoding.h"
#include "Vocabulary.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace gs::bench;

namespace {

// Printed for --help on stdout, and after a bad option on stderr.
const char* const kUsage = "usage: gs-corpus [--out DIR] [--seed N] [--scale F] [--threads N]\n"
                           "\n"
                           "Writes the big corpus (about 1.5 GB in 2,000 files) and the small corpus (50,000 files,\n"
                           "about 0.1 GB) with their file lists, term files and corpus.json into DIR\n"
                           "(default: bench/corpus-data of the source tree). --scale shrinks both (0.01 for a quick\n"
                           "try). The same seed and scale always give the same bytes.\n";

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;

// 64-bit FNV-1a. Passing a previous hash as h continues it, so fnv1a(b, fnv1a(a)) equals the hash
// of a followed by b.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h = kFnvOffset) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Always writes 16 lowercase hex digits, zero-padded, and the buffer keeps one more byte for the
// terminating NUL.
std::string hex(std::uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// Names used in the file table. The UTF-16 name mentions the BOM because generateCorpus writes FF
// FE before that text.
const char* encodingName(FileEncoding e) {
    switch (e) {
    case FileEncoding::Utf8:
        return "utf-8";
    case FileEncoding::Utf8Bom:
        return "utf-8-bom";
    case FileEncoding::Windows1252:
        return "windows-1252";
    case FileEncoding::Utf16Le:
        return "utf-16le-bom";
    }
    return "?";
}

// bytes and hash describe the file as written, byte order mark included.
struct FileResult {
    std::uint64_t hash = 0;
    std::uint64_t bytes = 0;
    PlantCounts counts;
};

// Writes a and then b, so a byte order mark can go in front of the text without joining the two
// first. It returns false if opening, either write, or closing fails, and it closes the file even
// after a failed write.
bool writeFile(const fs::path& path, std::string_view a, std::string_view b = {}) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(a.data(), 1, a.size(), f) == a.size() && std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<FileResult> generateCorpus(const CorpusPlan& plan, const PlantedTerms& terms, const fs::path& out,
                                       unsigned threads) {
    // Each file has its own slot, so results come out in plan order however the threads
    // interleave.
    std::vector<FileResult> results(plan.files.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        // One generator per thread, because a generator reuses its m_note buffer between rows.
        CsvFileGenerator generator(terms);
        // next++ returns the old value, so each index is claimed by exactly one thread. Once
        // failed is set, threads stop claiming new files.
        for (std::size_t i = next++; i < plan.files.size() && !failed; i = next++) {
            const FileSpec& f = plan.files[i];
            FileResult& r = results[i];
            // The target size is measured in UTF-8, so a re-encoded file ends up with a different
            // size on disk.
            std::string text = generator.generate(f.kind, f.bytes, f.seed, r.counts);
            std::string_view mark;
            switch (f.kind.encoding) {
            case FileEncoding::Utf8:
                break;
            case FileEncoding::Utf8Bom:
                mark = "\xEF\xBB\xBF";
                break;
            case FileEncoding::Windows1252:
                text = utf8ToWindows1252(text);
                break;
            case FileEncoding::Utf16Le:
                text = utf8ToUtf16Le(text);
                mark = "\xFF\xFE";
                break;
            }
            const fs::path path = out / f.path;
            if (!writeFile(path, mark, text)) {
                std::fprintf(stderr, "gs-corpus: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
                failed = true;
            }
            r.bytes = mark.size() + text.size();
            // Hashing the mark and then the text equals hashing the file's bytes in order.
            r.hash = fnv1a(text, fnv1a(mark));
        }
    };
    std::vector<std::thread> pool;
    // threads comes from main, limited to 1 to 64.
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (auto& t : pool)
        t.join();
    // A write error stops the program only after every thread has joined.
    if (failed)
        std::exit(2);
    return results;
}

// Puts the text in quotes, with a backslash added before each quote and backslash.
std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::string jsonList(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + jsonString(list[i]);
    return out + "]";
}

std::string countsJson(const PlantCounts& c) {
    // The keys are snake_case versions of the PlantCounts field names.
    return "{\"lines\": " + std::to_string(c.lines) + ", \"rare_exact\": " + std::to_string(c.rareExact) +
           ", \"rare_any_case\": " + std::to_string(c.rareAnyCase) + ", \"common\": " + std::to_string(c.common) +
           ", \"medium_lines\": " + std::to_string(c.mediumLines) +
           ", \"medium_files\": " + std::to_string(c.mediumFiles) + ", \"ten_lines\": " + std::to_string(c.tenLines) +
           ", \"ten_pairs\": " + std::to_string(c.tenPairs) + ", \"sparse\": " + std::to_string(c.sparse) + "}";
}

template <typename T> bool parseNumber(const std::string& text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole string must parse, so "12x" or an empty value is rejected.
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

int main(int argc, char** argv) {
    // GS_BENCH_DIR must be defined when this file is compiled.
    fs::path out = fs::path(GS_BENCH_DIR) / "corpus-data";
    std::uint64_t seed = 20261212;
    double scale = 1.0;
    unsigned threads = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Any option that is unknown, lacks a value, or has a value that fails parsing or its
        // range ends in the bad option branch, with exit status 2.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--out" && hasValue) {
            out = argv[++i];
        } else if (arg == "--seed" && hasValue && parseNumber(argv[i + 1], seed)) {
            ++i;
        } else if (arg == "--scale" && hasValue && parseNumber(argv[i + 1], scale) && scale > 0 && scale <= 4) {
            ++i;
        } else if (arg == "--threads" && hasValue && parseNumber(argv[i + 1], threads) && threads > 0 &&
                   threads <= 64) {
            ++i;
        } else {
            std::fprintf(stderr, "gs-corpus: bad option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }

    // Only ever clear a folder that this program wrote before.
    std::error_code ec;
    // If is_empty fails, it reports false and the folder is treated as not empty.
    if (fs::exists(out) && !fs::is_empty(out, ec) && !fs::exists(out / "corpus.json")) {
        std::fprintf(stderr, "gs-corpus: %s is not empty and holds no corpus.json; not writing there\n", out.c_str());
        return 2;
    }
    fs::create_directories(out, ec);

    // The terms depend only on the seed, not on the scale.
    const PlantedTerms terms = makePlantedTerms(seed, 10000);
    // Big first, then small. This order fixes the order of the checksum and of corpus.json.
    const CorpusPlan plans[] = {planBigCorpus(seed, scale), planSmallCorpus(seed, scale)};

    std::uint64_t checksum = kFnvOffset;
    std::string corporaJson;
    for (const CorpusPlan& plan : plans) {
        // Removes only this corpus's subfolder. Files at the top of out stay until they are
        // overwritten.
        fs::remove_all(out / plan.name, ec);
        for (const auto& f : plan.files)
            fs::create_directories((out / f.path).parent_path());
        std::fprintf(stderr, "gs-corpus: writing %zu files of the %s corpus...\n", plan.files.size(),
                     plan.name.c_str());
        const std::vector<FileResult> results = generateCorpus(plan, terms, out, threads);

        std::string list, utf8List, table = "path\tencoding\tcrlf\tfinal_newline\tlong_lines\tbytes\tlines\n";
        PlantCounts total;
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < plan.files.size(); ++i) {
            const FileSpec& f = plan.files[i];
            const FileResult& r = results[i];
            list += f.path + "\n";
            // The UTF-8 list holds UTF-8 files with and without a BOM, and leaves out Windows-1252
            // and UTF-16 files.
            if (f.kind.encoding == FileEncoding::Utf8 || f.kind.encoding == FileEncoding::Utf8Bom)
                utf8List += f.path + "\n";
            table += f.path + "\t" + encodingName(f.kind.encoding) + "\t" + (f.kind.crlf ? "1" : "0") + "\t" +
                     (f.kind.finalNewline ? "1" : "0") + "\t" + std::to_string(f.kind.longLineBytes.size()) + "\t" +
                     std::to_string(r.bytes) + "\t" + std::to_string(r.counts.lines) + "\n";
            total += r.counts;
            bytes += r.bytes;
            // The checksum chains each path and the hex text of its file hash in plan order, so it
            // changes if any name or any byte changes.
            checksum = fnv1a(f.path, checksum);
            checksum = fnv1a(hex(r.hash), checksum);
        }
        const std::string listName = plan.name + ".list", utf8Name = plan.name + "-utf8.list",
                          tableName = plan.name + "-files.tsv";
        if (!writeFile(out / listName, list) || !writeFile(out / utf8Name, utf8List) ||
            !writeFile(out / tableName, table)) {
            std::fprintf(stderr, "gs-corpus: cannot write the lists in %s\n", out.c_str());
            return 2;
        }
        // Continues with the UTF-8 list and then the full list.
        checksum = fnv1a(list, fnv1a(utf8List, checksum));
        std::fprintf(stderr, "gs-corpus: %s: %zu files, %llu bytes, %llu lines\n", plan.name.c_str(), plan.files.size(),
                     static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(total.lines));
        // Entries after the first are preceded by ",\n", so the JSON object needs no trailing
        // comma.
        corporaJson += std::string(corporaJson.empty() ? "" : ",\n") + "    " + jsonString(plan.name) +
                       ": {\"files\": " + std::to_string(plan.files.size()) + ", \"bytes\": " + std::to_string(bytes) +
                       ", \"list\": " + jsonString(listName) + ", \"utf8_list\": " + jsonString(utf8Name) +
                       ", \"file_table\": " + jsonString(tableName) + ",\n      \"planted\": " + countsJson(total) +
                       "}";
    }

    std::string ten, all;
    for (const auto& t : terms.ten)
        ten += t + "\n";
    for (const auto& t : terms.termList())
        all += t + "\n";
    // Continues the checksum with the full term list and then the ten terms, so it covers
    // everything written.
    checksum = fnv1a(ten, fnv1a(all, checksum));
    // std::to_string writes the scale with six decimals, for example 1.000000, while the final
    // printf uses %g.
    const std::string json =
        "{\n  \"seed\": " + std::to_string(seed) + ",\n  \"scale\": " + std::to_string(scale) +
        ",\n  \"checksum\": " + jsonString(hex(checksum)) + ",\n  \"terms\": {\"rare\": " + jsonString(terms.rare) +
        ", \"rare_variants\": " + jsonList(terms.rareVariants) + ", \"common\": " + jsonString(terms.common) +
        ", \"medium\": " + jsonString(terms.medium) + ",\n    \"ten\": " + jsonList(terms.ten) +
        ",\n    \"ten_file\": \"terms-10.txt\", \"list_file\": \"terms-10000.txt\", "
        "\"list_size\": " +
        std::to_string(terms.termList().size()) + "},\n  \"corpora\": {\n" + corporaJson + "\n  }\n}\n";
    // corpus.json is written last, after both corpora and the term files.
    if (!writeFile(out / "terms-10.txt", ten) || !writeFile(out / "terms-10000.txt", all) ||
        !writeFile(out / "corpus.json", json)) {
        std::fprintf(stderr, "gs-corpus: cannot write the term files in %s\n", out.c_str());
        return 2;
    }
    // Only this summary goes to stdout, while progress and errors go to stderr.
    std::printf("corpus written to %s\nchecksum %s (seed %llu, scale %g)\n", out.c_str(), hex(checksum).c_str(),
                static_cast<unsigned long long>(seed), scale);
    return 0;
}
