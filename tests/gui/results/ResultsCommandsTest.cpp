// "Clear Results", the two result filters, double-click on a result row, and the clipboard copy,
// driven through the window's buttons.

#include "ResultsHarness.h"
#include "TestFiles.h"
#include "app/SearchController.h"
#include "filelist/FileListModel.h"
#include "results/ResultTable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

// Tests of the result list's commands. Each test builds its own ResultsHarness, fills the list
// directly and presses buttons by number, then checks the rows, the clipboard and the dialogs
// recorded in h.dialogs.
class ResultsCommandsTest : public QObject {
    Q_OBJECT

private:
    // Four rows chosen so that a filter on paths can be told apart from a filter on line contents.
    // Only the second row's contents hold "report", and its path does not; the first path is the
    // only one holding a blank.
    const std::vector<ResultsHarness::Row> kRows = {
        {QStringLiteral("/data/Report 2021.csv"), 1, QStringLiteral("alpha")},
        {QStringLiteral("/data/sales.csv"), 2, QStringLiteral("report inside the line only")},
        {QStringLiteral("/data/REPORT.csv"), 3, QStringLiteral("beta")},
        {QStringLiteral("/data/notes.csv"), 4, QStringLiteral("gamma")},
    };

private slots:
    // Clearing removes every row but keeps the three columns, header texts included, that a search
    // with both options set up.
    void clearKeepsTheColumns() {
        ResultsHarness h;
        h.fill(true, true, kRows);
        h.click(6);
        QCOMPARE(h.model().rowCount(), 0);
        QCOMPARE(h.model().columnCount(), 3);
        QCOMPARE(h.model().headerData(2, Qt::Horizontal).toString(), QStringLiteral("Line contents"));
        h.click(6); // on an empty list: nothing, and no box
        QVERIFY(h.dialogs.calls.isEmpty());
    }

    // Each row gives a button, the text typed into its prompt and the paths expected to remain.
    // Button 17 removes rows whose path contains the text, ignoring case: with "REPORT" both
    // report paths go, while the sales row stays even though its line holds "report". Button 11
    // keeps only matches: ".CSV" matches all four paths regardless of case, and "zzz" matches
    // none, so the list empties.
    void filters_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("kept");
        const QString report = QStringLiteral("/data/Report 2021.csv");
        const QString sales = QStringLiteral("/data/sales.csv");
        const QString upper = QStringLiteral("/data/REPORT.csv");
        const QString notes = QStringLiteral("/data/notes.csv");
        QTest::newRow("containing, any case, paths only") << 17 << "REPORT" << QStringList{sales, notes};
        // A single blank removes only "/data/Report 2021.csv", the one path with a space.
        QTest::newRow("containing a blank") << 17 << " " << QStringList{sales, upper, notes};
        QTest::newRow("not containing what every path holds")
            << 11 << ".CSV" << QStringList{report, sales, upper, notes};
        QTest::newRow("not containing what no path holds") << 11 << "zzz" << QStringList{};
        QTest::newRow("not containing, order kept") << 11 << "report" << QStringList{report, upper};
        // An empty answer stands for a cancelled prompt and leaves all four rows.
        QTest::newRow("cancelled") << 17 << "" << QStringList{report, sales, upper, notes};
    }
    void filters() {
        QFETCH(int, button);
        QFETCH(QString, answer);
        QFETCH(QStringList, kept);
        ResultsHarness h;
        h.fill(true, true, kRows);
        h.dialogs.inputAnswers << answer;
        QVERIFY(h.clickAndWait(button));
        QCOMPARE(h.paths(), kept);
        const QString prompt = button == 17 ? QStringLiteral("Remove entries containing: ")
                                            : QStringLiteral("Remove entries not containing: ");
        // The transcript must hold exactly one input prompt, whose text depends on the button and
        // whose default value is empty.
        QCOMPARE(h.dialogs.transcript(), QStringList{QStringLiteral("input: %1 []").arg(prompt)});
        // The window must no longer count as busy once the filter has finished.
        QVERIFY(!h.window->isBusy());
    }

    void aFilterLooksAtTheRowsAsTheyAreWhenItEnds() {
        // Rows removed while the filter runs: it starts again on what is left, and keeps the rows
        // appended meanwhile.
        ResultsHarness h;
        h.fill(true, true, kRows);
        h.dialogs.inputAnswers << QStringLiteral("notes.csv");
        // The filter is started without waiting, so the removal and the append below happen while
        // it runs.
        h.click(17);
        h.model().removeRows({0});
        auto& table = h.model().table();
        // The appended path "/data/notes2.csv" does not contain "notes.csv", so it must survive.
        // The filter removes only "/data/notes.csv", and the first row has already been taken away
        // by hand.
        table.appendRow(table.addPath("/data/notes2.csv"), 9, "late");
        // publish makes the appended row visible in the model, as fill does after appending.
        h.model().publish();
        QTRY_VERIFY(!h.commands().isRunning());
        QCOMPARE(h.paths(), (QStringList{QStringLiteral("/data/sales.csv"), QStringLiteral("/data/REPORT.csv"),
                                         QStringLiteral("/data/notes2.csv")}));
    }

    void clearDuringASearchKeepsTheRowsThatFollowWhole() {
        // Rows of one file arrive in several steps; clearing between two steps drops the paths the
        // list held, and the rows after it must still name their file.
        ResultsHarness h;
        // A million matching lines keep the search publishing long enough for the clear to land
        // between two steps.
        QByteArray content;
        for (int i = 0; i < 1000000; ++i)
            content += "row " + QByteArray::number(i) + ",needle\n";
        const QString file = writeFile(h.dir.filePath(QStringLiteral("big.csv")), content);
        h.window->fileListModel().append(QStringList{file});
        h.find<QLineEdit>("Text1")->setText(QStringLiteral("needle"));
        h.click("Check3"); // a row per line
        // An update interval of 1 makes the search publish its rows in many small batches.
        h.window->searchController().setUpdateInterval(1);
        h.click(1);
        // Clear is pressed only once the first batch has reached the list.
        QVERIFY(QTest::qWaitFor([&] { return h.model().rowCount() > 0; }, 10000));
        h.click(6);
        // The search goes on after the clear and ends with "Done.", for which it is given up to
        // twenty seconds.
        QTRY_VERIFY_WITH_TIMEOUT(h.dialogs.messages().contains(QStringLiteral("Done.")), 20000);
        // Fewer than a million rows shows that the rows before the clear were dropped; more than
        // zero shows that later batches were still added.
        QVERIFY(h.model().rowCount() < 1000000);
        QVERIFY(h.model().rowCount() > 0);
        // Sampling every 997th row checks that rows added after the clear still carry the file's
        // own path.
        for (int r = 0; r < h.model().rowCount(); r += 997)
            QCOMPARE(h.model().cellText(r, 0), file);
    }

    // Double-clicking a cell in the middle of a row must neither remove rows nor open any dialog.
    void doubleClickChangesNothing() {
        ResultsHarness h;
        h.fill(true, true, kRows);
        auto* view = h.find<QTableView>("ListView2");
        const QRect cell = view->visualRect(h.model().index(1, 1));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(h.model().rowCount(), 4);
        QVERIFY(h.dialogs.calls.isEmpty());
    }

    // Copied text has no header, uses CRLF line ends and tabs between columns. The path column is
    // padded to the widest path, "/data/Report 2021.csv" at 21 characters, so "/data/sales.csv"
    // gets six trailing blanks; the last column is not padded.
    void copyToClipboard_data() {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("untickFirst");
        QTest::addColumn<QString>("expected");
        QTest::newRow("aligned, no header, trimmed") << false << false
                                                     << "/data/Report 2021.csv\t1\talpha\r\n"
                                                        "/data/sales.csv      \t2\treport inside the line only\r\n"
                                                        "/data/REPORT.csv     \t3\tbeta\r\n"
                                                        "/data/notes.csv      \t4\tgamma\r\n";
        // With the first row unticked, that row is not copied, yet the paths are still padded to
        // its 21 characters.
        QTest::newRow("unticked rows left out, still widening")
            << false << true
            << "/data/sales.csv      \t2\treport inside the line only\r\n"
               "/data/REPORT.csv     \t3\tbeta\r\n"
               "/data/notes.csv      \t4\tgamma\r\n";
        // With no rows, the clipboard still holds the text placed there before the click.
        QTest::newRow("empty list: the clipboard keeps its text") << true << false << "before";
    }
    void copyToClipboard() {
        QFETCH(bool, empty);
        QFETCH(bool, untickFirst);
        QFETCH(QString, expected);
        ResultsHarness h;
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        h.fill(true, true, empty ? std::vector<ResultsHarness::Row>{} : kRows);
        // Unticking goes through the check state of column 0, and the test requires setData to
        // accept it.
        if (untickFirst)
            QVERIFY(h.model().setData(h.model().index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(h.clickAndWait(8));
        // Every case, the empty list included, ends with exactly one message box.
        QTRY_COMPARE(h.dialogs.messages().size(), 1);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QCOMPARE(h.dialogs.messages().front(),
                 QStringLiteral("Results have been copied to the clipboard.\n\nClick a text area where you normally "
                                "type and press Ctrl+V to paste the clipboard."));
    }
};

QTEST_MAIN(ResultsCommandsTest)
#include "ResultsCommandsTest.moc"
