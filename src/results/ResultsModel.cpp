#include "results/ResultsModel.h"

#include "common/CsvFields.h"
#include "results/SplitLayout.h"

#include <algorithm>
#include <limits>

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_shown;
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_table.columns().size());
}

namespace {

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// A line break in a cell (a record's quoted field may hold one) shows as this mark: the row keeps
// to one line, and the text after the break stays in view.
constexpr char16_t kLineBreakMark = u'\u21B5';

// The start of text up to limit UTF-16 units, followed by an ellipsis when cut: only the bytes
// that make those units are converted, so a line of megabytes costs no more than a short one.
// Each line break (LF, or CR LF) is one mark.
QString startOf(std::string_view text, qsizetype limit) {
    // A UTF-16 unit takes at most three bytes of UTF-8 (a pair of them four): these bytes hold more
    // than limit units whole, or all of text.
    const std::size_t head = std::min(text.size(), 3 * static_cast<std::size_t>(limit) + 4);
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(head));
    if (shown.contains(QLatin1Char('\n'))) {
        shown.replace(QStringLiteral("\r\n"), QString(QChar(kLineBreakMark)));
        shown.replace(QLatin1Char('\n'), QChar(kLineBreakMark));
    }
    if (shown.size() <= limit && head == text.size())
        return shown;
    qsizetype cut = std::min(shown.size(), limit);
    if (cut > 0 && shown[cut - 1].isHighSurrogate())
        --cut;
    shown.truncate(cut);
    return shown + QChar(0x2026);
}

// The UTF-16 positions in text of the CRs that a line break mark takes together with their LF,
// among text's first units units.
std::vector<int> joinedCarriageReturns(std::string_view text, std::size_t units) {
    std::vector<int> at;
    std::size_t position = 0;
    for (std::size_t i = 0; i < text.size() && position < units; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            at.push_back(static_cast<int>(position));
        position += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
    }
    return at;
}

} // namespace

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role == Qt::DisplayRole) {
        if (isLineColumn(index.column())) {
            if (const std::size_t from = shownFrom(index.row()))
                return QChar(0x2026) + startOf(m_table.line(static_cast<std::size_t>(index.row())).substr(from),
                                               kMatchRangesLimit - 1);
        }
        return shownText(index.row(), index.column(), kMatchRangesLimit);
    }
    if (role == Qt::ToolTipRole) {
        // The whole cell, so that a path or line cut short in the list can be read; a line of
        // megabytes is shown up to a length that a tooltip can hold.
        constexpr int kLongestTip = 2000;
        return shownText(index.row(), index.column(), kLongestTip);
    }
    if (role == Qt::CheckStateRole && index.column() == 0)
        return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    if (role == MatchRangesRole && m_highlight && m_locator && m_table.hasLine() &&
        static_cast<std::size_t>(index.column()) == m_table.lineColumn())
        return QVariant::fromValue(matchRanges(index.row()));
    return {};
}

bool ResultsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != 0 || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    m_table.setChecked(static_cast<std::size_t>(index.row()), value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return QString::fromStdString(m_table.columns()[static_cast<std::size_t>(section)].header);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void ResultsModel::reset(bool entireLine, bool lineNumber, std::vector<std::string> terms, bool keepRecords) {
    beginResetModel();
    m_shownFrom.clear();
    m_columnOf.clear();
    m_table.reset(entireLine, lineNumber, std::move(terms), keepRecords);
    m_shown = 0;
    endResetModel();
}

void ResultsModel::publish() {
    m_table.takeRows();
    const std::size_t total = std::min<std::size_t>(m_table.rowCount(), std::numeric_limits<int>::max());
    if (static_cast<int>(total) <= m_shown)
        return;
    beginInsertRows(QModelIndex(), m_shown, static_cast<int>(total) - 1);
    m_shown = static_cast<int>(total);
    endInsertRows();
}

void ResultsModel::clearRows() {
    beginResetModel();
    m_shownFrom.clear();
    m_columnOf.clear();
    m_table.clearRows();
    m_shown = 0;
    endResetModel();
}

void ResultsModel::removeRows(std::vector<int> rows) {
    std::erase_if(rows, [this](int r) { return r < 0 || r >= m_shown; });
    if (rows.empty())
        return;
    std::vector<std::size_t> indices(rows.begin(), rows.end());
    // A model reset is far cheaper than one removal signal per row on a long list.
    beginResetModel();
    m_shownFrom.clear();
    m_columnOf.clear();
    const std::size_t before = m_table.rowCount();
    m_table.removeRows(std::move(indices));
    m_shown -= static_cast<int>(before - m_table.rowCount());
    endResetModel();
}

ResultsModel::MatchRanges ResultsModel::matchRanges(int row) const {
    MatchRanges ranges = matchRangesInLine(row);
    const std::string_view shown = m_table.line(static_cast<std::size_t>(row)).substr(shownFrom(row));
    if (ranges.isEmpty() || shown.find("\r\n") == std::string_view::npos)
        return ranges;
    // The cell shows a CR LF as one mark: a match after one starts a unit sooner.
    const int shift = shownFrom(row) ? 1 : 0;
    const std::vector<int> joined = joinedCarriageReturns(shown, kMatchRangesLimit);
    const auto moved = [&](int position) {
        const auto before = std::lower_bound(joined.begin(), joined.end(), position - shift) - joined.begin();
        return position - static_cast<int>(before);
    };
    for (auto& [start, length] : ranges) {
        const int end = moved(start + length);
        start = moved(start);
        length = end - start;
    }
    return ranges;
}

ResultsModel::MatchRanges ResultsModel::matchRangesInLine(int row) const {
    MatchRanges ranges;
    if (!m_locator)
        return ranges;
    const auto r = static_cast<std::size_t>(row);
    // Found again at each paint, so that rows keep no memory for it; a visible cell holds a few
    // hundred characters at most.
    const std::size_t from = shownFrom(row);
    const int shift = from ? 1 : 0; // the ellipsis before a part from within the line
    const std::string_view shown = m_table.line(r).substr(from);
    for (const auto& range : m_locator->find(shown, m_table.termIndex(r), kMatchRangesLimit - shift))
        ranges.append({static_cast<int>(range.start) + shift, static_cast<int>(range.length)});
    if (ranges.isEmpty() || m_locator->column().empty())
        return ranges;
    // A run within a column: only the matches in the column's field count. The line is read as a
    // record of its own; where that finds no match in the field (a line within a record that spans
    // lines), every match stays drawn.
    const auto field = fieldOnLine(row);
    if (!field || field->second <= from)
        return ranges;
    const auto unitsUpTo = [&](std::size_t byte) {
        const std::size_t end = byte > from ? byte - from : 0;
        return static_cast<int>(utf16Length(shown.substr(0, std::min(end, shown.size())))) + shift;
    };
    const int begin = unitsUpTo(field->first);
    const int end = unitsUpTo(field->second);
    MatchRanges inField;
    for (const auto& [start, length] : ranges) {
        if (start < end && start + length > begin) {
            const int clippedStart = std::max(start, begin);
            inField.append({clippedStart, std::min(start + length, end) - clippedStart});
        }
    }
    return inField.isEmpty() ? ranges : inField;
}

std::optional<std::pair<std::size_t, std::size_t>> ResultsModel::fieldOnLine(int row) const {
    const auto r = static_cast<std::size_t>(row);
    const std::string path(m_table.path(r));
    auto known = m_columnOf.find(path);
    if (known == m_columnOf.end()) {
        ColumnOf column;
        if (const auto header = gs::results::readHeaderLine(path)) {
            column.delimiter = gs::csv::detectDelimiter(*header);
            column.index = gs::csv::columnIndex(*header, column.delimiter, m_locator->column());
        }
        known = m_columnOf.emplace(path, column).first;
    }
    if (!known->second.index)
        return std::nullopt;
    gs::csv::LineState state;
    const auto span = gs::csv::locateField(m_table.line(r), known->second.delimiter, *known->second.index, state);
    if (!span)
        return std::nullopt;
    return std::pair(span->begin, span->end);
}

bool ResultsModel::isLineColumn(int column) const {
    return m_table.hasLine() && static_cast<std::size_t>(column) == m_table.lineColumn();
}

std::size_t ResultsModel::shownFrom(int row) const {
    if (!m_highlight || !m_locator || !m_table.hasLine())
        return 0;
    const auto r = static_cast<std::size_t>(row);
    const std::string_view line = m_table.line(r);
    if (line.size() <= static_cast<std::size_t>(kMatchRangesLimit))
        return 0;
    if (const auto known = m_shownFrom.find(row); known != m_shownFrom.end())
        return known->second;
    std::size_t from = 0;
    const std::size_t term = m_table.termIndex(r);
    if (m_locator->find(line, term, kMatchRangesLimit).empty()) {
        // Every match lies past what the list shows of the line: it shows the part from a little
        // before the first one instead, found once per row.
        constexpr std::size_t kLead = 256;
        if (const auto first = m_locator->firstMatch(line, term); first && *first > kLead) {
            from = *first - kLead;
            while (from > 0 && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80)
                --from;
        }
    }
    m_shownFrom.emplace(row, from);
    return from;
}

QString ResultsModel::shownText(int row, int column, qsizetype limit) const {
    const auto r = static_cast<std::size_t>(row);
    if (m_table.hasLine() && static_cast<std::size_t>(column) == m_table.lineColumn())
        return startOf(m_table.line(r), limit);
    return startOf(m_table.cellText(r, static_cast<std::size_t>(column)), limit);
}

QString ResultsModel::cellText(int row, int column) const {
    return QString::fromStdString(m_table.cellText(static_cast<std::size_t>(row), static_cast<std::size_t>(column)));
}

bool ResultsModel::isChecked(int row) const {
    return m_table.isChecked(static_cast<std::size_t>(row));
}

int ResultsModel::widthTwips(int column) const {
    return m_table.columns().at(static_cast<std::size_t>(column)).widthTwips;
}
