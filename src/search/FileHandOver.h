#pragma once

#include "common/TextFile.h"
#include "search/BlockBuffer.h"
#include "search/FileSearcher.h"
#include "search/SearchSink.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gs::search {

// Rows of one file kept compactly: every line's text in one buffer, or, for a sink with a row
// writer, the bytes it makes of the rows.
struct RowBlock {
    struct Row {
        std::uint64_t lineNumber;
        std::uint32_t offset; // a block is full past 2 MB, so a line starts below that
        std::uint32_t term;
        std::size_t length;
    };
    BlockBuffer text; // in huge pages where the system offers them: a fault per 2 MB
    std::size_t textSize = 0;
    std::vector<Row> rows;
    std::uint64_t writtenRows = 0; // rows in text as the sink's bytes (rows is then empty)
};

// Emptied blocks kept for reuse, so that the search threads do not grow fresh buffers (and fault
// in fresh pages) for every block of rows. It keeps up to the budget of held rows: a block is either
// held or kept here, so the two together stay within the budget. Used from every thread.
class BlockPool {
public:
    explicit BlockPool(std::size_t keptBytes) : m_keptBytes(keptBytes) {}
    RowBlock take();
    void give(RowBlock&& block);

private:
    const std::size_t m_keptBytes;
    std::mutex m_mutex;
    std::vector<RowBlock> m_free; // guarded by m_mutex
    std::size_t m_freeBytes = 0;  // guarded by m_mutex
};

// The rows of one file on their way from the thread that searches it to the caller's thread.
struct FileSlot {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<RowBlock> blocks;    // guarded by mutex
    bool done = false;               // guarded by mutex
    std::optional<FileError> error;  // guarded by mutex
    bool columnMissing = false;      // guarded by mutex
    bool patternLimit = false;       // guarded by mutex
    std::uint64_t bytesRead = 0;     // guarded by mutex
    bool waiting = false;            // guarded by mutex: the caller's thread sleeps on changed
    std::atomic<bool> unseen{false}; // blocks or done were added since the caller last looked
    // The caller's thread, with nothing else to do, asks for the rest of the file to search it itself.
    std::atomic<bool> handOverWanted{false};
    std::unique_ptr<FileSearcher> handedOver; // guarded by mutex: the search paused for the caller's thread

    // Called on a search thread with the mutex held, after adding blocks or setting done.
    void announce(std::unique_lock<std::mutex>& lock);
};

// Passes rows straight to the sink (files the caller's thread searches while they are delivered).
class DirectOutput final : public RowOutput {
public:
    DirectOutput(SearchSink& sink, std::size_t index, std::string_view path, std::uint64_t& rows)
        : m_sink(sink), m_row{index, path, 0, {}}, m_rows(rows) {}

    void row(std::uint64_t lineNumber, std::string_view line, std::uint32_t term) override {
        m_row.lineNumber = lineNumber;
        m_row.line = line;
        m_row.term = term;
        m_sink.matched(m_row);
        ++m_rows;
    }

private:
    SearchSink& m_sink;
    ResultRow m_row;
    std::uint64_t& m_rows;
};

// Hands out the files of a run to the threads that search them, at most a window of files ahead of
// the one whose rows the caller's thread delivers, and hands their rows back to the caller's thread
// in file order. The rows kept for files ahead have a budget, counted as they are added: once they
// reach it, no file but the next one to be delivered is started, a helper waits in the middle of its
// file, and the caller's thread pauses the file it searches ahead to deliver rows again.
class FileHandOver {
public:
    // writer: the sink's, if it has one; rows kept for later are then kept as its bytes. query and
    // abort: what the helpers' searchers are made with.
    FileHandOver(const std::vector<std::string>& files, const CompiledQuery& query, const std::atomic<bool>* abort,
                 unsigned threads, std::size_t heldBudget, const RowWriter* writer = nullptr);

    // On a helper thread: the next file to search, once it may start; nullopt when there is none or
    // the run is over.
    std::optional<std::size_t> nextForHelper();
    // Searches file i with searcher on a helper thread, keeping its rows in the file's slot. When the
    // caller's thread takes over the rest of the file, searcher goes with it and is replaced.
    void searchIntoSlot(std::unique_ptr<FileSearcher>& searcher, std::size_t i);
    // The budget is reached: on a helper, waits until the budget allows again, or file i is the one
    // being delivered and its rows have been taken, or the caller's thread wants the file (true), or
    // the run is over (false).
    bool waitForRoom(std::size_t i);
    // Whether rows kept (and pending bytes more) are within the budget for file i: the whole of it
    // for the file being delivered, three quarters for files further ahead.
    bool withinBudget(std::size_t i, std::size_t pending = 0) const;

    // On the caller's thread: takes file i to search it directly, when no helper has taken it.
    bool claimForCaller(std::size_t i);
    // Passes the rows of file i, searched by a helper, to sink as they come, until the file is done
    // or abort is set; meanwhile the caller searches files ahead with searcher rather than wait.
    // Gives how the file's search ended (its error, if any); rows counts the rows passed on.
    SearchResult deliverRows(std::size_t i, FileSearcher& searcher, SearchSink& sink, const std::atomic<bool>* abort,
                             std::uint64_t& rows);
    // File i is delivered: its slot may take a later file.
    void released(std::size_t i);
    // Ends the run: helpers waiting to start a file return, and the files they search are abandoned.
    void finish();
    // On a helper whose search failed: ends the run, and file i (the one it searched, if any) counts
    // as done so that the caller's thread does not wait for the rest of it.
    void abandon(std::optional<std::size_t> i);
    const std::atomic<bool>* finishedFlag() const { return &m_finished; }
    std::size_t mostHeldBytes() const { return m_mostHeld.load(); }
    std::size_t roomWaits() const { return m_roomWaits.load(std::memory_order_relaxed); }
    std::size_t filesHandedOver() const { return m_handedOver.load(std::memory_order_relaxed); }

private:
    bool mayStart(std::size_t i) const;
    std::optional<std::size_t> claimAhead(std::size_t delivering);
    void searchAheadOnCaller(FileSearcher& searcher, std::size_t i, bool resume, const FileSlot& delivering);
    void takeBlocks(SearchSink& sink, ResultRow& row, std::uint64_t& rows);
    void releaseHeld(std::size_t bytes);
    // Checks, in the builds with assertions, that the slot of file i holds nothing of another file.
    // claimed: the file is claimed but not started yet, and the caller's thread, already delivering
    // it, may have asked for it to be handed over.
    void assertSlotFree(std::size_t i, bool claimed = false);
    void notifyProgress();
    FileSlot& slotOf(std::size_t i) { return m_slots[i % m_window]; }

    const std::vector<std::string>& m_files;
    const CompiledQuery& m_query;
    const std::atomic<bool>* const m_abort;
    const RowWriter* const m_writer;
    const std::size_t m_window; // files a slot may hold at once
    const std::size_t m_heldBudget;
    const std::size_t m_aheadBudget; // for files past the one being delivered
    std::vector<FileSlot> m_slots;
    std::atomic<std::size_t> m_nextFile{0}; // the first file no thread has taken
    std::atomic<std::size_t> m_released{0}; // files delivered, whose slots are free again
    std::atomic<std::size_t> m_held{0};     // bytes of rows kept in slots
    std::atomic<std::size_t> m_mostHeld{0};
    std::atomic<bool> m_finished{false};
    std::mutex m_progressMutex;
    std::condition_variable m_progressChanged;
    std::atomic<int> m_sleepers{0};           // helpers waiting for a file to be released
    std::atomic<std::size_t> m_roomWaits{0};  // times a helper slept in waitForRoom
    std::atomic<std::size_t> m_handedOver{0}; // files handed to the caller's thread midway
    BlockPool m_blockPool;
    std::vector<RowBlock> m_taken; // caller's thread only
    // A file the caller's thread searched ahead and paused at the budget, to go on with later (caller's thread only).
    std::optional<std::size_t> m_paused;
};

} // namespace gs::search
