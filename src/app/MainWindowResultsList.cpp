// The results list's commands: clearing and thinning it, the three exports and the workbook's split
// option. ResultsCommands does the work.

#include "app/MainWindow.h"

#include "results/ResultsCommands.h"
#include "services/AppSettings.h"
#include "services/ErrorTrap.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QShortcut>
#include <QTableView>

#include <algorithm>
#include <vector>

void MainWindow::connectResultsKeys() {
    // Ctrl+C on the list copies the selected rows as "Copy Results To Clipboard" lays them out.
    auto* copy = new QShortcut(QKeySequence::Copy, m_resultsView, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    copy->setObjectName(QStringLiteral("CopyRowsShortcut"));
    connect(copy, &QShortcut::activated, this, [this] {
        std::vector<int> rows;
        for (const QModelIndex& index : m_resultsView->selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        m_resultsCommands->copyRows(rows);
    });
}

void MainWindow::saveResultsAsTextFile(ErrorTrap& trap) {
    trap.step(__LINE__, [this] { m_resultsCommands->saveResultsAsTextFile(); });
}

void MainWindow::clearResults(ErrorTrap& trap) {
    trap.step(__LINE__, [this] { m_resultsCommands->clearResults(); });
}

void MainWindow::copyResultsToClipboard(ErrorTrap& trap) {
    trap.step(__LINE__, [&] { m_resultsCommands->copyResultsToClipboard(trap.place()); });
}

void MainWindow::removeResultsNotContaining(ErrorTrap& trap) {
    trap.step(__LINE__, [&] { m_resultsCommands->removeResultsNotContaining(trap.place()); });
}

void MainWindow::saveResultsAsWorkbook(ErrorTrap& trap) {
    trap.step(__LINE__, [&] { m_resultsCommands->saveResultsAsExcelFile(trap.place()); });
}

void MainWindow::removeResultsContaining(ErrorTrap& trap) {
    trap.step(__LINE__, [&] { m_resultsCommands->removeResultsContaining(trap.place()); });
}

void MainWindow::storeSplitFields(ErrorTrap& trap) {
    const bool split = m_splitFieldsBox->isChecked();
    m_resultsCommands->setSplitFields(split);
    if (!m_settings.setValue(SettingKey::SplitFields, split ? QStringLiteral("1") : QStringLiteral("0")))
        trap.report(QStringLiteral("Permission denied"), __LINE__);
}

void MainWindow::restoreSplitFields() {
    // A stored value other than 1 leaves the option off, without a message.
    const bool split = m_settings.value(SettingKey::SplitFields).trimmed() == QLatin1String("1");
    m_splitFieldsBox->setChecked(split);
    m_resultsCommands->setSplitFields(split);
}
