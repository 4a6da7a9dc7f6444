/*
 * Drives FileListCommands against a real FileListModel, AppSettings in a temporary ini file, a
 * ScriptedDialogService answered from queues, a RecordingLauncher and a BusyPointer whose changed
 * signal is counted. init builds fresh services and commands before each test function. cleanup
 * destroys the commands first and then checks that the busy pointer was released. Folder scans run
 * asynchronously, so tests that start one wait on isScanning through waitForScans and compare the
 * model with scanned(), the order FolderScan itself reports. Files on disk come from Tree, and
 * permission checks run under UnprivilegedFiles so they also hold when the suite runs as root.
 */
#include "FileListTestHelpers.h"
#include "RecordingLauncher.h"
#include "ScriptedDialogService.h"

#include "filelist/FileListCommands.h"
#include "filelist/FileListModel.h"
#include "filelist/FolderScan.h"
#include "services/AppSettings.h"
#include "services/BusyPointer.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes files (and their folders) below a temporary folder that an unprivileged user may read too.
class Tree {
public:
    // Widens the temporary root to 0755 so the unprivileged identity set by UnprivilegedFiles can
    // still enter it and read what lies below it.
    Tree() { ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755); }
    QString path(const QString& relative = QString()) const {
        // An empty relative path gives the root itself; otherwise it is joined with one "/", so
        // path("one") is root + "/one".
        return relative.isEmpty() ? m_dir.path() : m_dir.path() + "/" + relative;
    }
    void file(const QString& relative, const QByteArray& content = "x\n") const {
        // Parent folders are made first so nested names such as "s1/t/d.Csv" can be written. A
        // failed QVERIFY here returns only from this helper, but the failure is still recorded for
        // the test.
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile out(path(relative));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }

private:
    // Owns the folder; it and everything written below it are removed when the Tree goes out of
    // scope.
    QTemporaryDir m_dir;
};

// Switches this thread's file-system identity (and so that of threads it starts) to an unprivileged
// user while it lives, when running as root: permission tests mean nothing to root.
class UnprivilegedFiles {
public:
    // The file-system ids are switched only when the effective user is root. For any other user
    // the normal permission checks already apply, so nothing changes.
    UnprivilegedFiles() {
        if (::geteuid() == 0) {
            ::setfsgid(65534);
            ::setfsuid(65534);
        }
    }
    // Restores the root ids in the reverse order they were set, so the file checks that follow
    // (and QTemporaryDir's own cleanup) run as root again.
    ~UnprivilegedFiles() {
        if (::geteuid() == 0) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
};

// Builds drag data with one local-file URL per path, in the given order and with duplicates kept,
// so a drop can list the same file twice.
std::unique_ptr<QMimeData> urls(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& path : paths)
        list << QUrl::fromLocalFile(path);
    data->setUrls(list);
    return data;
}

} // namespace

class FileListCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addFiles_data();
    void addFiles();
    void addAllFilesInFolder_dialogSteps_data();
    void addAllFilesInFolder_dialogSteps();
    void addAllFilesInFolder_scans();
    void removalsWaitWhileBusy();
    void dropsFilesAndFoldersInOrder();
    void loadListOfFiles();
    void nameFilters_data();
    void nameFilters();
    void unreadableFolderIsReported();
    void largeScanArrivesInBatches();
    void stoppingAndClosingDuringAScan();

private:
    // Lets queued scan batches reach the model while it polls, failing the test if a scan is still
    // running after 20 seconds.
    void waitForScans();

    std::unique_ptr<FileListCommands> makeCommands();
    // A missing key reads as an empty string, so the tests compare with "" to mean "not saved".
    QString setting(SettingKey key) const { return m_settings->value(key, QString()); }

    std::unique_ptr<QTemporaryDir> m_settingsDir;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<FileListModel> m_model;
    std::unique_ptr<ScriptedDialogService> m_dialogs;
    RecordingLauncher m_launcher;
    std::unique_ptr<BusyPointer> m_busy;
    std::unique_ptr<QSignalSpy> m_busyShown; // one entry per change of the busy pointer
    std::unique_ptr<FileListCommands> m_commands;
};

// Wires the current members into new commands; it is called again after the commands are destroyed
// mid-scan, so that cleanup still has commands to reset.
std::unique_ptr<FileListCommands> FileListCommandsTest::makeCommands() {
    return std::make_unique<FileListCommands>(*m_model, AppServices{*m_settings, *m_dialogs, m_launcher, *m_busy});
}

// Settings go into a fresh temporary folder for each test function. The spy is attached to the
// busy pointer before the commands exist, so every change they make is counted.
void FileListCommandsTest::init() {
    m_settingsDir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<AppSettings>(m_settingsDir->filePath(QStringLiteral("settings.ini")));
    m_model = std::make_unique<FileListModel>();
    m_dialogs = std::make_unique<ScriptedDialogService>();
    m_busy = std::make_unique<BusyPointer>();
    m_busyShown = std::make_unique<QSignalSpy>(m_busy.get(), &BusyPointer::changed);
    m_commands = makeCommands();
}

// Destroying the commands first stops any scan still running; the check then sees whether they
// left the busy pointer shown.
void FileListCommandsTest::cleanup() {
    m_commands.reset();
    QVERIFY(!m_busy->isBusy());
}

void FileListCommandsTest::waitForScans() {
    QTRY_VERIFY_WITH_TIMEOUT(!m_commands->isScanning(), 20000);
}

void FileListCommandsTest::addFiles_data() {
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("expected");
    // One file is listed as returned; several are normalised (a root folder's doubled separator).
    QTest::newRow("one, as returned") << QStringList{"/data//one.csv"} << QStringList{"/pre.csv", "/data//one.csv"};
    // Several chosen paths are cleaned, so "//a.csv" becomes "/a.csv" and "/d//b.csv" becomes
    // "/d/b.csv". A single path keeps its doubled separator.
    QTest::newRow("several") << QStringList{"//a.csv", "/d//b.csv"} << QStringList{"/pre.csv", "/a.csv", "/d/b.csv"};
    // A path already in the list is appended again, not rejected.
    QTest::newRow("already listed") << QStringList{"/pre.csv"} << QStringList{"/pre.csv", "/pre.csv"};
    // An empty answer from the file dialog counts as cancelled and leaves the list unchanged.
    QTest::newRow("cancelled") << QStringList{} << QStringList{"/pre.csv"};
}

void FileListCommandsTest::addFiles() {
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, expected);
    // The existing entry shows that chosen files are appended after what is already listed.
    m_model->append(QStringLiteral("/pre.csv"));
    m_dialogs->openFilesAnswers.enqueue(chosen);
    m_commands->addFiles();
    QCOMPARE(entries(*m_model), expected);
    QCOMPARE(m_dialogs->transcript(),
             QStringList{"open: Add File(s) - Use Ctrl & Shift to select multiple files [CSV Files (*.csv)|*.csv|]"});
}

void FileListCommandsTest::addAllFilesInFolder_dialogSteps_data() {
    QTest::addColumn<QString>("extension");
    // A folder value of "-" means no folder answer is queued at all, so the picker must not be
    // reached.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("savedExtension");
    QTest::addColumn<QString>("savedFolder");
    const QString prompt = "input: Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for "
                           "all doc files, etc.) [csv]";
    // An empty extension answer is a cancel: only the prompt is shown and neither setting is
    // written.
    QTest::newRow("input cancelled") << ""
                                     << "-" << QStringList{prompt} << ""
                                     << "";
    // Here the extension is saved before the picker is cancelled, so "Extension" holds "txt" while
    // "LastFolder" stays empty.
    QTest::newRow("picker cancelled") << "txt"
                                      << "" << QStringList{prompt, "pick: Please select folder: []"} << "txt"
                                      << "";
}

// Cancelling either dialog ends the command; "Extension" is saved only for an answer, "LastFolder"
// only for a chosen folder.
void FileListCommandsTest::addAllFilesInFolder_dialogSteps() {
    QFETCH(QString, extension);
    QFETCH(QString, folder);
    QFETCH(QStringList, shown);
    QFETCH(QString, savedExtension);
    QFETCH(QString, savedFolder);
    m_dialogs->inputAnswers.enqueue(extension);
    if (folder != "-")
        m_dialogs->folderAnswers.enqueue(folder);
    m_commands->addAllFilesInFolder();
    QCOMPARE(m_dialogs->transcript(), shown);
    QCOMPARE(setting(SettingKey::Extension), savedExtension);
    QCOMPARE(setting(SettingKey::LastFolder), savedFolder);
    // A cancelled command never shows the busy pointer or starts a scan.
    QCOMPARE(m_busyShown->count(), 0);
    QVERIFY(!m_commands->isScanning());
}

void FileListCommandsTest::addAllFilesInFolder_scans() {
    Tree tree;
    for (const char* name : {"a.csv", "B.CSV", "n.txt", "~x.csv", "s1/c.csv", "s1/t/d.Csv", "s2/e.csv", "s2/f.dat"})
        tree.file(name);
    // Both settings are seeded so the test can check that the picker is offered the stored folder
    // and that the chosen folder replaces it.
    m_settings->setValue(SettingKey::Extension, "CSV");
    m_settings->setValue(SettingKey::LastFolder, "/somewhere");
    m_dialogs->inputAnswers.enqueue("CSV");
    m_dialogs->folderAnswers.enqueue(tree.path());
    m_model->append(QStringLiteral("/pre.csv"));
    m_commands->addAllFilesInFolder();
    // The command returns with the scan still running, so the busy pointer is already shown; it is
    // released only when the scan ends.
    QVERIFY(m_busy->isBusy());
    waitForScans();
    QVERIFY(!m_busy->isBusy());
    QCOMPARE(m_dialogs->transcript().at(1), QStringLiteral("pick: Please select folder: [/somewhere]"));
    QCOMPARE(setting(SettingKey::LastFolder), tree.path());
    QCOMPARE(m_dialogs->transcript().size(), 2); // no count, no message at the end

    // The answer "CSV" is compared with a scan for the pattern "*.CSV". Of the eight files
    // written, the scan reports five, and the command must add exactly those, in scan order, after
    // /pre.csv.
    const QStringList found = scanned(tree.path(), "*.CSV");
    QCOMPARE(found.size(), 5);
    QCOMPARE(entries(*m_model), QStringList{"/pre.csv"} + found);

    // A second run over the same folder lists every file again; "*" takes every extension.
    m_dialogs->inputAnswers.enqueue("*");
    m_dialogs->folderAnswers.enqueue(tree.path());
    m_commands->addAllFilesInFolder();
    waitForScans();
    QCOMPARE(setting(SettingKey::Extension), QStringLiteral("*"));
    // The answer "*" is compared with the pattern "*.*", which the scan matches for seven of the
    // eight files. Together with the earlier run this gives 1 + 5 + 7 = 13 entries.
    QCOMPARE(entries(*m_model), QStringList{"/pre.csv"} + found + scanned(tree.path(), "*.*"));
    QCOMPARE(m_model->count(), 1 + 5 + 7);
}

// Double-click, Delete and "Clear List" do nothing while the busy pointer shows, nor on an empty list.
void FileListCommandsTest::removalsWaitWhileBusy() {
    // On an empty list, both calls must return quietly.
    m_commands->removeSelectedEntry(0);
    m_commands->clearList();
    QCOMPARE(m_model->count(), 0);

    m_model->append(QStringList{"/a", "/b", "/c"});
    // The busy state is set on the shared BusyPointer directly, so the commands see it without
    // running a scan.
    m_busy->begin(); // as if a search were running
    m_commands->removeSelectedEntry(1);
    m_commands->clearList();
    QCOMPARE(m_model->count(), 3);

    m_busy->end();
    // A selection of -1 is ignored; the next call removes "/b" at row 1.
    m_commands->removeSelectedEntry(-1); // nothing selected
    m_commands->removeSelectedEntry(1);
    QCOMPARE(entries(*m_model), (QStringList{"/a", "/c"}));
    m_commands->clearList();
    QCOMPARE(m_model->count(), 0);
}

void FileListCommandsTest::dropsFilesAndFoldersInOrder() {
    Tree tree;
    for (const char* name : {"one/a.csv", "one/noext", "one/sub/b.txt", "two/c.csv", "two/.h", "loose.csv"})
        tree.file(name);
    QMimeData text;
    text.setText(QStringLiteral("not files"));
    // Plain text with no URLs is refused for dropping.
    QVERIFY(!FileListCommands::canDrop(&text));
    // Folder "one", a loose file, folder "two", then the same loose file again, to check that the
    // drop order and duplicates are kept.
    const auto data = urls({tree.path("one"), tree.path("loose.csv"), tree.path("two"), tree.path("loose.csv")});
    QVERIFY(FileListCommands::canDrop(data.get()));

    m_commands->drop(data.get());
    // A drop starts its scans without touching the busy pointer, unlike "Add All Files in Folder".
    QCOMPARE(m_busyShown->count(), 0); // a dropped folder shows no busy pointer
    waitForScans();
    // Each folder once, files of every extension; dropped files as they are, in drop order.
    const QStringList expected = scanned(tree.path("one"), "*.*") + QStringList{tree.path("loose.csv")} +
                                 scanned(tree.path("two"), "*.*") + QStringList{tree.path("loose.csv")};
    // The size check pins the scan results: three files from "one", one from "two", and the loose
    // file twice.
    QCOMPARE(expected.size(), 3 + 1 + 1 + 1);
    QCOMPARE(entries(*m_model), expected);
    // A drop writes neither setting and shows no dialog.
    QVERIFY(!m_settings->contains(SettingKey::Extension) && !m_settings->contains(SettingKey::LastFolder));
    QVERIFY(m_dialogs->transcript().isEmpty());

    // The list may be cleared while a dropped folder is scanned; the scan goes on into the new list.
    m_model->clear();
    const auto again = urls({tree.path("one"), tree.path("missing.csv")});
    m_commands->drop(again.get());
    // Clearing while the scan of "one" runs does not stop it; the folder's files and the dropped
    // path still arrive in the emptied list. The dropped "missing.csv" is listed although it does
    // not exist.
    m_commands->clearList();
    waitForScans();
    QCOMPARE(entries(*m_model), scanned(tree.path("one"), "*.*") + QStringList{tree.path("missing.csv")});
}

void FileListCommandsTest::loadListOfFiles() {
    Tree tree;
    // CRLF lines yielding "/x/1.csv", an empty entry for the blank line, and " /x/2 .csv " with
    // its spaces kept. The final line ending adds no extra entry.
    tree.file("crlf.txt", "/x/1.csv\r\n\r\n /x/2 .csv \r\n");
    tree.file("lf.txt", "/y/1.csv\n/y/1.csv\n");
    // Starts with a UTF-8 byte-order mark, which must not reach the entry; the remaining bytes are
    // read as UTF-8.
    tree.file("bom.txt", "\xEF\xBB\xBF/z/\xC3\xA9.csv");
    tree.file("sub/nested.txt", "/n.csv");
    QDir().mkpath(tree.path("afolder"));
    const QString example = "message: File should look like:\rC:\\test\\1.txt\rC:\\test\\2.txt\retc.";
    const QString dialog = "open: Add File(s) - Hold Ctrl to select multiple files [All Files (*.*)|*.*|]";

    // One file: loaded from the path exactly as returned.
    m_dialogs->openFilesAnswers.enqueue({tree.path() + "//crlf.txt"});
    // The caller name passed here appears in the text of any error report the command shows.
    m_commands->loadListOfFiles("Form1.PushButton5_Click");
    QCOMPARE(entries(*m_model), (QStringList{"/x/1.csv", "", " /x/2 .csv "}));
    QCOMPARE(m_dialogs->transcript(), (QStringList{example, dialog}));

    // Several: a missing one says so and the next is still loaded; one that cannot be read is
    // reported and the command goes on.
    m_model->clear();
    m_dialogs->calls.clear();
    m_dialogs->openFilesAnswers.enqueue(
        {tree.path("lf.txt"), tree.path("gone.txt"), tree.path("afolder"), tree.path("bom.txt")});
    m_commands->loadListOfFiles("Form1.PushButton5_Click");
    QCOMPARE(entries(*m_model), (QStringList{"/y/1.csv", "/y/1.csv", "/z/\u00e9.csv"}));
    QCOMPARE(m_dialogs->transcript().size(), 4);
    QCOMPARE(m_dialogs->transcript().at(2), QStringLiteral("message: File not found"));
    QVERIFY2(m_dialogs->transcript().at(3).startsWith("error: ") &&
                 m_dialogs->transcript().at(3).contains("\r\nin Hollyrake2021/08/31.Form1.PushButton5_Click at line "),
             qPrintable(m_dialogs->transcript().at(3)));

    // Cancelled: the example is still shown first, nothing is added.
    m_dialogs->calls.clear();
    m_dialogs->openFilesAnswers.enqueue({});
    m_commands->loadListOfFiles("Form1.PushButton5_Click");
    // The format example is shown even when the file dialog is then cancelled.
    QCOMPARE(m_dialogs->transcript(), (QStringList{example, dialog}));
    QCOMPARE(m_model->count(), 3);
}

void FileListCommandsTest::nameFilters_data() {
    QTest::addColumn<bool>("containing");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("left");
    const QStringList all{"/d/a.csv", "/d/b.Csv", "/CSV/c.txt", "/d/e.CSV", "/d/f.txt"};
    // Matching ignores case and covers the whole path, so "/CSV/c.txt" is removed along with the
    // three .csv names.
    QTest::newRow("containing csv") << true << "csv" << QStringList{"/d/f.txt"};
    QTest::newRow("not containing CSV") << false << "CSV"
                                        << QStringList{"/d/a.csv", "/d/b.Csv", "/CSV/c.txt", "/d/e.CSV"};
    // Every entry contains "/", so removing by "containing" empties the list and removing by "not
    // containing" keeps all of it.
    QTest::newRow("containing what all hold") << true << "/" << QStringList{};
    QTest::newRow("not containing what all hold") << false << "/" << all;
    // An empty answer cancels the command without changing the list.
    QTest::newRow("cancelled") << true << "" << all;
}

void FileListCommandsTest::nameFilters() {
    QFETCH(bool, containing);
    QFETCH(QString, answer);
    QFETCH(QStringList, left);
    m_model->append(QStringList{"/d/a.csv", "/d/b.Csv", "/CSV/c.txt", "/d/e.CSV", "/d/f.txt"});
    m_dialogs->inputAnswers.enqueue(answer);
    if (containing)
        m_commands->removeFilenamesContaining();
    else
        m_commands->removeFilenamesNotContaining();
    QCOMPARE(entries(*m_model), left);
    QCOMPARE(m_dialogs->transcript(), QStringList{containing ? "input: Remove entries containing:  []"
                                                             : "input: Remove entries not containing:  []"});
    // Each answered filter shows the busy pointer and takes it away again, two changes in all; a
    // cancel makes none.
    QCOMPARE(m_busyShown->count(), answer.isEmpty() ? 0 : 2); // shown, then taken away
}

void FileListCommandsTest::unreadableFolderIsReported() {
    Tree tree;
    tree.file("top.csv");
    tree.file("locked/in.csv");
    tree.file("open/seen.csv");
    // Clearing every permission on "locked" makes it unreadable for the unprivileged identity the
    // scan runs under.
    QVERIFY(QFile::setPermissions(tree.path("locked"), QFileDevice::Permissions()));
    {
        UnprivilegedFiles unprivileged;
        m_dialogs->inputAnswers.enqueue("csv");
        m_dialogs->folderAnswers.enqueue(tree.path());
        m_commands->addAllFilesInFolder();
        // The scan is awaited inside the block, so the worker thread reads the folders with the
        // unprivileged ids.
        waitForScans();
    }
    // Owner access is restored so the temporary folder can be deleted afterwards.
    QFile::setPermissions(tree.path("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QStringList listed = entries(*m_model);
    // Sorted because only which files were found is checked here. "open/seen.csv" shows the scan
    // went past the unreadable folder.
    listed.sort();
    QCOMPARE(listed, (QStringList{tree.path("open/seen.csv"), tree.path("top.csv")}));
    QCOMPARE(m_dialogs->transcript().last(),
             "message: Some folders could not be read, so files in them were not added:\n" + tree.path("locked") +
                 " (Permission denied)");
}

// The list fills while the scan runs, in several insertions, and ends in the scan's exact order.
void FileListCommandsTest::largeScanArrivesInBatches() {
    Tree tree;
    // 100 folders of 100 empty files give 10000 files.
    for (int folder = 0; folder < 100; ++folder) {
        QDir().mkpath(tree.path(QStringLiteral("f%1").arg(folder)));
        for (int i = 0; i < 100; ++i)
            QFile(tree.path(QStringLiteral("f%1/%2.csv").arg(folder).arg(i))).open(QIODevice::WriteOnly);
    }
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    // With a cap of 1000 files and a one-hour delay, batches are cut only by count, so 10000 files
    // arrive in 10000 / 1000 = 10 insertions.
    m_commands->setScanBatching({.maxFiles = 1000, .maxDelay = std::chrono::hours(1)});
    const auto data = urls({tree.path()});
    m_commands->drop(data.get());
    waitForScans();
    QCOMPARE(m_model->count(), 10000);
    QCOMPARE(inserted.count(), 10);
    QCOMPARE(entries(*m_model), scanned(tree.path(), "*.*"));
}

void FileListCommandsTest::stoppingAndClosingDuringAScan() {
    Tree tree;
    // 300 folders with one file each keep the scan running long enough to be stopped part way.
    for (int i = 0; i < 300; ++i)
        tree.file(QStringLiteral("d%1/f.csv").arg(i));
    m_dialogs->inputAnswers.enqueue("csv");
    m_dialogs->folderAnswers.enqueue(tree.path());
    m_commands->addAllFilesInFolder();
    const auto data = urls({tree.path(), tree.path("d1/f.csv")});
    m_commands->drop(data.get()); // waits behind the running scan
    QVERIFY(m_commands->isScanning());
    QSignalSpy finished(m_commands.get(), &FileListCommands::scanFinished);
    // Stopping ends the running scan and the queued drop together: a single scanFinished is
    // emitted, the busy pointer is released, and fewer than 300 files are listed.
    m_commands->stopScans();
    QVERIFY(!m_commands->isScanning());
    QCOMPARE(finished.count(), 1);
    QVERIFY(!m_busy->isBusy());
    QVERIFY(m_model->count() < 300);

    // Closing the window mid-scan stops the worker without waiting for it to finish.
    m_commands->drop(data.get());
    QVERIFY(m_commands->isScanning());
    // Destroying the commands while a drop is being scanned must neither block nor let late
    // batches reach the model; the brief wait gives any queued batch time to be delivered. New
    // commands are made so that cleanup has something to reset.
    m_commands.reset();
    QTest::qWait(50); // no batch arrives for commands that are gone
    m_commands = makeCommands();
}

QTEST_MAIN(FileListCommandsTest)
#include "FileListCommandsTest.moc"
