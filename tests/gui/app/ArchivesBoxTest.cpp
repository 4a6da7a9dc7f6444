// "Search inside compressed files and archives": off at first, kept as it is ticked; ticked, the
// members of an archive and a compressed file give rows named as the command line names them,
// the nested archive is named after "Done.", and opening a member's row opens a private copy.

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
#include <QProcess>
#include <QTableView>
#include <QTest>

#include <sys/stat.h>

class ArchivesBoxTest : public QObject {
    Q_OBJECT
private slots:
    void offAtFirstAndKept();
    void searchesMembersAndOpensACopy();
};

void ArchivesBoxTest::offAtFirstAndKept() {
    WindowHarness h;
    h.open();
    auto* box = h.find<QCheckBox>("CheckArchives");
    QCOMPARE(box->text(), QStringLiteral("Search inside compressed files and archives"));
    QVERIFY(!box->isChecked());
    QVERIFY(!box->toolTip().isEmpty());
    h.click("CheckArchives");
    QCOMPARE(h.settings->value(SettingKey::Archives), QStringLiteral("1"));
    h.reopen();
    QVERIFY(h.find<QCheckBox>("CheckArchives")->isChecked());
    h.click("CheckArchives");
    QCOMPARE(h.settings->value(SettingKey::Archives), QStringLiteral("0"));
}

void ArchivesBoxTest::searchesMembersAndOpensACopy() {
    WindowHarness h;
    const QString folder = h.dir.path();
    writeFile(folder + QStringLiteral("/a.csv"), "id,city\n1,Bern\n2,Basel\n");
    writeFile(folder + QStringLiteral("/b.csv"), "id,city\n3,Bern\n");
    writeFile(folder + QStringLiteral("/inner.zip"), "not opened");
    const auto shell = [&](const QString& command) {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        return process.waitForFinished() && process.exitCode() == 0;
    };
    QVERIFY(shell(QStringLiteral("bsdtar --format zip -cf t.zip a.csv inner.zip && gzip -c b.csv > b.csv.gz")));
    const QString zip = folder + QStringLiteral("/t.zip");
    const QString gz = folder + QStringLiteral("/b.csv.gz");
    h.open();
    h.window->fileListModel().append({zip, gz});
    h.find<QLineEdit>("Text1")->setText(QStringLiteral("Bern"));
    h.click("Check2");
    h.click("Check3");

    auto runToDone = [&] {
        h.dialogs.clear();
        h.click(1);
        return QTest::qWaitFor([&] { return h.dialogs.messages().contains(QStringLiteral("Done.")); }, 10000);
    };
    // Unticked, the compressed bytes hold no row.
    QVERIFY(runToDone());
    QCOMPARE(h.window->resultsModel().rowCount(), 0);

    h.click("CheckArchives");
    QVERIFY(runToDone());
    const ResultsModel& model = h.window->resultsModel();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.cellText(0, 0), zip + QStringLiteral("!/a.csv"));
    QCOMPARE(model.cellText(0, 2), QStringLiteral("1,Bern"));
    QCOMPARE(model.cellText(1, 0), gz);
    QCOMPARE(h.dialogs.messages(),
             (QStringList{"Done.", zip + QStringLiteral("!/inner.zip: archive inside an archive, not searched")}));
    if (const QByteArray shots = qgetenv("GS_ARCHIVES_SHOT"); !shots.isEmpty())
        h.window->grab().save(QString::fromLocal8Bit(shots));

    // The member's row opens a copy of the member, in a folder no one else may enter.
    h.find<QTableView>("ListView2")->selectRow(0);
    h.launcher.paths.clear();
    h.click(15);
    QCOMPARE(h.launcher.paths.size(), 1);
    const QString copy = h.launcher.paths.first();
    QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("a.csv"));
    QFile opened(copy);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QCOMPARE(opened.readAll(), QByteArray("id,city\n1,Bern\n2,Basel\n"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(copy).absolutePath()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    QFile::remove(copy);
    QDir().rmdir(QFileInfo(copy).absolutePath());
}

QTEST_MAIN(ArchivesBoxTest)
#include "ArchivesBoxTest.moc"
