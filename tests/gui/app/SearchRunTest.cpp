// The search run driven through the window: each mode and option combination on a small fixture,
// the refusals, unreadable files, stop, a new run while the old one is still finishing, and closing
// the window during a search.

#include "TestFiles.h"
#include "WindowHarness.h"
#include "services/AppSettings.h"
#include "app/SearchController.h"
#include "common/FaultInjection.h"
#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTest>

namespace {

// Each row as its cells joined by "|", with the path cut to its file name.
QStringList rowsOf(const ResultsModel& model) {
    // Column 0 holds the full path; cutting it to the file name keeps the expected rows
    // independent of the temporary folder the fixture writes into.
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells{QFileInfo(model.cellText(r, 0)).fileName()};
        for (int c = 1; c < model.columnCount(); ++c)
            cells << model.cellText(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Returns the captions of every column in order, so a test can check which optional columns a run
// built.
QStringList headersOf(const ResultsModel& model) {
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    return headers;
}

// Window harness with three written fixture files and one path that is never created; settings
// must be stored before open() so the window restores them at start-up.
struct SearchFixture : WindowHarness {
    QString a, b, c, missing;

    SearchFixture() {
        a = writeFile(dir.filePath(QStringLiteral("a.csv")), "id,name\n1,Alpha\r\n2,alpha beta\n3,ALPHA");
        b = writeFile(dir.filePath(QStringLiteral("b.csv")), "foo ab bar\n abc\nxyz\n");
        // c.csv matches none of the searches in this file, so it must never show up in the
        // results.
        c = writeFile(dir.filePath(QStringLiteral("c.csv")), "nothing\n");
        // Never written, so adding it to the list drives the unreadable-file report.
        missing = dir.filePath(QStringLiteral("missing.csv"));
    }
    // A failed write would make every later expectation meaningless, so qFatal ends the whole test
    // process instead of failing one check.
    void store(SettingKey key, const QString& value) {
        if (!settings->setValue(key, value))
            qFatal("cannot store");
    }
    void addFiles(const QStringList& files) { window->fileListModel().append(files); }
    // Each finished run shows one "Done." message, so this count tells how many runs have finished
    // in this fixture.
    int doneCount() const { return static_cast<int>(dialogs.messages().count(QStringLiteral("Done."))); }
    // The count is taken before the click, so a "Done." left over from an earlier run in the same
    // fixture cannot end the wait; qWaitFor keeps the event loop turning for up to 10 seconds.
    bool runToDone() {
        const int before = doneCount();
        click(1);
        return QTest::qWaitFor([&] { return doneCount() > before; }, 10000);
    }
    // Button 1 is the start/stop button: "Start Finding" while idle and "Stop" while a run is
    // going.
    QString caption() const { return button(1)->text(); }
};

} // namespace

// Each slot builds its own SearchFixture, so nothing carries over from one test to the next.
class SearchRunTest : public QObject {
    Q_OBJECT
private slots:
    void searchesInEveryMode_data();
    void searchesInEveryMode();
    void matchedTermOptionIsStoredAndRestored();
    void emptyFileListIsRefused();
    void blankSearchTextIsRefused();
    void emptyTermListFindsNothing();
    void unreadableFileIsReportedAndSkipped();
    void runOutOfMemoryIsReportedAndKeepsItsRows();
    void progressShowsTheFileBeingRead_data();
    void progressShowsTheFileBeingRead();
    void stopEndsBeforeTheNextFile();
    void newRunWhileOldOneFinishesShowsOnlyItsRows();
    void closingDuringSearchEndsAtOnce();
};

void SearchRunTest::searchesInEveryMode_data() {
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QString>("text");    // single mode
    QTest::addColumn<QString>("terms");   // multiple mode, stored form
    QTest::addColumn<QString>("options"); // Check2, Check3, Check4 and the matched term option as 0/1
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("rows");

    const QStringList results{"Results"};
    const QStringList numbers{"Results", "Line number"};
    const QStringList lines{"Results", "Line contents"};
    const QStringList both{"Results", "Line number", "Line contents"};

    // With no extra column, a file gives a single row, even though three of its lines match.
    QTest::newRow("single, one row per file") << false << "alpha"
                                              << ""
                                              << "000" << results << QStringList{"a.csv"};
    QTest::newRow("single, line numbers, any case") << false << "alpha"
                                                    << ""
                                                    << "010" << numbers << QStringList{"a.csv|2", "a.csv|3", "a.csv|4"};
    QTest::newRow("single, both, match case") << false << "alpha"
                                              << ""
                                              << "111" << both << QStringList{"a.csv|3|2,alpha beta"};
    QTest::newRow("single, capitals, match case") << false << "ALPHA"
                                                  << ""
                                                  << "101" << lines << QStringList{"a.csv|3,ALPHA"};
    QTest::newRow("single, capitals find small letters without match case")
        << false << "ALPHA"
        << ""
        << "100" << lines << QStringList{"a.csv|1,Alpha", "a.csv|2,alpha beta", "a.csv|3,ALPHA"};
    QTest::newRow("single, leading blank is searched for") << false << " abc"
                                                           << ""
                                                           << "110" << both << QStringList{"b.csv|2| abc"};
    QTest::newRow("multiple, one row per matching line")
        << true << ""
        << "::a::b"
        << "001" << results << QStringList{"a.csv", "a.csv", "a.csv", "b.csv", "b.csv"};
    // Once a line number or contents column is shown, a line gives one row per term it holds. So
    // "2,alpha beta", "foo ab bar" and " abc" each appear twice.
    QTest::newRow("multiple, a row per term held")
        << true << ""
        << "::a::b"
        << "111" << both
        << QStringList{"a.csv|1|id,name",    "a.csv|2|1,Alpha",    "a.csv|3|2,alpha beta", "a.csv|3|2,alpha beta",
                       "b.csv|1|foo ab bar", "b.csv|1|foo ab bar", "b.csv|2| abc",         "b.csv|2| abc"};
    QTest::newRow("multiple, duplicate terms give duplicate rows")
        << true << ""
        << "::xyz::xyz"
        << "010" << numbers << QStringList{"b.csv|3", "b.csv|3"};
    const QStringList numbersAndTerms{"Results", "Line number", "Term", "Line contents"};
    // Rows go line by line, and within a line the terms go in list order, so "a" comes before "b"
    // on the same line.
    QTest::newRow("multiple, rows name their term")
        << true << ""
        << "::a::b"
        << "1111" << numbersAndTerms
        << QStringList{"a.csv|1|a|id,name",      "a.csv|2|a|1,Alpha",    "a.csv|3|a|2,alpha beta",
                       "a.csv|3|b|2,alpha beta", "b.csv|1|a|foo ab bar", "b.csv|1|b|foo ab bar",
                       "b.csv|2|a| abc",         "b.csv|2|b| abc"};
    // Without match case, "AB" is found in "foo ab bar" and " abc". The Term column shows the term
    // as it was entered, not the text it matched; no line of a.csv holds "ab" in a row.
    QTest::newRow("multiple, term alone: a row per term held")
        << true << ""
        << "::xyz::AB"
        << "0001" << QStringList{"Results", "Term"} << QStringList{"b.csv|AB", "b.csv|AB", "b.csv|xyz"};
    // Single mode ignores the matched term option: the headers and rows are the same as the "010"
    // row.
    QTest::newRow("single, the term option changes nothing")
        << false << "alpha"
        << ""
        << "0101" << numbers << QStringList{"a.csv|2", "a.csv|3", "a.csv|4"};
    QTest::newRow("multiple, any case") << true << ""
                                        << "::ALPHA"
                                        << "010" << numbers << QStringList{"a.csv|2", "a.csv|3", "a.csv|4"};
}

// The settings are written before open(), so each case is set up by the start-up restore rather
// than by clicks.
void SearchRunTest::searchesInEveryMode() {
    QFETCH(bool, multiple);
    QFETCH(QString, text);
    QFETCH(QString, terms);
    QFETCH(QString, options);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, rows);
    SearchFixture f;
    f.store(SettingKey::Check2, options.mid(0, 1));
    f.store(SettingKey::Check3, options.mid(1, 1));
    f.store(SettingKey::Check4, options.mid(2, 1));
    // Rows with three digits store "0" explicitly, so the result does not depend on the option's
    // default.
    f.store(SettingKey::MatchedTerm, options.size() > 3 ? options.mid(3, 1) : QStringLiteral("0"));
    f.store(SettingKey::Text1, text);
    f.store(SettingKey::FindSets, terms);
    // Option3 and Option4 are the single and multiple mode buttons, stored as opposite
    // "True"/"False" values.
    f.store(SettingKey::Option3, multiple ? QStringLiteral("False") : QStringLiteral("True"));
    f.store(SettingKey::Option4, multiple ? QStringLiteral("True") : QStringLiteral("False"));
    f.open();
    f.addFiles({f.a, f.b, f.c});
    QVERIFY(f.runToDone());
    const ResultsModel& model = f.window->resultsModel();
    QCOMPARE(headersOf(model), headers);
    QCOMPARE(rowsOf(model), rows);
    // Every result row starts ticked.
    for (int r = 0; r < model.rowCount(); ++r)
        QCOMPARE(model.data(model.index(r, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    auto* view = f.find<QTableView>("ListView2");
    // Each column starts at its width; the last one stretches to fill the list.
    const int last = model.columnCount() - 1;
    // All columns but the last keep their set width in twips, converted to pixels.
    for (int col = 0; col < last; ++col)
        QCOMPARE(view->horizontalHeader()->sectionSize(col), f.window->twipsToPixels(model.widthTwips(col)));
    // The last column stretches, so it can only be at least its set width.
    QVERIFY(view->horizontalHeader()->sectionSize(last) >= f.window->twipsToPixels(model.widthTwips(last)));
    // A plain run shows exactly one message, the "Done." notice, under the window title.
    QCOMPARE(f.dialogs.messages(), QStringList{QStringLiteral("Done.")});
    QCOMPARE(f.dialogs.calls.last().title, QStringLiteral("Gridsleuth"));
    QCOMPARE(f.caption(), QStringLiteral("Start Finding"));
    QCOMPARE(f.window->fileListModel().headerData(0, Qt::Horizontal).toString(), QStringLiteral("File(s)"));
    // After the run the bar goes back to 0 and to its resting caption.
    QCOMPARE(f.find<QProgressBar>("ProgressBar1")->value(), 0);
    QCOMPARE(f.find<QProgressBar>("ProgressBar1")->text(), QStringLiteral("Progress Bar"));
    QVERIFY(!f.window->isBusy());
}

void SearchRunTest::matchedTermOptionIsStoredAndRestored() {
    {
        SearchFixture f;
        f.open();
        auto* box = f.find<QCheckBox>("CheckMatchedTerm");
        // The option starts off. Each click flips it and writes "1" or "0" to the store at once,
        // with no run needed.
        QCOMPARE(box->text(), QStringLiteral("Return matched term in results"));
        QVERIFY(!box->isChecked()); // off by default
        f.click("CheckMatchedTerm");
        QCOMPARE(f.settings->value(SettingKey::MatchedTerm), QStringLiteral("1"));
        f.click("CheckMatchedTerm");
        QCOMPARE(f.settings->value(SettingKey::MatchedTerm), QStringLiteral("0"));
    }
    // Unlike the stored Check2 value "yes", which start-up reports as a type mismatch, the matched
    // term option reads anything but "1" as off.
    for (const auto& [stored, ticked] : {std::pair{"1", true}, {"0", false}, {"yes", false}}) {
        SearchFixture f;
        f.store(SettingKey::MatchedTerm, QString::fromLatin1(stored));
        f.open();
        QCOMPARE(f.find<QCheckBox>("CheckMatchedTerm")->isChecked(), ticked);
        QVERIFY(f.dialogs.calls.isEmpty()); // a value it cannot read leaves the option off, quietly
    }
}

void SearchRunTest::emptyFileListIsRefused() {
    SearchFixture f;
    f.store(SettingKey::Text1, QStringLiteral("alpha"));
    f.store(SettingKey::Check3, QStringLiteral("1"));
    f.open();
    f.addFiles({f.a});
    QVERIFY(f.runToDone());
    const QStringList before = rowsOf(f.window->resultsModel());
    QCOMPARE(before.size(), 3);
    f.window->fileListModel().clear();
    // The "Done." of the first run is dropped, so only the refusal is left to check.
    f.dialogs.calls.clear();
    f.click("Check3"); // unticked now; the columns stay as the last run built them
    f.click(1);
    // The refusal starts no run, so the earlier rows and columns must come through unchanged.
    QCOMPARE(f.dialogs.messages(), QStringList{QStringLiteral("No folders added.")});
    QCOMPARE(f.dialogs.calls.first().title, QStringLiteral("Gridsleuth"));
    QCOMPARE(rowsOf(f.window->resultsModel()), before);
    QCOMPARE(headersOf(f.window->resultsModel()), (QStringList{"Results", "Line number"}));
    QCOMPARE(f.caption(), QStringLiteral("Start Finding"));
    QVERIFY(!f.window->isBusy());
}

void SearchRunTest::blankSearchTextIsRefused() {
    SearchFixture f;
    // A text of blanks only counts as no text at all.
    f.store(SettingKey::Text1, QStringLiteral("   "));
    f.open();
    f.addFiles({f.a});
    f.click(1);
    QCOMPARE(f.dialogs.messages(), QStringList{QStringLiteral("You forgot to input search text")});
    QCOMPARE(f.caption(), QStringLiteral("Start Finding"));
    QVERIFY(!f.window->isBusy());
    // The refusal happens before any search starts, so the controller never runs.
    QVERIFY(!f.window->searchController().isRunning());
}

void SearchRunTest::emptyTermListFindsNothing() {
    SearchFixture f;
    // No FindSets value is stored, so multiple mode has an empty term list. The run still
    // completes, finds nothing, and builds its columns from Check2.
    f.store(SettingKey::Text1, QStringLiteral("   ")); // not looked at in multiple mode
    f.store(SettingKey::Option3, QStringLiteral("False"));
    f.store(SettingKey::Option4, QStringLiteral("True"));
    f.store(SettingKey::Check2, QStringLiteral("1"));
    f.open();
    f.addFiles({f.a, f.b});
    QVERIFY(f.runToDone());
    QCOMPARE(f.window->resultsModel().rowCount(), 0);
    QCOMPARE(headersOf(f.window->resultsModel()), (QStringList{"Results", "Line contents"}));
    QCOMPARE(f.dialogs.messages(), QStringList{QStringLiteral("Done.")});
}

void SearchRunTest::unreadableFileIsReportedAndSkipped() {
    SearchFixture f;
    f.store(SettingKey::Text1, QStringLiteral("bar"));
    f.open();
    // The second missing file has a blank in its name, which checks that the full path is reported
    // as it stands.
    const QString other = f.dir.filePath(QStringLiteral("other missing.csv"));
    f.addFiles({f.a, f.missing, f.b, other});
    QVERIFY(f.runToDone());
    // Only b.csv holds "bar". The two missing files are reported and skipped without stopping the
    // run.
    QCOMPARE(rowsOf(f.window->resultsModel()), QStringList{"b.csv"});
    // Each report keeps its text and names its own file on the last line.
    const QStringList messages = f.dialogs.messages();
    // One report for each missing file, in list order, then "Done.".
    QCOMPARE(messages.size(), 3);
    const QStringList missingFiles{f.missing, other};
    for (int i = 0; i < 2; ++i) {
        // Lines are split on CR LF only, so the part of the location line that uses "\r\r" stays
        // in one piece.
        const QStringList lines = messages[i].split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("File not found"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("in Hollyrake2021/08/31.Main.ReadFileToStringFSOLine at line ")),
                 qPrintable(lines[1]));
        QVERIFY2(lines[1].contains(QStringLiteral("\r\rPlease email screenshot of this message to ")),
                 qPrintable(lines[1]));
        QCOMPARE(lines[2], missingFiles[i]);
        QCOMPARE(f.dialogs.calls[i].title, QStringLiteral("Application Error"));
    }
    QCOMPARE(messages[2], QStringLiteral("Done."));
}

// Memory running out in the middle of a search: one error report names the cause, the run ends as a
// stop does with the rows found so far, and the window searches again afterwards.
void SearchRunTest::runOutOfMemoryIsReportedAndKeepsItsRows() {
    SearchFixture f;
    f.store(SettingKey::Text1, QStringLiteral("match"));
    f.store(SettingKey::Check3, QStringLiteral("1")); // a row per line
    f.open();
    // Both the measuring run and the failing run below use a single worker thread.
    f.window->searchController().setThreads(1);
    QByteArray text;
    // 200000 lines all holding "match", so with Check3 each line gives a row, which is far more
    // than one block of rows holds.
    for (int i = 0; i < 200000; ++i)
        text += "match " + QByteArray::number(i) + "\n";
    const QString big = writeFile(f.dir.filePath(QStringLiteral("big.csv")), text);
    // c.csv comes first and gives no rows, so every row that is kept must come from big.csv.
    f.addFiles({f.c, big});
    // What a run takes before its results need a second block of rows: a run over a file of one row.
    const QString one = writeFile(f.dir.filePath(QStringLiteral("one.csv")), "match\n");
    std::size_t start = 0;
    {
        // A budget of SIZE_MAX / 2 never runs out. Here it only measures what a complete one-row
        // run charges, read before the list is put back.
        gs::InjectedAllocationFailure plenty(SIZE_MAX / 2);
        f.window->fileListModel().clear();
        f.addFiles({one});
        QVERIFY(f.runToDone());
        start = gs::InjectedAllocationFailure::bytesCharged();
        f.window->fileListModel().clear();
        f.addFiles({f.c, big});
    }
    // Drops the "Done." of the measuring run.
    f.dialogs.calls.clear();
    {
        // The limit is the one-row cost plus 1 MiB (1 << 20 = 1048576 bytes): enough to start the
        // run, too little for 200000 rows, so the failure comes partway through big.csv.
        gs::InjectedAllocationFailure failing(start + (std::size_t{1} << 20));
        QVERIFY(f.runToDone());
        // Shows the limit was actually reached and that the run did not just finish.
        QVERIFY(gs::InjectedAllocationFailure::failures() > 0);
    }
    const QStringList messages = f.dialogs.messages();
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages[0].startsWith(
                 QStringLiteral("Out of memory\r\nin Hollyrake2021/08/31.Form1.PushButton1_Click at line ")),
             qPrintable(messages[0]));
    QCOMPARE(f.dialogs.calls[0].title, QStringLiteral("Application Error"));
    QCOMPARE(messages[1], QStringLiteral("Done."));
    const int kept = f.window->resultsModel().rowCount();
    // The run kept some rows but not all of them.
    QVERIFY2(kept > 0 && kept < 200000, qPrintable(QString::number(kept)));
    // The full path in column 0 confirms that the kept rows came from big.csv.
    QCOMPARE(f.window->resultsModel().cellText(kept - 1, 0), big);
    QCOMPARE(f.caption(), QStringLiteral("Start Finding"));

    // The limit ended with its scope. A new run finds all 200000 lines, and the count shows the
    // new rows replace the old ones rather than being added to them.
    QVERIFY(f.runToDone());
    QCOMPARE(f.window->resultsModel().rowCount(), 200000);
}

void SearchRunTest::progressShowsTheFileBeingRead_data() {
    // The bar shows the file being read as a share of three, cut to a whole number: 1/3 gives 33,
    // 2/3 gives 66 and 3/3 gives 100.
    QTest::addColumn<int>("position"); // where the unreadable file stands among three
    QTest::addColumn<int>("percent");
    QTest::newRow("first of three") << 0 << 33;
    QTest::newRow("second of three") << 1 << 66;
    QTest::newRow("last of three") << 2 << 100;
}

void SearchRunTest::progressShowsTheFileBeingRead() {
    QFETCH(int, position);
    QFETCH(int, percent);
    SearchFixture f;
    f.store(SettingKey::Text1, QStringLiteral("zzz"));
    f.open();
    QStringList files{f.a, f.b};
    // A QProgressBar format replaces "%p" with the percentage, so the caption check below shows
    // the file name is displayed literally.
    files.insert(position, f.dir.filePath(QStringLiteral("gone 100%p.csv")));
    f.addFiles(files);
    // The run waits while the error report of the unreadable file is open: look at the bar then.
    int shown = -1;
    QString text;
    // The hook runs while the report is open, before the run moves on, so the bar still shows the
    // missing file.
    f.dialogs.onMessage = [&](const ScriptedDialogService::Call& call) {
        if (call.title == QLatin1String("Application Error")) {
            shown = f.find<QProgressBar>("ProgressBar1")->value();
            text = f.find<QProgressBar>("ProgressBar1")->text();
        }
    };
    QVERIFY(f.runToDone());
    QCOMPARE(shown, percent);
    QCOMPARE(text, QStringLiteral("Processing: gone 100%p.csv"));
    // When the run ends, the bar goes back to 0.
    QCOMPARE(f.find<QProgressBar>("ProgressBar1")->value(), 0);
}

void SearchRunTest::stopEndsBeforeTheNextFile() {
    SearchFixture f;
    // "a" occurs in both a.csv and b.csv, so a row from b.csv would show that the stop came too
    // late.
    f.store(SettingKey::Text1, QStringLiteral("a"));
    f.open();
    // The stop is pressed while the report for the missing file, the second of three, is open.
    f.addFiles({f.a, f.missing, f.b});
    QString captionAfterStop;
    QString headerAfterStop;
    f.dialogs.onMessage = [&](const ScriptedDialogService::Call& call) {
        if (call.title != QLatin1String("Application Error"))
            return;
        QCOMPARE(f.caption(), QStringLiteral("Stop"));
        // The busy pointer shows everywhere but over the start/stop button, which keeps the hand.
        QVERIFY(f.window->isBusy());
        QCOMPARE(f.window->cursor().shape(), Qt::WaitCursor);
        // Button 7 stands for the other buttons, which show the wait cursor during a run.
        QCOMPARE(f.button(7)->cursor().shape(), Qt::WaitCursor);
        QCOMPARE(f.button(1)->cursor().shape(), Qt::PointingHandCursor);
        // Overwrites the list header so that the check below proves stopping puts "File(s)" back.
        f.window->fileListModel().setHeaderText(QStringLiteral("Searching"));
        f.click(1);
        // The caption changes at the click, before the run has actually wound down.
        captionAfterStop = f.caption();
        headerAfterStop = f.window->fileListModel().headerData(0, Qt::Horizontal).toString();
    };
    f.click(1);
    QTRY_COMPARE(f.doneCount(), 1);
    QCOMPARE(captionAfterStop, QStringLiteral("Start Finding"));
    QCOMPARE(headerAfterStop, QStringLiteral("File(s)"));
    QCOMPARE(rowsOf(f.window->resultsModel()), QStringList{"a.csv"}); // b.csv was not read
    QCOMPARE(f.find<QProgressBar>("ProgressBar1")->text(), QStringLiteral("Progress Bar"));
    QVERIFY(!f.window->isBusy());
    // Once the run ends, the window and the other buttons go back to their normal cursors.
    QCOMPARE(f.window->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(f.button(7)->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!f.window->searchController().isRunning());
}

void SearchRunTest::newRunWhileOldOneFinishesShowsOnlyItsRows() {
    SearchFixture f;
    f.store(SettingKey::Text1, QStringLiteral("a"));
    // Check2 adds the line contents column, so the new run's row reads "b.csv|xyz".
    f.store(SettingKey::Check2, QStringLiteral("1"));
    f.open();
    f.addFiles({f.a, f.missing, f.b});
    bool pressed = false;
    f.dialogs.onMessage = [&](const ScriptedDialogService::Call& call) {
        // The second run reports the missing file too; without this guard the hook would stop and
        // restart again.
        if (call.title != QLatin1String("Application Error") || pressed)
            return;
        pressed = true;
        // The first run waits on its unreadable file: stop it and start another search at once.
        f.click(1);
        f.find<QLineEdit>("Text1")->setText(QStringLiteral("xyz"));
        // Starts the new run while the stopped one is still inside its report.
        f.click(1);
        QCOMPARE(f.caption(), QStringLiteral("Stop"));
    };
    f.click(1);
    QTRY_COMPARE(f.doneCount(), 1);
    // Waits for any late "Done." or rows from the first run to arrive.
    QTest::qWait(200); // anything the first run might still send would arrive now
    QCOMPARE(f.doneCount(), 1);
    QCOMPARE(rowsOf(f.window->resultsModel()), QStringList{"b.csv|xyz"});
    // Two reports of the unreadable file: one from each run.
    QCOMPARE(f.dialogs.messages().size(), 3);
    QCOMPARE(f.caption(), QStringLiteral("Start Finding"));
    QVERIFY(!f.window->isBusy());
}

void SearchRunTest::closingDuringSearchEndsAtOnce() {
    SearchFixture f;
    f.store(SettingKey::Text1, QStringLiteral("row"));
    f.store(SettingKey::Check2, QStringLiteral("1"));
    f.open();
    QByteArray big;
    // Eight files of 400000 matching lines each, so the run is still busy when the window closes.
    for (int i = 0; i < 400000; ++i)
        big += "row " + QByteArray::number(i) + ",some,fields,to,search\n";
    QStringList files;
    for (int i = 0; i < 8; ++i)
        files << writeFile(f.dir.filePath(QStringLiteral("big%1.csv").arg(i)), big);
    f.addFiles(files);
    f.click(1);
    // Waits until rows appear, so the close lands in the middle of the run.
    QTRY_VERIFY(f.window->resultsModel().rowCount() > 0);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(f.window->close());
    // Closing ends the search before close() returns.
    QVERIFY(!f.window->searchController().isRunning());
    QVERIFY2(timer.elapsed() < 5000, "closing waited for the search");
    QTest::qWait(100);
    // A search ended by closing shows no "Done." message.
    QCOMPARE(f.doneCount(), 0);
    // Destroys the window before the fixture cleans up its folder.
    f.window.reset();
}

QTEST_MAIN(SearchRunTest)
#include "SearchRunTest.moc"
