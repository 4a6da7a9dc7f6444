// What a new user reaches for in the window: Tab through both lists, Enter on buttons and in every
// search field, the status line's counts, a hover text on every button and option, and the user
// guide on F1.

#include "TestFiles.h"
#include "WindowHarness.h"
#include "app/Controls.h"
#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTextBrowser>
#include <QTreeView>

using gs::app::Control;
using gs::app::ControlKind;

namespace {

// Writes count small CSV files into the harness folder, opens the window and puts them in the file
// list. Every third file (i % 3 == 2) holds only "none"; the rest hold 85 on two lines. For
// example, 3 gives f0 and f1 with 85 and f2 without, and 600 gives 400 files with 85 and 200
// without.
struct Fixture : WindowHarness {
    QStringList files;

    // A count of 0 leaves the file list empty; the hover-text and user-guide tests need no files.
    explicit Fixture(int count = 3) {
        for (int i = 0; i < count; ++i)
            files << writeFile(dir.filePath(QStringLiteral("f%1.csv").arg(i)), i % 3 == 2 ? "none\n" : "x,85\n85,y\nz\n");
        open();
        window->fileListModel().append(files);
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    QLabel* statusLine() const { return find<QLabel>("StatusLine"); }
    int doneCount() const { return static_cast<int>(dialogs.messages().count(QStringLiteral("Done."))); }
    // Counts the "Done." messages recorded since before, so call it with doneCount() taken before
    // the click. It returns false if no new one arrives within 20 seconds.
    bool waitForDone(int before) {
        return QTest::qWaitFor([&] { return doneCount() > before; }, 20000);
    }
};

} // namespace

class WindowUseTest : public QObject {
    Q_OBJECT
private slots:
    void tabLeavesBothLists_data();
    void tabLeavesBothLists();
    void enterOnAFocusedButtonClicksIt();
    void enterInEverySearchFieldStartsASearch();
    void statusLineCountsTheRun();
    void statusLineSaysWhenTheRunWasStopped();
    void everyButtonAndOptionHasAHoverText();
    void f1OpensTheUserGuide();
};

// Each row names the list to start from, the direction, and the object name that must hold the
// focus after one key press. Shift+Tab from the results reaches PushButton1 because it comes just
// before ListView2 in the Tab order.
void WindowUseTest::tabLeavesBothLists_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QString>("next");
    QTest::newRow("file list, Tab") << "ListView1" << false << "PushButton3";
    QTest::newRow("results, Tab") << "ListView2" << false << "PushButton2";
    QTest::newRow("results, Shift+Tab") << "ListView2" << true << "PushButton1";
}

void WindowUseTest::tabLeavesBothLists() {
    QFETCH(QString, list);
    QFETCH(bool, backwards);
    QFETCH(QString, next);
    Fixture h;
    h.window->activateWindow();
    h.dialogs.onMessage = {};
    const int before = h.doneCount();
    // A search for 85 fills the results list, so the results view has a first cell to make
    // current.
    h.window->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("85"));
    h.click(1);
    QVERIFY(h.waitForDone(before));
    QVERIFY(h.window->resultsModel().rowCount() >= 2);
    auto* view = h.window->findChild<QAbstractItemView*>(list);
    view->setFocus(Qt::OtherFocusReason);
    view->setCurrentIndex(view->model()->index(0, 0));
    QCOMPARE(h.focused(), view);
    // From the first cell: a table that moves from cell to cell would keep the focus.
    QTest::keyClick(view, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    QVERIFY(h.focused());
    QCOMPARE(h.focused()->objectName(), next);
    // Whole rows are selected, so a Tab key has no next cell to move to within the row.
    QVERIFY(view->selectionBehavior() == QAbstractItemView::SelectRows);
}

void WindowUseTest::enterOnAFocusedButtonClicksIt() {
    Fixture h;
    // The file list is refilled between the two presses, because the first one already empties it.
    QAbstractButton* clear = h.button(7); // "Clear List"
    clear->setFocus(Qt::TabFocusReason);
    QTest::keyClick(clear, Qt::Key_Return);
    QCOMPARE(h.window->fileListModel().count(), 0);

    h.window->fileListModel().append(h.files);
    clear->setFocus(Qt::TabFocusReason);
    // The Enter key of the numeric keypad comes with KeypadModifier, and it must click the button
    // just like Return.
    QTest::keyClick(clear, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(h.window->fileListModel().count(), 0);

    // A check box keeps Space for itself; Enter does not tick it.
    auto* matchCase = h.find<QCheckBox>("Check4");
    const bool ticked = matchCase->isChecked();
    matchCase->setFocus(Qt::TabFocusReason);
    QTest::keyClick(matchCase, Qt::Key_Return);
    QCOMPARE(matchCase->isChecked(), ticked);
}

// Runs one search per text field listed in kControls, each started by Enter in that field. Text1
// keeps "85" throughout, so every run finds the same rows.
void WindowUseTest::enterInEverySearchFieldStartsASearch() {
    Fixture h;
    h.find<QLineEdit>("Text1")->setText(QStringLiteral("85"));
    int fields = 0;
    for (const gs::app::ControlRow& row : gs::app::kControls) {
        if (row.kind != ControlKind::TextBox)
            continue;
        ++fields;
        auto* field = h.find<QLineEdit>(row.objectName);
        const int before = h.doneCount();
        // Emptying the results first makes the row count below come from this run alone.
        h.window->resultsModel().clearRows();
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY2(h.waitForDone(before), row.objectName);
        QCOMPARE(h.window->resultsModel().rowCount(), 2); // one row per file without line options
    }
    QVERIFY(fields >= 2); // the search text and "In column" at least
}

void WindowUseTest::statusLineCountsTheRun() {
    Fixture h;
    // Before any run the status line is blank.
    QCOMPARE(h.statusLine()->text(), QString());
    h.find<QLineEdit>("Text1")->setText(QStringLiteral("85"));
    const int before = h.doneCount();
    h.click(1);
    QVERIFY(h.waitForDone(before));
    // Two of the three files hold 85, on two lines each.
    QString text = h.statusLine()->text();
    // The time at the end varies, so only its digit pattern is checked.
    QVERIFY2(QRegularExpression(QStringLiteral("^2 rows in 2 files, 3 searched, \\d+\\.\\d s$")).match(text).hasMatch(),
             qPrintable(text));
    // With a row per line, each of f0 and f1 gives two rows, so the count becomes 4.
    h.find<QCheckBox>("Check3")->click(); // a row per line
    h.click(1);
    QVERIFY(h.waitForDone(before + 1));
    text = h.statusLine()->text();
    QVERIFY2(text.startsWith(QStringLiteral("4 rows in 2 files, 3 searched, ")), qPrintable(text));
    // Unticking again returns to one row per file for the search for "none", which matches f2
    // alone and so uses the singular "row" and "file".
    h.find<QCheckBox>("Check3")->click();

    h.find<QLineEdit>("Text1")->setText(QStringLiteral("none"));
    h.click(1);
    QVERIFY(h.waitForDone(before + 2));
    QVERIFY2(h.statusLine()->text().startsWith(QStringLiteral("1 row in 1 file, 3 searched, ")),
             qPrintable(h.statusLine()->text()));
}

void WindowUseTest::statusLineSaysWhenTheRunWasStopped() {
    // 600 files give 400 that hold 85; with the missing file inserted at index 2 the list holds
    // 601.
    Fixture h(600);
    h.find<QLineEdit>("Text1")->setText(QStringLiteral("85"));
    // A missing third file holds the run on its error report: the status line shows the run then.
    h.window->fileListModel().clear();
    QStringList files = h.files;
    files.insert(2, h.dir.filePath(QStringLiteral("missing.csv")));
    h.window->fileListModel().append(files);
    QString during;
    h.dialogs.onMessage = [&](const ScriptedDialogService::Call& call) {
        if (call.title == QLatin1String("Application Error"))
            during = h.statusLine()->text();
    };
    const int before = h.doneCount();
    h.click(1);
    QVERIFY(h.waitForDone(before));
    // When the error report for the third file appears, f0 and f1 are done and each gave one row.
    QCOMPARE(during, QStringLiteral("Searching: 2 of 601 files searched, 2 rows"));
    // Only the first 30 characters are compared, because the time follows them.
    QCOMPARE(h.statusLine()->text().left(30), QStringLiteral("400 rows in 400 files, 601 sea"));

    // Stopped at once: the status line says so, with what the run had done by then.
    h.click(1);
    // The second click comes straight after the first, while the same button reads "Stop".
    h.click(1); // "Stop"
    QVERIFY(h.waitForDone(before + 1));
    const QString text = h.statusLine()->text();
    // The pattern accepts both singular and plural, since how many files were searched before the
    // stop is not fixed.
    const QRegularExpressionMatch counts =
        QRegularExpression(QStringLiteral("^Stopped: (\\d+) rows? in (\\d+) files?, (\\d+) searched, \\d+\\.\\d s$"))
            .match(text);
    QVERIFY2(counts.hasMatch(), qPrintable(text));
    QCOMPARE(counts.captured(1).toInt(), h.window->resultsModel().rowCount());
    // A stopped run has searched fewer than all 601 files.
    QVERIFY(counts.captured(3).toInt() < 601);
}

void WindowUseTest::everyButtonAndOptionHasAHoverText() {
    // No files are needed; only the controls' tooltips are read.
    Fixture h(0);
    for (const gs::app::ControlRow& row : gs::app::kControls) {
        const QString tip = h.find<QWidget>(row.objectName)->toolTip();
        QVERIFY2(!tip.isEmpty(), row.objectName);
        // Options and fields name the setting that keeps them.
        if (row.kind == ControlKind::CheckBox || row.kind == ControlKind::OptionButton ||
            row.kind == ControlKind::TextBox || row.kind == ControlKind::ComboBox)
            QVERIFY2(tip.contains(QStringLiteral("Setting: ")), qPrintable(QString::fromLatin1(row.objectName) + ": " + tip));
    }
    QCOMPARE(h.find<QWidget>("Check4")->toolTip(),
             QStringLiteral("Ticked: capitals and small letters must match exactly; unticked: case is ignored. "
                            "Setting: Check4"));
    // The setting's name can differ from the object name, as here with CheckSplitFields and
    // SplitFields.
    QVERIFY(h.find<QWidget>("CheckSplitFields")->toolTip().endsWith(QStringLiteral("Setting: SplitFields")));
}

void WindowUseTest::f1OpensTheUserGuide() {
    Fixture h(0);
    h.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
    QTest::keyClick(h.window.get(), Qt::Key_F1);
    auto* guide = h.find<QWidget>("UserGuide");
    QVERIFY(QTest::qWaitForWindowExposed(guide));
    // The guide is not modal, so the main window stays usable while it is open.
    QVERIFY(!guide->isModal());
    const QString text = guide->findChild<QTextBrowser*>(QStringLiteral("UserGuideText"))->toPlainText();
    // Every control with a caption, every option's setting, and the command-line program.
    for (const gs::app::ControlRow& row : gs::app::kControls) {
        // Only push buttons and check boxes have their captions checked. The '&' mnemonic marks
        // are removed because the guide's text does not show them.
        if (row.kind == ControlKind::PushButton || row.kind == ControlKind::CheckBox)
            QVERIFY2(text.contains(QString::fromUtf8(row.caption).remove(QLatin1Char('&'))), row.caption);
    }
    for (const char* setting : {"Check2", "Check3", "Check4", "Option3", "Option4", "Text1", "FindSets", "InColumn",
                                "MatchedTerm", "HighlightMatches", "SplitFields", "EditorCommand"})
        QVERIFY2(text.contains(QLatin1String(setting)), setting);
    QVERIFY(text.contains(QStringLiteral("gridsleuth-cli --text Bern --line-number --line cities.csv")));
    // Opening the guide records no dialog-service call at all.
    QVERIFY(h.dialogs.calls.isEmpty()); // the guide is no message box

    // A second F1 shows the same window again.
    guide->close();
    h.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
    QTest::keyClick(h.window.get(), Qt::Key_F1);
    QVERIFY(guide->isVisible());
    // The second F1 shows the existing guide again instead of creating a new one, so exactly one
    // widget named UserGuide exists.
    QCOMPARE(h.window->findChildren<QWidget*>(QStringLiteral("UserGuide")).size(), 1);
}

QTEST_MAIN(WindowUseTest)
#include "WindowUseTest.moc"
