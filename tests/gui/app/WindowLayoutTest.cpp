// The window as a desktop user meets it: columns that fill the lists, paths cut in the middle, the
// whole cell on hover, the splitter between the lists, the Tab order and the keys of the search.

#include "TestFiles.h"
#include "WindowHarness.h"
#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"
#include "services/AppSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QToolTip>
#include <QTreeView>

namespace {

// A paint device that keeps the texts drawn on it, so that a test can read what a view painted.
class TextRecorder : public QPaintDevice {
public:
    QStringList texts;

    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 4000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 1;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(QStringList& texts) : QPaintEngine(AllFeatures), m_texts(texts) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { m_texts << item.text(); }
        Type type() const override { return User; }

    private:
        QStringList& m_texts;
    };
    mutable Engine m_engine{texts};
};

// What the widget paints, as the texts drawn.
QStringList paintedTexts(QWidget* widget) {
    QPicture picture;
    widget->render(&picture);
    TextRecorder recorder;
    QPainter painter(&recorder);
    picture.play(&painter);
    return recorder.texts;
}

QString toolTipAt(QAbstractItemView* view, const QPoint& pos) {
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

struct LayoutFixture : WindowHarness {
    QString longPath;

    LayoutFixture() {
        const QString folder = dir.filePath(QStringLiteral("a rather long folder name/that goes on and on/and on"));
        QDir().mkpath(folder);
        longPath = writeFile(folder + QStringLiteral("/customers-region-12.csv"), "id,city\n1,Springfield\n");
        settings->setValue(SettingKey::Text1, QStringLiteral("Springfield"));
        settings->setValue(SettingKey::Check2, QStringLiteral("1"));
        settings->setValue(SettingKey::Check3, QStringLiteral("1"));
    }
    int doneCount() const { return static_cast<int>(dialogs.messages().count(QStringLiteral("Done."))); }
};

} // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void columnsFillTheListsAndPathsKeepTheirFileName();
    void hoverShowsTheWholeCell();
    void splitterSharesTheHeightOfTheLists();
    void tabFollowsTheWindowTopToBottom();
    void enterStartsAndEscapeStops();
    void ctrlCCopiesTheSelectedRow();
};

void WindowLayoutTest::columnsFillTheListsAndPathsKeepTheirFileName() {
    LayoutFixture f;
    f.open();
    f.window->fileListModel().append(f.longPath);
    f.click(1);
    QTRY_COMPARE(f.doneCount(), 1);

    auto* results = f.find<QTableView>("ListView2");
    QHeaderView* header = results->horizontalHeader();
    QCOMPARE(header->count(), 3);
    // The first columns keep their starting widths; the last fills the rest of the list.
    QCOMPARE(header->sectionSize(0), f.window->twipsToPixels(f.window->resultsModel().widthTwips(0)));
    QCOMPARE(header->length(), results->viewport()->width());
    QVERIFY(header->sectionSize(2) > f.window->twipsToPixels(f.window->resultsModel().widthTwips(2)));
    // A column can still be widened past the list's edge.
    header->resizeSection(0, results->viewport()->width() * 2);
    QTRY_VERIFY(results->horizontalScrollBar()->maximum() > 0);

    auto* files = f.find<QTreeView>("ListView1");
    QCOMPARE(files->header()->length(), files->viewport()->width());

    // Narrow path columns: the painted path is cut in the middle, so the file name shows.
    header->resizeSection(0, 300);
    files->resize(360, files->height());
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(results), static_cast<QAbstractItemView*>(files)}) {
        const QStringList painted = paintedTexts(view->viewport());
        const auto cut = std::find_if(painted.begin(), painted.end(), [](const QString& text) {
            return text.contains(QChar(0x2026)) && text.endsWith(QStringLiteral("/customers-region-12.csv"));
        });
        QVERIFY2(cut != painted.end(), qPrintable(painted.join(QStringLiteral(" | "))));
    }
}

void WindowLayoutTest::hoverShowsTheWholeCell() {
    LayoutFixture f;
    f.open();
    f.window->fileListModel().append(f.longPath);
    f.click(1);
    QTRY_COMPARE(f.doneCount(), 1);

    auto* results = f.find<QTableView>("ListView2");
    results->horizontalHeader()->resizeSection(0, 120);
    const QPoint pathCell = results->visualRect(f.window->resultsModel().index(0, 0)).center();
    QCOMPARE(toolTipAt(results, pathCell), f.longPath);
    const QPoint lineCell = results->visualRect(f.window->resultsModel().index(0, 2)).center();
    QCOMPARE(toolTipAt(results, lineCell), QStringLiteral("1,Springfield"));
    // Below the rows the list's own hover text stays.
    const QPoint empty(10, results->viewport()->height() - 5);
    QVERIFY(!results->indexAt(empty).isValid());
    QCOMPARE(toolTipAt(results, empty), results->toolTip());
    QVERIFY(results->toolTip().startsWith(QStringLiteral("Double-click item")));
}

void WindowLayoutTest::splitterSharesTheHeightOfTheLists() {
    LayoutFixture f;
    f.open();
    auto* files = f.find<QTreeView>("ListView1");
    auto* results = f.find<QTableView>("ListView2");
    auto* splitter = f.window->findChild<QSplitter*>();
    QVERIFY(splitter);
    QVERIFY(splitter->widget(0)->isAncestorOf(files));
    QVERIFY(splitter->widget(1)->isAncestorOf(results));
    const int filesBefore = files->height();
    const int resultsBefore = results->height();
    QList<int> sizes = splitter->sizes();
    sizes[0] += 30; // within the room the results pane's button column leaves
    sizes[1] -= 30;
    splitter->setSizes(sizes);
    QTRY_COMPARE(files->height(), filesBefore + 30);
    QCOMPARE(results->height(), resultsBefore - 30);

    // Growing the window gives the room to the lists; the option frames keep their height.
    auto* options = f.find<QWidget>("Frame2");
    const int optionsHeight = options->height();
    f.window->resize(f.window->width() + 200, f.window->height() + 200);
    QTRY_VERIFY(files->height() + results->height() >= filesBefore + resultsBefore + 190);
    QCOMPARE(options->height(), optionsHeight);
}

void WindowLayoutTest::tabFollowsTheWindowTopToBottom() {
    LayoutFixture f;
    f.open();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.find<QWidget>("ListView1")->setFocus();
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 38; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    // Of the two option buttons only the chosen one takes part in the Tab order.
    const QStringList expected{
        "ListView1",    "PushButton3",     "PushButton4",  "ButtonScanFilters",
        "PushButton5",  "PushButton9",     "PushButton10",
        "PushButton7",  "Option3",         "Text1",        "Combo1",           "PushButton18",     "PushButton19",
        "PushButton20", "PushButton22",    "InColumn",     "TextWhere",        "Check2",           "Check3",
        "Check4",       "CheckWholeWords", "CheckRegex",   "CheckMatchedTerm", "CheckHighlight",   "CheckArchives",
        "PushButton1",
        "ListView2",    "PushButton2",     "PushButton8",  "PushButton14",     "CheckSplitFields", "PushButton15",
        "PushButton16", "PushButton17",    "PushButton11", "PushButton6",      "PushButton12",     "PushButton13",
        "ListView1"};
    QCOMPARE(visited, expected);
}

void WindowLayoutTest::enterStartsAndEscapeStops() {
    LayoutFixture f;
    const QString missing = f.dir.filePath(QStringLiteral("missing.csv"));
    const QString later = writeFile(f.dir.filePath(QStringLiteral("later.csv")), "Springfield\n");
    f.open();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.window->fileListModel().append(QStringList{f.longPath, missing, later});
    bool stoppedByEscape = false;
    f.dialogs.onMessage = [&](const ScriptedDialogService::Call& call) {
        if (call.title != QLatin1String("Application Error"))
            return;
        // The run waits on the unreadable file: Enter does not stop it, Escape does.
        auto* text1 = f.find<QLineEdit>("Text1");
        QTest::keyClick(text1, Qt::Key_Return);
        QCOMPARE(f.button(1)->text(), QStringLiteral("Stop"));
        QTest::keyClick(text1, Qt::Key_Escape);
        stoppedByEscape = f.button(1)->text() == QLatin1String("Start Finding");
    };
    auto* text1 = f.find<QLineEdit>("Text1");
    text1->setFocus();
    QTest::keyClick(text1, Qt::Key_Return);
    QTRY_COMPARE(f.doneCount(), 1);
    QVERIFY(stoppedByEscape);
    QCOMPARE(f.window->resultsModel().rowCount(), 1); // later.csv was not read

    // Escape with no search running does nothing.
    QTest::keyClick(text1, Qt::Key_Escape);
    QTest::qWait(50);
    QCOMPARE(f.doneCount(), 1);
}

void WindowLayoutTest::ctrlCCopiesTheSelectedRow() {
    LayoutFixture f;
    const QString second = writeFile(f.dir.filePath(QStringLiteral("b.csv")), "x\n  Springfield  \n");
    f.open();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.window->fileListModel().append(QStringList{f.longPath, second});
    f.click(1);
    QTRY_COMPARE(f.doneCount(), 1);
    QApplication::clipboard()->setText(QStringLiteral("before"));

    auto* results = f.find<QTableView>("ListView2");
    results->setFocus();
    // Nothing selected: the clipboard keeps what it holds.
    QTest::keySequence(results, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    // The selected row in the clipboard copy's layout: TABs between cells, the last cell without its
    // trailing blanks, CR LF; no message box.
    results->selectRow(1);
    QTest::keySequence(results, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), second + QStringLiteral("\t2\t  Springfield\r\n"));
    QCOMPARE(f.dialogs.messages(), QStringList{QStringLiteral("Done.")});
}

QTEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
