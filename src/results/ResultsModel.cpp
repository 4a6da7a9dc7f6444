#include "results/ResultsModel.h"

#include <algorithm>
#include <limits>

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_shown;
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_table.columns().size());
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    if (role == Qt::ToolTipRole) {
        // The whole cell, so that a path or line cut short in the list can be read; a line of
        // megabytes is shown up to a length that a tooltip can hold.
        constexpr int kLongestTip = 2000;
        QString text = cellText(index.row(), index.column());
        if (text.size() > kLongestTip)
            text = text.left(kLongestTip) + QChar(0x2026);
        return text;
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

void ResultsModel::reset(bool entireLine, bool lineNumber, std::vector<std::string> terms) {
    beginResetModel();
    m_table.reset(entireLine, lineNumber, std::move(terms));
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
    const std::size_t before = m_table.rowCount();
    m_table.removeRows(std::move(indices));
    m_shown -= static_cast<int>(before - m_table.rowCount());
    endResetModel();
}

ResultsModel::MatchRanges ResultsModel::matchRanges(int row) const {
    MatchRanges ranges;
    if (!m_locator)
        return ranges;
    const auto r = static_cast<std::size_t>(row);
    // Found again at each paint, so that rows keep no memory for it; a visible cell holds a few
    // hundred characters at most.
    for (const auto& range : m_locator->find(m_table.line(r), m_table.termIndex(r), kMatchRangesLimit))
        ranges.append({static_cast<int>(range.start), static_cast<int>(range.length)});
    return ranges;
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
