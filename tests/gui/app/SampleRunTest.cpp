// A new user's first steps with the samples shipped beside the program: "Load Sample/Example Files",
// "Start Finding" for 85, then "Open Selected File, Go To Result" with an editor command. With
// GS_SHOT_DIR set, pictures of the window and of the results list's menu are saved there.

#include "TestFiles.h"
#include "WindowHarness.h"

#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"
#include "services/AppSettings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>

class SampleRunTest : public QObject {
    Q_OBJECT
private slots:
    void findsEightyFiveInEverySample();

private:
    static void shoot(QWidget* widget, const char* name) {
        const QString dir = qEnvironmentVariable("GS_SHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            widget->grab().save(dir + QLatin1Char('/') + QLatin1String(name));
    }
};

void SampleRunTest::findsEightyFiveInEverySample() {
    WindowHarness h;
    h.programFolder = QStringLiteral(GS_PROGRAM_FOLDER); // where the build put the shipped samples
    const QStringList shipped = QDir(h.programFolder + QStringLiteral("/Samples")).entryList(QDir::Files, QDir::Name);
    QVERIFY(shipped.size() >= 5);
    MainWindow& w = h.open();
    shoot(&w, "1-start.png");

    h.dialogs.questionAnswers.enqueue(true);
    h.click(13);
    QCOMPARE(w.fileListModel().count(), shipped.size());
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("85"));
    h.click("Check2");
    h.click("Check3");
    h.click(1);
    QTRY_VERIFY_WITH_TIMEOUT(h.dialogs.messages().contains(QStringLiteral("Done.")), 20000);
    QCOMPARE(h.dialogs.messages(), QStringList{"Done."});

    // 85 is found in every sample, the Windows-1252 and the UTF-16 file among them.
    ResultsModel& results = w.resultsModel();
    QSet<QString> found;
    for (int row = 0; row < results.rowCount(); ++row)
        found << QFileInfo(results.cellText(row, 0)).fileName();
    QCOMPARE(found.size(), shipped.size());
    QVERIFY(results.rowCount() >= 15);
    auto* view = h.find<QTableView>("ListView2");
    view->selectRow(results.rowCount() - 1);
    shoot(&w, "2-results.png");

    // Go To Result through a fake editor on the PATH that writes down its arguments.
    QTemporaryDir bin;
    const QString script = writeFile(bin.filePath(QStringLiteral("fake-editor")),
                                     "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.log\"\n");
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    auto* menu = h.find<QMenu>("ResultsMenu");
    auto* editors = h.find<QMenu>("EditorMenu");
    emit editors->aboutToShow();
    h.dialogs.inputAnswers.enqueue(QStringLiteral("fake-editor --line {line} {file}"));
    h.find<QAction>("OtherEditorAction")->trigger();
    menu->popup(view->viewport()->mapToGlobal(QPoint(40, 40)));
    editors->popup(menu->geometry().topRight());
    shoot(menu, "3-menu.png");
    shoot(editors, "4-editors.png");
    editors->hide();
    menu->hide();
    h.click(15);
    QTRY_VERIFY(QFile::exists(script + QStringLiteral(".log")));
    QFile log(script + QStringLiteral(".log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const int last = results.rowCount() - 1;
    QCOMPARE(QString::fromUtf8(log.readAll()),
             QStringLiteral("--line\n%1\n%2\n").arg(results.cellText(last, 1), results.cellText(last, 0)));
    qputenv("PATH", oldPath);
    QCOMPARE(h.launcher.paths, QStringList{h.programFolder + QStringLiteral("/Samples/")});
    QVERIFY(h.dialogs.unscripted.isEmpty());
}

QTEST_MAIN(SampleRunTest)
#include "SampleRunTest.moc"
