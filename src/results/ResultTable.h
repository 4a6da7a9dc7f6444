#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "results/ResultSource.h"

namespace gs::results {

class ResultSnapshot;

// The rows of the results list, held compactly: the text of every path and line lives in large shared
// blocks, a row is a fixed 24-byte record, and the check state is one bit. Qt-free; not thread-safe
// (the window's thread owns it).
class ResultTable {
public:
    struct Column {
        std::string header;
        int widthTwips = 0;
    };

    ResultTable();
    ~ResultTable();
    ResultTable(const ResultTable&) = delete;
    ResultTable& operator=(const ResultTable&) = delete;

    // Drops every row and sets the columns for the reporting options: "Results", then "Line number"
    // when lineNumber, then "Term" when there are terms (the term list of a multiple search whose
    // rows name their term), then "Line contents" when entireLine.
    void reset(bool entireLine, bool lineNumber, std::vector<std::string> terms = {});
    const std::vector<Column>& columns() const { return m_columns; }
    bool hasLineNumber() const { return m_lineNumber; }
    bool hasLine() const { return m_entireLine; }
    bool hasTerm() const { return m_terms != nullptr; }
    // At most this many terms (the row keeps a term's index in 24 bits).
    static constexpr std::size_t kMostTerms = std::size_t{1} << 24;

    // A path that rows refer to; the id stays valid until the next reset() or clearRows().
    std::uint32_t addPath(std::string_view path);
    // Appends a row, checked. lineNumber, line and term (an index in the term list) are kept only
    // when their column is present.
    void appendRow(std::uint32_t pathId, std::uint64_t lineNumber, std::string_view line, std::uint32_t term = 0);

    std::size_t rowCount() const { return m_rowCount; }
    std::string_view path(std::size_t row) const;
    std::uint64_t lineNumber(std::size_t row) const { return rowAt(row).lineNumber; }
    std::string_view line(std::size_t row) const;
    // The text of the row's term; empty without a Term column.
    std::string_view term(std::size_t row) const;
    // The text of column (from 0) of row: the path, then the sub-items in column order.
    std::string cellText(std::size_t row, std::size_t column) const;

    bool isChecked(std::size_t row) const { return m_checked[row]; }
    void setChecked(std::size_t row, bool checked) { m_checked[row] = checked; }

    // Removes every row; the columns stay.
    void clearRows();
    // Removes the given rows (any order, duplicates ignored); the others keep their order.
    void removeRows(std::vector<std::size_t> rows);

    // The first rowCount rows (at most every row) as they stand now, with their check states, for
    // reading on another thread: later changes to the table do not reach it, and it keeps the
    // text it refers to alive. Cheap: rows and text are shared, not copied.
    ResultSnapshot snapshot(std::size_t rowCount = SIZE_MAX) const;

    // Changes when rows are removed or paths dropped (clearRows, reset, removeRows); appending rows
    // leaves it. Row positions and path ids taken under one generation hold while it lasts.
    std::uint64_t generation() const { return m_generation; }

    // Bytes held for rows, paths and text (for measurements).
    std::size_t memoryBytes() const;

private:
    friend class ResultSnapshot;
    struct TextRef {
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct Row {
        // A file of 2^40 lines would be a terabyte at least.
        std::uint64_t lineNumber : 40;
        std::uint64_t term : 24;
        std::uint32_t pathId;
        TextRef line; // block, offset and length of the line text
    };
    static constexpr std::size_t kBlockSize = 2 << 20; // one huge page where the system offers them
    static constexpr std::size_t kRowsPerChunk = kBlockSize / sizeof(Row);

    struct BlockDeleter {
        void operator()(char* block) const;
    };
    // Shared with snapshots: text is only ever appended to a block, and a row chunk that a
    // snapshot holds is copied before rows in it are moved.
    using Block = std::shared_ptr<char>;
    static Block allocateBlock(std::size_t size);

    TextRef storeText(std::string_view text);
    std::string_view textAt(const TextRef& ref) const;
    const Row& rowAt(std::size_t row) const {
        return reinterpret_cast<const Row*>(m_rowChunks[row / kRowsPerChunk].get())[row % kRowsPerChunk];
    }
    Row& rowAt(std::size_t row) {
        return reinterpret_cast<Row*>(m_rowChunks[row / kRowsPerChunk].get())[row % kRowsPerChunk];
    }

    using Terms = std::shared_ptr<const std::vector<std::string>>;
    std::size_t termColumn() const { return m_lineNumber ? 2 : 1; }
    std::size_t lineColumn() const { return termColumn() + (m_terms ? 1 : 0); }

    std::vector<Column> m_columns;
    bool m_entireLine = false;
    bool m_lineNumber = false;
    Terms m_terms; // shared with snapshots; null without a Term column

    std::vector<Block> m_blocks;
    std::vector<std::size_t> m_blockSizes; // capacity of each block
    std::size_t m_blockUsed = 0;           // bytes used in the last shared block
    std::uint32_t m_sharedBlock = UINT32_MAX;

    std::vector<TextRef> m_paths;
    std::vector<Block> m_rowChunks; // kRowsPerChunk rows each
    std::size_t m_rowCount = 0;
    std::vector<bool> m_checked;
    std::uint64_t m_generation = 0;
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

    std::string_view path(std::size_t row) const;
    // The id of the row's path: rows with equal ids have equal paths.
    std::uint32_t pathId(std::size_t row) const { return rowAt(row).pathId; }
    std::size_t pathCount() const { return m_paths.size(); }
    std::string_view pathText(std::uint32_t id) const;
    // The generation of the table when the snapshot was taken.
    std::uint64_t generation() const { return m_generation; }

private:
    friend class ResultTable;
    using Row = ResultTable::Row;
    const Row& rowAt(std::size_t row) const {
        return reinterpret_cast<const Row*>(
            m_rowChunks[row / ResultTable::kRowsPerChunk].get())[row % ResultTable::kRowsPerChunk];
    }
    std::string_view textAt(const ResultTable::TextRef& ref) const;

    std::vector<std::string> m_headers;
    bool m_entireLine = false;
    bool m_lineNumber = false;
    ResultTable::Terms m_terms;
    std::vector<ResultTable::Block> m_blocks;
    std::vector<ResultTable::TextRef> m_paths;
    std::vector<ResultTable::Block> m_rowChunks;
    std::size_t m_rowCount = 0;
    std::vector<bool> m_checked;
    std::uint64_t m_generation = 0;
};

} // namespace gs::results
