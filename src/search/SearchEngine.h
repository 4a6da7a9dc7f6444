#pragma once

#include "search/SearchOptions.h"
#include "search/SearchSink.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gs::search {

struct SearchSummary {
    std::size_t filesSearched = 0; // files whose search finished (read or failed)
    std::size_t filesFailed = 0;
    std::size_t filesWithoutColumn = 0; // searching within a column: files whose header lacks it
    std::size_t filesAtPatternLimit = 0; // files on some line of which PCRE2 gave up
    std::uint64_t rows = 0;
    bool stopped = false;
    std::size_t mostHeldBytes = 0; // the most memory that rows of files searched ahead took at once
    // How often a helper slept in the middle of a file until the budget allowed more rows, and how
    // many files a helper handed to the caller's thread in their middle (for tests and measurements).
    std::size_t roomWaits = 0;
    std::size_t filesHandedOver = 0;
};

struct EngineConfig {
    // Threads that read and match files; 0 picks one per core (at most 4). With 1 everything runs
    // on the calling thread.
    unsigned threads = 0;
    // When set, the run ends as soon as it notices (between blocks of a file and between rows
    // handed over): for closing the program during a search. Rows of the file in progress are lost.
    const std::atomic<bool>* abort = nullptr;
    // The most memory that rows of files searched ahead of the one being delivered may take; a
    // thread that reaches it waits, in the middle of its file if need be.
    std::size_t heldBudget = std::size_t{32} << 20;
};

class CompiledQuery;

// Searches a list of files for the options' text or terms and pushes the rows to a sink in
// file-list, line and term order. run() blocks its caller (call it off the user-interface thread);
// reading and matching may use further threads, but the sink is only called from the caller's.
// What any of these threads throws (std::bad_alloc when memory runs out, or what the sink throws)
// ends the run as an abort does; run() throws it once every thread it started has returned, and
// the rows passed to the sink until then stay there.
class SearchEngine {
public:
    explicit SearchEngine(SearchOptions options, EngineConfig config = {});
    ~SearchEngine();
    SearchEngine(const SearchEngine&) = delete;
    SearchEngine& operator=(const SearchEngine&) = delete;

    SearchSummary run(const std::vector<std::string>& files, SearchSink& sink);

private:
    SearchOptions m_options;
    EngineConfig m_config;
    std::unique_ptr<CompiledQuery> m_query;
};

} // namespace gs::search
