#pragma once

#include "results/ResultTable.h"
#include "search/MatchLocator.h"

#include <QAbstractTableModel>
#include <QList>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The results list as a Qt table model over a ResultTable. Rows are appended to the table ahead of
// the view and shown by publish(), so that a fast search inserts into the view a few times a second,
// not once per row. Every row has a check box in its first column, ticked when the row is added.
// Lives on the user-interface thread.
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultsModel(QObject* parent = nullptr);

    // Where the matches lie in a "Line contents" cell: (start, length) in UTF-16 units of its text,
    // within its first kMatchRangesLimit units. Given only while matches are highlighted.
    static constexpr int MatchRangesRole = Qt::UserRole + 1;
    using MatchRanges = QList<std::pair<int, int>>;
    static constexpr int kMatchRangesLimit = 4096; // wider than any column shows; the list shows no more

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Removes every row and column and sets the columns for the reporting options (see ResultTable::reset).
    void reset(bool entireLine, bool lineNumber, std::vector<std::string> terms = {}, bool keepRecords = false);
    // Rows appended here stay hidden from the view until publish().
    gs::results::ResultTable& table() { return m_table; }
    const gs::results::ResultTable& table() const { return m_table; }
    // Takes in the rows of the table's feed and shows the rows appended since the last call, in one
    // insertion.
    void publish();
    int pendingRows() const { return static_cast<int>(m_table.rowCount()) - m_shown; }

    // Removes every row; the columns stay.
    void clearRows();
    // Removes the given rows (from 0, any order); the others keep their order.
    void removeRows(std::vector<int> rows);
    using QAbstractTableModel::removeRows; // Qt's removeRows(row, count, parent) stays visible

    // The rows the view shows, as they stand now, for reading on another thread.
    gs::results::ResultSnapshot snapshot() const { return m_table.snapshot(static_cast<std::size_t>(m_shown)); }

    // What the rows' matches are found again with (the run's text or terms and its case rule), and
    // whether they are drawn highlighted.
    void setMatchLocator(std::shared_ptr<const gs::search::MatchLocator> locator) {
        m_locator = std::move(locator);
        m_shownFrom.clear();
        m_columnOf.clear();
    }
    void setHighlightMatches(bool highlight) {
        m_highlight = highlight;
        m_shownFrom.clear();
    }
    bool highlightMatches() const { return m_highlight; }
    MatchRanges matchRanges(int row) const;

    // The whole text of a cell, for copying it.
    QString cellText(int row, int column) const;
    // The text of a cell as the list shows it: at most its first limit UTF-16 units, then an
    // ellipsis when there was more.
    QString shownText(int row, int column, qsizetype limit) const;
    bool isChecked(int row) const;
    int widthTwips(int column) const;

private:
    // matchRanges() in the units of the line's text as it stands, before line breaks become marks.
    MatchRanges matchRangesInLine(int row) const;
    bool isLineColumn(int column) const;
    // Where the part of a row's line that the list shows starts, in bytes: 0, or a little before the
    // first match when matches are highlighted and none lies within the part from the start.
    std::size_t shownFrom(int row) const;
    // Searching within a column: where the column's field lies in a row's line (bytes), the line
    // read as a record of its own.
    std::optional<std::pair<std::size_t, std::size_t>> fieldOnLine(int row) const;

    gs::results::ResultTable m_table;
    int m_shown = 0; // rows the view knows of
    std::shared_ptr<const gs::search::MatchLocator> m_locator;
    bool m_highlight = false;
    mutable std::unordered_map<int, std::size_t> m_shownFrom; // shownFrom() of long lines, by row
    struct ColumnOf {
        char delimiter = ',';
        std::optional<std::size_t> index; // none: the file has no such column, or cannot be read
    };
    mutable std::unordered_map<std::string, ColumnOf> m_columnOf; // by path, read from each file's header
};
