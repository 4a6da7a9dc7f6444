/*
 * Holds file paths as UTF-8 strings in m_entries and shows them as a single-column Qt list,
 * turning them into QString only inside data(). Each change is wrapped in the matching begin/end
 * insert, remove or reset calls, so attached views stay in step. Removals of many rows switch to
 * one model reset.
 */
#include "filelist/FileListModel.h"

#include "common/ListFilters.h"

#include <algorithm>

namespace {

// Above this many removed rows one reset is cheaper for the views than row-by-row removals.
constexpr std::size_t kResetAbove = 64;

} // namespace

FileListModel::FileListModel(QObject* parent) : QAbstractListModel(parent), m_header(QStringLiteral("File(s)")) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count() || index.column() != 0)
        return {};
    // The same path text serves display, editing and the tooltip; other roles and columns give an
    // empty QVariant.
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
        return entryAt(index.row());
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_header;
    return QAbstractListModel::headerData(section, orientation, role);
}

bool FileListModel::setHeaderText(const QString& text) {
    m_header = text;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
    return true;
}

void FileListModel::append(const QString& path) {
    append(QStringList{path});
}

void FileListModel::append(const QStringList& paths) {
    std::vector<std::string> utf8;
    utf8.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths)
        utf8.push_back(path.toStdString());
    appendPaths(std::move(utf8));
}

// All paths go in under one beginInsertRows; with 5 rows and 3 paths the new rows are 5 to 7.
void FileListModel::appendPaths(std::vector<std::string> paths) {
    if (paths.empty())
        return;
    const int first = count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(paths.size()) - 1);
    // An empty list takes the whole vector by move instead of inserting element by element.
    if (m_entries.empty())
        m_entries = std::move(paths);
    else
        m_entries.insert(m_entries.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
    endInsertRows();
}

void FileListModel::removeAt(int row) {
    if (row < 0 || row >= count())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_entries.erase(m_entries.begin() + row);
    endRemoveRows();
}

// Sorted, deduplicated and stripped of out-of-range rows: {4, 1, 4, -1, 9} with 5 rows becomes {1,
// 4}.
void FileListModel::removeRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](int row) { return row < 0 || row >= count(); });
    std::vector<std::size_t> positions(rows.begin(), rows.end());
    removePositions(positions);
}

void FileListModel::removePositions(const std::vector<std::size_t>& positions) {
    if (positions.empty())
        return;
    // More than 64 positions reset the model once; removeAscendingPositions relies on the
    // ascending order callers supply.
    if (positions.size() > kResetAbove) {
        beginResetModel();
        gs::removeAscendingPositions(m_entries, positions);
        endResetModel();
        return;
    }
    // From the last down to the first, so that the positions not yet removed stay valid.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
        removeAt(static_cast<int>(*it));
}

void FileListModel::clear() {
    if (m_entries.empty())
        return;
    beginResetModel();
    m_entries.clear();
    // Releases the storage, which a large list would otherwise keep.
    m_entries.shrink_to_fit();
    endResetModel();
}

void FileListModel::setTextAt(int row, const QString& path) {
    setTextAt(row, path.toStdString());
}

// An out-of-range row is ignored; otherwise only that one cell is reported changed.
void FileListModel::setTextAt(int row, std::string path) {
    if (row < 0 || row >= count())
        return;
    m_entries[static_cast<std::size_t>(row)] = std::move(path);
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed);
}
