#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The ordered list of files to search, shown in the file list view. Entries are full paths, kept in
// the order added; duplicates are allowed. Entries are held as UTF-8 (a million paths take about a
// third of the memory of QStrings) and turned into text only for the rows a view shows. Lives on the
// user-interface thread.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderText(const QString& text);

    void append(const QString& path);
    void append(const QStringList& paths);            // one insertion for the lot
    void appendPaths(std::vector<std::string> paths); // UTF-8; one insertion for the lot
    void removeAt(int row);                           // rows from 0
    void removeRows(std::vector<int> rows);           // any order; each removed once
    using QAbstractListModel::removeRows;             // Qt's removeRows(row, count, parent) stays visible
    void clear();
    int count() const { return static_cast<int>(m_entries.size()); }
    QString entryAt(int row) const { return QString::fromStdString(m_entries.at(static_cast<std::size_t>(row))); }
    void setTextAt(int row, const QString& path);
    void setTextAt(int row, std::string path); // UTF-8 or any bytes the file system gave

    // The entries as UTF-8, for the search.
    std::vector<std::string> paths() const { return m_entries; }

    // For the list filters: size, UTF-8 text at a position, removal of ascending positions.
    std::size_t size() const { return m_entries.size(); }
    const std::string& textAt(std::size_t position) const { return m_entries[position]; }
    void removePositions(const std::vector<std::size_t>& positions);

private:
    std::vector<std::string> m_entries;
    QString m_header;
};
