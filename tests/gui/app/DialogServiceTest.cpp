// The dialog service: filters in the program's "Name|pattern|" form become Qt filters, and the Qt
// implementation's boxes carry the application title and give back what the user chose.

#include "app/QtDialogService.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Acts on the next modal box once it is open; closes anything left open so a failing test cannot hang.
void whenModal(std::function<void(QWidget*)> act) {
    // Polls every 10 ms for a modal widget. The counter is shared, so every copy of the lambda
    // counts the same tries. After 200 tries without one, the timer stops without acting. Call it
    // before the blocking dialog call: the dialog's own event loop is what fires the timer.
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal) {
            // The timer stops and is deleted later before act runs, so act is called at most once.
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (++*tries > 200) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

} // namespace

class DialogServiceTest : public QObject {
    Q_OBJECT
private slots:
    void filtersBecomeQtFilters_data();
    void filtersBecomeQtFilters();
    void qtBoxesCarryTheTitleAndAnswer();
    void saveDialogLeavesTheOverwriteQuestionToTheProgram();
    void inputBoxShowsThePromptsLines();
    void longTitlesAreNotCut();
};

// Each pair of "|"-separated fields (name, then patterns) gives one Qt filter, and the pairs are
// joined with ";;". "*.*" becomes "*", a ";" between patterns becomes a space, and a missing final
// bar or an empty filter is accepted.
void DialogServiceTest::filtersBecomeQtFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    QTest::newRow("text and all") << "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|"
                                  << "Text Files (*.txt);;All Files (*)";
    QTest::newRow("csv without trailing bar") << "CSV Files (*.csv)|*.csv"
                                              << "CSV Files (*.csv)";
    QTest::newRow("several patterns") << "Lists|*.txt;*.lst|"
                                      << "Lists (*.txt *.lst)";
    QTest::newRow("empty") << ""
                           << "";
}

void DialogServiceTest::filtersBecomeQtFilters() {
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QCOMPARE(DialogService::toQtFilter(filter), qt);
}

// Each check arms whenModal before the blocking call it answers. A message box carries the
// application title, while a question shows its own title when one is given.
void DialogServiceTest::qtBoxesCarryTheTitleAndAnswer() {
    QtDialogService dialogs;
    dialogs.setApplicationTitle(QStringLiteral("Gridsleuth"));

    QString title;
    QString text;
    whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        title = modal->windowTitle();
        text = box ? box->text() : QString();
        // Anything other than the expected box is closed, so the comparisons below fail instead of
        // the test hanging.
        if (box)
            box->button(QMessageBox::Ok)->click();
        else
            modal->close();
    });
    dialogs.message(QStringLiteral("Done."));
    QCOMPARE(title, QStringLiteral("Gridsleuth"));
    QCOMPARE(text, QStringLiteral("Done."));

    whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        title = modal->windowTitle();
        if (box && box->button(QMessageBox::Yes) && box->button(QMessageBox::No))
            box->button(QMessageBox::Yes)->click();
        else
            modal->close();
    });
    QVERIFY(dialogs.question(QStringLiteral("Sure?"), QStringLiteral("Own title")));
    QCOMPARE(title, QStringLiteral("Own title"));

    // The input box shows the default text in its line edit and returns what is typed there.
    whenModal([&](QWidget* modal) {
        title = modal->windowTitle();
        auto* edit = modal->findChild<QLineEdit*>();
        text = edit ? edit->text() : QString();
        if (edit)
            edit->setText(QStringLiteral("typed"));
        if (auto* input = qobject_cast<QInputDialog*>(modal))
            input->accept();
        else
            modal->close();
    });
    QCOMPARE(dialogs.input(QStringLiteral("Enter set:"), QStringLiteral("search for this")), QStringLiteral("typed"));
    QCOMPARE(text, QStringLiteral("search for this"));
    QCOMPARE(title, QStringLiteral("Gridsleuth"));

    // Closing the input box counts as cancelling, which gives an empty string.
    whenModal([](QWidget* modal) { modal->close(); }); // cancelled
    QCOMPARE(dialogs.input(QStringLiteral("Enter set:"), QStringLiteral("x")), QString());
}

// Expects the Qt file dialog to have DontConfirmOverwrite set, leaving the overwrite question to
// the program. A rejected dialog gives an empty path.
void DialogServiceTest::saveDialogLeavesTheOverwriteQuestionToTheProgram() {
    QtDialogService dialogs;
    bool asked = false;
    bool confirms = true;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        asked = dialog != nullptr;
        if (dialog) {
            confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            dialog->reject();
        } else {
            modal->close();
        }
    });
    QCOMPARE(dialogs.saveFile(QStringLiteral("Save"), QStringLiteral("Text Files (*.txt)|*.txt|")), QString());
    QVERIFY(asked);
    QVERIFY(!confirms);
}

void DialogServiceTest::inputBoxShowsThePromptsLines() {
    QtDialogService dialogs;
    QString shown;
    whenModal([&](QWidget* modal) {
        // The last non-empty label is taken as the prompt shown.
        for (QLabel* label : modal->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                shown = label->text();
        }
        modal->close();
    });
    // The prompt's CR, CR LF and LF each become one "\n" in the label.
    dialogs.input(QStringLiteral("Enter folder:\r\rfirst\r\nsecond\nthird"));
    QCOMPARE(shown, QStringLiteral("Enter folder:\n\nfirst\nsecond\nthird"));
}

void DialogServiceTest::longTitlesAreNotCut() {
    QtDialogService dialogs;
    const QString title = QStringLiteral("A title much longer than the text of the box, as error reports have");
    int width = 0;
    int needed = 0;
    // needed is measured once, in the message box's font, and is reused for the question box
    // below.
    whenModal([&](QWidget* modal) {
        width = modal->width();
        needed = modal->fontMetrics().horizontalAdvance(title);
        modal->close();
    });
    dialogs.message(QStringLiteral("Done."), title);
    QVERIFY2(width > needed, qPrintable(QStringLiteral("%1 <= %2").arg(width).arg(needed)));
    whenModal([&](QWidget* modal) {
        width = modal->width();
        modal->close();
    });
    dialogs.question(QStringLiteral("Sure?"), title);
    QVERIFY2(width > needed, qPrintable(QStringLiteral("%1 <= %2").arg(width).arg(needed)));
}

QTEST_MAIN(DialogServiceTest)
#include "DialogServiceTest.moc"
