/*
 * Exercises the file-list controls of a real main window built by WindowHarness. Each test opens a
 * fresh window, clears the dialogs that opening showed, and looks up the "ListView1" view. Buttons
 * are pressed through h->click with their number, and dialog answers come from the harness's
 * queues. cleanup fails the test if any dialog was shown with no answer queued.
 */
#include "FileListTestHelpers.h"
#include "WindowHarness.h"

#include "filelist/FileListModel.h"
#include "filelist/FolderScan.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>

namespace {

// Creates any missing parent folders and writes one short CSV line.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("a,b\n");
}

} // namespace

// The file-list controls of the window, driven by objectName as a user would.
class FileListWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addButtons();
    void addAllInFolderShowsBusyPointer();
    void loadListAndNameFilters();
    void dropsOnTheList();
    void removalKeysAndBusyGuard();

private:
    void selectRow(int row);

    std::unique_ptr<WindowHarness> h;
    QTemporaryDir m_files;
    QTreeView* m_view = nullptr;
};

void FileListWindowTest::init() {
    h = std::make_unique<WindowHarness>();
    h->open();
    // Dialogs shown while the window opened are dropped, so the tests see only their own.
    h->dialogs.clear();
    m_view = h->find<QTreeView>("ListView1");
}

void FileListWindowTest::cleanup() {
    QVERIFY2(h->dialogs.unscripted.isEmpty(), qPrintable(h->dialogs.unscripted.join('\n')));
    h.reset();
}

// Sets the current index, which the Delete key and double-click act on.
void FileListWindowTest::selectRow(int row) {
    m_view->setCurrentIndex(m_view->model()->index(row, 0));
}

void FileListWindowTest::addButtons() {
    FileListModel& model = h->window->fileListModel();
    h->dialogs.openFilesAnswers.enqueue({"/data/a.csv"});
    h->click(3);
    // Several chosen paths are cleaned ("//b.csv" becomes "/b.csv"); a single one is listed as
    // returned.
    h->dialogs.openFilesAnswers.enqueue({"//b.csv", "//c.csv"});
    h->click(3);
    QCOMPARE(entries(model), (QStringList{"/data/a.csv", "/b.csv", "/c.csv"}));
    QCOMPARE(h->dialogs.calls.size(), 2);
    QCOMPARE(h->dialogs.calls[0].text, QStringLiteral("Add File(s) - Use Ctrl & Shift to select multiple files"));
    // The harness stores the filter and the initial folder together, joined by a newline; the
    // folder part is empty here.
    QCOMPARE(h->dialogs.calls[0].extra, QStringLiteral("CSV Files (*.csv)|*.csv|\n")); // filter, no folder
}

void FileListWindowTest::addAllInFolderShowsBusyPointer() {
    for (const char* name : {"a.csv", "b.txt", "s/c.CSV", "s/t/d.csv"})
        touch(m_files.filePath(name));
    h->dialogs.inputAnswers.enqueue("csv");
    h->dialogs.folderAnswers.enqueue(m_files.path());
    // The busy pointer and wait cursor show right after the click, because the scan is still
    // running when the command returns.
    h->click(4);
    QVERIFY(h->window->isBusy());
    QCOMPARE(h->window->cursor().shape(), Qt::WaitCursor);
    QTRY_VERIFY(!h->window->isBusy());
    // The scan with "*.csv" reports three of the four files, in its own order.
    QCOMPARE(entries(h->window->fileListModel()), scanned(m_files.path(), "*.csv"));
    QCOMPARE(h->window->fileListModel().count(), 3);
    QCOMPARE(h->settings->value(SettingKey::Extension), QStringLiteral("csv"));
    QCOMPARE(h->settings->value(SettingKey::LastFolder), m_files.path());
    QCOMPARE(h->dialogs.calls[0].extra, QStringLiteral("csv")); // the stored extension as default
    QCOMPARE(h->dialogs.calls[1].text, QStringLiteral("Please select folder:"));

    // The next run offers what was stored.
    h->dialogs.clear();
    // An empty answer cancels at the first dialog, so no folder picker follows.
    h->dialogs.inputAnswers.enqueue("");
    h->click(4);
    QCOMPARE(h->dialogs.calls.size(), 1);
    QCOMPARE(h->dialogs.calls[0].extra, QStringLiteral("csv"));
}

void FileListWindowTest::loadListAndNameFilters() {
    QFile list(m_files.filePath("list.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // Mixed CRLF and LF endings; the blank line becomes an empty entry.
    list.write("/d/1.csv\r\n/d/2.TXT\r\n\r\n/csv/3.txt\n");
    list.close();
    h->dialogs.openFilesAnswers.enqueue({list.fileName()});
    h->click(5);
    FileListModel& model = h->window->fileListModel();
    QCOMPARE(entries(model), (QStringList{"/d/1.csv", "/d/2.TXT", "", "/csv/3.txt"}));
    QCOMPARE(h->dialogs.messages(), QStringList{"File should look like:\rC:\\test\\1.txt\rC:\\test\\2.txt\retc."});

    h->dialogs.inputAnswers.enqueue("txt");
    // Button 9 removes entries containing "txt" in any case, dropping "/d/2.TXT" and "/csv/3.txt".
    h->click(9);
    QCOMPARE(entries(model), (QStringList{"/d/1.csv", ""}));
    h->dialogs.inputAnswers.enqueue("CSV");
    // Button 10 removes entries not containing "CSV" in any case, which here removes only the
    // empty entry.
    h->click(10);
    QCOMPARE(entries(model), QStringList{"/d/1.csv"});
    QVERIFY(!h->window->isBusy());
    QCOMPARE(h->dialogs.calls.last().text, QStringLiteral("Remove entries not containing: "));
}

void FileListWindowTest::dropsOnTheList() {
    touch(m_files.filePath("folder/x.csv"));
    touch(m_files.filePath("folder/sub/y"));
    touch(m_files.filePath("single.csv"));
    QMimeData data;
    data.setUrls(
        {QUrl::fromLocalFile(m_files.filePath("folder")), QUrl::fromLocalFile(m_files.filePath("single.csv"))});
    QWidget* viewport = m_view->viewport();
    const QPoint at = viewport->rect().center();

    // The view must accept the drag-enter event, or Qt would not deliver the drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(!h->window->isBusy()); // a dropped folder shows no busy pointer
    // The folder's two files, one without an extension, plus the single file make three entries,
    // filled in as the scan finishes.
    QTRY_COMPARE(h->window->fileListModel().count(), 3);
    QCOMPARE(entries(h->window->fileListModel()),
             scanned(m_files.filePath("folder"), "*.*") + QStringList{m_files.filePath("single.csv")});

    QMimeData text;
    text.setText(QStringLiteral("/not/a/file"));
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Events start out accepted, so the flag is cleared first; isAccepted then reflects only the
    // view's decision.
    refused.ignore();
    QApplication::sendEvent(viewport, &refused);
    QVERIFY(!refused.isAccepted());
}

void FileListWindowTest::removalKeysAndBusyGuard() {
    FileListModel& model = h->window->fileListModel();
    model.append(QStringList{"/a", "/b", "/c", "/d"});

    // While the busy pointer shows, Delete, double-click and "Clear List" do nothing.
    h->window->setBusy(true);
    selectRow(1);
    QTest::keyClick(m_view, Qt::Key_Delete);
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(model.index(1, 0)).center());
    h->click(7);
    QCOMPARE(model.count(), 4);
    h->window->setBusy(false);

    selectRow(1);
    QTest::keyClick(m_view, Qt::Key_Delete);
    QCOMPARE(entries(model), (QStringList{"/a", "/c", "/d"}));
    QTest::keyClick(m_view, Qt::Key_Backspace); // any other key does nothing
    QCOMPARE(model.count(), 3);
    const QPoint second = m_view->visualRect(model.index(2, 0)).center();
    // The row is clicked first to make it current, then the double-click removes "/d".
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(entries(model), (QStringList{"/a", "/c"}));
    h->click(7);
    QCOMPARE(model.count(), 0);
    QTest::keyClick(m_view, Qt::Key_Delete); // on an empty list: nothing, no failure
    QCOMPARE(model.count(), 0);
}

QTEST_MAIN(FileListWindowTest)
#include "FileListWindowTest.moc"
