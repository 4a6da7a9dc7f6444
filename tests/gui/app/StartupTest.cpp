// Start-up of the main window: controls, the restore of every stored key, the skin, the site visit,
// and the error report of a stored value that cannot be used.

#include "WindowHarness.h"
#include "services/AppSettings.h"
#include "common/BuildConfig.h"
#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTreeView>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void everyControlHasItsNameAndCaption_data();
    void everyControlHasItsNameAndCaption();
    void firstStartShowsTheDesignedState();
    void restoresStoredKeys_data();
    void restoresStoredKeys();
    void restoreStoresNothing();
    void unusableStoredValueIsReported_data();
    void unusableStoredValueIsReported();
    void visitsTheSiteOnlyOnSeven_data();
    void visitsTheSiteOnlyOnSeven();
    void skinFileAppliesItsStyleSheet();
    void handPointerFileIsUsedWhenPresent();
    void userStoreLivesInFerncrestIni();
    void damagedStoreIsSetAside_data();
    void damagedStoreIsSetAside();
};

void StartupTest::everyControlHasItsNameAndCaption_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // Object name and the caption shown for it. The two lists have no caption of their own, so
    // their tooltip stands in, as the test body shows.
    const std::pair<const char*, const char*> rows[] = {
        {"Frame2", "Search Option"},
        {"Option3", "Search for this:"},
        {"Option4", "Search for multiple:"},
        {"PushButton18", "+"},
        {"PushButton19", "-"},
        {"PushButton20", "Clr"},
        {"PushButton22", "Load"},
        {"Frame1", "Match Option"},
        {"Check2", "Return entire line in results"},
        {"Check3", "Return line number in results"},
        {"Check4", "Match case"},
        {"PushButton3", "Add CSV File(s)"},
        {"PushButton4", "Add All CSV File(s) In Folder"},
        {"ButtonScanFilters", "Scan filters..."},
        {"PushButton5", "Load List Of Files From Text File"},
        {"PushButton7", "Clear List"},
        {"PushButton9", "Remove Filenames Containing X"},
        {"PushButton10", "Remove Filenames Not Cont. X"},
        {"PushButton1", "Start Finding"},
        {"PushButton2", "Save Results As Text File"},
        {"PushButton6", "Clear Results"},
        {"PushButton17", "Remove Results Containing X"},
        {"PushButton11", "Remove Results Not Containing X"},
        {"PushButton8", "Copy Results To Clipboard"},
        {"PushButton14", "Save Results As Excel File"},
        {"PushButton15", "Open Selected File, Go To Result"},
        {"PushButton16", "Open All Files"},
        {"PushButton12", "Help"},
        {"PushButton13", "Load Sample/Example Files"},
        {"ProgressBar1", "Progress Bar"},
        {"ListView1", "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
                      "window to reveal full names."},
        {"ListView2", "Double-click item to remove it. Move | line to right and out of window to reveal full names."},
    };
    // Each row is named by its control, so a failure names the control.
    for (const auto& [name, caption] : rows)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption);
}

void StartupTest::everyControlHasItsNameAndCaption() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    WindowHarness h;
    h.open();
    // findChild searches the whole tree of children, so nesting inside frames does not matter.
    QWidget* control = h.window->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    QVERIFY(control->isVisible());
    QString shown;
    // Each widget kind shows its caption in its own way: button text, group box title, bar text,
    // and the tooltip for anything else.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        shown = button->text();
    else if (auto* frame = qobject_cast<QGroupBox*>(control))
        shown = frame->title();
    else if (auto* bar = qobject_cast<QProgressBar*>(control))
        shown = bar->text();
    else
        shown = control->toolTip();
    QCOMPARE(shown, caption);
}

void StartupTest::firstStartShowsTheDesignedState() {
    WindowHarness h;
    MainWindow& w = h.open();
    QCOMPARE(w.objectName(), QStringLiteral("Form1"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Gridsleuth"));
    QVERIFY(!w.windowIcon().isNull());
    // The dialog service carries the window title into every message it shows.
    QCOMPARE(h.dialogs.applicationTitle(), QStringLiteral("Gridsleuth"));
    // A first start shows no message and opens no site or file.
    QVERIFY(h.dialogs.calls.isEmpty());
    QVERIFY(h.launcher.urls.isEmpty());
    QVERIFY(!h.find<QCheckBox>("Check2")->isChecked());
    QVERIFY(!h.find<QCheckBox>("Check3")->isChecked());
    QVERIFY(!h.find<QCheckBox>("Check4")->isChecked());
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QString());
    QCOMPARE(h.find<QComboBox>("Combo1")->count(), 0);
    QVERIFY(h.find<QRadioButton>("Option3")->isChecked());
    QVERIFY(!h.find<QRadioButton>("Option4")->isChecked());
    QCOMPARE(w.fileListModel().count(), 0);
    QCOMPARE(w.fileListModel().headerData(0, Qt::Horizontal).toString(), QStringLiteral("File(s)"));
    // Before any run, the results list has only the Results column.
    QCOMPARE(w.resultsModel().columnCount(), 1);
    QCOMPARE(w.resultsModel().rowCount(), 0);
    QCOMPARE(w.resultsModel().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Results"));
    // 7300 twips on the offscreen screen of 96 dots per inch.
    QCOMPARE(w.logicalDpiX(), 96);
    // One twip is 1/1440 inch, so 7300 twips at 96 dpi is 7300 / 1440 × 96 = 486.7, rounded to 487
    // pixels.
    const int width = 487;
    // Each list's one column starts at that width and stretches to fill the list.
    QVERIFY(h.find<QTreeView>("ListView1")->header()->sectionSize(0) >= width);
    QVERIFY(h.find<QTableView>("ListView2")->horizontalHeader()->sectionSize(0) >= width);
    // The first start records the sample list (empty until the samples are there).
    QVERIFY(h.settings->contains(SettingKey::Snapshot));
    QVERIFY(!w.isBusy());
}

void StartupTest::restoresStoredKeys_data() {
    // Each pair names an entry of AppSettings::kTable; the checks string gives 0/1 for Check2,
    // Check3 and Check4 as the window should show them.
    QTest::addColumn<QStringList>("stored"); // key=value pairs
    QTest::addColumn<QString>("checks");     // expected Check2, Check3, Check4 as 0/1
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("terms");
    QTest::addColumn<bool>("multiple");

    QTest::newRow("ticked 2 and 4") << QStringList{"Check2=1", "Check3=0", "Check4=1"} << "101"
                                    << "" << QStringList{} << false;
    QTest::newRow("all ticked") << QStringList{"Check2=1", "Check3=1", "Check4=1"} << "111"
                                << "" << QStringList{} << false;
    // Terms are separated by "::". Empty entries, from the leading separator and from doubled
    // ones, are dropped, so "::alpha::::beta" gives alpha and beta.
    QTest::newRow("leading and doubled separators") << QStringList{"FindSets=::alpha::::beta"} << "000"
                                                    << "" << QStringList{"alpha", "beta"} << false;
    QTest::newRow("two adjacent separators") << QStringList{"FindSets=::::a"} << "000"
                                             << "" << QStringList{"a"} << false;
    QTest::newRow("entry holding ::") << QStringList{"FindSets=::x::y"} << "000"
                                      << "" << QStringList{"x", "y"} << false;
    // The split takes the leftmost "::", so ":::" leaves a single colon at the start of the next
    // entry: "::a:::b" gives "a" and ":b".
    QTest::newRow("colon moves to the next entry") << QStringList{"FindSets=::a:::b"} << "000"
                                                   << "" << QStringList{"a", ":b"} << false;
    // An entry of blanks is not empty, so it is kept as a term.
    QTest::newRow("blank entries kept") << QStringList{"FindSets=::   ::b"} << "000"
                                        << "" << QStringList{"   ", "b"} << false;
    QTest::newRow("multiple mode with a text") << QStringList{"Option3=False", "Option4=True", "Text1=abc"} << "000"
                                               << "abc" << QStringList{} << true;
    QTest::newRow("text with blanks and commas") << QStringList{"Text1= a,b; c "} << "000"
                                                 << " a,b; c " << QStringList{} << false;
    // When both mode values are true, the multiple mode button ends up checked.
    QTest::newRow("both modes true: multiple wins") << QStringList{"Option3=True", "Option4=True"} << "000"
                                                    << "" << QStringList{} << true;
}

void StartupTest::restoresStoredKeys() {
    QFETCH(QStringList, stored);
    QFETCH(QString, checks);
    QFETCH(QString, text);
    QFETCH(QStringList, terms);
    QFETCH(bool, multiple);
    WindowHarness h;
    for (const QString& pair : stored) {
        // Everything before the first "=" is the key name; the value after it may itself contain
        // "=" or blanks.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString name = pair.left(eq);
        // A name that is not in the table is left unstored.
        for (const auto& entry : AppSettings::kTable) {
            if (name == QLatin1String(entry.name))
                QVERIFY(h.settings->setValue(entry.key, pair.mid(eq + 1)));
        }
    }
    h.open();
    // A bool passed to QString::number becomes "0" or "1", giving the same form as the checks
    // column.
    const QString shown = QString::number(h.find<QCheckBox>("Check2")->isChecked()) +
                          QString::number(h.find<QCheckBox>("Check3")->isChecked()) +
                          QString::number(h.find<QCheckBox>("Check4")->isChecked());
    QCOMPARE(shown, checks);
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), text);
    QCOMPARE(comboEntries(h.find<QComboBox>("Combo1")), terms);
    // Restored terms fill the list, but none is selected.
    QCOMPARE(h.find<QComboBox>("Combo1")->currentIndex(), -1);
    QCOMPARE(h.find<QRadioButton>("Option4")->isChecked(), multiple);
    QCOMPARE(h.find<QRadioButton>("Option3")->isChecked(), !multiple);
    QVERIFY(h.dialogs.calls.isEmpty());
}

void StartupTest::restoreStoresNothing() {
    WindowHarness h;
    // Snapshot is stored beforehand. Without it the first start records one, as
    // firstStartShowsTheDesignedState shows, and the file would change.
    QVERIFY(h.settings->setValue(SettingKey::Snapshot, QStringLiteral("recorded")));
    QVERIFY(h.settings->setValue(SettingKey::Text1, QStringLiteral("needle")));
    QVERIFY(h.settings->setValue(SettingKey::FindSets, QStringLiteral("::a::::b")));
    QVERIFY(h.settings->setValue(SettingKey::Option3, QStringLiteral("False")));
    QVERIFY(h.settings->setValue(SettingKey::Option4, QStringLiteral("True")));
    QVERIFY(h.settings->setValue(SettingKey::Check3, QStringLiteral("1")));
    const QByteArray before = readAll(h.settingsFile);
    h.open();
    h.window->close();
    // The window is destroyed as well, so nothing written on close or on destruction can change
    // the file either.
    h.window.reset();
    QCOMPARE(readAll(h.settingsFile), before);
}

void StartupTest::unusableStoredValueIsReported_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("description");
    // Text that is no number gives "Type mismatch", and a number outside the check box states
    // gives "Invalid property value".
    QTest::newRow("check box not a number") << "Check2"
                                            << "yes"
                                            << "Type mismatch";
    QTest::newRow("check box out of range") << "Check4"
                                            << "5"
                                            << "Invalid property value";
    QTest::newRow("mode not a truth value") << "Option3"
                                            << "maybe"
                                            << "Type mismatch";
    QTest::newRow("multiple mode not a truth value") << "Option4"
                                                     << "sometimes"
                                                     << "Type mismatch";
}

void StartupTest::unusableStoredValueIsReported() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, description);
    WindowHarness h;
    for (const auto& entry : AppSettings::kTable) {
        if (key == QLatin1String(entry.name))
            QVERIFY(h.settings->setValue(entry.key, value));
    }
    // A later key, used to show that start-up carries on past the bad value.
    QVERIFY(h.settings->setValue(SettingKey::Text1, QStringLiteral("after")));
    h.open();
    QCOMPARE(h.dialogs.calls.size(), 1);
    const auto& call = h.dialogs.calls.first();
    QCOMPARE(call.title, QStringLiteral("Application Error"));
    QCOMPARE(call.icon, DialogService::Icon::Exclamation);
    // Matches the whole text: the description, CR LF, the location with a line number that has no
    // leading zero, then "\r\r" and the support request ending in the configured address.
    const QRegularExpression expected(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(description +
                                   QStringLiteral("\r\nin Hollyrake2021/08/31.Form1.Form_Load at line ")) +
        QStringLiteral("[1-9][0-9]*") +
        QRegularExpression::escape(QStringLiteral("\r\rPlease email screenshot of this message to ") +
                                   QString::fromUtf8(gs::config::kSupportAddress))));
    QVERIFY2(expected.match(call.text).hasMatch(), qPrintable(call.text));
    // The control keeps its designed state and start-up carries on with the next steps.
    QVERIFY(!h.find<QCheckBox>("Check2")->isChecked());
    QVERIFY(!h.find<QCheckBox>("Check4")->isChecked());
    QVERIFY(h.find<QRadioButton>("Option3")->isChecked());
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("after"));
}

void StartupTest::visitsTheSiteOnlyOnSeven_data() {
    QTest::addColumn<double>("random");
    QTest::addColumn<bool>("visits");
    // The row names give the roll each value should produce, from 1 to 100. The rows sit on each
    // side of the values that roll 7, and only those open the site.
    QTest::newRow("0.00 gives 1") << 0.0 << false;
    QTest::newRow("0.059 gives 6") << 0.059 << false;
    QTest::newRow("0.06 gives 7") << 0.06 << true;
    QTest::newRow("0.0699 gives 7") << 0.0699 << true;
    QTest::newRow("0.07 gives 8") << 0.07 << false;
    QTest::newRow("0.999 gives 100") << 0.999 << false;
}

void StartupTest::visitsTheSiteOnlyOnSeven() {
    QFETCH(double, random);
    QFETCH(bool, visits);
    WindowHarness h;
    // Fixes the random value used at start-up, so each row decides the roll.
    h.random = [random] { return random; };
    h.open();
    QCOMPARE(h.launcher.urls.size(), visits ? 1 : 0);
    if (visits)
        QCOMPARE(h.launcher.urls.first(), QUrl(QString::fromUtf8(gs::config::kWebsite)));
    // The site visit opens a URL and never a local path.
    QVERIFY(h.launcher.paths.isEmpty());
}

void StartupTest::skinFileAppliesItsStyleSheet() {
    WindowHarness plain;
    plain.open();
    // Without a skin file there is no style sheet, and check boxes do not fill their background.
    QVERIFY(plain.window->styleSheet().isEmpty());
    QVERIFY(!plain.find<QCheckBox>("Check2")->autoFillBackground());

    WindowHarness skinned;
    QVERIFY(QDir().mkpath(skinned.programFolder + QStringLiteral("/x")));
    const QByteArray sheet = "QPushButton { color: #123456; }";
    // The skin lives in the x subfolder of the program folder; its bytes become the window's style
    // sheet unchanged.
    QFile skin(skinned.programFolder + QStringLiteral("/x/o.cjs"));
    QVERIFY(skin.open(QIODevice::WriteOnly));
    skin.write(sheet);
    skin.close();
    skinned.open();
    QCOMPARE(skinned.window->styleSheet(), QString::fromUtf8(sheet));
    // With a skin, check boxes and frames fill their background, line edits do not, and the window
    // background takes the button colour.
    QVERIFY(skinned.find<QCheckBox>("Check2")->autoFillBackground());
    QVERIFY(skinned.find<QGroupBox>("Frame1")->autoFillBackground());
    QVERIFY(!skinned.find<QLineEdit>("Text1")->autoFillBackground());
    QCOMPARE(skinned.window->palette().color(QPalette::Window), skinned.window->palette().color(QPalette::Button));
    QVERIFY(skinned.dialogs.calls.isEmpty());
}

void StartupTest::handPointerFileIsUsedWhenPresent() {
    WindowHarness plain;
    plain.open();
    QCOMPARE(plain.window->handCursor().shape(), Qt::PointingHandCursor);
    // Without a cursor file, buttons use the standard pointing hand.
    QCOMPARE(plain.button(3)->cursor().shape(), Qt::PointingHandCursor);

    WindowHarness custom;
    QVERIFY(QDir().mkpath(custom.programFolder));
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // The file holds PNG data under a cursor file name. A BitmapCursor shape on the window and on
    // button 3 shows it was loaded and used.
    QVERIFY(image.save(custom.programFolder + QStringLiteral("/HAND-M.CUR"), "PNG"));
    custom.open();
    QCOMPARE(custom.window->handCursor().shape(), Qt::BitmapCursor);
    QCOMPARE(custom.button(3)->cursor().shape(), Qt::BitmapCursor);
    QVERIFY(custom.dialogs.calls.isEmpty());
}

void StartupTest::userStoreLivesInFerncrestIni() {
    QTemporaryDir home;
    // Sends user-scope INI files into the temporary folder, so the test never touches the real
    // user store.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    AppSettings user;
    QVERIFY(user.setValue(SettingKey::Check4, QStringLiteral("1")));
    // The default store is an INI file in an organisation folder under the user-scope path.
    const QString expected = home.filePath(QStringLiteral("Ferncrest/Ferncrest.ini"));
    QCOMPARE(user.fileName(), expected);
    // Keys go into a section named after the window title, written with plain "\n" line ends.
    QVERIFY(readAll(expected).contains("[Gridsleuth]\nCheck4=1"));
    // Opening the same file by path reads the value back.
    QCOMPARE(AppSettings(expected).value(SettingKey::Check4), QStringLiteral("1"));
}

void StartupTest::damagedStoreIsSetAside_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("damaged");
    QByteArray binary;
    // 300000 bytes from a fixed formula, so the binary case is the same on every run.
    for (unsigned i = 0; i < 300000; ++i)
        binary += static_cast<char>((i * 7919u + i / 13) & 0xFFu);
    QByteArray junk;
    for (int i = 0; i < 20000; ++i)
        junk += "line " + QByteArray::number(i) + " of no setting \\ [\"%\n";
    QTest::newRow("binary") << binary << true;
    QTest::newRow("text that holds no settings") << junk << true;
    // A valid file with a comment, CR LF line ends and a foreign section must be read as it is and
    // not set aside.
    QTest::newRow("settings, comments, CR LF and another section")
        << QByteArray("; kept by hand\r\n[Gridsleuth]\r\nText1=needle\r\n\r\n[Other]\r\nx = 1\r\n") << false;
}

void StartupTest::damagedStoreIsSetAside() {
    QFETCH(QByteArray, contents);
    QFETCH(bool, damaged);
    WindowHarness h;
    {
        QFile file(h.settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The whole content must be written, or the case would test a shorter file.
        QCOMPARE(file.write(contents), contents.size());
    }
    h.open();
    // A set-aside file sits next to the store with a "damaged-" suffix.
    const QStringList aside = QDir(h.dir.path()).entryList({QStringLiteral("settings.ini.damaged-*")}, QDir::Files);
    if (!damaged) {
        QVERIFY(h.dialogs.calls.isEmpty());
        QVERIFY(aside.isEmpty());
        QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral("needle"));
        return;
    }
    // One message saying what happened and where the file went; nothing claims a missing permission.
    QCOMPARE(h.dialogs.calls.size(), 1);
    QCOMPARE(aside.size(), 1);
    // The suffix is a stamp of eight digits, a dash and six digits, so repeated set-asides do not
    // share a name.
    QVERIFY(QRegularExpression(QStringLiteral("^settings\\.ini\\.damaged-[0-9]{8}-[0-9]{6}$")).match(aside.first()).hasMatch());
    const QString keptAs = h.dir.filePath(aside.first());
    const QString text = h.dialogs.calls.first().text;
    QVERIFY2(text.startsWith(QStringLiteral("The settings could not be read from ") + h.settingsFile), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("kept as ") + keptAs), qPrintable(text));
    // The damaged file is kept byte for byte.
    QCOMPARE(readAll(keptAs), contents);
    // The window starts with the defaults and keeps its settings in a fresh store.
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QString());
    QVERIFY(h.find<QRadioButton>("Option3")->isChecked());
    // A click writes to the fresh store. Its small size shows the damaged contents were not
    // carried into it, and no further message appears.
    h.click("Check4");
    QCOMPARE(h.settings->value(SettingKey::Check4), QStringLiteral("1"));
    QVERIFY(readAll(h.settingsFile).size() < 4096);
    QCOMPARE(h.dialogs.calls.size(), 1);
}

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
