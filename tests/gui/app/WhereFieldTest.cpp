// The "Where" field: empty at first and kept as typed; a condition alone gives every record that
// meets it without the empty-text message, an invalid one is pointed out and nothing is searched,
// and the records go out as CSV and JSON Lines from the results' context menu.

#include "TestFiles.h"
#include "WindowHarness.h"
#include "filelist/FileListModel.h"
#include "results/ResultsCommands.h"
#include "results/ResultsModel.h"
#include "services/AppSettings.h"

#include <QFile>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>

namespace {

// Builds one string per result row, with cells joined by '|'. Column 0 is cut down to a file name
// so expected rows don't depend on the temporary folder; for example, "orders.csv|2|1;Bern;1500,5"
// is the file, the line number and the line text.
QStringList rowsOf(const ResultsModel& model) {
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells{QFileInfo(model.cellText(r, 0)).fileName()};
        for (int c = 1; c < model.columnCount(); ++c)
            cells << model.cellText(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Returns an empty array when the file cannot be opened, so an output that was never written fails
// the comparison instead of stopping the test.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

class WhereFieldTest : public QObject {
    Q_OBJECT
private slots:
    void fieldIsEmptyAtFirstAndKeptAsTyped();
    void conditionAloneAndInvalidCondition();
    void recordsSavedAsCsvAndJsonLines();
    void recordsSavedWhateverTheColumnsShow();
    void lineBreaksInRecordsKeepToTheirRows();
};

void WhereFieldTest::fieldIsEmptyAtFirstAndKeptAsTyped() {
    WindowHarness h;
    h.open();
    auto* field = h.find<QLineEdit>("TextWhere");
    QCOMPARE(field->text(), QString());
    QLabel* label = nullptr;
    // The label is found by its text, and its buddy must be the field, which ties the label's
    // shortcut to it.
    for (QLabel* candidate : h.window->findChildren<QLabel*>()) {
        if (candidate->text() == QStringLiteral("Where"))
            label = candidate;
    }
    QVERIFY(label);
    QCOMPARE(label->buddy(), field);
    // Nothing is stored until the user types.
    QVERIFY(!h.settings->contains(SettingKey::Where));
    field->setFocus();
    // keyClicks sends one key at a time, and the stored value must be the whole text at the end.
    QTest::keyClicks(field, QStringLiteral("amount>1000"));
    QCOMPARE(h.settings->value(SettingKey::Where), QStringLiteral("amount>1000"));
    h.reopen();
    QCOMPARE(h.find<QLineEdit>("TextWhere")->text(), QStringLiteral("amount>1000"));
    // Neither opening the window nor typing raised a dialog.
    QVERIFY(h.dialogs.calls.isEmpty());
}

void WhereFieldTest::conditionAloneAndInvalidCondition() {
    WindowHarness h;
    const QString orders = writeFile(h.dir.filePath(QStringLiteral("orders.csv")),
                                     "id;city;amount\n1;Bern;1500,5\n2;Basel;20\n3;bern;\"2\n000\"\n");
    h.open();
    h.window->fileListModel().append({orders});
    // Check2 and Check3 add the line text and line number columns, giving the three cells that
    // rowsOf expects.
    h.click("Check2");
    h.click("Check3");
    // The search runs without blocking the test, so this clears old dialogs, clicks button 1 and
    // waits up to ten seconds for "Done.". It returns false on timeout.
    auto runToDone = [&] {
        h.dialogs.clear();
        h.click(1);
        return QTest::qWaitFor([&] { return h.dialogs.messages().contains(QStringLiteral("Done.")); }, 10000);
    };
    // The search text stays empty: no "You forgot to input search text".
    h.find<QLineEdit>("TextWhere")->setText(QStringLiteral("city:BERN AND amount>1000"));
    QVERIFY(runToDone());
    QCOMPARE(rowsOf(h.window->resultsModel()), QStringList{"orders.csv|2|1;Bern;1500,5"});
    QCOMPARE(h.dialogs.messages(), QStringList{"Done."});

    // With a search text a record needs both.
    h.find<QLineEdit>("TextWhere")->setText(QStringLiteral("amount<1000"));
    h.find<QLineEdit>("Text1")->setText(QStringLiteral("bas"));
    QVERIFY(runToDone());
    QCOMPARE(rowsOf(h.window->resultsModel()), QStringList{"orders.csv|3|2;Basel;20"});

    // Invalid: one message with the token marked, and the results stay as they were.
    h.find<QLineEdit>("TextWhere")->setText(QStringLiteral("amount>much"));
    // Clearing first means the single message counted below comes from this click alone.
    h.dialogs.clear();
    h.click(1);
    const QStringList messages = h.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    // "amount>" is seven characters, so "much" begins at character 8, and the four carets sit
    // under its four letters.
    QVERIFY2(messages.first().startsWith(QStringLiteral("Invalid condition at character 8:")),
             qPrintable(messages.first()));
    QVERIFY(messages.first().endsWith(QStringLiteral("^^^^")));
    // The button still reads "Start Finding", so no search began, and the rows from the previous
    // run remain.
    QCOMPARE(h.button(1)->text(), QStringLiteral("Start Finding"));
    QCOMPARE(rowsOf(h.window->resultsModel()), QStringList{"orders.csv|3|2;Basel;20"});
}

void WhereFieldTest::recordsSavedAsCsvAndJsonLines() {
    WindowHarness h;
    const QString orders = writeFile(h.dir.filePath(QStringLiteral("orders.csv")),
                                     "id,city,note\n1,Bern,\"two\nlines, \"\"q\"\"\"\n2,Basel,x\n");
    h.open();
    h.window->fileListModel().append({orders});
    h.click("Check2");
    h.click("Check3");
    h.find<QLineEdit>("TextWhere")->setText(QStringLiteral("city=bern"));
    h.dialogs.clear();
    h.click(1);
    QVERIFY(QTest::qWaitFor([&] { return h.dialogs.messages().contains(QStringLiteral("Done.")); }, 10000));

    // The actions are found by object name under the menu, so the context menu never has to be
    // opened.
    auto* menu = h.window->findChild<QMenu*>(QStringLiteral("ResultsMenu"));
    QVERIFY(menu);
    QAction* csv = menu->findChild<QAction*>(QStringLiteral("SaveRecordsCsvAction"));
    QAction* jsonLines = menu->findChild<QAction*>(QStringLiteral("SaveRecordsJsonLinesAction"));
    QVERIFY(csv && jsonLines);
    QCOMPARE(csv->text(), QStringLiteral("Save Records As CSV File..."));
    QCOMPARE(jsonLines->text(), QStringLiteral("Save Records As JSON Lines File..."));

    const QString csvPath = h.dir.filePath(QStringLiteral("records.csv"));
    h.dialogs.clear();
    h.dialogs.saveFileAnswers.enqueue(csvPath);
    csv->trigger();
    QVERIFY(QTest::qWaitFor([&] { return h.dialogs.messages().contains(QStringLiteral("Done.")); }, 10000));
    QCOMPARE(contentsOf(csvPath),
             QByteArray("path,line,id,city,note\r\n" + orders.toUtf8() + ",2,1,Bern,\"two\nlines, \"\"q\"\"\"\r\n"));

    const QString jsonPath = h.dir.filePath(QStringLiteral("records.jsonl"));
    h.dialogs.clear();
    h.dialogs.saveFileAnswers.enqueue(jsonPath);
    jsonLines->trigger();
    QVERIFY(QTest::qWaitFor([&] { return h.dialogs.messages().contains(QStringLiteral("Done.")); }, 10000));
    // Each JSON Lines object ends in "\n". "text" holds the raw record with line breaks and quotes
    // escaped, and "fields" maps each header name to its unquoted value, so note becomes
    // two\nlines, "q".
    QCOMPARE(contentsOf(jsonPath),
             QByteArray("{\"path\":\"" + orders.toUtf8() +
                        "\",\"line\":2,\"text\":\"1,Bern,\\\"two\\nlines, \\\"\\\"q\\\"\\\"\\\"\","
                        "\"fields\":{\"id\":\"1\",\"city\":\"Bern\",\"note\":\"two\\nlines, "
                        "\\\"q\\\"\"}}\n"));
}

void WhereFieldTest::recordsSavedWhateverTheColumnsShow() {
    WindowHarness h;
    const QString orders = writeFile(h.dir.filePath(QStringLiteral("orders.csv")),
                                     "id,city\n1,Basel\n2,Bern\n3,\"Bern\nNord\"\n");
    h.open();
    h.window->fileListModel().append({orders});
    auto* menu = h.window->findChild<QMenu*>(QStringLiteral("ResultsMenu"));
    QVERIFY(menu);
    QAction* csv = menu->findChild<QAction*>(QStringLiteral("SaveRecordsCsvAction"));
    QAction* jsonLines = menu->findChild<QAction*>(QStringLiteral("SaveRecordsJsonLinesAction"));
    QVERIFY(csv && jsonLines);
    auto save = [&](QAction* action, const QString& name) {
        const QString path = h.dir.filePath(name);
        h.dialogs.clear();
        h.dialogs.saveFileAnswers.enqueue(path);
        action->trigger();
        if (!QTest::qWaitFor([&] { return h.dialogs.messages().contains(QStringLiteral("Done.")); }, 10000))
            return QByteArray("no Done.");
        return contentsOf(path);
    };
    const QByteArray path = orders.toUtf8();
    // The expected exports are built once and compared in every round of the loop below.
    const QByteArray csvRows = "path,line,id,city\r\n" + path + ",3,2,Bern\r\n" + path + ",4,3,\"Bern\nNord\"\r\n";
    const QByteArray jsonRows = "{\"path\":\"" + path + "\",\"line\":3,\"text\":\"2,Bern\",\"fields\":{\"id\":\"2\","
                                "\"city\":\"Bern\"}}\n{\"path\":\"" + path +
                                "\",\"line\":4,\"text\":\"3,\\\"Bern\\nNord\\\"\",\"fields\":{\"id\":\"3\","
                                "\"city\":\"Bern\\nNord\"}}\n";
    h.find<QLineEdit>("TextWhere")->setText(QStringLiteral("city:bern"));
    // Neither box ticked, then each one alone: the list shows what they say, the records go out whole.
    const QList<QPair<bool, bool>> boxes{{false, false}, {true, false}, {false, true}};
    for (const auto& [line, lineNumber] : boxes) {
        const QString which = QStringLiteral("line %1, line number %2").arg(line).arg(lineNumber);
        // A box is clicked only when it differs from the wanted state, because each click toggles
        // it and the previous round's state carries over.
        if (h.find<QCheckBox>("Check2")->isChecked() != line)
            h.click("Check2");
        if (h.find<QCheckBox>("Check3")->isChecked() != lineNumber)
            h.click("Check3");
        h.dialogs.clear();
        h.click(1);
        QVERIFY(QTest::qWaitFor([&] { return h.dialogs.messages().contains(QStringLiteral("Done.")); }, 10000));
        const ResultsModel& model = h.window->resultsModel();
        // Each ticked box adds one column after the file column; for example, line text alone
        // gives 1 + 1 + 0 = 2.
        QCOMPARE(model.columnCount(), 1 + int(line) + int(lineNumber));
        QCOMPARE(model.rowCount(), 2);
        if (!line && !lineNumber)
            QCOMPARE(rowsOf(model), (QStringList{"orders.csv", "orders.csv"}));
        const QString name = QStringLiteral("records-%1-%2").arg(line).arg(lineNumber);
        // Both files must match the same bytes in every round, so the exports don't follow the
        // visible columns; which names the failing combination.
        QVERIFY2(save(csv, name + QStringLiteral(".csv")) == csvRows, qPrintable(which));
        QVERIFY2(save(jsonLines, name + QStringLiteral(".jsonl")) == jsonRows, qPrintable(which));
    }
}

void WhereFieldTest::lineBreaksInRecordsKeepToTheirRows() {
    WindowHarness h;
    // The file uses CRLF; record 1 has a CRLF inside its quotes and record 2 a bare LF.
    const QString orders = writeFile(h.dir.filePath(QStringLiteral("orders.csv")),
                                     "id,note\r\n1,\"two\r\nlines\"\r\n2,\"x\ny\"\r\n");
    h.open();
    h.window->fileListModel().append({orders});
    h.click("Check2");
    h.find<QLineEdit>("TextWhere")->setText(QStringLiteral("id>0"));
    h.dialogs.clear();
    h.click(1);
    QVERIFY(QTest::qWaitFor([&] { return h.dialogs.messages().contains(QStringLiteral("Done.")); }, 10000));
    // The list shows each record on its row, a mark for each line break.
    const ResultsModel& model = h.window->resultsModel();
    // Both kinds of line break show as the same U+21B5 mark, and the CR of the CRLF leaves no
    // trace in the row.
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("1,\"two\u21B5lines\""));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("2,\"x\u21B5y\""));

    // The text file and the clipboard: one line a row, the columns lined up.
    const QString textPath = h.dir.filePath(QStringLiteral("results.txt"));
    h.dialogs.clear();
    h.dialogs.saveFileAnswers.enqueue(textPath);
    h.click(2);
    QVERIFY(QTest::qWaitFor([&] { return h.dialogs.messages().contains(QStringLiteral("Done.")); }, 10000));
    const QByteArray path = orders.toUtf8();
    // The header cell is padded to the width of the path: "Results" is 7 characters, so
    // path.size() - 7 blanks follow it.
    const QByteArray blanks(path.size() - 7, ' ');
    // Every cell is followed by a tab, the last one included. The text column is padded to 13
    // characters, the length of both "Line contents" and the first record's text, so the second
    // record's 7 characters get 6 blanks.
    QCOMPARE(contentsOf(textPath), "Results" + blanks + "\tLine contents\t\r\n" + path + "\t1,\"two\u21B5lines\"\t\r\n" +
                                       path + "\t2,\"x\u21B5y\"      \t\r\n");
    h.dialogs.clear();
    h.click(8);
    // The copy from button 8 is awaited through any message at all, not through "Done.".
    QVERIFY(QTest::qWaitFor([&] { return !h.dialogs.messages().isEmpty(); }, 10000));
    // On the clipboard the paths stay in full, with a tab between cells, no padding, no trailing
    // tab, and CRLF after each row.
    QCOMPARE(QApplication::clipboard()->text(),
             orders + QStringLiteral("\t1,\"two\u21B5lines\"\r\n") + orders + QStringLiteral("\t2,\"x\u21B5y\"\r\n"));
    auto* list = h.find<QTableView>("ListView2");
    list->setFocus();
    list->selectRow(0);
    // Copy with only row 0 selected puts just that row on the clipboard, in the same format as
    // button 8.
    QTest::keySequence(list, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), orders + QStringLiteral("\t1,\"two\u21B5lines\"\r\n"));
}

QTEST_MAIN(WhereFieldTest)
#include "WhereFieldTest.moc"
