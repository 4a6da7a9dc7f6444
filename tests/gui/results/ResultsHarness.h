#pragma once

#include "WindowHarness.h"
#include "app/TextProgressBar.h"
#include "results/ResultsCommands.h"
#include "results/ResultsModel.h"

#include <QTest>

#include <vector>

// A window whose results list is filled directly, with the workbook folder in the temporary folder.
struct ResultsHarness : WindowHarness {
    struct Row {
        Row(QString p, quint64 number = 0, QString text = {})
            : path(std::move(p)), lineNumber(number), line(std::move(text)) {}
        QString path;
        quint64 lineNumber;
        QString line;
    };

    ResultsHarness() {
        open();
        commands().setWorkbookFolder(dir.path());
        commands().setSpreadsheetCheck([] { return true; });
    }
    ResultsModel& model() { return window->resultsModel(); }
    ResultsCommands& commands() { return window->resultsCommands(); }
    TextProgressBar* bar() { return find<TextProgressBar>("ProgressBar1"); }

    // Sets the columns (as a search with these options would) and the rows.
    void fill(bool entireLine, bool lineNumber, const std::vector<Row>& rows) {
        model().reset(entireLine, lineNumber);
        auto& table = model().table();
        for (const Row& row : rows)
            table.appendRow(table.addPath(row.path.toStdString()), row.lineNumber, row.line.toStdString());
        model().publish();
    }
    QStringList paths() {
        QStringList list;
        for (int r = 0; r < model().rowCount(); ++r)
            list << model().cellText(r, 0);
        return list;
    }
    // Clicks a button and waits until the command it started has ended.
    bool clickAndWait(int number) {
        click(number);
        return QTest::qWaitFor([&] { return !commands().isRunning(); }, 20000);
    }
};
