#include "results/ResultTable.h"

#include "common/Assert.h"
#include "common/FaultInjection.h"
#include "search/SearchOptions.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace gs::results {

ResultTable::Block ResultTable::allocateBlock(std::size_t size) {
    if (size == kBlockSize)
        return BlockStore::instance().take();
    if (size > kBlockSize)
        return BlockStore::takeLong(size);
    chargeAllocation(size);
    void* block = std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    return Block(static_cast<char*>(block), [](char* memory) { std::free(memory); });
}

ResultTable::ResultTable() {
    reset(false, false);
}

ResultTable::~ResultTable() = default;

std::vector<ResultTable::Column> ResultTable::columnsFor(bool entireLine, bool lineNumber, bool matchedTerm) {
    if (matchedTerm) {
        // The term takes its room from the widest columns.
        auto columns = columnsFor(entireLine, lineNumber);
        const int room = 1400;
        columns.front().widthTwips -= entireLine ? room / 2 : room;
        if (entireLine)
            columns.back().widthTwips -= room / 2;
        columns.insert(columns.begin() + (lineNumber ? 2 : 1), {"Term", room});
        return columns;
    }
    if (entireLine && lineNumber)
        return {{"Results", 2900}, {"Line number", 1400}, {"Line contents", 2900}};
    if (entireLine)
        return {{"Results", 3600}, {"Line contents", 3600}};
    if (lineNumber)
        return {{"Results", 5900}, {"Line number", 1400}};
    return {{"Results", 7300}};
}

void ResultTable::reset(bool entireLine, bool lineNumber, std::vector<std::string> terms, bool keepRecords) {
    if (terms.size() > kMostTerms)
        throw std::length_error("Too many terms for the Term column");
    m_columns = columnsFor(entireLine, lineNumber, !terms.empty());
    m_entireLine = entireLine;
    m_lineNumber = lineNumber;
    m_keepRecords = keepRecords;
    m_terms = terms.empty() ? nullptr : std::make_shared<const std::vector<std::string>>(std::move(terms));
    // A feed still attached belongs to a search whose rows are no longer wanted; it keeps the
    // blocks it writes to alive by itself.
    m_feed.reset();
    clearRows();
}

void ResultTable::dropStorage() {
    // Giving a gigabyte back to the system takes a tenth of a second: the store's thread does it.
    struct Storage {
        std::vector<Block> blocks;
        std::vector<Block> rowChunks;
        std::vector<std::shared_ptr<const std::vector<std::string>>> pathLists;
        std::vector<PathRef> paths;
        std::vector<bool> checked;
    };
    auto storage = std::make_shared<Storage>();
    storage->blocks.swap(m_blocks);
    storage->rowChunks.swap(m_rowChunks);
    storage->pathLists.swap(m_pathLists);
    storage->paths.swap(m_paths);
    storage->checked.swap(m_checked);
    m_blockSizes.clear();
    m_text = TextFiller{};
    if (!storage->blocks.empty() || !storage->rowChunks.empty())
        BlockStore::instance().discard(std::move(storage));
}

void ResultTable::clearRows() {
    ++m_generation;
    if (m_feed) {
        // Rows the feed has finished were found before the clear: they go too. The feed goes on
        // writing after them, with the paths and blocks it was given, which stay until it is
        // detached; rows taken later move down to the start, into chunks no snapshot reads.
        takeRows();
        m_rowCount = 0;
        for (std::size_t chunk = 0; chunk < m_feedTaken / kRowsPerChunk; ++chunk)
            unsharedChunk(chunk, 0); // the rows in it are gone: nothing to copy
        m_checked.clear();
        checkInvariants();
        return;
    }
    m_rowCount = 0;
    dropStorage();
    m_feedTaken = 0;
    checkInvariants();
}

ResultTable::Block& ResultTable::unsharedChunk(std::size_t chunk, std::size_t bytes) {
    Block& block = m_rowChunks[chunk];
    // Another holder can only drop its reference meanwhile, never take one (they are given out on
    // this thread), so a count of one means the chunk is the table's alone.
    if (block.use_count() > 1) {
        Block copy = allocateBlock(kBlockSize);
        if (bytes > 0)
            std::memcpy(copy.get(), block.get(), bytes);
        block = std::move(copy);
    }
    return block;
}

void ResultTable::checkInvariants() const {
#if defined(GS_ASSERTIONS)
    GS_ASSERT(m_checked.size() == m_rowCount);
    GS_ASSERT(m_rowChunks.size() * kRowsPerChunk >= m_rowCount);
    GS_ASSERT(m_blocks.size() == m_blockSizes.size());
    // Without a feed the table has taken exactly its rows; with one, rows removed since leave a gap.
    GS_ASSERT(m_feed ? m_feedTaken >= m_rowCount : m_feedTaken == m_rowCount);
    if (m_feed)
        GS_ASSERT(m_feed->appended() + m_feed->start() >= m_feedTaken);
    GS_ASSERT(!m_terms || m_terms->size() <= kMostTerms);
#endif
}

template <typename Keep> const char* ResultTable::TextFiller::store(std::string_view text, bool smallFirst, Keep keep) {
    if (text.empty())
        return nullptr;
    if (text.size() > UINT32_MAX)
        throw std::length_error("Line too long for the results list");
    if (text.size() > kLongText) {
        Block own = allocateBlock(text.size());
        std::memcpy(own.get(), text.data(), text.size());
        const char* stored = own.get();
        keep(std::move(own), text.size());
        return stored;
    }
    if (!block || used + text.size() > kBlockSize) {
        Block fresh = !block && smallFirst ? BlockStore::instance().takeSmall() : allocateBlock(kBlockSize);
        keep(Block(fresh), kBlockSize);
        block = std::move(fresh);
        used = 0;
    }
    char* stored = block.get() + used;
    std::memcpy(stored, text.data(), text.size());
    used += text.size();
    GS_ASSERT(used <= kBlockSize);
    return stored;
}

const char* ResultTable::storeText(std::string_view text) {
    return m_text.store(text, false, [this](Block block, std::size_t size) {
        m_blockSizes.reserve(m_blockSizes.size() + 1); // both lists grow, or neither
        m_blocks.push_back(std::move(block));
        m_blockSizes.push_back(size);
    });
}

std::uint32_t ResultTable::addPath(std::string_view path) {
    m_paths.push_back({storeText(path), path.size()});
    return static_cast<std::uint32_t>(m_paths.size() - 1);
}

void ResultTable::appendRow(std::uint32_t pathId, std::uint64_t lineNumber, std::string_view line, std::uint32_t term) {
    if (m_feed)
        throw std::logic_error("Rows are appended through the attached feed");
    if (m_rowCount % kRowsPerChunk == 0 && m_rowCount / kRowsPerChunk == m_rowChunks.size())
        m_rowChunks.push_back(allocateBlock(kBlockSize));
    Row& row = rowAt(m_rowCount);
    row.lineNumber = m_lineNumber || m_keepRecords ? lineNumber : 0;
    row.term = keptTerm(term);
    row.pathId = pathId;
    const std::string_view kept = m_entireLine || m_keepRecords ? line : std::string_view();
    row.text = storeText(kept);
    row.length = static_cast<std::uint32_t>(kept.size());
    ++m_rowCount;
    m_feedTaken = m_rowCount;
    m_checked.push_back(true);
    checkInvariants();
}

std::shared_ptr<RowFeed> ResultTable::attachFeed(std::shared_ptr<const std::vector<std::string>> paths) {
    if (m_feed) {
        // Its rows are not wanted any more; the rows taken from it stay.
        m_feed.reset();
        m_rowChunks.resize((m_rowCount + kRowsPerChunk - 1) / kRowsPerChunk);
    }
    const auto pathBase = static_cast<std::uint32_t>(m_paths.size());
    for (const std::string& path : *paths)
        m_paths.push_back({path.data(), path.size()});
    m_pathLists.push_back(std::move(paths));
    // The feed's first row goes right after the table's rows: into the last chunk when that has room.
    m_rowChunks.resize((m_rowCount + kRowsPerChunk - 1) / kRowsPerChunk);
    Block startChunk;
    if (m_rowCount % kRowsPerChunk != 0) {
        // A snapshot may read it, and the feed is about to write to it.
        startChunk = unsharedChunk(m_rowChunks.size() - 1);
    }
    m_feedTaken = m_rowCount;
    m_feed.reset(new RowFeed(m_rowCount, std::move(startChunk), pathBase, m_entireLine || m_keepRecords,
                             m_lineNumber || m_keepRecords));
    checkInvariants();
    return m_feed;
}

std::size_t ResultTable::takeRows() {
    if (!m_feed)
        return 0;
    const std::size_t end = m_feed->m_finished.load(std::memory_order_acquire);
    {
        // Every block that a finished row refers to is listed by now.
        std::lock_guard lock(m_feed->m_mutex);
        for (Block& chunk : m_feed->m_newChunks)
            m_rowChunks.push_back(std::move(chunk));
        m_feed->m_newChunks.clear();
        for (auto& [block, size] : m_feed->m_newBlocks) {
            m_blocks.push_back(std::move(block));
            m_blockSizes.push_back(size);
        }
        m_feed->m_newBlocks.clear();
    }
    GS_ASSERT(end >= m_feedTaken);
    const std::size_t taken = end - m_feedTaken;
    if (taken == 0)
        return 0;
    if (m_rowCount != m_feedTaken) {
        // Rows were removed while the feed wrote on: close the gap. The feed only writes past end.
        for (std::size_t from = m_feedTaken; from < end; ++from)
            rowAt(m_rowCount + (from - m_feedTaken)) = rowAt(from);
    }
    m_rowCount += taken;
    m_feedTaken = end;
    m_checked.resize(m_rowCount, true);
    checkInvariants();
    return taken;
}

void ResultTable::detachFeed() {
    if (!m_feed)
        return;
    takeRows();
    m_feed.reset();
    if (m_rowCount == 0) {
        dropStorage();
    } else {
        m_rowChunks.resize((m_rowCount + kRowsPerChunk - 1) / kRowsPerChunk);
    }
    m_feedTaken = m_rowCount;
    checkInvariants();
}

std::string_view ResultTable::path(std::size_t row) const {
    const PathRef& ref = m_paths[rowAt(row).pathId];
    return {ref.text, ref.length};
}

std::string_view ResultTable::line(std::size_t row) const {
    const Row& r = rowAt(row);
    return r.length == 0 ? std::string_view() : std::string_view(r.text, r.length);
}

std::string_view ResultTable::term(std::size_t row) const {
    const std::uint32_t index = rowAt(row).term;
    return m_terms && index < m_terms->size() ? std::string_view((*m_terms)[index]) : std::string_view();
}

std::string_view ResultTable::cellOf(const Row& r, std::size_t column, bool lineNumber, bool entireLine,
                                     const Terms& terms, const std::vector<PathRef>& paths, std::string& scratch) {
    if (column == 0)
        return {paths[r.pathId].text, paths[r.pathId].length};
    if (column == 1 && lineNumber) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, std::uint64_t{r.lineNumber}).ptr;
        scratch.assign(digits, end);
        return scratch;
    }
    const std::size_t termColumn = lineNumber ? 2 : 1;
    if (terms && column == termColumn)
        return r.term < terms->size() ? std::string_view((*terms)[r.term]) : std::string_view();
    if (entireLine && column == termColumn + (terms ? 1 : 0))
        return r.length == 0 ? std::string_view() : std::string_view(r.text, r.length);
    return {};
}

std::string ResultTable::cellText(std::size_t row, std::size_t column) const {
    std::string scratch;
    return std::string(cellOf(rowAt(row), column, m_lineNumber, m_entireLine, m_terms, m_paths, scratch));
}

void ResultTable::removeRows(std::vector<std::size_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](std::size_t r) { return r >= m_rowCount; });
    if (rows.empty())
        return;
    ++m_generation;
    // Rows move within the chunks from the first removed row on: a chunk a snapshot still reads is
    // copied first. The chunk an attached feed may be writing to is never given to a snapshot (see
    // snapshot()), and those past it hold no row taken yet.
    const std::size_t lastMoved = (m_rowCount - 1) / kRowsPerChunk;
    for (std::size_t chunk = rows.front() / kRowsPerChunk; chunk <= lastMoved; ++chunk) {
        if (m_feed && chunk >= m_feedTaken / kRowsPerChunk)
            break;
        unsharedChunk(chunk);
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
    // While a feed is attached its chunks stay: it writes on past the rows taken.
    if (!m_feed) {
        m_rowChunks.resize((write + kRowsPerChunk - 1) / kRowsPerChunk);
        m_feedTaken = m_rowCount;
    }
    checkInvariants();
}

ResultSnapshot ResultTable::snapshot(std::size_t rowCount) const {
    ResultSnapshot s;
    for (const Column& column : m_columns)
        s.m_headers.push_back(column.header);
    s.m_entireLine = m_entireLine;
    s.m_lineNumber = m_lineNumber;
    s.m_keepRecords = m_keepRecords;
    s.m_terms = m_terms;
    s.m_rowCount = std::min(rowCount, m_rowCount);
    s.m_blocks = m_blocks;
    s.m_paths = m_paths;
    s.m_pathLists = m_pathLists;
    const std::size_t chunks = (s.m_rowCount + kRowsPerChunk - 1) / kRowsPerChunk;
    s.m_rowChunks.assign(m_rowChunks.begin(), m_rowChunks.begin() + static_cast<std::ptrdiff_t>(chunks));
    if (m_feed && chunks > 0 && chunks - 1 >= m_feedTaken / kRowsPerChunk) {
        // The feed may still write to this chunk (past the rows taken), so the table would not copy
        // it before moving rows in it: the snapshot gets a copy of its own rows.
        Block copy = allocateBlock(kBlockSize);
        std::memcpy(copy.get(), s.m_rowChunks.back().get(),
                    (s.m_rowCount - (chunks - 1) * kRowsPerChunk) * sizeof(Row));
        s.m_rowChunks.back() = std::move(copy);
    }
    s.m_checked.assign(m_checked.begin(), m_checked.begin() + static_cast<std::ptrdiff_t>(s.m_rowCount));
    s.m_generation = m_generation;
    return s;
}

std::string_view ResultSnapshot::cell(std::size_t row, std::size_t column, std::string& scratch) const {
    return ResultTable::cellOf(rowAt(row), column, m_lineNumber, m_entireLine, m_terms, m_paths, scratch);
}

std::string_view ResultSnapshot::recordText(std::size_t row) const {
    const Row& r = rowAt(row);
    return r.length == 0 ? std::string_view() : std::string_view(r.text, r.length);
}

std::size_t ResultTable::memoryBytes() const {
    std::size_t bytes =
        m_rowChunks.size() * kBlockSize + m_paths.capacity() * sizeof(PathRef) + m_checked.capacity() / 8;
    for (std::size_t size : m_blockSizes)
        bytes += size;
    return bytes;
}

RowFeed::RowFeed(std::size_t start, Block startChunk, std::uint32_t pathBase, bool keepLine, bool keepNumber)
    : m_start(start), m_next(start), m_chunk(std::move(startChunk)), m_pathBase(pathBase), m_keepLine(keepLine),
      m_keepNumber(keepNumber), m_finished(start) {
    BlockStore::instance().addWriter();
}

RowFeed::~RowFeed() {
    BlockStore::instance().removeWriter();
}

void RowFeed::append(std::size_t path, std::uint64_t lineNumber, std::string_view line, std::uint32_t term) {
    const std::size_t slot = m_next % ResultTable::kRowsPerChunk;
    if (slot == 0) {
        m_chunk = m_next == 0 ? BlockStore::instance().takeSmall() : ResultTable::allocateBlock(ResultTable::kBlockSize);
        std::lock_guard lock(m_mutex);
        m_newChunks.push_back(m_chunk);
    }
    Row& row = reinterpret_cast<Row*>(m_chunk.get())[slot];
    row.lineNumber = m_keepNumber ? lineNumber : 0;
    row.term = ResultTable::keptTerm(term);
    row.pathId = m_pathBase + static_cast<std::uint32_t>(path);
    if (m_keepLine && !line.empty()) {
        // The first rows' text in ordinary pages: a search that finds a few rows keeps a few pages.
        row.text = m_text.store(line, true, [this](Block block, std::size_t size) {
            std::lock_guard lock(m_mutex);
            m_newBlocks.emplace_back(std::move(block), size);
        });
        row.length = static_cast<std::uint32_t>(line.size());
    } else {
        row.text = nullptr;
        row.length = 0;
    }
    // Releases the row, and the blocks listed for it, to the table's thread.
    m_finished.store(++m_next, std::memory_order_release);
}

} // namespace gs::results
