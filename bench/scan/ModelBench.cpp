// Fills a file list shown in a view with a million paths, in the batches a folder scan delivers, then
// thins it with a name filter and clears it. "utf8" uses the program's FileListModel; "qstring" a
// model that holds QStrings, as a peer. Prints the time of each phase and the longest single batch,
// the longest the window would go without repainting.
#include "filelist/FileListModel.h"
#include "common/ListFilters.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QListView>
#include <QTableView>
#include <QTreeView>

#include <memory>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The peer: entries as QStrings, the same insertion per batch and removal by reset.
class QStringListPeer : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(m_entries[std::size_t(index.row())]) : QVariant();
    }
    void appendPaths(std::vector<std::string> paths) {
        beginInsertRows({}, rowCount(), rowCount() + int(paths.size()) - 1);
        for (const auto& path : paths)
            m_entries.push_back(QString::fromStdString(path));
        endInsertRows();
    }
    void removeContaining(const QString& text) {
        beginResetModel();
        std::erase_if(m_entries, [&](const QString& entry) { return entry.contains(text, Qt::CaseInsensitive); });
        endResetModel();
    }
    void clear() {
        beginResetModel();
        m_entries = {};
        endResetModel();
    }
    int count() const { return int(m_entries.size()); }

private:
    std::vector<QString> m_entries;
};

std::vector<std::string> makeBatch(int first, int size) {
    std::vector<std::string> batch;
    batch.reserve(std::size_t(size));
    char buffer[160];
    for (int i = first; i < first + size; ++i) {
        std::snprintf(buffer, sizeof buffer, "/srv/exports/region%d/year%d/batch%d/export_%07d.csv", i % 10,
                      2010 + i / 10 % 10, i / 100 % 5, i);
        batch.emplace_back(buffer);
    }
    return batch;
}

template <typename Model, typename Filter, typename Clear>
int run(Model& model, int total, Filter filter, Clear clear) {
    // VIEW=table or VIEW=list measure other views over the same model; the window uses a tree view.
    std::unique_ptr<QAbstractItemView> owned;
    const QByteArray kind = qgetenv("VIEW");
    if (kind == "table") {
        auto* table = new QTableView;
        table->verticalHeader()->hide();
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(18);
        owned.reset(table);
    } else if (kind == "list") {
        auto* list = new QListView;
        list->setUniformItemSizes(true);
        owned.reset(list);
    } else {
        auto* tree = new QTreeView;
        tree->setUniformRowHeights(true);
        owned.reset(tree);
    }
    QAbstractItemView& view = *owned;
    view.setModel(&model);
    view.resize(800, 400);
    view.show();
    QApplication::processEvents();
    const int kBatch = qEnvironmentVariableIntValue("BATCH") > 0 ? qEnvironmentVariableIntValue("BATCH") : 32768;
    QElapsedTimer all;
    all.start();
    qint64 longest = 0;
    for (int first = 0; first < total; first += kBatch) {
        std::vector<std::string> batch = makeBatch(first, std::min(kBatch, total - first));
        QElapsedTimer one;
        one.start();
        model.appendPaths(std::move(batch));
        view.scrollToBottom();
        QApplication::processEvents(); // the repaint the window gets between batches
        longest = std::max(longest, one.nsecsElapsed());
    }
    const qint64 filled = all.nsecsElapsed();
    QElapsedTimer phase;
    phase.start();
    filter();
    QApplication::processEvents();
    const qint64 filtered = phase.nsecsElapsed();
    const int left = model.count();
    phase.restart();
    clear();
    QApplication::processEvents();
    std::printf("fill %.1f ms (longest batch %.2f ms), filter %.1f ms (%d left), clear %.1f ms\n", filled / 1e6,
                longest / 1e6, filtered / 1e6, left, phase.nsecsElapsed() / 1e6);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool peer = argc > 1 && std::strcmp(argv[1], "qstring") == 0;
    const int total = argc > 2 ? std::atoi(argv[2]) : 1000000;
    if (peer) {
        QStringListPeer model;
        return run(
            model, total, [&] { model.removeContaining(QStringLiteral("BATCH1")); }, [&] { model.clear(); });
    }
    FileListModel model;
    return run(
        model, total, [&] { gs::RemoveEntriesContaining(model, "BATCH1"); }, [&] { model.clear(); });
}
