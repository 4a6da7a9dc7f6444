// "Regular expression" and "Whole words" in the window: off by default and kept when changed, a
// search that reads the text and terms as patterns or whole words, its matches drawn highlighted,
// a pattern PCRE2 refuses stopping the search before it starts, and a file on which PCRE2 gave up
// named after "Done.".

#include "TestFiles.h"
#include "WindowHarness.h"
#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"
#include "search/MatchLocator.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace {

using Ranges = ResultsModel::MatchRanges;

// Drives the main window through WindowHarness to check the pattern options end to end. Settings
// are written with store() before open(), so the window starts with them; a file is then appended
// to the file list and button 1 starts the search. runToDone() waits for a fresh "Done." message,
// and lines() reads what the results model holds. Each slot builds its own fixture, so no settings
// carry over between slots.
struct PatternFixture : WindowHarness {
    void store(SettingKey key, const QString& value) {
        // qFatal ends the whole run, because every later check would otherwise run against default
        // settings.
        if (!settings->setValue(key, value))
            qFatal("cannot store");
    }
    bool runToDone() {
        // The messages are counted rather than searched for, so a "Done." left over from an
        // earlier search in the same slot is not taken for the new one.
        const auto done = [&] { return dialogs.messages().count(QStringLiteral("Done.")); };
        const auto before = done();
        click(1);
        // Returns false after 10000 ms without a new "Done.", and the caller's QVERIFY turns that
        // into a failure.
        return QTest::qWaitFor([&] { return done() > before; }, 10000);
    }
    QStringList lines() {
        ResultsModel& model = window->resultsModel();
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.data(model.index(row, model.columnCount() - 1)).toString();
        return out;
    }
};

} // namespace

class PatternOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void optionsAreOffByDefaultAndKept();
    void searchesAndHighlightsPatternsAndWords();
    void refusedPatternStopsTheSearch();
    void fileWherePcre2GaveUpIsNamed();
};

void PatternOptionsTest::optionsAreOffByDefaultAndKept() {
    PatternFixture f;
    f.open();
    // For each box the caption, the unticked default and a non-empty tooltip are checked. Clicking
    // the box stores "1" at once, without running a search.
    for (const auto& [name, caption, key] : {std::tuple{"CheckRegex", "Regular expression", SettingKey::Regex},
                                             std::tuple{"CheckWholeWords", "Whole words", SettingKey::WholeWords}}) {
        auto* box = f.find<QCheckBox>(name);
        QCOMPARE(box->text(), QString::fromLatin1(caption));
        QVERIFY(!box->isChecked());
        QVERIFY(!box->toolTip().isEmpty());
        f.click(name);
        QCOMPARE(f.settings->value(key), QStringLiteral("1"));
    }
    // Both boxes come back ticked, so the stored values are read again when the window opens.
    f.reopen();
    QVERIFY(f.find<QCheckBox>("CheckRegex")->isChecked());
    QVERIFY(f.find<QCheckBox>("CheckWholeWords")->isChecked());
    f.click("CheckRegex");
    QCOMPARE(f.settings->value(SettingKey::Regex), QStringLiteral("0"));
    // No dialog was raised by any of the clicks.
    QVERIFY(f.dialogs.calls.isEmpty());
}

void PatternOptionsTest::searchesAndHighlightsPatternsAndWords() {
    PatternFixture f;
    const QString file = writeFile(f.dir.filePath(QStringLiteral("a.csv")),
                                   "id,name\n1,Alpha alphabet\n2,alpine\n3,_alpha beta\n4,beta-alpha\n");
    // Matching ignores case, as the first row shows. On "1,Alpha alphabet" the pattern finds
    // "Alpha" at offset 2. In "alphabet", at offset 8, the greedy [a-z]+ backs off to "ph", giving
    // "alpha" with length 5. "alpine" has no closing a, so row 2 is left out.
    f.store(SettingKey::Text1, QStringLiteral("al[a-z]+a"));
    f.store(SettingKey::Check2, QStringLiteral("1"));
    f.store(SettingKey::HighlightMatches, QStringLiteral("1"));
    f.store(SettingKey::Regex, QStringLiteral("1"));
    f.open();
    f.window->fileListModel().append({file});
    QVERIFY(f.runToDone());
    QCOMPARE(f.lines(), (QStringList{"1,Alpha alphabet", "3,_alpha beta", "4,beta-alpha"}));
    ResultsModel& model = f.window->resultsModel();
    // Each match of the pattern, as PCRE2 finds them one after the other.
    QCOMPARE(model.data(model.index(0, 1), ResultsModel::MatchRangesRole).value<Ranges>(), (Ranges{{2, 5}, {8, 5}}));

    // As whole words, the same pattern keeps only the matches that stand alone.
    f.click("CheckWholeWords");
    // "_alpha" drops out because an underscore is a word character. The "alpha" inside "alphabet"
    // drops out because it is followed by b. In "beta-alpha" the hyphen is not a word character,
    // so that match stays.
    QVERIFY(f.runToDone());
    QCOMPARE(f.lines(), (QStringList{"1,Alpha alphabet", "4,beta-alpha"}));
    QCOMPARE(model.data(model.index(0, 1), ResultsModel::MatchRangesRole).value<Ranges>(), (Ranges{{2, 5}}));

    // Whole words of the text itself.
    f.click("CheckRegex");
    // With the regex option now off, "ALPHA" is taken as plain text, still without regard to case.
    // Results row 1 is "4,beta-alpha", where "alpha" starts at offset 7.
    f.find<QLineEdit>("Text1")->setText(QStringLiteral("ALPHA"));
    QVERIFY(f.runToDone());
    QCOMPARE(f.lines(), (QStringList{"1,Alpha alphabet", "4,beta-alpha"}));
    QCOMPARE(model.data(model.index(1, 1), ResultsModel::MatchRangesRole).value<Ranges>(), (Ranges{{7, 5}}));
}

void PatternOptionsTest::refusedPatternStopsTheSearch() {
    PatternFixture f;
    const QString file = writeFile(f.dir.filePath(QStringLiteral("a.csv")), "a(b\n");
    f.store(SettingKey::Text1, QStringLiteral("a(b"));
    f.store(SettingKey::Regex, QStringLiteral("1"));
    f.open();
    f.window->fileListModel().append({file});
    // A plain click is used here rather than runToDone(), because no "Done." follows a refused
    // pattern.
    f.click(1);
    QCOMPARE(f.dialogs.messages(),
             QStringList{"invalid regular expression \"a(b\" at position 3: missing closing parenthesis"});
    // The button still offers to start, and no rows were added, so the search never began.
    QCOMPARE(f.button(1)->text(), QStringLiteral("Start Finding"));
    QCOMPARE(f.window->resultsModel().rowCount(), 0);
}

void PatternOptionsTest::fileWherePcre2GaveUpIsNamed() {
    PatternFixture f;
    // "aab" matches normally and gives the one result row. On the forty a's followed by "cb", the
    // nested quantifiers can split the a's in exponentially many ways before the c forces a
    // failure, so PCRE2 reaches its match limit on that line.
    const QString hard = writeFile(f.dir.filePath(QStringLiteral("hard.csv")), "aab\n" + QByteArray(40, 'a') + "cb\n");
    f.store(SettingKey::Text1, QStringLiteral("(a+)+b"));
    f.store(SettingKey::Regex, QStringLiteral("1"));
    f.store(SettingKey::Check3, QStringLiteral("1")); // every row, not the first of the file only
    f.open();
    f.window->fileListModel().append({hard});
    QVERIFY(f.runToDone());
    QCOMPARE(f.window->resultsModel().rowCount(), 1);
    const QStringList messages = f.dialogs.messages();
    // The complaint comes after "Done.", and it ends with the full path of the file.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.first(), QStringLiteral("Done."));
    QVERIFY2(messages.last().startsWith(QStringLiteral("The regular expression was too complex")) &&
                 messages.last().endsWith(hard),
             qPrintable(messages.last()));
}

QTEST_MAIN(PatternOptionsTest)
#include "PatternOptionsTest.moc"
