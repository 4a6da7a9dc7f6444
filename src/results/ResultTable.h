#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gs::results {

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

    // Drops every row and sets the columns for the two reporting options: "Results", then
    // "Line number" when lineNumber, then "Line contents" when entireLine.
    void reset(bool entireLine, bool lineNumber);
    const std::vector<Column>& columns() const { return m_columns; }
    bool hasLineNumber() const { return m_lineNumber; }
    bool hasLine() const { return m_entireLine; }

    // A path that rows refer to; the id stays valid until the next reset() or clearRows().
    std::uint32_t addPath(std::string_view path);
    // Appends a row, checked. lineNumber and line are kept only when their column is present.
    void appendRow(std::uint32_t pathId, std::uint64_t lineNumber, std::string_view line);

    std::size_t rowCount() const { return m_rowCount; }
    std::string_view path(std::size_t row) const;
    std::uint64_t lineNumber(std::size_t row) const { return rowAt(row).lineNumber; }
    std::string_view line(std::size_t row) const;
    // The text of column (from 0) of row: the path, then the sub-items in column order.
    std::string cellText(std::size_t row, std::size_t column) const;

    bool isChecked(std::size_t row) const { return m_checked[row]; }
    void setChecked(std::size_t row, bool checked) { m_checked[row] = checked; }

    // Removes every row; the columns stay.
    void clearRows();
    // Removes the given rows (any order, duplicates ignored); the others keep their order.
    void removeRows(std::vector<std::size_t> rows);

    // Bytes held for rows, paths and text (for measurements).
    std::size_t memoryBytes() const;

private:
    struct TextRef {
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct Row {
        std::uint64_t lineNumber;
        std::uint32_t pathId;
        TextRef line; // block, offset and length of the line text
    };
    static constexpr std::size_t kBlockSize = 2 << 20; // one huge page where the system offers them
    static constexpr std::size_t kRowsPerChunk = kBlockSize / sizeof(Row);

    struct BlockDeleter {
        void operator()(char* block) const;
    };
    using Block = std::unique_ptr<char, BlockDeleter>;
    static Block allocateBlock(std::size_t size);

    TextRef storeText(std::string_view text);
    std::string_view textAt(const TextRef& ref) const;
    const Row& rowAt(std::size_t row) const {
        return reinterpret_cast<const Row*>(m_rowChunks[row / kRowsPerChunk].get())[row % kRowsPerChunk];
    }
    Row& rowAt(std::size_t row) {
        return reinterpret_cast<Row*>(m_rowChunks[row / kRowsPerChunk].get())[row % kRowsPerChunk];
    }

    std::vector<Column> m_columns;
    bool m_entireLine = false;
    bool m_lineNumber = false;

    std::vector<Block> m_blocks;
    std::vector<std::size_t> m_blockSizes; // capacity of each block
    std::size_t m_blockUsed = 0;           // bytes used in the last shared block
    std::uint32_t m_sharedBlock = UINT32_MAX;

    std::vector<TextRef> m_paths;
    std::vector<Block> m_rowChunks; // kRowsPerChunk rows each
    std::size_t m_rowCount = 0;
    std::vector<bool> m_checked;
};

} // namespace gs::results
