// The search text, the search mode, the match options and the term list commands, with what each
// stores and what comes back after a restart.

#include "TestFiles.h"
#include "WindowHarness.h"
#include "services/AppSettings.h"
#include "common/BuildConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

// Every slot builds its own WindowHarness, so no slot sees settings or dialog answers left by
// another; reopen() is what checks the stored values in a fresh window.
class TermListTest : public QObject {
    Q_OBJECT
private slots:
    void matchOptionClickStoresAndSurvivesRestart();
    void typingSelectsSingleModeAndStoresText();
    void focusingTheTermListSelectsMultipleMode();
    void optionClickStoresBothModeKeys();
    void addTerm_data();
    void addTerm();
    void removeTerm();
    void removingTheOnlyTermStoresEmptyList();
    void clearAsksFirst();
    void loadAppendsTheFilesInOrder();
    void entryWithSeparatorComesBackSplit();
    void keepsFortyThousandTermsAcrossRestarts();
    void storeFailureIsReported();
};

void TermListTest::matchOptionClickStoresAndSurvivesRestart() {
    WindowHarness h;
    h.open();
    // One click on the unchecked box stores "1". The match options store "1" and "0", while the
    // two mode keys further down store "True" and "False".
    h.click("Check4");
    QCOMPARE(h.settings->value(SettingKey::Check4), QStringLiteral("1"));
    // Two clicks bring Check2 back to unchecked, and the key then holds "0" rather than being
    // removed.
    h.click("Check2");
    h.click("Check2");
    QCOMPARE(h.settings->value(SettingKey::Check2), QStringLiteral("0"));
    // Check3 was never clicked, and the test expects no key for it at all.
    QVERIFY(!h.settings->contains(SettingKey::Check3));
    // After the restart, both boxes must come back from the stored values alone.
    h.reopen();
    QVERIFY(h.find<QCheckBox>("Check4")->isChecked());
    QVERIFY(!h.find<QCheckBox>("Check2")->isChecked());
}

void TermListTest::typingSelectsSingleModeAndStoresText() {
    WindowHarness h;
    h.open();
    // Option4 is selected first so that typing has to switch the mode; if Option3 were already
    // selected, the check after typing would pass without typing doing anything.
    h.click("Option4");
    QVERIFY(h.find<QRadioButton>("Option4")->isChecked());
    // The leading space is part of the expected stored value, so the field is stored exactly as
    // typed, without trimming.
    QTest::keyClicks(h.find<QLineEdit>("Text1"), QStringLiteral(" ab"));
    QCOMPARE(h.settings->value(SettingKey::Text1), QStringLiteral(" ab"));
    QVERIFY(h.find<QRadioButton>("Option3")->isChecked());
    // Both mode keys are written together, one "True" and the other "False".
    QCOMPARE(h.settings->value(SettingKey::Option3), QStringLiteral("True"));
    QCOMPARE(h.settings->value(SettingKey::Option4), QStringLiteral("False"));
    h.reopen();
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QStringLiteral(" ab"));
}

void TermListTest::focusingTheTermListSelectsMultipleMode() {
    WindowHarness h;
    h.open();
    // Focus events only reach widgets in the active window, so the test waits for activation
    // before it moves focus.
    h.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
    // Focusing Text1 first makes the move to Combo1 a real change of focus, so Combo1 gets a
    // focus-in event.
    h.find<QLineEdit>("Text1")->setFocus();
    h.find<QComboBox>("Combo1")->setFocus(Qt::TabFocusReason);
    // QTRY_VERIFY polls because the mode change follows the focus event, which may arrive after
    // setFocus returns.
    QTRY_VERIFY(h.find<QRadioButton>("Option4")->isChecked());
    QCOMPARE(h.settings->value(SettingKey::Option3), QStringLiteral("False"));
    QCOMPARE(h.settings->value(SettingKey::Option4), QStringLiteral("True"));
    // One typed character switches back to single mode, and the reopen shows that this last switch
    // is the one that was stored.
    QTest::keyClicks(h.find<QLineEdit>("Text1"), QStringLiteral("x"));
    QVERIFY(h.find<QRadioButton>("Option3")->isChecked());
    h.reopen();
    QVERIFY(h.find<QRadioButton>("Option3")->isChecked());
}

void TermListTest::optionClickStoresBothModeKeys() {
    WindowHarness h;
    h.open();
    // Clicking the radio button also writes both keys, as the focus and typing paths above do.
    h.click("Option4");
    QCOMPARE(h.settings->value(SettingKey::Option3), QStringLiteral("False"));
    QCOMPARE(h.settings->value(SettingKey::Option4), QStringLiteral("True"));
    h.reopen();
    QVERIFY(h.find<QRadioButton>("Option4")->isChecked());
    // Option4 was restored by the restart, so this click is a real change back to Option3.
    h.click("Option3");
    QCOMPARE(h.settings->value(SettingKey::Option3), QStringLiteral("True"));
    QCOMPARE(h.settings->value(SettingKey::Option4), QStringLiteral("False"));
}

void TermListTest::addTerm_data() {
    // Each row gives the answers used one per click of button 18, then the combo entries and the
    // stored string expected afterwards.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("terms");
    QTest::addColumn<QString>("stored"); // "-" when nothing may be stored
    // Each term is stored with "::" before it, so the single term "search for this" becomes
    // "::search for this".
    QTest::newRow("default accepted") << QStringList{"search for this"} << QStringList{"search for this"}
                                      << "::search for this";
    // An empty answer counts as a cancel: nothing is added and the key must be absent, unlike an
    // emptied list, which stores "".
    QTest::newRow("cancel") << QStringList{""} << QStringList{} << "-";
    // A term of three blanks typed in is kept as given, although a blank line in a loaded file is
    // dropped.
    QTest::newRow("three blanks") << QStringList{"   "} << QStringList{"   "} << "::   ";
    // Duplicates are kept, so two answers "a" give "::a::a".
    QTest::newRow("same term twice") << QStringList{"a", "a"} << QStringList{"a", "a"} << "::a::a";
    QTest::newRow("cancel after one") << QStringList{"a", ""} << QStringList{"a"} << "::a";
}

void TermListTest::addTerm() {
    QFETCH(QStringList, answers);
    QFETCH(QStringList, terms);
    QFETCH(QString, stored);
    WindowHarness h;
    h.open();
    // Each answer is queued just before its click, so each click takes exactly the next answer.
    for (const QString& answer : answers) {
        h.dialogs.inputAnswers.enqueue(answer);
        h.click(18);
    }
    // Every row has at least one answer, so first() exists; the prompt offers "search for this" as
    // its default.
    const auto& ask = h.dialogs.calls.first();
    QCOMPARE(ask.kind, ScriptedDialogService::Kind::Input);
    QCOMPARE(ask.text, QStringLiteral("Enter set:"));
    QCOMPARE(ask.extra, QStringLiteral("search for this"));
    QCOMPARE(ask.title, QStringLiteral("Gridsleuth"));
    QCOMPARE(comboEntries(h.find<QComboBox>("Combo1")), terms);
    // "-" is only a marker in the data table, never a stored value.
    if (stored == QLatin1String("-"))
        QVERIFY(!h.settings->contains(SettingKey::FindSets));
    else
        QCOMPARE(h.settings->value(SettingKey::FindSets), stored);
    h.reopen();
    QCOMPARE(comboEntries(h.find<QComboBox>("Combo1")), terms);
}

void TermListTest::removeTerm() {
    WindowHarness h;
    QVERIFY(h.settings->setValue(SettingKey::FindSets, QStringLiteral("::a::b::c")));
    h.open();
    auto* combo = h.find<QComboBox>("Combo1");
    h.click(19); // nothing selected: nothing removed, the list is stored as it is
    QCOMPARE(comboEntries(combo), (QStringList{"a", "b", "c"}));
    QCOMPARE(h.settings->value(SettingKey::FindSets), QStringLiteral("::a::b::c"));
    // Index 1 is "b", the middle term, so both the remaining order and the stored string are
    // checked.
    combo->setCurrentIndex(1);
    h.click(19);
    QCOMPARE(comboEntries(combo), (QStringList{"a", "c"}));
    QCOMPARE(h.settings->value(SettingKey::FindSets), QStringLiteral("::a::c"));
    // Removing never asks for confirmation, unlike clearing.
    QVERIFY(h.dialogs.calls.isEmpty());
}

void TermListTest::removingTheOnlyTermStoresEmptyList() {
    WindowHarness h;
    QVERIFY(h.settings->setValue(SettingKey::FindSets, QStringLiteral("::only")));
    h.open();
    h.find<QComboBox>("Combo1")->setCurrentIndex(0);
    h.click(19);
    QCOMPARE(h.find<QComboBox>("Combo1")->count(), 0);
    // The key is kept with an empty value; the addTerm cancel row is where the key must be absent
    // instead.
    QVERIFY(h.settings->contains(SettingKey::FindSets));
    QCOMPARE(h.settings->value(SettingKey::FindSets), QString());
    h.reopen();
    QCOMPARE(h.find<QComboBox>("Combo1")->count(), 0);
}

void TermListTest::clearAsksFirst() {
    WindowHarness h;
    QVERIFY(h.settings->setValue(SettingKey::FindSets, QStringLiteral("::a::b")));
    h.open();
    // The answer "no" is queued before the click, because the question is asked during the click.
    h.dialogs.questionAnswers.enqueue(false);
    h.click(20);
    QCOMPARE(h.dialogs.calls.size(), 1);
    QCOMPARE(h.dialogs.calls[0].kind, ScriptedDialogService::Kind::Question);
    QCOMPARE(h.dialogs.calls[0].text, QStringLiteral("Are you sure you want to clear this list??"));
    QCOMPARE(h.dialogs.calls[0].title, QStringLiteral("Gridsleuth"));
    // A refused question leaves both entries and the stored "::a::b" untouched.
    QCOMPARE(h.find<QComboBox>("Combo1")->count(), 2);
    QCOMPARE(h.settings->value(SettingKey::FindSets), QStringLiteral("::a::b"));
    h.dialogs.questionAnswers.enqueue(true);
    h.click(20);
    QCOMPARE(h.find<QComboBox>("Combo1")->count(), 0);
    QCOMPARE(h.settings->value(SettingKey::FindSets), QString());
    QVERIFY(h.dialogs.unscripted.isEmpty());
}

void TermListTest::loadAppendsTheFilesInOrder() {
    WindowHarness h;
    QVERIFY(h.settings->setValue(SettingKey::FindSets, QStringLiteral("::first")));
    h.open();
    // one.txt mixes CRLF and LF line ends and has an empty line and a line of three blanks; only
    // "x" and "y" are expected from it.
    const QString one = writeFile(h.dir.filePath(QStringLiteral("one.txt")), "x\r\n\r\n   \ny\n");
    // two.txt keeps the blanks around " z " and has no final line break, yet its last line "x"
    // still counts.
    const QString two = writeFile(h.dir.filePath(QStringLiteral("two.txt")), " z \nx");
    const QString missing = h.dir.filePath(QStringLiteral("missing.txt"));
    // Files are read in the order the dialog returns them: two, then the missing one, then one.
    // After "first" this gives " z ", "x", "x", "y".
    h.dialogs.openFilesAnswers.enqueue({two, missing, one});
    h.click(22);
    QCOMPARE(comboEntries(h.find<QComboBox>("Combo1")), (QStringList{"first", " z ", "x", "x", "y"}));
    QCOMPARE(h.settings->value(SettingKey::FindSets), QStringLiteral("::first:: z ::x::x::y"));
    const auto& dialog = h.dialogs.calls.first();
    QCOMPARE(dialog.kind, ScriptedDialogService::Kind::OpenFiles);
    QCOMPARE(dialog.text, QStringLiteral("Load List(s) - Hold Ctrl to select multiple list files"));
    QVERIFY(dialog.extra.startsWith(QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*|")));
    // The missing file gives a single "File not found" message, and the files after it still load.
    QCOMPARE(h.dialogs.messages(), QStringList{QStringLiteral("File not found")});
    QCOMPARE(h.dialogs.calls.last().title, QStringLiteral("Gridsleuth"));
    // The window must leave its busy state even though one file was missing.
    QVERIFY(!h.window->isBusy());

    h.dialogs.calls.clear();
    // An empty selection changes nothing: there are still five entries, and the open dialog is the
    // only call.
    h.dialogs.openFilesAnswers.enqueue({}); // cancelled
    h.click(22);
    QCOMPARE(h.find<QComboBox>("Combo1")->count(), 5);
    QCOMPARE(h.dialogs.calls.size(), 1);
}

void TermListTest::entryWithSeparatorComesBackSplit() {
    WindowHarness h;
    h.open();
    // The term contains the "::" separator itself.
    h.dialogs.inputAnswers.enqueue(QStringLiteral("x::y"));
    h.click(18);
    // It is one entry until the restart; when read back, the stored string splits on "::", so "x"
    // and "y" return as two terms.
    QCOMPARE(comboEntries(h.find<QComboBox>("Combo1")), QStringList{QStringLiteral("x::y")});
    h.reopen();
    QCOMPARE(comboEntries(h.find<QComboBox>("Combo1")), (QStringList{"x", "y"}));
}

void TermListTest::keepsFortyThousandTermsAcrossRestarts() {
    WindowHarness h;
    h.open();
    QByteArray content;
    // This builds 40000 lines, from "term0" to "term39999".
    for (int i = 0; i < 40000; ++i)
        content += "term" + QByteArray::number(i) + "\n";
    h.dialogs.openFilesAnswers.enqueue({writeFile(h.dir.filePath(QStringLiteral("many.txt")), content)});
    h.click(22);
    QCOMPARE(h.find<QComboBox>("Combo1")->count(), 40000);
    h.reopen();
    auto* combo = h.find<QComboBox>("Combo1");
    QCOMPARE(combo->count(), 40000);
    // Checking the last index shows that nothing was lost or reordered at the end of the long
    // stored list.
    QCOMPARE(combo->itemText(39999), QStringLiteral("term39999"));
}

void TermListTest::storeFailureIsReported() {
    WindowHarness h;
    // A settings file in a folder that cannot exist: every write fails.
    h.settings = std::make_unique<AppSettings>(QStringLiteral("/proc/no-such-folder/settings.ini"));
    // The failing store is set before open(), so start-up already writes through it.
    h.open();
    // Recording the sample list failed at start-up.
    QCOMPARE(h.dialogs.messages().size(), 1);
    // Each message starts with the system error text and a CRLF, then says where it happened; it
    // ends with "at line " and a number the test does not check.
    QVERIFY(h.dialogs.messages()[0].startsWith(
        QStringLiteral("Permission denied\r\nin Hollyrake2021/08/31.Form1.Form_Load at line ")));
    h.dialogs.calls.clear();
    h.click("Check3");
    // The box stays checked even though its value was not stored.
    QVERIFY(h.find<QCheckBox>("Check3")->isChecked());
    QCOMPARE(h.dialogs.calls.size(), 1);
    // A failed write during a click gives exactly one dialog, titled "Application Error", that
    // names the click handler.
    QCOMPARE(h.dialogs.calls[0].title, QStringLiteral("Application Error"));
    QVERIFY(h.dialogs.calls[0].text.startsWith(
        QStringLiteral("Permission denied\r\nin Hollyrake2021/08/31.Form1.Check3_Click at line ")));
    // The text ends with two CRs and a support request that uses the address from the build
    // configuration.
    QVERIFY(h.dialogs.calls[0].text.endsWith(QStringLiteral("\r\rPlease email screenshot of this message to ") +
                                             QString::fromUtf8(gs::config::kSupportAddress)));

    h.dialogs.calls.clear();
    h.dialogs.inputAnswers.enqueue(QStringLiteral("term"));
    h.click(18);
    // The term is still added to the combo after the failed write, and one message names the add
    // button's handler.
    QCOMPARE(h.find<QComboBox>("Combo1")->count(), 1);
    QCOMPARE(h.dialogs.messages().size(), 1);
    QVERIFY(
        h.dialogs.messages()[0].contains(QStringLiteral("in Hollyrake2021/08/31.Form1.PushButton18_Click at line ")));
}

QTEST_MAIN(TermListTest)
#include "TermListTest.moc"
