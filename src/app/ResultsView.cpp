#include "app/ResultsView.h"

#include "results/BlockStore.h"

#include <QHeaderView>

#include <algorithm>

namespace {

// Below this a row header's room is a few hundred kilobytes at most: not worth a fresh header.
constexpr int kManyRows = 65536;

} // namespace

ResultsView::ResultsView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUpRowHeader(verticalHeader(), fontMetrics().height() + 6);
}

void ResultsView::setUpRowHeader(QHeaderView* header, int rowHeight) {
    header->hide();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setDefaultSectionSize(rowHeight);
}

void ResultsView::reset() {
    QTableView::reset();
    if (model() && model()->rowCount() == 0 && m_headerRows >= kManyRows) {
        auto* fresh = new QHeaderView(Qt::Vertical, this);
        setUpRowHeader(fresh, verticalHeader()->defaultSectionSize());
        setVerticalHeader(fresh); // deletes the old one, which has handled the reset already
        m_headerRows = 0;
        // What it held lies free on the heap: hand that back to the system too.
        gs::results::BlockStore::instance().trimHeap();
    }
    if (model())
        m_headerRows = std::max(m_headerRows, model()->rowCount());
}

void ResultsView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QTableView::rowsInserted(parent, start, end);
    if (!parent.isValid() && model())
        m_headerRows = std::max(m_headerRows, model()->rowCount());
}
