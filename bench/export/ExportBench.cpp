// export-bench: loads result rows from a TSV file (path, line number, line) into the results table and
// writes them as the aligned text file or the workbook (xlsx-split: each line split into its fields,
// the paths' files read for their header lines), timing the load and the export apart.
//
//   export-bench text|xlsx|xlsx-split ROWS.tsv OUT

#include "results/ResultTable.h"
#include "results/TextExport.h"
#include "results/WorkbookExport.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: export-bench text|xlsx|xlsx-split ROWS.tsv OUT\n", stderr);
        return 2;
    }
    const std::string kind = argv[1];
    auto start = std::chrono::steady_clock::now();
    gs::results::ResultTable table;
    table.reset(true, true);
    {
        // Read in large pieces and split at line ends, so that loading costs little beside the export.
        std::FILE* in = std::fopen(argv[2], "rb");
        if (!in) {
            std::perror(argv[2]);
            return 2;
        }
        std::string buffer;
        std::string lastPath;
        std::uint32_t pathId = 0;
        std::vector<char> piece(4 << 20);
        std::size_t got = 0;
        while ((got = std::fread(piece.data(), 1, piece.size(), in)) > 0 || !buffer.empty()) {
            buffer.append(piece.data(), got);
            std::size_t at = 0;
            for (;;) {
                const char* end = static_cast<const char*>(std::memchr(buffer.data() + at, '\n', buffer.size() - at));
                if (!end) {
                    if (got > 0)
                        break;
                    end = buffer.data() + buffer.size(); // the last line without its line break
                }
                const std::string_view line(buffer.data() + at, static_cast<std::size_t>(end - buffer.data()) - at);
                at = static_cast<std::size_t>(end - buffer.data()) + 1;
                const auto tab1 = line.find('\t');
                const auto tab2 = line.find('\t', tab1 + 1);
                if (tab1 != std::string_view::npos && tab2 != std::string_view::npos) {
                    const std::string_view path = line.substr(0, tab1);
                    if (path != lastPath) {
                        lastPath = path;
                        pathId = table.addPath(path);
                    }
                    std::uint64_t number = 0;
                    std::from_chars(line.data() + tab1 + 1, line.data() + tab2, number);
                    table.appendRow(pathId, number, line.substr(tab2 + 1));
                }
                if (at >= buffer.size())
                    break;
            }
            buffer.erase(0, std::min(at, buffer.size()));
            if (got == 0)
                break;
        }
        std::fclose(in);
    }
    const double loadSeconds = secondsSince(start);
    const gs::results::ResultSnapshot rows = table.snapshot();
    start = std::chrono::steady_clock::now();
    std::size_t sheets = 1;
    try {
        if (kind == "text") {
            gs::results::saveAlignedText(rows, argv[3]);
        } else {
            gs::results::SheetLayoutOptions layout;
            layout.splitFields = kind == "xlsx-split";
            sheets = gs::results::saveWorkbook(rows, argv[3], layout).sheets;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export-bench: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "rows %zu table_bytes %zu load_s %.3f export_s %.3f sheets %zu\n", table.rowCount(),
                 table.memoryBytes(), loadSeconds, secondsSince(start), sheets);
    return 0;
}
