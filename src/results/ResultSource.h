#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gs::results {

// What the exports read: header texts, rows of cell texts (UTF-8) and whether each row is marked
// (ticked). Columns and rows count from 0. Implementations are immutable while an export reads
// them, so an export may run on any thread.
class ResultSource {
public:
    virtual ~ResultSource() = default;
    virtual std::size_t columnCount() const = 0;
    virtual std::string_view header(std::size_t column) const = 0;
    virtual std::size_t rowCount() const = 0;
    // The text of a cell; scratch may be used to hold it, so the view lasts until the next call
    // with the same scratch.
    virtual std::string_view cell(std::size_t row, std::size_t column, std::string& scratch) const = 0;
    virtual bool isMarked(std::size_t row) const = 0;

    // Whether each row keeps its record (of a search with a condition): its text and the number of
    // its first line, whatever columns are shown. Then the two below give them, and the columns
    // need not hold them.
    virtual bool keepsRecords() const { return false; }
    virtual std::string_view recordText(std::size_t /*row*/) const { return {}; }
    virtual std::uint64_t recordLineNumber(std::size_t /*row*/) const { return 0; }
    // Whether the rows are records, whose text may hold line breaks (inside quoted fields).
    virtual bool holdsRecords() const { return keepsRecords(); }
};

// A ResultSource over plain rows, for tests and small tables.
class TextGrid final : public ResultSource {
public:
    struct Row {
        std::vector<std::string> cells; // missing cells are empty
        bool marked = true;
    };
    TextGrid(std::vector<std::string> headers, std::vector<Row> rows)
        : m_headers(std::move(headers)), m_rows(std::move(rows)) {}

    std::size_t columnCount() const override { return m_headers.size(); }
    std::string_view header(std::size_t column) const override { return m_headers[column]; }
    std::size_t rowCount() const override { return m_rows.size(); }
    std::string_view cell(std::size_t row, std::size_t column, std::string&) const override {
        const auto& cells = m_rows[row].cells;
        return column < cells.size() ? std::string_view(cells[column]) : std::string_view();
    }
    bool isMarked(std::size_t row) const override { return m_rows[row].marked; }
    bool holdsRecords() const override { return m_records; }
    void setHoldsRecords(bool records) { m_records = records; }

private:
    std::vector<std::string> m_headers;
    std::vector<Row> m_rows;
    bool m_records = false;
};

} // namespace gs::results
