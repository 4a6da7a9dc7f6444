// Matches drawn highlighted in the "Line contents" column: the ranges the results model gives for
// each row (the run's text or the row's term, the run's case rule), the pixels the list paints from
// them, and the "Highlight matches" option in the window.

#include "TestFiles.h"
#include "WindowHarness.h"
#include "app/ElidingDelegate.h"
#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"
#include "search/MatchLocator.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QImage>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

using Ranges = ResultsModel::MatchRanges;

std::shared_ptr<const gs::search::MatchLocator> locatorFor(bool multiple, const QString& text, const QStringList& terms,
                                                           bool matchCase) {
    gs::search::SearchOptions options;
    options.mode = multiple ? gs::search::Mode::Multiple : gs::search::Mode::Single;
    options.text = text.toStdString();
    for (const QString& term : terms)
        options.terms.push_back(term.toStdString());
    options.matchCase = matchCase;
    return std::make_shared<const gs::search::MatchLocator>(gs::search::MatchLocator::forSearch(options));
}

// Runs of pixel columns of the cell's rectangle in which the match colour shows.
QList<std::pair<int, int>> highlightedColumns(const QImage& image, const QRect& cell) {
    const QRgb match = ElidingDelegate::matchBackground().rgb();
    QList<std::pair<int, int>> runs; // start, width
    for (int x = cell.left(); x <= cell.right(); ++x) {
        bool lit = false;
        for (int y = cell.top(); y <= cell.bottom() && !lit; ++y)
            lit = image.pixel(x, y) == match;
        if (!lit)
            continue;
        if (!runs.isEmpty() && runs.last().first + runs.last().second == x)
            ++runs.last().second;
        else
            runs.append({x, 1});
    }
    return runs;
}

// Notes the longest text that a cell hands to the style.
class RecordingStyle : public QProxyStyle {
public:
    mutable qsizetype longest = 0;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
        note(option);
        return QProxyStyle::subElementRect(element, option, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        note(option);
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    void note(const QStyleOption* option) const {
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
            longest = std::max(longest, item->text.size());
    }
};

struct HighlightFixture : WindowHarness {
    void store(SettingKey key, const QString& value) {
        if (!settings->setValue(key, value))
            qFatal("cannot store");
    }
    bool runToDone() {
        const auto done = [&] { return dialogs.messages().count(QStringLiteral("Done.")); };
        const auto before = done();
        click(1);
        return QTest::qWaitFor([&] { return done() > before; }, 10000);
    }
};

} // namespace

class MatchHighlightTest : public QObject {
    Q_OBJECT
private slots:
    void rangesFollowTheRunAndTheRow_data();
    void rangesFollowTheRunAndTheRow();
    void rangesOnlyForTheLineWhileHighlighting();
    void paintsTheRangesOverTheText();
    void aMatchPastTheVisiblePartShowsAnExcerpt_data();
    void aMatchPastTheVisiblePartShowsAnExcerpt();
    void excerptsStartNearTheFirstMatch();
    void longCellsAreCutBeforeLayout();
    void inAColumnOnlyItsFieldIsHighlighted();
    void optionIsStoredAndKeepsTheRunsCaseRule();
};

void MatchHighlightTest::rangesFollowTheRunAndTheRow_data() {
    QTest::addColumn<QString>("text"); // single mode; empty: the terms alpha, beta and мир
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("termColumn");
    QTest::addColumn<QByteArray>("line"); // UTF-8 as the search reports it, or ill-formed bytes
    QTest::addColumn<int>("term");        // the row's term index
    QTest::addColumn<QStringList>("matched");

    const QString terms;
    const QByteArray mir("\xD0\x9C\xD0\xB8\xD1\x80 \xD0\xBC\xD0\xB8\xD1\x80");
    const QByteArray illFormed("\xFF\xFE"
                               "alpha \xC3"
                               "alpha");
    QTest::newRow("single, ignoring case")
        << "alpha" << false << false << QByteArray("Alpha alpha ALPHA") << 0 << QStringList{"Alpha", "alpha", "ALPHA"};
    QTest::newRow("single, matching case")
        << "alpha" << true << false << QByteArray("Alpha alpha ALPHA") << 0 << QStringList{"alpha"};
    QTest::newRow("multiple: the row's term only")
        << terms << false << false << QByteArray("alpha,BETA,beta") << 1 << QStringList{"BETA", "beta"};
    QTest::newRow("multiple with the Term column")
        << terms << false << true << QByteArray("alpha,BETA,beta") << 0 << QStringList{"alpha"};
    QTest::newRow("accented letters and a character past the BMP")
        << "Z\u00FCRICH" << false << false << QByteArray("\xF0\x9F\x98\x80 Z\xC3\x9CRICH,z\xC3\xBCrich") << 0
        << QStringList{"Z\u00DCRICH", "z\u00FCrich"};
    QTest::newRow("Cyrillic, matching case") << terms << true << false << mir << 2 << QStringList{"\u043C\u0438\u0440"};
    QTest::newRow("overlapping occurrences")
        << "aa" << true << false << QByteArray("xaaaay") << 0 << QStringList{"aaaa"};
    QTest::newRow("ill-formed bytes read as Qt reads them")
        << "ALPHA" << false << false << illFormed << 0 << QStringList{"alpha", "alpha"};
    QTest::newRow("nothing") << "alpha" << false << false << QByteArray("beta") << 0 << QStringList();
    QTest::newRow("a record's line breaks, CR LF and LF, each shown as one mark")
        << "alpha" << false << false << QByteArray("1,\"alpha\r\nalpha\",\"x\ny\"\r\nALPHA") << 0
        << QStringList{"alpha", "alpha", "ALPHA"};
    QTest::newRow("a record's line break in the part shown around a match far in")
        << "alpha" << false << false << QByteArray(5000, 'y') + "\r\n\r\nalpha" << 0 << QStringList{"alpha"};
}

void MatchHighlightTest::rangesFollowTheRunAndTheRow() {
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, termColumn);
    QFETCH(QByteArray, line);
    QFETCH(int, term);
    QFETCH(QStringList, matched);
    const QStringList terms{"alpha", "beta", "\u043C\u0438\u0440"};
    ResultsModel model;
    std::vector<std::string> termList;
    if (termColumn) {
        for (const QString& t : terms)
            termList.push_back(t.toStdString());
    }
    model.reset(true, true, termList);
    model.table().appendRow(model.table().addPath("/d/f.csv"), 3, line.toStdString(), static_cast<std::uint32_t>(term));
    model.publish();
    model.setMatchLocator(locatorFor(text.isEmpty(), text, terms, matchCase));
    model.setHighlightMatches(true);
    const int lineColumn = model.columnCount() - 1;
    const QVariant value = model.data(model.index(0, lineColumn), ResultsModel::MatchRangesRole);
    QVERIFY(value.isValid());
    // The ranges pick out the matches from the text the list shows, on one line.
    const QString shown = model.data(model.index(0, lineColumn)).toString();
    QVERIFY(!shown.contains(QLatin1Char('\n')) && !shown.contains(QLatin1Char('\r')));
    QStringList found;
    for (const auto& [start, length] : value.value<Ranges>())
        found << shown.mid(start, length);
    QCOMPARE(found, matched);
}

void MatchHighlightTest::rangesOnlyForTheLineWhileHighlighting() {
    ResultsModel model;
    model.reset(true, true);
    model.table().appendRow(model.table().addPath("/d/alpha.csv"), 1, "alpha");
    model.publish();
    model.setHighlightMatches(true);
    // No run yet: nothing to find.
    QVERIFY(!model.data(model.index(0, 2), ResultsModel::MatchRangesRole).isValid());
    model.setMatchLocator(locatorFor(false, "alpha", {}, false));
    QCOMPARE(model.data(model.index(0, 2), ResultsModel::MatchRangesRole).value<Ranges>(), (Ranges{{0, 5}}));
    for (int column : {0, 1})
        QVERIFY(!model.data(model.index(0, column), ResultsModel::MatchRangesRole).isValid());
    model.setHighlightMatches(false);
    QVERIFY(!model.data(model.index(0, 2), ResultsModel::MatchRangesRole).isValid());
    // Without the line there is nothing to draw on.
    model.setHighlightMatches(true);
    model.reset(false, true);
    model.table().appendRow(model.table().addPath("/d/alpha.csv"), 1, "alpha");
    model.publish();
    for (int column : {0, 1})
        QVERIFY(!model.data(model.index(0, column), ResultsModel::MatchRangesRole).isValid());
}

void MatchHighlightTest::paintsTheRangesOverTheText() {
    ResultsModel model;
    model.reset(true, false);
    const auto path = model.table().addPath("/d/f.csv");
    const QString plain = QStringLiteral("id 7, alpha and ALPHA, then z\u00FCrich");
    const QString tail = QStringLiteral("and then a line that goes on and on, for far longer than the column is wide, "
                                        "before its second alpha");
    model.table().appendRow(path, 1, plain.toStdString());
    model.table().appendRow(path, 2, (QStringLiteral("alpha, ") + tail).toStdString());
    model.table().appendRow(path, 3, "nothing here");
    model.publish();
    model.setMatchLocator(locatorFor(false, "alpha", {}, false));

    QTableView view;
    view.setItemDelegate(new ElidingDelegate(1, &view));
    view.setModel(&model);
    view.resize(700, 200);
    view.horizontalHeader()->resizeSection(0, 100);
    view.horizontalHeader()->resizeSection(1, 420);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Off: nothing is drawn in the match colour.
    QImage image = view.viewport()->grab().toImage();
    for (int row = 0; row < 3; ++row)
        QVERIFY(highlightedColumns(image, view.visualRect(model.index(row, 1))).isEmpty());

    model.setHighlightMatches(true);
    view.selectRow(0); // a selected row keeps its matches in view
    image = view.viewport()->grab().toImage();
    const QFontMetrics metrics(view.font());
    // Row 1: both matches, each as wide as its text and as far apart as the text between them.
    const QRect first = view.visualRect(model.index(0, 1));
    const auto runs = highlightedColumns(image, first);
    QCOMPARE(runs.size(), 2);
    const int alpha = metrics.horizontalAdvance(QStringLiteral("alpha"));
    const int between = metrics.horizontalAdvance(plain.left(16)) - metrics.horizontalAdvance(plain.left(6));
    QVERIFY2(qAbs(runs[0].second - alpha) <= 1, qPrintable(QString::number(runs[0].second)));
    QVERIFY2(qAbs(runs[1].second - metrics.horizontalAdvance(QStringLiteral("ALPHA"))) <= 1,
             qPrintable(QString::number(runs[1].second)));
    QVERIFY2(qAbs(runs[1].first - runs[0].first - between) <= 1, qPrintable(QString::number(runs[1].first)));
    // The text starts a few pixels into the cell, where the style puts it.
    const int lead = runs[0].first - first.left() - metrics.horizontalAdvance(plain.left(6));
    QVERIFY2(lead >= 0 && lead <= 8, qPrintable(QString::number(lead)));

    // Row 2: cut short, its second match lies past the ellipsis and is not drawn.
    const auto cut = highlightedColumns(image, view.visualRect(model.index(1, 1)));
    QCOMPARE(cut.size(), 1);
    QCOMPARE(cut[0].first, runs[0].first - metrics.horizontalAdvance(plain.left(6)));
    // Row 3: no match.
    QVERIFY(highlightedColumns(image, view.visualRect(model.index(2, 1))).isEmpty());

    // A match cut by the ellipsis keeps its visible part.
    view.horizontalHeader()->resizeSection(1, lead + metrics.horizontalAdvance(QStringLiteral("alp\u2026")) + 8);
    view.horizontalHeader()->setStretchLastSection(false);
    image = view.viewport()->grab().toImage();
    const QRect narrow = view.visualRect(model.index(1, 1));
    const auto part = highlightedColumns(image, narrow);
    QCOMPARE(part.size(), 1);
    QVERIFY(part[0].second > 0 && part[0].second < alpha);
}

void MatchHighlightTest::aMatchPastTheVisiblePartShowsAnExcerpt_data() {
    QTest::addColumn<int>("before"); // characters before the match
    QTest::newRow("past the column's end") << 300;
    QTest::newRow("past what the list shows of a line") << 2 * ResultsModel::kMatchRangesLimit;
}

void MatchHighlightTest::aMatchPastTheVisiblePartShowsAnExcerpt() {
    QFETCH(int, before);
    ResultsModel model;
    model.reset(true, false);
    const auto path = model.table().addPath("/d/f.csv");
    QString line;
    while (line.size() < before)
        line += QStringLiteral("word ");
    line += QStringLiteral("alpha and the rest");
    model.table().appendRow(path, 1, line.toStdString());
    model.table().appendRow(path, 2, "alpha first, then more words");
    model.publish();
    model.setMatchLocator(locatorFor(false, "alpha", {}, false));
    model.setHighlightMatches(true);

    QTableView view;
    view.setItemDelegate(new ElidingDelegate(1, &view));
    view.setModel(&model);
    view.resize(600, 200);
    view.horizontalHeader()->resizeSection(0, 100);
    view.horizontalHeader()->resizeSection(1, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.viewport()->grab().toImage();
    const QFontMetrics metrics(view.font());
    const QRect cell = view.visualRect(model.index(0, 1));
    // The match shows whole, led by the ellipsis and a little of the text before it.
    const auto runs = highlightedColumns(image, cell);
    QCOMPARE(runs.size(), 1);
    QVERIFY2(qAbs(runs[0].second - metrics.horizontalAdvance(QStringLiteral("alpha"))) <= 1,
             qPrintable(QString::number(runs[0].second)));
    const int shift = runs[0].first - cell.left();
    QVERIFY2(shift > metrics.horizontalAdvance(QStringLiteral("\u2026 word ")) && shift < cell.width() / 2,
             qPrintable(QString::number(shift)));
    // A match in view stays where it is.
    const auto second = highlightedColumns(image, view.visualRect(model.index(1, 1)));
    QCOMPARE(second.size(), 1);
    QVERIFY(second[0].first - cell.left() < 10);
}

void MatchHighlightTest::excerptsStartNearTheFirstMatch() {
    using Excerpt = ElidingDelegate::Excerpt;
    const auto excerpt = [](const QString& text, const Ranges& ranges, int visible) {
        const Excerpt e = ElidingDelegate::excerptAround(text, ranges, visible);
        return std::make_pair(e.text, e.ranges);
    };
    // From the start of a word within a third of the visible width before the match.
    QCOMPARE(excerpt(QStringLiteral("one two three four alpha five alpha"), {{19, 5}, {30, 5}}, 15),
             std::make_pair(QStringLiteral("\u2026 four alpha five alpha"), Ranges{{7, 5}, {18, 5}}));
    // Within a long word: as many characters as a third of the width.
    QCOMPARE(excerpt(QStringLiteral("xxxxxxxxxxxxalpha"), {{12, 5}}, 9),
             std::make_pair(QStringLiteral("\u2026 xxxalpha"), Ranges{{5, 5}}));
    // A character of two UTF-16 units is not split.
    QCOMPARE(excerpt(QStringLiteral("aaaa\U0001F600alpha"), {{6, 5}}, 3),
             std::make_pair(QStringLiteral("\u2026 \U0001F600alpha"), Ranges{{4, 5}}));
}

// A line of megabytes is cut to what a column can show before the style lays any of it out,
// whether matches are highlighted or not, and so is a long cell of any model.
void MatchHighlightTest::longCellsAreCutBeforeLayout() {
    const std::string huge = std::string(3'000'000, 'x') + " alpha";
    ResultsModel model;
    model.reset(true, false);
    const auto path = model.table().addPath("/d/f.csv");
    model.table().appendRow(path, 1, huge);
    model.table().appendRow(path, 2, "alpha " + huge);
    model.publish();
    model.setMatchLocator(locatorFor(false, "alpha", {}, false));
    QVERIFY(model.data(model.index(0, 1)).toString().size() <= ResultsModel::kMatchRangesLimit + 1);
    QCOMPARE(model.data(model.index(1, 1), Qt::ToolTipRole).toString().size(), 2001);
    QCOMPARE(model.cellText(0, 1).size(), qsizetype(huge.size()));
    QStandardItemModel other(1, 1);
    other.setItem(0, 0, new QStandardItem(QString::fromStdString(huge)));

    for (bool highlight : {false, true}) {
        model.setHighlightMatches(highlight);
        for (QAbstractItemModel* shown : {static_cast<QAbstractItemModel*>(&model),
                                          static_cast<QAbstractItemModel*>(&other)}) {
            RecordingStyle style;
            QTableView view;
            view.setStyle(&style);
            view.setItemDelegate(new ElidingDelegate(shown == &model ? 1 : 0, &view));
            view.setModel(shown);
            view.resize(600, 200);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            view.viewport()->grab();
            QVERIFY(style.longest > 0);
            QVERIFY2(style.longest <= ResultsModel::kMatchRangesLimit + 2, qPrintable(QString::number(style.longest)));
        }
    }
}

void MatchHighlightTest::inAColumnOnlyItsFieldIsHighlighted() {
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write");
        return dir.filePath(name).toStdString();
    };
    const std::string commas = write(QStringLiteral("c.csv"), "id,Name,Note\n");
    const std::string semis = write(QStringLiteral("s.csv"), "\xEF\xBB\xBFnote;x\n");
    const std::string other = write(QStringLiteral("o.csv"), "id,city\n");
    ResultsModel model;
    model.reset(true, false);
    auto& table = model.table();
    table.appendRow(table.addPath(commas), 2, "alpha,alpha \xC3\xA9 ALPHA,\"alpha, alpha\"");
    table.appendRow(table.addPath(semis), 2, "\"x;alpha\"\"\";alpha;alpha");
    table.appendRow(table.addPath(commas), 3, "alpha, no third field");
    table.appendRow(table.addPath(other), 2, "alpha,alpha");
    model.publish();
    gs::search::SearchOptions options;
    options.text = "alpha";
    options.column = "note";
    model.setMatchLocator(std::make_shared<const gs::search::MatchLocator>(gs::search::MatchLocator::forSearch(options)));
    model.setHighlightMatches(true);
    const auto ranges = [&](int row) { return model.data(model.index(row, 1), ResultsModel::MatchRangesRole).value<Ranges>(); };
    QCOMPARE(ranges(0), (Ranges{{21, 5}, {28, 5}}));
    QCOMPARE(ranges(1), (Ranges{{3, 5}}));
    // No field of that column on the line, or no such column in the file: every match is drawn.
    QCOMPARE(ranges(2), (Ranges{{0, 5}}));
    QCOMPARE(ranges(3), (Ranges{{0, 5}, {6, 5}}));
    // Without a column, every match.
    options.column.clear();
    model.setMatchLocator(std::make_shared<const gs::search::MatchLocator>(gs::search::MatchLocator::forSearch(options)));
    QCOMPARE(ranges(0), (Ranges{{0, 5}, {6, 5}, {14, 5}, {21, 5}, {28, 5}}));
}

void MatchHighlightTest::optionIsStoredAndKeepsTheRunsCaseRule() {
    HighlightFixture f;
    const QString file = writeFile(f.dir.filePath(QStringLiteral("a.csv")), "id,name\n1,Alpha and alpha\n");
    f.store(SettingKey::Text1, QStringLiteral("alpha"));
    f.store(SettingKey::Check2, QStringLiteral("1"));
    f.open();
    auto* box = f.find<QCheckBox>("CheckHighlight");
    QCOMPARE(box->text(), QStringLiteral("Highlight matches"));
    QVERIFY(!box->isChecked()); // off by default
    f.window->fileListModel().append({file});
    QVERIFY(f.runToDone());
    ResultsModel& model = f.window->resultsModel();
    const QModelIndex line = model.index(0, 1);
    QVERIFY(!model.data(line, ResultsModel::MatchRangesRole).isValid());

    // Ticked after the run: its rows are drawn highlighted at once, ignoring case as the run did.
    f.click("CheckHighlight");
    QCOMPARE(f.settings->value(SettingKey::HighlightMatches), QStringLiteral("1"));
    QCOMPARE(model.data(line, ResultsModel::MatchRangesRole).value<Ranges>(), (Ranges{{2, 5}, {12, 5}}));
    // "Match case" ticked now belongs to the next run, not to the rows shown.
    f.click("Check4");
    QCOMPARE(model.data(line, ResultsModel::MatchRangesRole).value<Ranges>(), (Ranges{{2, 5}, {12, 5}}));
    QVERIFY(f.runToDone());
    QCOMPARE(model.data(model.index(0, 1), ResultsModel::MatchRangesRole).value<Ranges>(), (Ranges{{12, 5}}));

    // Kept for the next start; a value it cannot read leaves it off, quietly.
    f.reopen();
    QVERIFY(f.find<QCheckBox>("CheckHighlight")->isChecked());
    f.click("CheckHighlight");
    QCOMPARE(f.settings->value(SettingKey::HighlightMatches), QStringLiteral("0"));
    f.store(SettingKey::HighlightMatches, QStringLiteral("yes"));
    f.reopen();
    QVERIFY(!f.find<QCheckBox>("CheckHighlight")->isChecked());
    QVERIFY(f.dialogs.calls.isEmpty());
}

QTEST_MAIN(MatchHighlightTest)
#include "MatchHighlightTest.moc"
