// "Scan filters..." and the folder scan's list of extensions: the dialog refuses what it cannot read
// and stores what it can, the button says when filters are in use, "Add All CSV File(s) In Folder"
// and dropped folders add the files that pass, and with archives searched a scanned archive gives
// the members the scan would have taken while an archive added by hand is searched whole.

#include "FileListEntries.h"
#include "TestFiles.h"
#include "WindowHarness.h"
#include "app/ScanFiltersDialog.h"
#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"
#include "services/AppSettings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Paths relative to folder and sorted, so the comparisons do not depend on the order the scan or
// file system gives them.
QStringList sortedBelow(const QStringList& paths, const QString& folder) {
    QStringList out;
    for (const QString& path : paths)
        out << QDir(folder).relativeFilePath(path);
    out.sort();
    return out;
}

// Answers the next modal dialog with answer, which must close it; a dialog still open after ten
// seconds is closed, so that a failing test cannot hang.
void answerModal(const std::function<void(QWidget*)>& answer) {
    // The click that opens a modal dialog blocks in the dialog's own event loop, so a 10 ms timer
    // looks for the dialog from inside that loop and answers it there.
    auto* poll = new QTimer;
    auto* deadline = new QTimer;
    deadline->setSingleShot(true);
    // The first time a modal widget is found, polling stops and both heap timers are deleted after
    // answer runs.
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        poll->stop();
        answer(modal);
        poll->deleteLater();
        deadline->deleteLater();
    });
    // If no modal dialog has been found within ten seconds, any open one is closed and both timers
    // are deleted.
    QObject::connect(deadline, &QTimer::timeout, [poll, deadline] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        poll->deleteLater();
        deadline->deleteLater();
    });
    poll->start(10);
    deadline->start(10000);
}

// The object names must match those ScanFiltersDialog gives its fields; findChild returns null for
// a name it does not find.
void fill(QWidget* dialog, const QString& exclude, const QString& minSize, const QString& maxSize, const QString& newer,
          const QString& older) {
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("ScanExclude"))->setPlainText(exclude);
    dialog->findChild<QLineEdit*>(QStringLiteral("ScanMinSize"))->setText(minSize);
    dialog->findChild<QLineEdit*>(QStringLiteral("ScanMaxSize"))->setText(maxSize);
    dialog->findChild<QLineEdit*>(QStringLiteral("ScanNewer"))->setText(newer);
    dialog->findChild<QLineEdit*>(QStringLiteral("ScanOlder"))->setText(older);
}

QPushButton* dialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    // Takes the first button box in the dialog and the standard button asked for.
    return dialog->findChild<QDialogButtonBox*>()->button(which);
}

// Runs command through /bin/sh in folder; true only if it ends within QProcess's default 30 s wait
// and exits with 0.
bool shell(const QString& folder, const QString& command) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    return process.waitForFinished() && process.exitCode() == 0;
}

} // namespace

class ScanFiltersTest : public QObject {
    Q_OBJECT
private slots:
    void dialogRefusesWhatItCannotRead_data();
    void dialogRefusesWhatItCannotRead();
    void buttonSaysWhenFiltersAreInUse();
    void folderScanTakesTheListAndPassesTheFilters();
    void droppedFolderPassesTheFilters();
    void scannedArchiveGivesTheMembersTheScanTakes();
};

void ScanFiltersTest::dialogRefusesWhatItCannotRead_data() {
    // Each row's five texts fill the fields in this order; message is only a prefix of the
    // expected message.
    QTest::addColumn<QStringList>("texts"); // exclude, minimum, maximum, after, before
    QTest::addColumn<QString>("message");   // its start; empty: accepted
    QTest::newRow("all empty") << QStringList{"", "", "", "", ""} << "";
    QTest::newRow("all valid") << QStringList{"*-old.csv\nbackup/*", "10K", "5M", "2024-01-01", "2024-06-30T18:00"}
                               << "";
    // The rows cover, in turn, a size it cannot read, a minimum above the maximum, a day that does
    // not exist in the calendar, and an after date later than the before date.
    QTest::newRow("size") << QStringList{"", "ten", "", "", ""} << "Minimum size: \"ten\" is not a size.";
    QTest::newRow("size range") << QStringList{"", "2M", "1K", "", ""}
                                << "Minimum size: \"2M\" is larger than the maximum size \"1K\"";
    QTest::newRow("date") << QStringList{"", "", "", "", "2024-02-30"}
                          << "Modified before: \"2024-02-30\" is not a date.";
    QTest::newRow("date range") << QStringList{"", "", "", "2024-05-01", "2024-01-01"}
                                << "Modified after: \"2024-05-01\" is not earlier than";
}

void ScanFiltersTest::dialogRefusesWhatItCannotRead() {
    QFETCH(QStringList, texts);
    QFETCH(QString, message);
    WindowHarness h;
    // The dialog is built directly on the harness's settings and dialog service, without opening
    // the main window.
    ScanFiltersDialog dialog(*h.settings, h.dialogs);
    dialog.show();
    fill(&dialog, texts[0], texts[1], texts[2], texts[3], texts[4]);
    dialogButton(&dialog, QDialogButtonBox::Ok)->click();
    if (message.isEmpty()) {
        // An accepted dialog hides itself and shows no message.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(h.dialogs.calls.isEmpty());
        // Stored as typed.
        QCOMPARE(h.settings->value(SettingKey::ScanExclude), texts[0]);
        QCOMPARE(h.settings->value(SettingKey::ScanMinSize), texts[1]);
        QCOMPARE(h.settings->value(SettingKey::ScanMaxSize), texts[2]);
        QCOMPARE(h.settings->value(SettingKey::ScanNewer), texts[3]);
        QCOMPARE(h.settings->value(SettingKey::ScanOlder), texts[4]);
        return;
    }
    // Named, and the dialog stays open with nothing stored.
    QVERIFY(dialog.isVisible());
    QCOMPARE(h.dialogs.messages().size(), 1);
    // startsWith, because each message goes on past the part the row names.
    QVERIFY2(h.dialogs.messages().first().startsWith(message), qPrintable(h.dialogs.messages().first()));
    // A refused dialog stores none of the five fields, not even the ones it could read.
    for (SettingKey key : {SettingKey::ScanExclude, SettingKey::ScanMinSize, SettingKey::ScanMaxSize,
                           SettingKey::ScanNewer, SettingKey::ScanOlder})
        QVERIFY(!h.settings->contains(key));
    dialogButton(&dialog, QDialogButtonBox::Cancel)->click();
    QVERIFY(!dialog.isVisible());
}

void ScanFiltersTest::buttonSaysWhenFiltersAreInUse() {
    WindowHarness h;
    h.open();
    auto* button = h.find<QPushButton>("ButtonScanFilters");
    QCOMPARE(button->text(), QStringLiteral("Scan filters..."));
    QVERIFY(!button->toolTip().contains(QStringLiteral("In use")));

    // A date it cannot read is named and the dialog stays open; Cancel then stores nothing.
    bool stayedOpen = false;
    // The answer is queued before the click, because the click does not return until the dialog
    // closes.
    answerModal([&](QWidget* dialog) {
        fill(dialog, "", "", "", "yesterday", "");
        dialogButton(dialog, QDialogButtonBox::Ok)->click();
        // Checked right after Ok, while the dialog would still be open if it refused.
        stayedOpen = dialog->isVisible();
        dialogButton(dialog, QDialogButtonBox::Cancel)->click();
    });
    h.click("ButtonScanFilters");
    QVERIFY(stayedOpen);
    QCOMPARE(h.dialogs.messages().size(), 1);
    QVERIFY(h.dialogs.messages().first().startsWith(QStringLiteral("Modified after: \"yesterday\" is not a date.")));
    QVERIFY(!h.settings->contains(SettingKey::ScanNewer));
    QCOMPARE(button->text(), QStringLiteral("Scan filters..."));

    answerModal([&](QWidget* dialog) {
        fill(dialog, "*-old.csv\nbackup/*", "1K", "", "", "2024-06-30");
        dialogButton(dialog, QDialogButtonBox::Ok)->click();
    });
    h.click("ButtonScanFilters");
    // Three filters are in use: the exclusions, the minimum and the before date; the two exclusion
    // patterns count as one and empty fields are not counted.
    QCOMPARE(button->text(), QStringLiteral("Scan filters (3)..."));
    // The tooltip joins the exclusion lines with ", " and names each filter in use.
    QVERIFY2(button->toolTip().startsWith(
                 QStringLiteral("In use: leave out *-old.csv, backup/*; at least 1K; modified before 2024-06-30.\n")),
             qPrintable(button->toolTip()));
    QCOMPARE(h.settings->value(SettingKey::ScanExclude), QStringLiteral("*-old.csv\nbackup/*"));

    // Kept across a restart; the dialog opens on what was stored.
    h.reopen();
    button = h.find<QPushButton>("ButtonScanFilters");
    QCOMPARE(button->text(), QStringLiteral("Scan filters (3)..."));
    QString shownExclude;
    answerModal([&](QWidget* dialog) {
        shownExclude = dialog->findChild<QPlainTextEdit*>(QStringLiteral("ScanExclude"))->toPlainText();
        // Clearing every field and accepting turns the filters off, and the button loses its
        // count.
        fill(dialog, "", "", "", "", "");
        dialogButton(dialog, QDialogButtonBox::Ok)->click();
    });
    h.click("ButtonScanFilters");
    QCOMPARE(shownExclude, QStringLiteral("*-old.csv\nbackup/*"));
    QCOMPARE(button->text(), QStringLiteral("Scan filters..."));
    QVERIFY(!button->toolTip().contains(QStringLiteral("In use")));
}

void ScanFiltersTest::folderScanTakesTheListAndPassesTheFilters() {
    WindowHarness h;
    const QString folder = h.dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub/backup")));
    for (const char* name :
         {"a.csv", "b.TSV", "c.txt", "orders-1.dat", "x-old.csv", "sub/d.csv", "sub/backup/e.csv", "~lock.csv"})
        writeFile(folder + QLatin1Char('/') + QLatin1String(name), "1\n");
    // big.csv is 3000 bytes, above the 2K maximum stored below, so the scan leaves it out.
    writeFile(folder + QStringLiteral("/big.csv"), QByteArray(3000, 'x'));
    QVERIFY(h.settings->setValue(SettingKey::ScanExclude, QStringLiteral("*-old.csv; sub/backup/*")));
    QVERIFY(h.settings->setValue(SettingKey::ScanMaxSize, QStringLiteral("2K")));
    h.open();

    // The answer mixes ';' and ',' separators and adds a name pattern; b.TSV is taken, so
    // extensions match whatever their case.
    h.dialogs.inputAnswers.enqueue(QStringLiteral("csv; tsv, orders-*"));
    h.dialogs.folderAnswers.enqueue(folder);
    h.click(4);
    QTRY_VERIFY(!h.window->isBusy());
    // c.txt is not listed, x-old.csv and sub/backup/e.csv are excluded, big.csv is too large, and
    // ~lock.csv is not taken either.
    QCOMPARE(sortedBelow(entries(h.window->fileListModel()), folder),
             (QStringList{"a.csv", "b.TSV", "orders-1.dat", "sub/d.csv"}));
    // The prompt and its default as before; the answer stored as typed.
    QCOMPARE(h.dialogs.transcript().first(),
             QStringLiteral("input: Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for "
                            "all doc files, etc.) [csv]"));
    QCOMPARE(h.settings->value(SettingKey::Extension), QStringLiteral("csv; tsv, orders-*"));

    // "*" still takes every file, the filters still apply.
    h.window->fileListModel().clear();
    // With "*" c.txt is taken too, while the exclusions, the size limit and ~lock.csv still keep
    // the rest out.
    h.dialogs.inputAnswers.enqueue(QStringLiteral("*"));
    h.dialogs.folderAnswers.enqueue(folder);
    h.click(4);
    QTRY_VERIFY(!h.window->isBusy());
    QCOMPARE(sortedBelow(entries(h.window->fileListModel()), folder),
             (QStringList{"a.csv", "b.TSV", "c.txt", "orders-1.dat", "sub/d.csv"}));
}

void ScanFiltersTest::droppedFolderPassesTheFilters() {
    WindowHarness h;
    const QString folder = h.dir.filePath(QStringLiteral("dropped"));
    QVERIFY(QDir().mkpath(folder));
    for (const char* name : {"a.csv", "notes", "x-old.csv", "y.txt"})
        writeFile(folder + QLatin1Char('/') + QLatin1String(name), "1\n");
    QVERIFY(h.settings->setValue(SettingKey::ScanExclude, QStringLiteral("*-old.*")));
    h.open();
    // A dropped folder takes "notes", a file with no extension, so no extension list applies to
    // drops, only the exclusions.
    h.window->addPaths({folder});
    QTRY_COMPARE(h.window->fileListModel().count(), 3);
    // The short wait catches a file added after the count first reaches three.
    QTest::qWait(50); // nothing more arrives
    QCOMPARE(sortedBelow(entries(h.window->fileListModel()), folder), (QStringList{"a.csv", "notes", "y.txt"}));
}

void ScanFiltersTest::scannedArchiveGivesTheMembersTheScanTakes() {
    WindowHarness h;
    const QString folder = h.dir.filePath(QStringLiteral("backups"));
    const QString staging = h.dir.filePath(QStringLiteral("staging"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(staging));
    writeFile(staging + QStringLiteral("/a.csv"), "id,city\n1,Bern\n");
    writeFile(staging + QStringLiteral("/notes.txt"), "Bern notes\n");
    writeFile(staging + QStringLiteral("/x-old.csv"), "2,Bern\n");
    writeFile(staging + QStringLiteral("/e.csv"), "3,Bern\n");
    writeFile(folder + QStringLiteral("/plain.csv"), "4,Basel\n");
    // The zip holds a.csv, notes.txt and x-old.csv; each .gz wraps a single file.
    QVERIFY(shell(staging, QStringLiteral("bsdtar --format zip -cf ../backups/arch.zip a.csv notes.txt x-old.csv && "
                                          "gzip -c e.csv > ../backups/e.csv.gz && gzip -c notes.txt > "
                                          "../backups/notes.txt.gz")));
    QVERIFY(h.settings->setValue(SettingKey::ScanExclude, QStringLiteral("*-old.csv")));
    h.open();
    // The archives checkbox is turned on before the scan so archives are taken as files to search.
    h.click("CheckArchives");
    h.dialogs.inputAnswers.enqueue(QStringLiteral("csv"));
    h.dialogs.folderAnswers.enqueue(folder);
    h.click(4);
    QTRY_VERIFY(!h.window->isBusy());
    // notes.txt.gz is not listed, so a compressed file is matched by the name inside it; arch.zip
    // is listed although its own extension is not csv.
    QCOMPARE(sortedBelow(entries(h.window->fileListModel()), folder),
             (QStringList{"arch.zip", "e.csv.gz", "plain.csv"}));

    h.find<QLineEdit>("Text1")->setText(QStringLiteral("Bern"));
    // Clears the recorded dialogs first so the "Done." found is the one from this run.
    const auto runToDone = [&] {
        h.dialogs.clear();
        h.click(1);
        return QTest::qWaitFor([&] { return h.dialogs.messages().contains(QStringLiteral("Done.")); }, 10000);
    };
    const auto rowPaths = [&] {
        QStringList paths;
        for (int row = 0; row < h.window->resultsModel().rowCount(); ++row)
            paths << h.window->resultsModel().cellText(row, 0).mid(folder.size() + 1);
        paths.sort(); // the scan's files come in the order the file system lists them
        return paths;
    };
    // As "gridsleuth-cli -z" with the same extension and exclusion: a.csv of the archive only.
    QVERIFY(runToDone());
    // notes.txt has the wrong extension and x-old.csv is excluded, so only a.csv of the zip is
    // searched; plain.csv holds Basel, not Bern, and gives no row.
    QCOMPARE(rowPaths(), (QStringList{"arch.zip!/a.csv", "e.csv.gz"}));

    // The same archive added by hand is searched whole.
    h.window->fileListModel().clear();
    h.dialogs.openFilesAnswers.enqueue({folder + QStringLiteral("/arch.zip")});
    // The queued answer is the file chosen in the open-files dialog.
    h.click(3);
    QVERIFY(runToDone());
    // Added by hand, the archive is searched whole, the excluded member and the one with another
    // extension included.
    QCOMPARE(rowPaths(), (QStringList{"arch.zip!/a.csv", "arch.zip!/notes.txt", "arch.zip!/x-old.csv"}));
}

QTEST_MAIN(ScanFiltersTest)
#include "ScanFiltersTest.moc"
