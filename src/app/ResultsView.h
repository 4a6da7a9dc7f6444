#pragma once

#include <QTableView>

// The results list's table view: whole rows selected, one at a time, each the same height, with no
// row header shown. A row header keeps room for every row it has ever held, tens of megabytes after
// millions of rows, so once the rows are gone (the results cleared, a new search) the view takes a
// fresh one. User-interface thread.
class ResultsView : public QTableView {
    Q_OBJECT
public:
    explicit ResultsView(QWidget* parent = nullptr);

    void reset() override;

protected slots:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    void setUpRowHeader(QHeaderView* header, int rowHeight);

    int m_headerRows = 0; // the most rows the current row header has held
};
