#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "results/BlockStore.h"
#include "results/ResultSource.h"

namespace gs::results {

class RowFeed;
class ResultSnapshot;

// The rows of the results list, held compactly: the text of every path and line lives in large
// blocks, a row is a fixed 24-byte record, and the check state is one bit. Qt-free.
//
// How the storage is shared. The table is its one owner: the rows, their text and the paths belong
// to it, and it lives on one thread, its owner's (the window's thread, in the window the results
// model's table; the command-line program's main thread). Three parties touch the storage:
// - Who appends: the owner's thread with appendRow(), or, while a feed is attached, only that feed,
//   on one other thread (the search thread; SearchController holds it). The feed writes rows at the
//   positions past every row the table has taken, into row chunks and text blocks it allocates
//   itself (or the table's last chunk, which attachFeed() makes the table's alone first), lists each
//   new block before the rows that use it, and then publishes the rows with one release store of
//   its position. It never writes a row the table has taken. The owner takes the finished rows in
//   with takeRows(): an acquire load of that position, then the blocks listed, under the feed's
//   mutex. The feed's thread reads nothing of the table's.
// - Who reads: the owner's thread, rows below rowCount(); any thread, a ResultSnapshot, which holds
//   references to the chunks and blocks it reads and never changes them. Text is only ever
//   appended to a block, so shared text stays as it is. Row chunks are changed in place only by the
//   owner (moving rows when rows are removed or a feed's rows close a gap), and only chunks that it
//   alone holds: a chunk that a snapshot or the feed may still hold (its use count above one) is
//   copied first (unsharedChunk()). The chunk that an attached feed may still write to is never
//   given to a snapshot; it gets a copy of its rows instead.
// - Who frees: every block is reference counted; the last holder of a block (the table, a
//   snapshot, or the feed) gives it back. Storage that the table lets go of as a whole is dropped on
//   the block store's thread, so clearing millions of rows returns at once (see BlockStore).
class ResultTable {
public:
    struct Column {
        std::string header;
        int widthTwips = 0;
    };
    // The columns of the results list for the reporting options, in order, with their widths; with
    // matchedTerm a "Term" column follows the line number.
    static std::vector<Column> columnsFor(bool entireLine, bool lineNumber, bool matchedTerm = false);

    ResultTable();
    ~ResultTable();
    ResultTable(const ResultTable&) = delete;
    ResultTable& operator=(const ResultTable&) = delete;

    // Drops every row and sets the columns for the reporting options: "Results", then "Line number"
    // when lineNumber, then "Term" when there are terms (the term list of a multiple search whose
    // rows name their term), then "Line contents" when entireLine. Detaches the feed. keepRecords:
    // every row keeps its line and line number, shown or not (for the exports of records).
    void reset(bool entireLine, bool lineNumber, std::vector<std::string> terms = {}, bool keepRecords = false);
    const std::vector<Column>& columns() const { return m_columns; }
    bool hasLineNumber() const { return m_lineNumber; }
    bool hasLine() const { return m_entireLine; }
    bool keepsRecords() const { return m_keepRecords; }
    bool hasTerm() const { return m_terms != nullptr; }
    // The position of the "Line contents" column, when hasLine().
    std::size_t lineColumn() const { return termColumn() + (m_terms ? 1 : 0); }
    // A row keeps its term's index in 24 bits: this value stands for an index that does not fit.
    static constexpr std::uint32_t kNoTerm = (std::uint32_t{1} << 24) - 1;
    // At most this many terms in a Term column.
    static constexpr std::size_t kMostTerms = kNoTerm;

    // A path that rows refer to; the id stays valid until the next reset() or clearRows(), or a
    // detachFeed() that leaves no rows.
    std::uint32_t addPath(std::string_view path);
    // Appends a row, checked. lineNumber and line are kept only when their column is present (or
    // records are kept); term
    // (the index of the term that gave the row, 0 in single mode) always. Not while a feed is attached.
    void appendRow(std::uint32_t pathId, std::uint64_t lineNumber, std::string_view line, std::uint32_t term = 0);

    // Attaches a feed for another thread to append rows to, after the rows the table has; a row's
    // path is given as an index into paths, which the table keeps. The table takes the feed's rows
    // with takeRows() until detachFeed() or reset(). A feed attached before is dropped, and rows
    // it finished since the last takeRows() with it.
    std::shared_ptr<RowFeed> attachFeed(std::shared_ptr<const std::vector<std::string>> paths);
    const RowFeed* feed() const { return m_feed.get(); }
    // Takes in the rows the feed has finished since the last call; returns how many.
    std::size_t takeRows();
    // Takes the feed's last rows and lets go of it; call once its thread has stopped appending.
    void detachFeed();

    std::size_t rowCount() const { return m_rowCount; }
    std::string_view path(std::size_t row) const;
    // The row's line number and line, 0 and empty unless their column is present or records are kept.
    std::uint64_t lineNumber(std::size_t row) const { return rowAt(row).lineNumber; }
    std::string_view line(std::size_t row) const;
    // The text of the row's term; empty without a Term column.
    std::string_view term(std::size_t row) const;
    // The index of the term that gave the row, kNoTerm when it was too large to keep.
    std::uint32_t termIndex(std::size_t row) const { return rowAt(row).term; }
    // The text of column (from 0) of row: the path, then the sub-items in column order.
    std::string cellText(std::size_t row, std::size_t column) const;

    bool isChecked(std::size_t row) const { return m_checked[row]; }
    void setChecked(std::size_t row, bool checked) { m_checked[row] = checked; }

    // Removes every row, those the feed has finished included; the columns stay. Returns at once: the
    // memory is given back on the block store's thread.
    void clearRows();
    // Removes the given rows (any order, duplicates ignored); the others keep their order.
    void removeRows(std::vector<std::size_t> rows);

    // The first rowCount rows (at most every row taken) as they stand now, with their check states,
    // for reading on another thread: later changes to the table do not reach it, and it keeps the
    // text it refers to alive. Cheap: rows and text are shared, not copied.
    ResultSnapshot snapshot(std::size_t rowCount = SIZE_MAX) const;

    // Changes when rows are removed or paths dropped (clearRows, reset, removeRows); appending rows
    // (taking them from a feed included) leaves it. Row positions and path ids taken under one
    // generation hold while it lasts.
    std::uint64_t generation() const { return m_generation; }

    // Bytes held for rows, paths and text (for measurements).
    std::size_t memoryBytes() const;

private:
    friend class RowFeed;
    friend class ResultSnapshot;

    struct Row {
        // A file of 2^40 lines would be a terabyte at least.
        std::uint64_t lineNumber : 40;
        std::uint64_t term : 24;
        const char* text; // the line, in one of the table's text blocks; null when empty
        std::uint32_t length;
        std::uint32_t pathId;
    };
    struct PathRef {
        const char* text;
        std::size_t length;
    };
    static constexpr std::size_t kBlockSize = BlockStore::kBlockSize;
    static constexpr std::size_t kRowsPerChunk = kBlockSize / sizeof(Row);
    // Longer texts get a block of their own, so that shared blocks are not left half empty.
    static constexpr std::size_t kLongText = kBlockSize / 8;

    // Shared: a feed keeps the blocks it writes to alive even once the table has let go of them,
    // and snapshots keep those they read. Text is only ever appended to a block, and a row chunk
    // that a snapshot holds is copied before rows in it are moved.
    using Block = BlockStore::Block;
    // A block of kBlockSize from the store, or one of its own for a longer text.
    static Block allocateBlock(std::size_t size);

    // Where the text of rows and paths goes: short texts fill one block after another, a long one
    // gets a block of its own. Every new block is handed to keep(block, size) before text is stored
    // in it, so whoever owns the blocks has them before any row refers to them.
    struct TextFiller {
        Block block; // the block short texts fill
        std::size_t used = 0;
        // smallFirst: the first block in ordinary pages (see BlockStore::takeSmall). Null for empty text.
        template <typename Keep> const char* store(std::string_view text, bool smallFirst, Keep keep);
    };
    // The text of column (from 0) of the row r, for the table and its snapshots alike.
    static std::string_view cellOf(const Row& r, std::size_t column, bool lineNumber, bool entireLine,
                                   const std::shared_ptr<const std::vector<std::string>>& terms,
                                   const std::vector<PathRef>& paths, std::string& scratch);

    const char* storeText(std::string_view text);
    const Row& rowAt(std::size_t row) const {
        return reinterpret_cast<const Row*>(m_rowChunks[row / kRowsPerChunk].get())[row % kRowsPerChunk];
    }
    Row& rowAt(std::size_t row) {
        return reinterpret_cast<Row*>(m_rowChunks[row / kRowsPerChunk].get())[row % kRowsPerChunk];
    }
    void dropStorage();
    // The row chunk, made the table's alone first when anyone else holds it (bytes of it copied).
    Block& unsharedChunk(std::size_t chunk, std::size_t bytes = kBlockSize);
    // The invariants between row count, row chunks, check states, text blocks and the feed's
    // position; checked in the builds with assertions.
    void checkInvariants() const;

    static_assert(sizeof(Row) == 24, "the term shares the line number's word");

    using Terms = std::shared_ptr<const std::vector<std::string>>;
    std::size_t termColumn() const { return m_lineNumber ? 2 : 1; }
    static std::uint32_t keptTerm(std::uint32_t term) { return term < kNoTerm ? term : kNoTerm; }

    std::vector<Column> m_columns;
    bool m_entireLine = false;  // the line's column is shown
    bool m_lineNumber = false;  // the line number's column is shown
    bool m_keepRecords = false; // rows keep both, shown or not
    Terms m_terms; // shared with snapshots and feeds; null without a Term column

    std::vector<Block> m_blocks;           // text blocks, owned; rows point into them
    std::vector<std::size_t> m_blockSizes; // capacity of each block
    TextFiller m_text;                     // the text of appendRow/addPath

    std::vector<PathRef> m_paths;
    std::vector<std::shared_ptr<const std::vector<std::string>>> m_pathLists; // text of feeds' paths
    std::vector<Block> m_rowChunks; // kRowsPerChunk rows each; row r lies at position r
    std::size_t m_rowCount = 0;
    std::vector<bool> m_checked;

    std::uint64_t m_generation = 0;

    std::shared_ptr<RowFeed> m_feed;
    std::size_t m_feedTaken = 0; // position after the last row taken from the feed
};

// A frozen copy of a ResultTable's rows (see ResultTable::snapshot). Immutable, so any thread may
// read it; it may outlive the table.
class ResultSnapshot final : public ResultSource {
public:
    ResultSnapshot() = default;

    std::size_t columnCount() const override { return m_headers.size(); }
    std::string_view header(std::size_t column) const override { return m_headers[column]; }
    std::size_t rowCount() const override { return m_rowCount; }
    std::string_view cell(std::size_t row, std::size_t column, std::string& scratch) const override;
    bool isMarked(std::size_t row) const override { return m_checked[row]; }
    bool keepsRecords() const override { return m_keepRecords; }
    std::string_view recordText(std::size_t row) const override;
    std::uint64_t recordLineNumber(std::size_t row) const override { return rowAt(row).lineNumber; }

    std::string_view path(std::size_t row) const { return pathText(rowAt(row).pathId); }
    // The id of the row's path: rows with equal ids have equal paths.
    std::uint32_t pathId(std::size_t row) const { return rowAt(row).pathId; }
    std::size_t pathCount() const { return m_paths.size(); }
    std::string_view pathText(std::uint32_t id) const { return {m_paths[id].text, m_paths[id].length}; }
    // The generation of the table when the snapshot was taken.
    std::uint64_t generation() const { return m_generation; }

private:
    friend class ResultTable;
    using Row = ResultTable::Row;
    const Row& rowAt(std::size_t row) const {
        return reinterpret_cast<const Row*>(
            m_rowChunks[row / ResultTable::kRowsPerChunk].get())[row % ResultTable::kRowsPerChunk];
    }

    std::vector<std::string> m_headers;
    bool m_entireLine = false;
    bool m_lineNumber = false;
    bool m_keepRecords = false;
    ResultTable::Terms m_terms;
    std::vector<ResultTable::Block> m_blocks;
    std::vector<ResultTable::PathRef> m_paths;
    std::vector<std::shared_ptr<const std::vector<std::string>>> m_pathLists;
    std::vector<ResultTable::Block> m_rowChunks;
    std::size_t m_rowCount = 0;
    std::vector<bool> m_checked;
    std::uint64_t m_generation = 0;
};

// Appends rows to a ResultTable from one other thread. Rows are written straight into blocks that
// then belong to the table, so nothing is copied again on the way to the window. Blocks only ever
// grow in number and never move, so the table's thread reads rows the feed has finished while the
// feed writes further ones.
class RowFeed {
public:
    ~RowFeed();
    RowFeed(const RowFeed&) = delete;
    RowFeed& operator=(const RowFeed&) = delete;

    // Called on the appending thread. path indexes the list given to attachFeed.
    void append(std::size_t path, std::uint64_t lineNumber, std::string_view line, std::uint32_t term = 0);
    // Rows appended so far (any thread).
    std::size_t appended() const { return m_finished.load(std::memory_order_acquire) - m_start; }
    // The table position of the feed's first row.
    std::size_t start() const { return m_start; }

private:
    friend class ResultTable;
    using Row = ResultTable::Row;
    using Block = ResultTable::Block;

    // keepLine, keepNumber: whether rows keep their line and their line number.
    RowFeed(std::size_t start, Block startChunk, std::uint32_t pathBase, bool keepLine, bool keepNumber);
    // Appending thread only.
    const std::size_t m_start; // the table position of the feed's first row
    std::size_t m_next;        // position of the next row
    Block m_chunk;             // the row chunk that holds position m_next, when started
    ResultTable::TextFiller m_text;
    const std::uint32_t m_pathBase;
    const bool m_keepLine;
    const bool m_keepNumber;

    std::atomic<std::size_t> m_finished; // position after the last finished row

    // Blocks allocated by the feed, for the table to take. A block is listed before any finished
    // row refers to it.
    std::mutex m_mutex;
    std::vector<Block> m_newChunks;                         // in position order; guarded by m_mutex
    std::vector<std::pair<Block, std::size_t>> m_newBlocks; // text blocks and sizes; guarded by m_mutex
};

} // namespace gs::results
