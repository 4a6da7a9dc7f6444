#include "TestFiles.h"
#include "WindowHarness.h"

#include "filelist/FileListModel.h"

#include <QDir>

// Files and folders named on the window's command line reach the file list.
class CommandLinePathsTest : public QObject {
    Q_OBJECT
private slots:
    void foldersAreScannedForEveryFileAndFilesKeepTheirPlace() {
        QTemporaryDir files;
        QDir().mkpath(files.filePath("folder/sub"));
        writeFile(files.filePath("folder/x.csv"), "a\n");
        writeFile(files.filePath("folder/sub/notes"), "b\n");
        writeFile(files.filePath("folder/~lock.csv"), "c\n");
        writeFile(files.filePath("single.txt"), "d\n");

        WindowHarness h;
        MainWindow& window = h.open();
        // single.txt is given first and last, so both copies are expected at either end, with the
        // folder's files between them.
        window.addPaths({files.filePath("single.txt"), files.filePath("folder"), files.filePath("single.txt")});
        // addPaths returns without the window reporting busy, and the folder's files arrive later,
        // so QTRY_COMPARE polls until the count reaches 4.
        QVERIFY(!window.isBusy());
        QTRY_COMPARE(window.fileListModel().count(), 4);
        // The pause gives any late entries time to arrive, so an extra row would show up in the
        // comparison below.
        QTest::qWait(50); // nothing more arrives
        const QStringList expected{files.filePath("single.txt"), files.filePath("folder/x.csv"),
                                   files.filePath("folder/sub/notes"), files.filePath("single.txt")};
        QStringList listed;
        for (int row = 0; row < window.fileListModel().count(); ++row)
            listed << window.fileListModel().entryAt(row);
        QCOMPARE(listed, expected);
        // Any dialog the harness had no script for fails the test, and the message shows its text.
        QVERIFY2(h.dialogs.unscripted.isEmpty(), qPrintable(h.dialogs.unscripted.join('\n')));
    }
};

QTEST_MAIN(CommandLinePathsTest)
#include "CommandLinePathsTest.moc"
