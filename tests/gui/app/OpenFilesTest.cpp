// Opening the files behind the results: the selected row's file (or the editor at its line), every
// distinct file paced by a pause, the containing folder, and the window's buttons and menu.

#include "TestFiles.h"
#include "WindowHarness.h"

#include "app/QtLauncher.h"
#include "results/OpenCommands.h"
#include "results/ResultsModel.h"
#include "services/AppSettings.h"
#include "services/BusyPointer.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTableView>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Records each launch with the time it came, and whether the busy pointer showed then.
class TimedLauncher final : public Launcher {
public:
    // Starts the clock at construction; each recorded time counts milliseconds from then, and the
    // tests only compare differences between times. The busy pointer is held by reference, so it
    // must outlive the launcher, which is why init creates it first.
    explicit TimedLauncher(const BusyPointer& busy) : m_busy(busy) { m_clock.start(); }
    // Records the path, the time and the busy state, then runs the hook, so a hook that reacts to
    // a launch already sees it counted. The launch succeeds unless the path is listed in failing.
    bool openPath(const QString& path) override {
        paths << path;
        times << m_clock.elapsed();
        busyAtLaunch << m_busy.isBusy();
        if (onLaunch)
            onLaunch();
        return !failing.contains(path);
    }
    // Gives the same reason for every failure; the failure test expects it after the path and two
    // carriage returns.
    QString failureReason() const override { return QStringLiteral("xdg-open failed (exit status 3)."); }
    // Sends URL opens through openPath, so they are recorded in the same lists, with the URL's
    // string form as the path.
    bool openUrl(const QUrl& url) override { return openPath(url.toString()); }

    QStringList paths;
    QList<qint64> times;
    QList<bool> busyAtLaunch;
    QStringList failing; // paths whose launch fails
    // Optional hook run on every launch; it is empty by default, so nothing extra happens.
    std::function<void()> onLaunch;

private:
    const BusyPointer& m_busy;
    QElapsedTimer m_clock;
};

// Fills the model the way a finished search would: it resets, adds one row per path, then
// publishes. Only published rows count, since a row appended after publish is not opened. For
// example, {a, b, a} gives the rows (a, 1), (b, 2) and (a, 3).
void fillResults(ResultsModel& model, const QStringList& paths, bool lineNumbers = true) {
    // The second argument decides whether results carry line numbers; openSelectedFile uses the
    // editor only when it is true.
    model.reset(false, lineNumbers);
    for (qsizetype i = 0; i < paths.size(); ++i)
        model.table().appendRow(model.table().addPath(paths[i].toStdString()), static_cast<std::uint64_t>(i + 1), {});
    model.publish();
}

} // namespace

// Each slot is a test that runs against fresh objects built by init and checked by cleanup.
class OpenFilesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void openAllLaunchesEachDistinctPathOncePaced();
    void openAllComparesExactlyAndReportsMissingFiles();
    void emptyResultsAndNoSelection_data();
    void emptyResultsAndNoSelection();
    void openSelectedLaunchesThePathAsOneArgument();
    void editorOpensAtTheLineWithAnArgumentList();
    void editorArgumentsKeepEachPathWhole_data();
    void editorArgumentsKeepEachPathWhole();
    void stopEndsThePacingAtOnce();
    void failedLaunchesAreReportedAndOpenAllGoesOn();
    void desktopOpenerRunsWithAnArgumentListAndItsStatusCounts_data();
    void desktopOpenerRunsWithAnArgumentListAndItsStatusCounts();
    void windowButtonsAndMenu();
    void closingTheWindowDuringPacingEndsIt();

private:
    // Writes a two-field line to the named file in the shared temporary directory and returns its
    // path; the same name rewrites the same file.
    QString file(const QString& name) { return writeFile(m_files.filePath(name), "a,b\n"); }

    // Lives as long as the test object, so files written by earlier tests are still there in later
    // ones.
    QTemporaryDir m_files;
    std::unique_ptr<AppSettings> m_settings;
    ScriptedDialogService m_dialogs;
    std::unique_ptr<BusyPointer> m_busy;
    std::unique_ptr<TimedLauncher> m_launcher;
    std::unique_ptr<ResultsModel> m_model;
    // The commands hold references to the model and to the services above. Being declared last,
    // they are destroyed first.
    std::unique_ptr<OpenCommands> m_commands;
};

// Runs before each test. It rebuilds every object, so no launch, message or busy state carries
// over from one test to the next.
void OpenFilesTest::init() {
    m_settings = std::make_unique<AppSettings>(m_files.filePath(QStringLiteral("settings.ini")));
    m_dialogs.clear();
    m_busy = std::make_unique<BusyPointer>();
    m_launcher = std::make_unique<TimedLauncher>(*m_busy);
    m_model = std::make_unique<ResultsModel>();
    // The commands get the model and the services by reference; the launcher stands in for the
    // desktop opener, and the scripted dialogs stand in for message boxes.
    m_commands = std::make_unique<OpenCommands>(*m_model, AppServices{*m_settings, m_dialogs, *m_launcher, *m_busy});
    // A 100 ms pause between launches, which the pacing test measures; tests that do not care
    // about timing set it to zero.
    m_commands->setPacing(100ms);
}

// Fails the test if any dialog was asked for without a scripted answer, listing each one. It then
// drops the commands before init replaces the services they refer to.
void OpenFilesTest::cleanup() {
    QVERIFY2(m_dialogs.unscripted.isEmpty(), qPrintable(m_dialogs.unscripted.join('\n')));
    m_commands.reset();
}

void OpenFilesTest::openAllLaunchesEachDistinctPathOncePaced() {
    const QString a = file("a.csv"), b = file("b.csv"), c = file("c.csv");
    QStringList rows;
    // Builds 500 rows: b first, then c, then the cycle c, a, b, … from i = 2 (2 % 3 gives c, 3 % 3
    // gives a). The three distinct paths first appear in the order b, c, a, which is the launch
    // order expected below.
    for (int i = 0; i < 500; ++i)
        rows << (i < 2 ? (i == 0 ? b : c) : QStringList{a, b, c}[i % 3]);
    fillResults(*m_model, rows);
    // The window keeps working during the pauses: a timer due meanwhile fires before the command ends.
    bool tickedDuringPause = false;
    // Due at 30 ms, this falls inside the first 100 ms pause, when exactly one path has been
    // launched. It can only fire if events are processed while the command waits.
    QTimer::singleShot(30, [&] { tickedDuringPause = m_launcher->paths.size() == 1; });
    m_commands->openAllFiles();
    QCOMPARE(m_launcher->paths, (QStringList{b, c, a}));
    QVERIFY(tickedDuringPause);
    // The pointer is busy at every launch of open-all and is back to normal once the command
    // returns.
    QCOMPARE(m_launcher->busyAtLaunch, (QList<bool>{true, true, true}));
    QVERIFY(!m_busy->isBusy());
    for (int i = 1; i < 3; ++i) {
        const qint64 gap = m_launcher->times[i] - m_launcher->times[i - 1];
        // Each gap must be at least the 100 ms pacing, less 5 ms of timer slack, and well under a
        // second.
        QVERIFY2(gap >= 95 && gap < 1000, qPrintable(QString::number(gap)));
    }
    QVERIFY(m_dialogs.calls.isEmpty());
}

void OpenFilesTest::openAllComparesExactlyAndReportsMissingFiles() {
    // Data.csv and data.csv differ only in case. Both are launched, so repeated paths are matched
    // exactly.
    const QString upper = file("Data.csv"), lower = file("data.csv"), kept = file("kept.csv");
    const QString gone = file("gone.csv");
    // Creating and then removing the file gives a path that does not exist.
    QVERIFY(QFile::remove(gone));
    m_commands->setPacing(0ms);
    // gone appears twice yet is reported once, and the existing paths launch in first-seen order:
    // upper, lower, kept.
    fillResults(*m_model, {upper, gone, lower, upper, gone, kept});
    m_dialogs.onMessage = [&](const auto&) { QCOMPARE(m_launcher->paths.size(), 1); }; // no pause first
    m_commands->openAllFiles();
    QCOMPARE(m_launcher->paths, (QStringList{upper, lower, kept}));
    QCOMPARE(m_dialogs.messages(), QStringList{"Can not open this file. It does not exist."});
    QVERIFY(!m_busy->isBusy());

    // Rows a running search has not shown yet are not opened.
    m_launcher->paths.clear();
    // Appended without publish, so it is not shown, and the launch list below is unchanged.
    m_model->table().appendRow(m_model->table().addPath(file("late.csv").toStdString()), 1, {});
    m_commands->openAllFiles();
    QCOMPARE(m_launcher->paths, (QStringList{upper, lower, kept}));
}

void OpenFilesTest::emptyResultsAndNoSelection_data() {
    QTest::addColumn<bool>("rows");
    QTest::addColumn<int>("command"); // 0 open selected, 1 open all, 2 containing folder
    QTest::addColumn<QString>("text");
    QTest::newRow("selected, empty") << false << 0 << "No files selected in list.";
    QTest::newRow("all, empty") << false << 1 << "No file selected in Results list.";
    QTest::newRow("folder, empty") << false << 2 << "No files selected in list.";
    QTest::newRow("selected, rows but none selected") << true << 0 << "No files selected in list.";
    QTest::newRow("folder, rows but none selected") << true << 2 << "No files selected in list.";
}

void OpenFilesTest::emptyResultsAndNoSelection() {
    QFETCH(bool, rows);
    QFETCH(int, command);
    QFETCH(QString, text);
    // With rows, there is one row, but nothing is selected, because -1 is passed as the selected
    // row below.
    fillResults(*m_model, rows ? QStringList{file("a.csv")} : QStringList{});
    if (command == 0)
        m_commands->openSelectedFile(-1);
    else if (command == 1)
        m_commands->openAllFiles();
    else
        m_commands->openContainingFolder(-1);
    QCOMPARE(m_dialogs.messages(), QStringList{text});
    QVERIFY(m_launcher->paths.isEmpty());
    QVERIFY(!m_busy->isBusy());
}

void OpenFilesTest::openSelectedLaunchesThePathAsOneArgument() {
    // The name holds quotes, a semicolon, a dollar sign and an ampersand; the launcher must
    // receive it unchanged.
    const QString odd = file("my \"quoted\" file 'x'; $HOME & co.csv");
    const QString gone = file("gone.csv");
    QVERIFY(QFile::remove(gone));
    fillResults(*m_model, {gone, odd});
    // Row 0 is the missing file, so a message is shown and nothing is launched.
    m_commands->openSelectedFile(0);
    QCOMPARE(m_dialogs.messages(), QStringList{"Can not open this file. It does not exist."});
    QVERIFY(m_launcher->paths.isEmpty());
    m_commands->openSelectedFile(1);
    QCOMPARE(m_launcher->paths, QStringList{odd});
    QVERIFY(!m_busy->isBusy()); // the single launch changes no pointer

    // Without a line number column the editor is not used, even when one is set.
    QVERIFY(m_settings->setValue(SettingKey::EditorCommand, QStringLiteral("no-such-editor +{line} {file}")));
    fillResults(*m_model, {odd}, false);
    m_commands->openSelectedFile(0);
    QCOMPARE(m_launcher->paths, (QStringList{odd, odd}));
    QCOMPARE(m_dialogs.messages().size(), 1);
}

void OpenFilesTest::editorOpensAtTheLineWithAnArgumentList() {
    // A fake editor on the PATH writes each argument it gets on a line of its own.
    QTemporaryDir bin;
    const QString log = bin.filePath(QStringLiteral("arguments.txt"));
    // The script writes to a temporary file and then renames it, so arguments.txt appears only
    // once it is complete.
    const QString script = writeFile(bin.filePath(QStringLiteral("fake-editor")),
                                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                                     "mv \"$0.tmp\" \"$(dirname \"$0\")/arguments.txt\"\n");
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    // Putting the fake directory first makes it win over any real program of the same name; the
    // old PATH is restored at the end.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);

    // The name holds spaces, quotes and the line placeholder itself, which must not be replaced.
    const QString odd = file("two words \"and quotes\" {line}.csv");
    fillResults(*m_model, {file("a.csv"), file("b.csv"), odd});
    // Although the template quotes {file}, the expected output shows the file as one unchanged
    // argument, with -x kept after it.
    QVERIFY(m_settings->setValue(SettingKey::EditorCommand, QStringLiteral("fake-editor --line={line} '{file}' -x")));
    m_commands->openSelectedFile(2);
    // The editor may still be running when openSelectedFile returns, so the test polls until the
    // log exists.
    QTRY_VERIFY(QFile::exists(log));
    QFile written(log);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()), QStringLiteral("--line=3\n%1\n-x\n").arg(odd));
    // The editor path goes around the launcher entirely.
    QVERIFY(m_launcher->paths.isEmpty());
    // Editors are offered by what is on the PATH.
    QVERIFY(!OpenCommands::installedEditors().contains(QStringLiteral("xed +{line} {file}")));
    // Copying the script under the name xed puts that program on the PATH, so its template appears
    // in the list.
    QVERIFY(QFile::copy(script, bin.filePath(QStringLiteral("xed"))));
    QVERIFY(OpenCommands::installedEditors().contains(QStringLiteral("xed +{line} {file}")));

    // A program that cannot be started is reported, not passed over in silence.
    QVERIFY(m_settings->setValue(SettingKey::EditorCommand, QStringLiteral("no-such-editor-here {file}")));
    m_commands->openSelectedFile(2);
    QCOMPARE(m_dialogs.messages().size(), 1);
    QVERIFY(m_dialogs.messages().first().startsWith(QStringLiteral("The editor could not be started:")));
    qputenv("PATH", oldPath);
}

void OpenFilesTest::editorArgumentsKeepEachPathWhole_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("arguments");
    // Each case expects the program followed by its arguments as separate strings, with no shell
    // in between; 42 is the line given below.
    QTest::newRow("kate") << "kate --line {line} {file}"
                          << "/d/a b.csv" << QStringList{"kate", "--line", "42", "/d/a b.csv"};
    QTest::newRow("gedit") << "gedit +{line} {file}"
                           << "/d/x\"y.csv" << QStringList{"gedit", "+42", "/d/x\"y.csv"};
    QTest::newRow("code") << "code --goto {file}:{line}"
                          << "/d/it's.csv" << QStringList{"code", "--goto", "/d/it's.csv:42"};
    // A program path in double quotes keeps its space, and shell syntax in the file name stays
    // literal text inside one argument.
    QTest::newRow("quoted program") << "\"/opt/My Editor/ed\" {file}"
                                    << "/d/$(rm -rf ~).csv" << QStringList{"/opt/My Editor/ed", "/d/$(rm -rf ~).csv"};
    QTest::newRow("placeholder in the file name") << "ed {file}"
                                                  << "/d/{line}.csv" << QStringList{"ed", "/d/{line}.csv"};
    QTest::newRow("single and double quotes") << R"(ed 'it''s {file}' "a \"b\" {line}" c\ d)"
                                              << "/d/x" << QStringList{"ed", "its /d/x", "a \"b\" 42", "c d"};
    // A command of only spaces yields no arguments.
    QTest::newRow("empty") << "   "
                           << "/d/a.csv" << QStringList{};
}

void OpenFilesTest::editorArgumentsKeepEachPathWhole() {
    QFETCH(QString, command);
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    QCOMPARE(OpenCommands::editorArguments(command, file, 42), arguments);
}

void OpenFilesTest::stopEndsThePacingAtOnce() {
    fillResults(*m_model, {file("a.csv"), file("b.csv"), file("c.csv")});
    // At 10 s a pause, three files would take 20 s, so finishing within 5 s shows that stop cuts
    // the pause short.
    m_commands->setPacing(10s);
    // Each launch schedules stop 20 ms later, so the first launch ends the run during its pause.
    m_launcher->onLaunch = [&] { QTimer::singleShot(20, [&] { m_commands->stop(); }); };
    QElapsedTimer clock;
    clock.start();
    m_commands->openAllFiles();
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(m_launcher->paths.size(), 1);
    QVERIFY(!m_busy->isBusy());
}

void OpenFilesTest::failedLaunchesAreReportedAndOpenAllGoesOn() {
    const QString a = file("a.csv"), b = file("b.csv"), c = file("c.csv");
    m_commands->setPacing(0ms);
    m_launcher->failing = QStringList{a, b};
    fillResults(*m_model, {a, b, c});
    m_commands->openAllFiles();
    // The failures of a and b do not stop the launch of c.
    QCOMPARE(m_launcher->paths, (QStringList{a, b, c}));
    const QString why = QStringLiteral("\r\rxdg-open failed (exit status 3).");
    QCOMPARE(m_dialogs.messages(), (QStringList{"Can not open " + a + why, "Can not open " + b + why}));
    QVERIFY(!m_busy->isBusy());

    m_dialogs.clear();
    // An empty editor command means the file's associated program, opened through the launcher.
    QVERIFY(m_settings->setValue(SettingKey::EditorCommand, QString())); // the associated program
    m_commands->openSelectedFile(1);
    // c's containing folder is the temporary directory, which is not yet failing, so no message is
    // shown.
    m_commands->openContainingFolder(2);
    m_launcher->failing << m_files.path();
    m_commands->openContainingFolder(2);
    // The open of b and the second folder open each fail, and the first folder open adds no
    // message.
    QCOMPARE(m_dialogs.messages(), (QStringList{"Can not open " + b + why, "Can not open " + m_files.path() + why}));
}

void OpenFilesTest::desktopOpenerRunsWithAnArgumentListAndItsStatusCounts_data() {
    // The data rows cover a clean exit, a failure with error output, a failure without it, a
    // killed opener, and one that keeps running.
    QTest::addColumn<QByteArray>("script"); // the fake xdg-open's body after the line that records its arguments
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("reason");
    QTest::newRow("opened") << QByteArray("exit 0\n") << true << QString();
    // The opener's error output is added to the reason after a colon.
    QTest::newRow("no handler") << QByteArray("echo 'xdg-open: no method available for opening it' >&2\nexit 3\n")
                                << false << "xdg-open failed (exit status 3): xdg-open: no method available for "
                                            "opening it";
    QTest::newRow("silent failure") << QByteArray("exit 4\n") << false
                                    << "xdg-open failed (exit status 4); no program may be associated with this "
                                       "kind of file.";
    // An opener ended by a signal has no exit status to report.
    QTest::newRow("killed") << QByteArray("kill -9 $$\n") << false << "xdg-open ended abnormally.";
    // Still running when the patience runs out, the opener counts as having opened the file.
    QTest::newRow("runs on") << QByteArray("sleep 2\n") << true << QString();
}

void OpenFilesTest::desktopOpenerRunsWithAnArgumentListAndItsStatusCounts() {
    QFETCH(QByteArray, script);
    QFETCH(bool, opened);
    QFETCH(QString, reason);
    // A fake opener first on the PATH writes each argument it gets on a line of its own.
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("args.txt"));
    // The record path is written into the script inside single quotes.
    const QString opener = writeFile(bin.filePath(QStringLiteral("xdg-open")),
                                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                         record.toUtf8() + "'\n" + script);
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);
    const QString odd = file("odd \"name\" $(touch x) 'y'; z.csv");
    QtLauncher launcher;
    // The launcher waits up to 500 ms for the opener to exit; the 2 s sleep outlasts that.
    launcher.setPatience(500ms);
    const bool result = launcher.openPath(odd);
    // Restoring PATH before any check means a failing comparison cannot leave the fake opener
    // first on the PATH.
    qputenv("PATH", oldPath);
    QCOMPARE(result, opened);
    QCOMPARE(launcher.failureReason(), reason);
    QFile args(record);
    QVERIFY(args.open(QIODevice::ReadOnly));
    // Exactly one line: the path arrived as a single unchanged argument.
    QCOMPARE(QString::fromUtf8(args.readAll()), odd + '\n');
}

void OpenFilesTest::windowButtonsAndMenu() {
    WindowHarness h;
    MainWindow& w = h.open();
    const QString a = file("a.csv"), b = file("b.csv");
    // a appears twice, so opening all should launch two paths.
    fillResults(w.resultsModel(), {a, b, a});
    w.openCommands().setPacing(0ms);
    // This button opens all files, launching a and b once each.
    h.click(16);
    QCOMPARE(h.launcher.paths, (QStringList{a, b}));

    h.launcher.paths.clear();
    h.click(15); // rows but none selected
    QCOMPARE(h.dialogs.messages(), QStringList{"No files selected in list."});
    auto* view = h.find<QTableView>("ListView2");
    // Selecting row 1 makes b the selected file for the button and for the folder action.
    view->selectRow(1);
    h.click(15);
    QCOMPARE(h.launcher.paths, QStringList{b});

    // The results list's menu: the containing folder, and the editor command.
    auto* menu = h.find<QMenu>("ResultsMenu");
    // Opens the selected row's folder, which is the temporary directory.
    h.find<QAction>("OpenFolderAction")->trigger();
    QCOMPARE(h.launcher.paths.last(), m_files.path());
    auto* editors = h.find<QMenu>("EditorMenu");
    // The editor menu fills its entries when it is about to show, so the test emits the signal
    // directly.
    emit editors->aboutToShow();
    QVERIFY(editors->actions().first()->isChecked()); // the associated program while none is set
    // Queues the answer that the Other Editor action's input dialog will take.
    h.dialogs.inputAnswers.enqueue(QStringLiteral("myeditor -n{line} {file}"));
    h.find<QAction>("OtherEditorAction")->trigger();
    QCOMPARE(h.settings->value(SettingKey::EditorCommand), QStringLiteral("myeditor -n{line} {file}"));
    // The prompt mentions the {line} placeholder.
    QVERIFY(h.dialogs.calls.last().text.contains(QStringLiteral("{line}")));
    emit editors->aboutToShow();
    // Once a custom command is set, it is listed second and checked.
    QCOMPARE(editors->actions()[1]->text(), QStringLiteral("myeditor -n{line} {file}"));
    QVERIFY(editors->actions()[1]->isChecked());
    // The first entry clears the setting, returning to the associated program.
    editors->actions().first()->trigger();
    QCOMPARE(h.settings->value(SettingKey::EditorCommand), QString());
    QVERIFY(menu->actions().size() >= 3);
    QVERIFY(h.dialogs.unscripted.isEmpty());
}

void OpenFilesTest::closingTheWindowDuringPacingEndsIt() {
    WindowHarness h;
    MainWindow& w = h.open();
    fillResults(w.resultsModel(), {file("a.csv"), file("b.csv"), file("c.csv")});
    w.openCommands().setPacing(10s);
    // Passing the window as context drops the timer if the window goes away first. At 50 ms the
    // first pause is running, so the window is busy.
    QTimer::singleShot(50, &w, [&] {
        QVERIFY(w.isBusy());
        w.close();
    });
    QElapsedTimer clock;
    clock.start();
    h.click(16);
    // With 10 s pacing, finishing within 5 s and after one launch shows that closing the window
    // ended the pacing.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(h.launcher.paths.size(), 1);
    QVERIFY(!w.isBusy());
}

// Builds a main that runs every private slot, with init and cleanup around each one; the moc
// include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(OpenFilesTest)
#include "OpenFilesTest.moc"
