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
    auto* copy = new QShortcut(QKeySequence::Copy, m_listView2, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    copy->setObjectName(QStringLiteral("CopyRowsShortcut"));
    connect(copy, &QShortcut::activated, this, [this] {
        std::vector<int> rows;
        for (const QModelIndex& index : m_listView2->selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        m_resultsCommands->copyRows(rows);
    });
}

void MainWindow::PushButton2_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton2_Click");
    trap.step(__LINE__, [this] { m_resultsCommands->saveResultsAsTextFile(); });
}

void MainWindow::PushButton6_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton6_Click");
    trap.step(__LINE__, [this] { m_resultsCommands->clearResults(); });
}

void MainWindow::PushButton8_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton8_Click");
    trap.step(__LINE__, [this] { m_resultsCommands->copyResultsToClipboard(); });
}

void MainWindow::PushButton11_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton11_Click");
    trap.step(__LINE__, [this] { m_resultsCommands->removeResultsNotContaining(); });
}

void MainWindow::PushButton14_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton14_Click");
    trap.step(__LINE__, [this] { m_resultsCommands->saveResultsAsExcelFile(); });
}

void MainWindow::PushButton17_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton17_Click");
    trap.step(__LINE__, [this] { m_resultsCommands->removeResultsContaining(); });
}

void MainWindow::CheckSplitFields_Click() {
    const bool split = m_checkSplitFields->isChecked();
    m_resultsCommands->setSplitFields(split);
    if (!m_settings.setValue(SettingKey::SplitFields, split ? QStringLiteral("1") : QStringLiteral("0")))
        ErrorTrap(m_dialogs, "Form1.CheckSplitFields_Click").report(QStringLiteral("Permission denied"), __LINE__);
}

void MainWindow::restoreSplitFields() {
    // A stored value other than 1 leaves the option off, without a message.
    const bool split = m_settings.value(SettingKey::SplitFields).trimmed() == QLatin1String("1");
    m_checkSplitFields->setChecked(split);
    m_resultsCommands->setSplitFields(split);
}
