#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The ordered list of files to search, shown in the file list view. Entries are full paths, kept in
// the order added; duplicates are allowed. Lives on the user-interface thread.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderText(const QString& text);

    void append(const QString& path);
    void append(const QStringList& paths);  // one insertion for the lot
    void removeAt(int row);                 // rows from 0
    void removeRows(std::vector<int> rows); // any order; each removed once
    void clear();
    int count() const { return static_cast<int>(m_entries.size()); }
    QString entryAt(int row) const { return m_entries.at(static_cast<std::size_t>(row)); }
    void setTextAt(int row, const QString& path);

    // The entries as UTF-8, for the search.
    std::vector<std::string> paths() const;

private:
    std::vector<QString> m_entries;
    QString m_header;
};
