// "Save Results As Text File" and "Save Results As Excel File" driven through the window: the
// dialogs and messages, the files written, failures, and the workbook read back with openpyxl.

#include "PythonJson.h"
#include "ResultsHarness.h"
#include "TestFiles.h"
#include "common/FaultInjection.h"
#include "results/ResultTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>

namespace {

// Returns a marker instead of empty bytes on failure, so a missing file never compares equal to an
// expected empty content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The filter string as the save dialog receives it: label and pattern pairs, each followed by a
// bar.
const QString kTextFilter = QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*|");

// Every sheet of a workbook as a list of rows of cell texts (null for an empty cell), read with
// openpyxl; the codes "_xHHHH_" are read as the characters they stand for, as the spreadsheet does.
QJsonArray readWorkbook(const QString& path) {
    // Text cells come back unescaped, and any other cell is prefixed with "!" and shown by repr,
    // so a number where text was expected fails the comparison. Trailing empty cells are dropped
    // from each row.
    const char* script = R"(
import json, re, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
unescape = lambda s: re.sub(r'_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), s)
out = []
for ws in wb.worksheets:
    rows = []
    for row in ws.iter_rows():
        cells = [None if c.value is None else unescape(c.value) if c.data_type == 's' else '!' + repr(c.value) for c in row]
        while cells and cells[-1] is None:
            cells.pop()
        rows.append(cells)
    out.append(rows)
json.dump(out, sys.stdout)
)";
    // An empty array results when Python or openpyxl fails, so any comparison with an expected
    // workbook then fails.
    return pythonJsonArray(script, path);
}

// Builds one sheet's expected rows in the same shape that readWorkbook returns.
QJsonArray sheet(std::initializer_list<QStringList> rows) {
    QJsonArray sheetRows;
    for (const QStringList& row : rows)
        sheetRows.append(QJsonArray::fromStringList(row));
    return sheetRows;
}

} // namespace

class ResultsExportTest : public QObject {
    Q_OBJECT

private:
    // Two rows whose paths, numbers and contents differ in width, so the padding of each column
    // can be checked.
    const std::vector<ResultsHarness::Row> kRows = {
        {QStringLiteral("/data/a.csv"), 3, QStringLiteral("x,y")},
        {QStringLiteral("/data/sub/b.csv"), 12, QStringLiteral("hello")},
    };
    // The text file has a header and pads every column to its widest cell, header included.
    // "Results" gets eight blanks to match the 15 characters of "/data/sub/b.csv", and "3" is
    // padded to the 11 characters of "Line number". Each line ends with a tab before CRLF.
    const QByteArray kExpectedText = "Results        \tLine number\tLine contents\t\r\n"
                                     "/data/a.csv    \t3          \tx,y          \t\r\n"
                                     "/data/sub/b.csv\t12         \thello        \t\r\n";

private slots:
    // A save to a new path writes the file and says "Done.", then resets the progress bar to 0
    // with its default text.
    void savesANewFile() {
        ResultsHarness h;
        h.fill(true, true, kRows);
        const QString target = h.dir.filePath(QStringLiteral("results")); // no extension is added
        h.dialogs.saveFileAnswers << target;
        QVERIFY(h.clickAndWait(2));
        QCOMPARE(h.dialogs.transcript(),
                 (QStringList{QStringLiteral("save: Save [%1]").arg(kTextFilter), QStringLiteral("message: Done.")}));
        QCOMPARE(readAll(target), kExpectedText);
        QCOMPARE(h.bar()->value(), 0);
        QCOMPARE(h.bar()->text(), QStringLiteral("Progress Bar"));
        QVERIFY(!h.window->isBusy());
    }

    void overwriteQuestion_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes replaces") << true;
        QTest::newRow("no leaves the file") << false;
    }
    // An existing target brings an overwrite question after the save dialog. "Yes" replaces the
    // content and ends with "Done."; "no" leaves the old bytes and shows no further message.
    void overwriteQuestion() {
        QFETCH(bool, answer);
        ResultsHarness h;
        h.fill(true, true, kRows);
        const QString target = writeFile(h.dir.filePath(QStringLiteral("old.txt")), "old content");
        h.dialogs.saveFileAnswers << target;
        h.dialogs.questionAnswers << answer;
        QVERIFY(h.clickAndWait(2));
        QStringList expected{QStringLiteral("save: Save [%1]").arg(kTextFilter),
                             QStringLiteral("question: Are you sure you wish to overwrite %1 ?").arg(target)};
        if (answer)
            expected << QStringLiteral("message: Done.");
        QCOMPARE(h.dialogs.transcript(), expected);
        QCOMPARE(readAll(target), answer ? kExpectedText : QByteArray("old content"));
    }

    void cancelDoesNothing() {
        ResultsHarness h;
        h.fill(true, true, kRows);
        // An empty save answer cancels: only the save dialog is recorded, with no question,
        // message or error.
        h.dialogs.saveFileAnswers << QString();
        QVERIFY(h.clickAndWait(2));
        QCOMPARE(h.dialogs.transcript(), QStringList{QStringLiteral("save: Save [%1]").arg(kTextFilter)});
    }

    // Three ways the write fails: a target inside a folder that does not exist, the temporary
    // folder itself, and a device that accepts no data.
    void failuresAreReportedOnceWithoutDone_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << "missing/out.txt"
                                        << "No such file or directory";
        QTest::newRow("a folder") << "."
                                  << "Is a directory";
        QTest::newRow("full device") << "/dev/full"
                                     << "No space left on device";
    }
    void failuresAreReportedOnceWithoutDone() {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        ResultsHarness h;
        h.fill(true, true, kRows);
        // Absolute targets are used as they are; the others are placed inside the test's temporary
        // folder.
        const QString path = target.startsWith(QLatin1Char('/')) ? target : h.dir.filePath(target);
        h.dialogs.saveFileAnswers << path;
        // The folder and the device already exist, so the overwrite question is answered yes to
        // get as far as the write.
        if (QFileInfo::exists(path))
            h.dialogs.questionAnswers << true;
        QVERIFY(h.clickAndWait(2));
        const QStringList transcript = h.dialogs.transcript();
        // There must be exactly one error entry, naming the system's reason, the path and the
        // routine, and no "Done." after it.
        QCOMPARE(transcript.filter(QStringLiteral("error: ")).size(), 1);
        const QString report = transcript.filter(QStringLiteral("error: ")).front();
        QVERIFY2(report.contains(reason) && report.contains(path) &&
                     report.contains(QStringLiteral("Main.SaveListviewProperlySpaced")),
                 qPrintable(report));
        QVERIFY(!transcript.contains(QStringLiteral("message: Done.")));
        // The progress bar is back at its default text even after a failure.
        QCOMPARE(h.bar()->text(), QStringLiteral("Progress Bar"));
        QVERIFY(!h.window->isBusy());
    }

    // Memory running out on the export's thread: reported once, naming the cause; an existing file
    // stays as it was and the window goes on (the next export writes it).
    void outOfMemoryIsReportedOnce() {
        ResultsHarness h;
        h.fill(true, true, kRows);
        const QString target = writeFile(h.dir.filePath(QStringLiteral("old.txt")), "old content");
        h.dialogs.saveFileAnswers << target;
        h.dialogs.questionAnswers << true;
        {
            // The injected failure is limited to this block, so only the first export meets it.
            // failures() above zero proves that the export really ran into it.
            gs::InjectedAllocationFailure failing(0);
            QVERIFY(h.clickAndWait(2));
            QVERIFY(gs::InjectedAllocationFailure::failures() > 0);
        }
        const QStringList transcript = h.dialogs.transcript();
        QCOMPARE(transcript.filter(QStringLiteral("error: ")).size(), 1);
        const QString report = transcript.filter(QStringLiteral("error: ")).front();
        // The report must start with the cause, followed on the next line by the routine it came
        // from.
        QVERIFY2(report.startsWith(
                     QStringLiteral("error: Out of memory\r\nin Hollyrake2021/08/31.Main.SaveListviewProperlySpaced")),
                 qPrintable(report));
        QVERIFY(!transcript.contains(QStringLiteral("message: Done.")));
        // The old file is untouched, so a failed export replaces nothing.
        QCOMPARE(readAll(target), QByteArray("old content"));
        QVERIFY(!h.window->isBusy());

        // A second export to the same target, without the injected failure, writes the full text,
        // which shows the window recovered.
        h.dialogs.saveFileAnswers << target;
        h.dialogs.questionAnswers << true;
        QVERIFY(h.clickAndWait(2));
        QCOMPARE(readAll(target), kExpectedText);
    }

    void writesTheRowsAsTheyStoodWhenItStarted() {
        ResultsHarness h;
        h.fill(true, true, kRows);
        const QString target = h.dir.filePath(QStringLiteral("snapshot.txt"));
        h.dialogs.saveFileAnswers << target;
        // The export is started without waiting, so the refill below happens while the file is
        // being written.
        h.click(2);
        // A new search empties the list and fills it again while the file is written.
        h.fill(false, false, {{QStringLiteral("/other.csv")}});
        QTRY_VERIFY(!h.commands().isRunning());
        // The file matches the original two rows, not "/other.csv", so the rows are taken when the
        // export starts.
        QCOMPARE(readAll(target), kExpectedText);
    }

    void closingDuringAnExportLeavesNoFileBehind() {
        ResultsHarness h;
        std::vector<ResultsHarness::Row> rows;
        // 300000 rows over 50 paths make the export last long enough to still be running when the
        // window goes.
        for (int i = 0; i < 300000; ++i)
            rows.emplace_back(QStringLiteral("/data/file%1.csv").arg(i % 50), i + 1, QStringLiteral("line"));
        h.fill(true, true, rows);
        const QString target = writeFile(h.dir.filePath(QStringLiteral("kept.txt")), "old content");
        h.dialogs.saveFileAnswers << target;
        h.dialogs.questionAnswers << true;
        h.click(2);
        h.window.reset(); // the export is stopped and waited for
        // The existing file keeps its old bytes.
        QCOMPARE(readAll(target), QByteArray("old content"));
        const QStringList left = QDir(h.dir.path()).entryList(QDir::Files | QDir::Hidden);
        // Listing hidden files too shows that no partial or temporary file is left beside the kept
        // file and the settings file.
        QCOMPARE(left, (QStringList{QStringLiteral("kept.txt"), QStringLiteral("settings.ini")}));
    }

    void workbookWithoutASpreadsheetProgram() {
        ResultsHarness h;
        h.fill(true, true, kRows);
        // Makes the check report that no spreadsheet program is present, for the rest of this
        // test.
        h.commands().setSpreadsheetCheck([] { return false; });
        const QString noProgram = QStringLiteral("message: Excel is not installed on this computer. You need to have "
                                                 "it installed to use this software without error.");
        const QString noFeature = QStringLiteral("message: Excel is not installed on this computer. You need to have "
                                                 "it installed to use this feature.");
        const QString offer = QStringLiteral("save: Save Workbook [Excel Workbooks (*.xlsx)|*.xlsx|All Files "
                                             "(*.*)|*.*|]");
        // Declined: the two messages and the offer, and nothing is written.
        h.dialogs.saveFileAnswers << QString();
        // With the check failing, two messages come before the save offer, whatever the answer.
        QVERIFY(h.clickAndWait(14));
        QCOMPARE(h.dialogs.transcript(), (QStringList{noProgram, noFeature, offer}));
        // Declining leaves no workbook in the temporary folder.
        QCOMPARE(QDir(h.dir.path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files), QStringList());

        // Accepted: the workbook is written where the user chose, not opened, and the status line
        // says where it is.
        h.dialogs.clear();
        const QString target = h.dir.filePath(QStringLiteral("mine.xlsx"));
        h.dialogs.saveFileAnswers << target;
        QVERIFY(h.clickAndWait(14));
        QCOMPARE(h.dialogs.transcript(), (QStringList{noProgram, noFeature, offer}));
        // When the program is missing, the workbook is only saved and never handed to the
        // launcher.
        QVERIFY(h.launcher.paths.isEmpty());
        // Reading back one sheet confirms that a real workbook was written at the chosen path.
        QCOMPARE(readWorkbook(target).size(), 1);
        QCOMPARE(h.find<QLabel>("StatusLine")->text(), QStringLiteral("Workbook saved as ") + target);

        // An existing file is replaced only when the user says so.
        h.dialogs.clear();
        // Overwriting the new workbook with plain text keeps the target existing, so the next save
        // asks before replacing it.
        writeFile(target, "old content");
        h.dialogs.saveFileAnswers << target;
        h.dialogs.questionAnswers << false;
        QVERIFY(h.clickAndWait(14));
        // The question is the last entry, because declining ends the command without a message.
        QCOMPARE(h.dialogs.transcript().last(),
                 QStringLiteral("question: Are you sure you wish to overwrite ") + target + QStringLiteral(" ?"));
        QCOMPARE(readAll(target), QByteArray("old content"));
    }

    void workbookThatCannotBeOpenedSaysWhereItIs() {
        ResultsHarness h;
        // fill(false, true) gives only the path and line-number columns. The harness's check
        // reports a spreadsheet program, so the first export opens the workbook with no dialog.
        h.fill(false, true, {{QStringLiteral("/a"), 1}});
        QVERIFY(h.clickAndWait(14));
        QCOMPARE(h.launcher.paths.size(), 1);
        const QString path = h.launcher.paths.front();
        QCOMPARE(h.find<QLabel>("StatusLine")->text(), QStringLiteral("Workbook opened from ") + path);
        QVERIFY(h.dialogs.calls.isEmpty());

        // The launcher now reports failure: a second workbook is written and kept on disk, and a
        // message names it, with two carriage returns before the reason.
        h.launcher.result = false;
        QVERIFY(h.clickAndWait(14));
        QCOMPARE(h.launcher.paths.size(), 2);
        const QString second = h.launcher.paths.back();
        QVERIFY(QFile::exists(second));
        QCOMPARE(h.dialogs.messages(),
                 QStringList{QStringLiteral("Can not open %1\r\rNo program could be started to open it.").arg(second)});
        // The status line then says where the workbook was saved rather than where it was opened
        // from.
        QCOMPARE(h.find<QLabel>("StatusLine")->text(), QStringLiteral("Workbook saved as ") + second);
    }

    void workbookOfAnEmptyListIsNotMade() {
        ResultsHarness h;
        h.fill(true, true, {});
        // qFatal aborts the whole test if the check runs, so passing shows that an empty list
        // stops the export before it asks for the program.
        h.commands().setSpreadsheetCheck([] {
            qFatal("asked for the spreadsheet program with no rows");
            return true;
        });
        QVERIFY(h.clickAndWait(14));
        QVERIFY(h.dialogs.calls.isEmpty());
        QVERIFY(h.launcher.paths.isEmpty());
    }

    void workbookReadBackCellByCell() {
        ResultsHarness h;
        // The first row has no line contents, so that header is left out; later rows move their
        // cells left where one is empty. "=" stays, unticked rows are written, text is never a formula.
        h.fill(true, true,
               {{QStringLiteral("/d/a.csv"), 1, QString()},
                {QStringLiteral("/d/b=1.csv"), 2, QStringLiteral("=SUM(A1)")},
                {QStringLiteral("/d/c.csv"), 3, QStringLiteral("id=7,url=a?b=c")},
                {QStringLiteral("/d/d.csv"), 4, QStringLiteral("tab\there _x0041_ ünï")}});
        // The third row, "/d/c.csv", is unticked yet is still expected in the workbook below.
        QVERIFY(h.model().setData(h.model().index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(h.clickAndWait(14));
        QCOMPARE(h.launcher.paths.size(), 1);
        const QString path = h.launcher.paths.front();
        // The workbook is made in the folder the harness set as workbook folder and carries the
        // xlsx extension.
        QVERIFY2(path.startsWith(h.dir.path()) && path.endsWith(QStringLiteral(".xlsx")), qPrintable(path));
        QVERIFY(h.dialogs.calls.isEmpty());
        // One sheet; appended, since braces around a single array read as a copy to some compilers.
        QJsonArray expected;
        // All cells, line numbers included, are expected as text, since readWorkbook would mark
        // any number with "!". Because readWorkbook unescapes _xHHHH_ codes, getting "_x0041_"
        // back unchanged shows that the writer escaped it; the tab and the non-ASCII letters
        // survive as well.
        expected.append(sheet({{"Results", "Line number"},
                               {"/d/a.csv", "1"},
                               {"/d/b=1.csv", "2", "=SUM(A1)"},
                               {"/d/c.csv", "3", "id=7,url=a?b=c"},
                               {"/d/d.csv", "4", "tab\there _x0041_ ünï"}}));
        QCOMPARE(readWorkbook(path), expected);
    }

    void workbookContinuesOnFurtherSheets() {
        ResultsHarness h;
        gs::results::SheetLayoutOptions layout;
        layout.sheetRowLimit = 3; // the header row and two result rows
        h.commands().setSheetLayout(layout);
        h.fill(false, true,
               {{QStringLiteral("/a"), 1},
                {QStringLiteral("/b"), 2},
                {QStringLiteral("/c"), 3},
                {QStringLiteral("/d"), 4},
                {QStringLiteral("/e"), 5}});
        QVERIFY(h.clickAndWait(14));
        QCOMPARE(h.launcher.paths.size(), 1);
        // Five rows at two per sheet need three sheets holding 2, 2 and 1 rows, each repeating the
        // two-cell header.
        const QJsonArray expected{sheet({{"Results", "Line number"}, {"/a", "1"}, {"/b", "2"}}),
                                  sheet({{"Results", "Line number"}, {"/c", "3"}, {"/d", "4"}}),
                                  sheet({{"Results", "Line number"}, {"/e", "5"}})};
        QCOMPARE(readWorkbook(h.launcher.paths.front()), expected);
        // The message counts only the sheets after the first, here 2.
        QCOMPARE(h.dialogs.messages(),
                 QStringList{QStringLiteral("The rows did not fit on one sheet and continue on 2 further sheets, each "
                                            "under the same header row.")});
    }

    void workbookThatCannotBeWrittenIsReported() {
        ResultsHarness h;
        // fill(false, false) gives only the path column.
        h.fill(false, false, {{QStringLiteral("/a")}});
        // Points the workbook folder at a folder that does not exist, so the workbook cannot be
        // written.
        h.commands().setWorkbookFolder(h.dir.filePath(QStringLiteral("missing")));
        QVERIFY(h.clickAndWait(14));
        // The single transcript entry is an error naming the button's handler, and nothing is
        // launched.
        QCOMPARE(h.dialogs.transcript().size(), 1);
        QVERIFY(h.dialogs.transcript().front().startsWith(QStringLiteral("error: Cannot write ")));
        QVERIFY(h.dialogs.transcript().front().contains(QStringLiteral("Form1.PushButton14_Click")));
        QVERIFY(h.launcher.paths.isEmpty());
    }
};

QTEST_MAIN(ResultsExportTest)
#include "ResultsExportTest.moc"
