// The sample files: recording them at the first start, "Load Sample/Example Files", the stored form
// of the recorded list in the settings file, and "Help".

#include "FileListEntries.h"
#include "TestFiles.h"
#include "WindowHarness.h"

#include "app/SampleCommands.h"
#include "appcore/SampleList.h"
#include "common/BuildConfig.h"
#include "filelist/FileListModel.h"
#include "services/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>

namespace {

// The exact wording the load command's question must show; the tests compare it through the dialog
// transcript with a "question: " prefix, so a change to the wording in the application has to be
// copied here.
const QString kQuestion = QStringLiteral("Would you like this software to open the folder where these sample files are "
                                         "stored (so that you can view them before working with them)?");

} // namespace

// Each slot builds its own WindowHarness, so no settings file, sample folder or dialog answer
// carries over from one test to the next.
class SamplesTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartRecordsTheSamples();
    void emptySamplesFolderIsRecordedAgainLater();
    void loadAddsWhatExistsAndIsNotListed();
    void loadSetsTheSearchTextAndSingleMode();
    void missingKeyAddsNothingAndStillAsks();
    void recordedListSurvivesTheSettingsFile();
    void helpNamesTheContactPage();

private:
    // Sample files in the harness's program folder; returns their full paths.
    static QStringList makeSamples(WindowHarness& h, const QStringList& names) {
        // Samples go into the harness's program folder, which is set before open() so the window
        // sees them at its first start.
        const QString folder = h.programFolder + QStringLiteral("/Samples");
        QDir().mkpath(folder);
        QStringList paths;
        for (const QString& name : names)
            paths << writeFile(folder + QLatin1Char('/') + name, "id,qty\n1,85\n");
        // The paths come back in the order the names were given, not sorted.
        return paths;
    }
};

void SamplesTest::firstStartRecordsTheSamples() {
    WindowHarness h;
    const QStringList paths = makeSamples(h, {"b.csv", "a.csv", "c.txt"});
    h.open();
    const QString stored = h.settings->value(SettingKey::Snapshot);
    // The names were given as b, a, c but the recorded list is a|b|c, so the recording is sorted
    // by name and joined with '|'.
    const QString plain = paths[1] + QLatin1Char('|') + paths[0] + QLatin1Char('|') + paths[2];
    const QByteArray utf8 = plain.toUtf8();
    const std::string enciphered = gs::app::EncipherText(utf8.toStdString(), "quirnelt");
    // The stored value is the UTF-8 of that joined list passed through EncipherText with the given
    // key; toLatin1 compares it byte for byte, so each stored character holds one byte.
    QCOMPARE(stored.toLatin1(), QByteArray::fromStdString(enciphered));
    QCOMPARE(SampleCommands::recordedSampleList(stored), (QStringList{paths[1], paths[0], paths[2]}));
    // Recording at the first start asks nothing of the user.
    QVERIFY(h.dialogs.calls.isEmpty());

    // Recorded once: a later sample file is not offered.
    makeSamples(h, {"d.csv"});
    // reopen keeps the settings file, so the key already exists and d.csv is not recorded.
    h.reopen();
    QCOMPARE(h.settings->value(SettingKey::Snapshot), stored);
}

void SamplesTest::emptySamplesFolderIsRecordedAgainLater() {
    WindowHarness h;
    h.open(); // no Samples folder at all
    // With no Samples folder an empty value is still written, so the key exists.
    QVERIFY(h.settings->contains(SettingKey::Snapshot));
    QCOMPARE(h.settings->value(SettingKey::Snapshot), QString());
    const QStringList paths = makeSamples(h, {"a.csv"});
    // Unlike a non-empty recording, the empty one is made again at the next start once a sample
    // appears.
    h.reopen();
    QCOMPARE(SampleCommands::recordedSampleList(h.settings->value(SettingKey::Snapshot)), paths);
}

void SamplesTest::loadAddsWhatExistsAndIsNotListed() {
    WindowHarness h;
    const QStringList paths = makeSamples(h, {"a.csv", "b.csv", "c.csv"});
    MainWindow& w = h.open();
    // Already listed in other letter case: listed again. A deleted sample is skipped.
    const QString upper = paths[1].toUpper();
    // The upper-case path differs from paths[1] only in case; the load still adds paths[1] after
    // it, so the check for listed files tells letter case apart.
    w.fileListModel().append(upper);
    // c.csv stays in the recorded list but is gone from disk, so only files that exist are added.
    QVERIFY(QFile::remove(paths[2]));

    h.dialogs.questionAnswers.enqueue(true);
    h.click(13);
    // New entries follow the existing one, in recorded order.
    QCOMPARE(entries(w.fileListModel()), (QStringList{upper, paths[0], paths[1]}));
    QCOMPARE(h.dialogs.transcript(), QStringList{QStringLiteral("question: ") + kQuestion});
    QCOMPARE(h.dialogs.calls.first().title, h.dialogs.applicationTitle());
    // Yes opens the Samples folder, with a trailing slash, through the launcher.
    QCOMPARE(h.launcher.paths, QStringList{h.programFolder + QStringLiteral("/Samples/")});

    // A second press adds nothing and still asks; No opens nothing.
    h.dialogs.clear();
    h.dialogs.questionAnswers.enqueue(false);
    h.click(13);
    QCOMPARE(entries(w.fileListModel()), (QStringList{upper, paths[0], paths[1]}));
    QCOMPARE(h.dialogs.transcript(), QStringList{QStringLiteral("question: ") + kQuestion});
    // No leaves the launcher with the single path from the first press.
    QCOMPARE(h.launcher.paths.size(), 1);
}

void SamplesTest::loadSetsTheSearchTextAndSingleMode() {
    WindowHarness h;
    makeSamples(h, {"a.csv"});
    QVERIFY(h.settings->setValue(SettingKey::Text1, QStringLiteral("85")));
    // The stored options start the window in multiple mode with the text already 85.
    QVERIFY(h.settings->setValue(SettingKey::Option3, QStringLiteral("False")));
    QVERIFY(h.settings->setValue(SettingKey::Option4, QStringLiteral("True")));
    h.open();
    // The text is 85 already and multiple mode is chosen: the command still selects single mode.
    QVERIFY(h.find<QRadioButton>("Option4")->isChecked());
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("85"));
    h.dialogs.questionAnswers.enqueue(false);
    // Even answered No, the command selects single mode and stores "True" for it.
    h.click(13);
    QVERIFY(h.find<QRadioButton>("Option3")->isChecked());
    QCOMPARE(h.settings->value(SettingKey::Option3), QStringLiteral("True"));

    // Changing the text and loading again puts 85 back and stores it.
    h.find<QLineEdit>("Text1")->setText(QStringLiteral("other"));
    h.dialogs.questionAnswers.enqueue(true);
    h.click(13);
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("85"));
    QCOMPARE(h.settings->value(SettingKey::Text1), QStringLiteral("85"));
    QVERIFY(h.find<QRadioButton>("Option3")->isChecked());
}

void SamplesTest::missingKeyAddsNothingAndStillAsks() {
    WindowHarness h;
    makeSamples(h, {"a.csv"});
    MainWindow& w = h.open();
    {
        // A raw QSettings on the same file removes the key; the block ends it so the change is
        // written out before AppSettings reads the file.
        QSettings raw(h.settingsFile, QSettings::IniFormat);
        raw.remove(QStringLiteral("Gridsleuth/Snapshot"));
    }
    QVERIFY(!h.settings->contains(SettingKey::Snapshot));
    h.dialogs.questionAnswers.enqueue(false);
    h.click(13);
    // Without a recorded list nothing is added, yet the question is still asked and the search
    // text still set.
    QCOMPARE(w.fileListModel().count(), 0);
    QCOMPARE(h.dialogs.transcript(), QStringList{QStringLiteral("question: ") + kQuestion});
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("85"));
}

void SamplesTest::recordedListSurvivesTheSettingsFile() {
    // Every character code from 1 to 255 comes back from the INI file as it was written.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    QString all;
    // Code 0 is left out; the loop builds the 255 characters from 1 to 255.
    for (int code = 1; code <= 255; ++code)
        all += QChar(code);
    // A leading '@', blanks at both ends and the INI separators and quote are the values the INI
    // format could otherwise change.
    for (const QString& value : {all, QStringLiteral("@leading at"), QStringLiteral(" blank ends "),
                                 QStringLiteral("semi;colon,comma=equals\"quote")}) {
        // A fresh AppSettings for each write and read makes the value come from the file rather
        // than from memory.
        QVERIFY(AppSettings(file).setValue(SettingKey::Snapshot, value));
        QCOMPARE(AppSettings(file).value(SettingKey::Snapshot), value);
    }

    // A program folder with letters outside one byte: the paths are recorded as their UTF-8 bytes.
    WindowHarness h;
    h.programFolder = h.dir.filePath(QStringLiteral("prøgram ✓ 日本"));
    const QStringList unicode = makeSamples(h, {"ünï.csv", "b.csv"});
    MainWindow& w = h.open();
    // The stored length equals the UTF-8 byte count of the joined list, one stored character per
    // byte; b.csv sorts before the name starting with 'ü'.
    QCOMPARE(AppSettings(h.settingsFile).value(SettingKey::Snapshot).size(),
             (unicode[1] + QLatin1Char('|') + unicode[0]).toUtf8().size());
    h.dialogs.questionAnswers.enqueue(false);
    h.click(13);
    QCOMPARE(entries(w.fileListModel()), (QStringList{unicode[1], unicode[0]}));
}

void SamplesTest::helpNamesTheContactPage() {
    WindowHarness h;
    MainWindow& w = h.open();
    // Help shows one message with no icon under the program's title, and adds or opens nothing.
    h.click(12);
    QCOMPARE(h.dialogs.messages(), QStringList{QStringLiteral("Questions? Please contact Team Ferncrest at ") +
                                               QString::fromUtf8(gs::config::kContactPage)});
    QCOMPARE(h.dialogs.calls.first().icon, DialogService::Icon::None);
    QCOMPARE(h.dialogs.calls.first().title, QStringLiteral("Gridsleuth"));
    QCOMPARE(w.fileListModel().count(), 0);
    QVERIFY(h.launcher.paths.isEmpty() && h.launcher.urls.isEmpty());
}

QTEST_MAIN(SamplesTest)
#include "SamplesTest.moc"
