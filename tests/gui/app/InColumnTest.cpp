// The "In column" field: empty at first, kept in the settings as it is typed, restored at the next
// start; a search within the column, and the one notice that names the files without it.

#include "TestFiles.h"
#include "WindowHarness.h"
#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"
#include "services/AppSettings.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

QStringList rowsOf(const ResultsModel& model) {
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells{QFileInfo(model.cellText(r, 0)).fileName()};
        for (int c = 1; c < model.columnCount(); ++c)
            cells << model.cellText(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

class InColumnTest : public QObject {
    Q_OBJECT
private slots:
    void fieldIsEmptyAtFirstAndKeptAsTyped();
    void searchesWithinTheColumnAndNamesFilesWithoutIt();
};

void InColumnTest::fieldIsEmptyAtFirstAndKeptAsTyped() {
    WindowHarness h;
    h.open();
    auto* field = h.find<QLineEdit>("InColumn");
    QCOMPARE(field->text(), QString());
    QVERIFY(field->isEnabled());
    QLabel* label = nullptr;
    for (QLabel* candidate : h.window->findChildren<QLabel*>()) {
        if (candidate->text() == QStringLiteral("In column"))
            label = candidate;
    }
    QVERIFY(label);
    QCOMPARE(label->buddy(), field);
    QVERIFY(!h.settings->contains(SettingKey::InColumn)); // opening stores nothing

    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Stadt"));
    QCOMPARE(h.settings->value(SettingKey::InColumn), QStringLiteral("Stadt"));
    h.reopen();
    QCOMPARE(h.find<QLineEdit>("InColumn")->text(), QStringLiteral("Stadt"));

    // Emptied, it is stored empty: the next start searches whole lines again.
    h.find<QLineEdit>("InColumn")->clear();
    QCOMPARE(h.settings->value(SettingKey::InColumn), QString());
    h.reopen();
    QCOMPARE(h.find<QLineEdit>("InColumn")->text(), QString());
    QVERIFY(h.dialogs.calls.isEmpty());
}

void InColumnTest::searchesWithinTheColumnAndNamesFilesWithoutIt() {
    WindowHarness h;
    const QString cities = writeFile(h.dir.filePath(QStringLiteral("cities.csv")),
                                     "id;City;note\n1;Bern;\"via Basel; Bern\"\n2;Basel;bern later\n");
    const QString other = writeFile(h.dir.filePath(QStringLiteral("other.csv")), "id,town\n1,Bern\n");
    h.open();
    h.window->fileListModel().append({cities, other, cities});
    h.find<QLineEdit>("Text1")->setText(QStringLiteral("bern"));
    h.click("Check2");
    h.click("Check3");
    h.find<QLineEdit>("InColumn")->setText(QStringLiteral("city"));

    auto runToDone = [&] {
        h.dialogs.clear();
        h.click(1);
        return QTest::qWaitFor([&] { return h.dialogs.messages().contains(QStringLiteral("Done.")); }, 10000);
    };
    QVERIFY(runToDone());
    QCOMPARE(rowsOf(h.window->resultsModel()),
             (QStringList{"cities.csv|2|1;Bern;\"via Basel; Bern\"", "cities.csv|2|1;Bern;\"via Basel; Bern\""}));
    // After "Done.", one notice names the file without the column, once.
    QCOMPARE(h.dialogs.messages(), (QStringList{"Done.", "No column \"city\" in 1 file (no rows from it):\n" + other}));

    // By number, the third column: the quoted delimiter stays inside its field.
    h.find<QLineEdit>("InColumn")->setText(QStringLiteral("3"));
    QVERIFY(runToDone());
    QCOMPARE(rowsOf(h.window->resultsModel()),
             (QStringList{"cities.csv|2|1;Bern;\"via Basel; Bern\"", "cities.csv|3|2;Basel;bern later",
                          "cities.csv|2|1;Bern;\"via Basel; Bern\"", "cities.csv|3|2;Basel;bern later"}));

    // Emptied: whole lines of every file, and no notice.
    h.find<QLineEdit>("InColumn")->clear();
    QVERIFY(runToDone());
    QCOMPARE(rowsOf(h.window->resultsModel()).size(), 5);
    QCOMPARE(h.dialogs.messages(), QStringList{"Done."});
}

QTEST_MAIN(InColumnTest)
#include "InColumnTest.moc"
