// "Split CSV lines into columns": the option beside "Save Results As Excel File", its persistence,
// and the split workbook read back with openpyxl.

#include "PythonJson.h"
#include "ResultsHarness.h"
#include "TestFiles.h"

#include <QCheckBox>
#include <QJsonArray>

namespace {

// The first sheet of a workbook as rows of cells: a text as itself, a number as "#value format",
// an empty cell as null.
QJsonArray readFirstSheet(const QString& path) {
    // Numbers come back as "#" followed by their repr and their number format, so both the value
    // and its display format are checked; text stays as itself.
    const char* script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
rows = []
for row in ws.iter_rows():
    cells = [None if c.value is None else c.value if c.data_type == 's' else '#%r %s' % (c.value, c.number_format)
             for c in row]
    while cells and cells[-1] is None:
        cells.pop()
    rows.append(cells)
json.dump(rows, sys.stdout)
)";
    return pythonJsonArray(script, path);
}

// Joins rows built from mixed QString and literal cells into the shape that readFirstSheet
// returns.
QJsonArray rows(std::initializer_list<QJsonArray> list) {
    QJsonArray all;
    for (const QJsonArray& row : list)
        all.append(row);
    return all;
}

} // namespace

class SplitExportTest : public QObject {
    Q_OBJECT

private slots:
    // The option is off and unsaved until first clicked. Clicks store "1" or "0", and reopening
    // the window restores both the box and the commands' setting, without any dialog.
    void optionIsOffByDefaultAndPersists() {
        ResultsHarness h;
        auto* box = h.find<QCheckBox>("CheckSplitFields");
        QCOMPARE(box->text(), QStringLiteral("Split CSV lines into columns"));
        QVERIFY(!box->isChecked());
        QVERIFY(!h.commands().splitFields());
        QVERIFY(!h.settings->contains(SettingKey::SplitFields));

        h.click("CheckSplitFields");
        QVERIFY(box->isChecked());
        QVERIFY(h.commands().splitFields());
        QCOMPARE(h.settings->value(SettingKey::SplitFields), QStringLiteral("1"));

        h.reopen();
        QVERIFY(h.find<QCheckBox>("CheckSplitFields")->isChecked());
        QVERIFY(h.commands().splitFields());
        h.click("CheckSplitFields");
        QCOMPARE(h.settings->value(SettingKey::SplitFields), QStringLiteral("0"));
        h.reopen();
        QVERIFY(!h.find<QCheckBox>("CheckSplitFields")->isChecked());
        QVERIFY(!h.commands().splitFields());
        QVERIFY(h.dialogs.calls.isEmpty());
    }

    void sharedHeaderNamesTheColumnsAndNumbersAreNumbers() {
        ResultsHarness h;
        // Both files start with the same header, one with CRLF and the other with a UTF-8 byte
        // order mark and LF, and they still count as one shared header.
        const QString a = writeFile(h.dir.filePath(QStringLiteral("a.csv")), "id,zip,amount,note\r\n");
        const QString b = writeFile(h.dir.filePath(QStringLiteral("b.csv")), "\xEF\xBB\xBFid,zip,amount,note\n");
        h.fill(true, true,
               {{a, 2, QStringLiteral("17,08001,1.50,\"=SUM(A1), \"\"quoted\"\"\"")},
                {a, 5, QStringLiteral("123456789012345,1e5,-0.25,")},
                {b, 3, QStringLiteral("1234567890123456,007,0,ünï,extra")}});
        h.click("CheckSplitFields");
        QVERIFY(h.clickAndWait(14));
        QCOMPARE(h.launcher.paths.size(), 1);
        QVERIFY(h.dialogs.calls.isEmpty());
        // "17" becomes the number 17 with format "0", and "1.50" becomes 1.5 shown as "0.00".
        // "08001", "1e5" and the 16-digit id stay text, while the 15-digit one is a number. The
        // quoted field is unquoted, its doubled quotes halved, and kept as text. The fifth field
        // of b has no header name and gets "Field 5".
        const QJsonArray expected = rows({{"Results", "Line number", "id", "zip", "amount", "note", "Field 5"},
                                          {a, "2", "#17 0", "08001", "#1.5 0.00", "=SUM(A1), \"quoted\""},
                                          {a, "5", "#123456789012345 0", "1e5", "#-0.25 0.00"},
                                          {b, "3", "1234567890123456", "007", "#0 0", "ünï", "extra"}});
        QCOMPARE(readFirstSheet(h.launcher.paths.front()), expected);
    }

    void filesWithoutOneSharedHeaderGetNumberedColumns() {
        ResultsHarness h;
        const QString a = writeFile(h.dir.filePath(QStringLiteral("a.csv")), "id,name\n");
        // eu.csv uses semicolons, so "2;1,5;3" splits into 2, the text "1,5" and 3.
        const QString eu = writeFile(h.dir.filePath(QStringLiteral("eu.csv")), "id;price;qty\n");
        // gone.csv is never written, yet its row is still split, on the bar.
        const QString gone = h.dir.filePath(QStringLiteral("gone.csv"));
        // fill(true, false) gives no line-number column, so the fields follow the path directly.
        h.fill(true, false,
               {{a, 0, QStringLiteral("1,x")}, {eu, 0, QStringLiteral("2;1,5;3")}, {gone, 0, QStringLiteral("a|b")}});
        h.click("CheckSplitFields");
        QVERIFY(h.clickAndWait(14));
        QCOMPARE(h.launcher.paths.size(), 1);
        // The widest row has three fields, which gives the numbered columns Field 1 to Field 3.
        const QJsonArray expected = rows({{"Results", "Field 1", "Field 2", "Field 3"},
                                          {a, "#1 0", "x"},
                                          {eu, "#2 0", "1,5", "#3 0"},
                                          {gone, "a", "b"}});
        QCOMPARE(readFirstSheet(h.launcher.paths.front()), expected);
    }
};

QTEST_MAIN(SplitExportTest)
#include "SplitExportTest.moc"
