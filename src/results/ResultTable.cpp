#include "results/ResultTable.h"

#include "common/HugePages.h"
#include "search/SearchOptions.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>


namespace gs::results {

void ResultTable::BlockDeleter::operator()(char* block) const {
    std::free(block);
}

ResultTable::Block ResultTable::allocateBlock(std::size_t size) {
    // Millions of rows fill hundreds of blocks; huge pages spare most of the page faults.
    void* block = size == kBlockSize ? allocateHugePages(kBlockSize) : nullptr;
    if (!block)
        block = std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    return Block(static_cast<char*>(block), BlockDeleter{});
}

ResultTable::ResultTable() {
    reset(false, false);
}

ResultTable::~ResultTable() = default;

void ResultTable::reset(bool entireLine, bool lineNumber, std::vector<std::string> terms) {
    if (terms.size() > kMostTerms)
        throw std::length_error("Too many terms for the Term column");
    m_columns.clear();
    for (auto& column : search::resultColumns(entireLine, lineNumber, !terms.empty()))
        m_columns.push_back({std::move(column.header), column.widthTwips});
    m_entireLine = entireLine;
    m_lineNumber = lineNumber;
    m_terms = terms.empty() ? nullptr : std::make_shared<const std::vector<std::string>>(std::move(terms));
    clearRows();
}

void ResultTable::clearRows() {
    ++m_generation;
    m_blocks.clear();
    m_blockSizes.clear();
    m_blockUsed = 0;
    m_sharedBlock = UINT32_MAX;
    m_paths.clear();
    m_rowChunks.clear();
    m_rowCount = 0;
    m_checked.clear();
}

ResultTable::TextRef ResultTable::storeText(std::string_view text) {
    if (text.empty())
        return {};
    if (text.size() > UINT32_MAX)
        throw std::length_error("Line too long for the results list");
    // Long texts get a block of their own so that shared blocks are not left half empty.
    if (text.size() > kBlockSize / 8) {
        Block block = allocateBlock(text.size());
        std::memcpy(block.get(), text.data(), text.size());
        m_blocks.push_back(std::move(block));
        m_blockSizes.push_back(text.size());
        return {static_cast<std::uint32_t>(m_blocks.size() - 1), 0, static_cast<std::uint32_t>(text.size())};
    }
    if (m_sharedBlock == UINT32_MAX || m_blockUsed + text.size() > kBlockSize) {
        m_blocks.push_back(allocateBlock(kBlockSize));
        m_blockSizes.push_back(kBlockSize);
        m_sharedBlock = static_cast<std::uint32_t>(m_blocks.size() - 1);
        m_blockUsed = 0;
    }
    std::memcpy(m_blocks[m_sharedBlock].get() + m_blockUsed, text.data(), text.size());
    TextRef ref{m_sharedBlock, static_cast<std::uint32_t>(m_blockUsed), static_cast<std::uint32_t>(text.size())};
    m_blockUsed += text.size();
    return ref;
}

std::string_view ResultTable::textAt(const TextRef& ref) const {
    if (ref.length == 0)
        return {};
    return {m_blocks[ref.block].get() + ref.offset, ref.length};
}

std::uint32_t ResultTable::addPath(std::string_view path) {
    m_paths.push_back(storeText(path));
    return static_cast<std::uint32_t>(m_paths.size() - 1);
}

void ResultTable::appendRow(std::uint32_t pathId, std::uint64_t lineNumber, std::string_view line, std::uint32_t term) {
    static_assert(sizeof(Row) == 24, "the term shares the line number's word");
    if (m_rowCount % kRowsPerChunk == 0 && m_rowCount / kRowsPerChunk == m_rowChunks.size())
        m_rowChunks.push_back(allocateBlock(kBlockSize));
    Row& row = rowAt(m_rowCount);
    row.lineNumber = m_lineNumber ? lineNumber : 0;
    row.term = m_terms && term < m_terms->size() ? term : 0;
    row.pathId = pathId;
    row.line = m_entireLine ? storeText(line) : TextRef{};
    ++m_rowCount;
    m_checked.push_back(true);
}

std::string_view ResultTable::path(std::size_t row) const {
    return textAt(m_paths[rowAt(row).pathId]);
}

std::string_view ResultTable::line(std::size_t row) const {
    return textAt(rowAt(row).line);
}

std::string_view ResultTable::term(std::size_t row) const {
    return m_terms ? std::string_view((*m_terms)[rowAt(row).term]) : std::string_view();
}

std::string ResultTable::cellText(std::size_t row, std::size_t column) const {
    if (column == 0)
        return std::string(path(row));
    if (column == 1 && m_lineNumber) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, lineNumber(row)).ptr;
        return std::string(digits, end);
    }
    if (m_terms && column == termColumn())
        return std::string(term(row));
    if (m_entireLine && column == lineColumn())
        return std::string(line(row));
    return {};
}

void ResultTable::removeRows(std::vector<std::size_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](std::size_t r) { return r >= m_rowCount; });
    if (rows.empty())
        return;
    ++m_generation;
    // Rows move within the chunks from the first removed row on: a chunk a snapshot still reads is
    // copied first.
    for (std::size_t chunk = rows.front() / kRowsPerChunk; chunk < m_rowChunks.size(); ++chunk) {
        if (m_rowChunks[chunk].use_count() > 1) {
            Block copy = allocateBlock(kBlockSize);
            std::memcpy(copy.get(), m_rowChunks[chunk].get(), kBlockSize);
            m_rowChunks[chunk] = std::move(copy);
        }
    }
    // Compact the row records in place; the text they no longer use stays until the next reset.
    std::size_t write = rows.front();
    std::size_t next = 0;
    for (std::size_t read = rows.front(); read < m_rowCount; ++read) {
        if (next < rows.size() && rows[next] == read) {
            ++next;
            continue;
        }
        rowAt(write) = rowAt(read);
        m_checked[write] = m_checked[read];
        ++write;
    }
    m_rowCount = write;
    m_checked.resize(write);
    m_rowChunks.resize((write + kRowsPerChunk - 1) / kRowsPerChunk);
}

ResultSnapshot ResultTable::snapshot(std::size_t rowCount) const {
    ResultSnapshot s;
    for (const Column& column : m_columns)
        s.m_headers.push_back(column.header);
    s.m_entireLine = m_entireLine;
    s.m_lineNumber = m_lineNumber;
    s.m_terms = m_terms;
    s.m_rowCount = std::min(rowCount, m_rowCount);
    s.m_blocks = m_blocks;
    s.m_paths = m_paths;
    s.m_rowChunks.assign(m_rowChunks.begin(),
                         m_rowChunks.begin() +
                             static_cast<std::ptrdiff_t>((s.m_rowCount + kRowsPerChunk - 1) / kRowsPerChunk));
    s.m_checked.assign(m_checked.begin(), m_checked.begin() + static_cast<std::ptrdiff_t>(s.m_rowCount));
    s.m_generation = m_generation;
    return s;
}

std::string_view ResultSnapshot::textAt(const ResultTable::TextRef& ref) const {
    if (ref.length == 0)
        return {};
    return {m_blocks[ref.block].get() + ref.offset, ref.length};
}

std::string_view ResultSnapshot::path(std::size_t row) const {
    return textAt(m_paths[rowAt(row).pathId]);
}

std::string_view ResultSnapshot::pathText(std::uint32_t id) const {
    return textAt(m_paths[id]);
}

std::string_view ResultSnapshot::cell(std::size_t row, std::size_t column, std::string& scratch) const {
    const Row& r = rowAt(row);
    if (column == 0)
        return textAt(m_paths[r.pathId]);
    if (column == 1 && m_lineNumber) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, std::uint64_t{r.lineNumber}).ptr;
        scratch.assign(digits, end);
        return scratch;
    }
    const std::size_t termColumn = m_lineNumber ? 2 : 1;
    if (m_terms && column == termColumn)
        return (*m_terms)[r.term];
    if (m_entireLine && column == termColumn + (m_terms ? 1 : 0))
        return textAt(r.line);
    return {};
}

std::size_t ResultTable::memoryBytes() const {
    std::size_t bytes =
        m_rowChunks.size() * kBlockSize + m_paths.capacity() * sizeof(TextRef) + m_checked.capacity() / 8;
    for (std::size_t size : m_blockSizes)
        bytes += size;
    return bytes;
}

} // namespace gs::results
