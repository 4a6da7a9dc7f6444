#include "filelist/FileListModel.h"

#include <algorithm>

FileListModel::FileListModel(QObject* parent) : QAbstractListModel(parent), m_header(QStringLiteral("File(s)")) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count() || index.column() != 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
        return m_entries[static_cast<std::size_t>(index.row())];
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
    if (paths.isEmpty())
        return;
    const int first = count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(paths.size()) - 1);
    m_entries.insert(m_entries.end(), paths.begin(), paths.end());
    endInsertRows();
}

void FileListModel::removeAt(int row) {
    if (row < 0 || row >= count())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_entries.erase(m_entries.begin() + row);
    endRemoveRows();
}

void FileListModel::removeRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](int row) { return row < 0 || row >= count(); });
    if (rows.empty())
        return;
    // One reset beats thousands of single removals when most of a large list goes.
    if (rows.size() > 64) {
        beginResetModel();
        std::vector<QString> kept;
        kept.reserve(m_entries.size() - rows.size());
        std::size_t next = 0;
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (next < rows.size() && static_cast<std::size_t>(rows[next]) == i)
                ++next;
            else
                kept.push_back(std::move(m_entries[i]));
        }
        m_entries = std::move(kept);
        endResetModel();
        return;
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        removeAt(*it);
}

void FileListModel::clear() {
    if (m_entries.empty())
        return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

void FileListModel::setTextAt(int row, const QString& path) {
    if (row < 0 || row >= count())
        return;
    m_entries[static_cast<std::size_t>(row)] = path;
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed);
}

std::vector<std::string> FileListModel::paths() const {
    std::vector<std::string> out;
    out.reserve(m_entries.size());
    for (const QString& entry : m_entries)
        out.push_back(entry.toStdString());
    return out;
}
