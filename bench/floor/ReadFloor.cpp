// Reads every file of a list to its end and does nothing with the bytes: what reading the files
// costs a searcher that reads them the way gridsleuth-cli does (open, read(2) in blocks of 256 KB
// into one buffer per thread, close; files handed to the threads in list order). The times of
// bench/run.py are set beside this floor.
//
//     gs-read-floor [--threads N] --files-from LIST
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 18;

// Bytes read, so that the reads cannot be taken for dead code; printed at the end.
std::atomic<unsigned long long> g_bytes{0};

void readAll(const std::vector<std::string>& files, std::atomic<std::size_t>& next) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBlock);
    unsigned long long bytes = 0;
    for (std::size_t i = next++; i < files.size(); i = next++) {
        const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "gs-read-floor: %s: %s\n", files[i].c_str(), std::strerror(errno));
            continue;
        }
        for (;;) {
            const ssize_t got = ::read(fd, buffer.get(), kBlock);
            if (got <= 0)
                break;
            bytes += static_cast<unsigned long long>(got);
        }
        ::close(fd);
    }
    g_bytes += bytes;
}

} // namespace

int main(int argc, char** argv) {
    int threads = 1;
    std::string list;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--files-from" && i + 1 < argc) {
            list = argv[++i];
        } else {
            std::fprintf(stderr, "usage: gs-read-floor [--threads N] --files-from LIST\n");
            return 2;
        }
    }
    std::ifstream in(list);
    if (list.empty() || !in) {
        std::fprintf(stderr, "gs-read-floor: cannot read the list %s\n", list.c_str());
        return 2;
    }
    std::vector<std::string> files;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            files.push_back(line);
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(readAll, std::cref(files), std::ref(next));
    readAll(files, next);
    for (std::thread& helper : helpers)
        helper.join();
    std::printf("%llu bytes in %zu files\n", g_bytes.load(), files.size());
    return 0;
}
