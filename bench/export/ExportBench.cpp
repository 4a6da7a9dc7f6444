// export-bench: loads result rows from a TSV file (path, line number, line) into the results table and
// writes them as the aligned text file or the workbook, timing the load and the export apart.
//
//   export-bench text|xlsx ROWS.tsv OUT

#include "results/ResultTable.h"
#include "results/TextExport.h"
#include "results/WorkbookExport.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: export-bench text|xlsx ROWS.tsv OUT\n", stderr);
        return 2;
    }
    const std::string kind = argv[1];
    auto start = std::chrono::steady_clock::now();
    gs::results::ResultTable table;
    table.reset(true, true);
    {
        std::ifstream in(argv[2], std::ios::binary);
        std::string line;
        std::string lastPath;
        std::uint32_t pathId = 0;
        while (std::getline(in, line)) {
            const auto tab1 = line.find('\t');
            const auto tab2 = line.find('\t', tab1 + 1);
            if (tab1 == std::string::npos || tab2 == std::string::npos)
                continue;
            const std::string_view path(line.data(), tab1);
            if (path != lastPath) {
                lastPath = path;
                pathId = table.addPath(path);
            }
            table.appendRow(pathId, std::stoull(line.substr(tab1 + 1, tab2 - tab1 - 1)),
                            std::string_view(line).substr(tab2 + 1));
        }
    }
    const double loadSeconds = secondsSince(start);
    const gs::results::ResultSnapshot rows = table.snapshot();
    start = std::chrono::steady_clock::now();
    std::size_t sheets = 1;
    try {
        if (kind == "text")
            gs::results::saveAlignedText(rows, argv[3]);
        else
            sheets = gs::results::saveWorkbook(rows, argv[3]).sheets;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export-bench: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "rows %zu table_bytes %zu load_s %.3f export_s %.3f sheets %zu\n", table.rowCount(),
                 table.memoryBytes(), loadSeconds, secondsSince(start), sheets);
    return 0;
}
