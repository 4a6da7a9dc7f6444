// export_shots OUTDIR [ROWS]: saves pictures of the window while the results are saved as a text
// file (a million rows by default) and of the overwrite question, as the real message box shows it.
// Not a test; run by hand (offscreen or on a display).

#include "RecordingLauncher.h"
#include "app/MainWindow.h"
#include "app/TextProgressBar.h"
#include "results/ResultTable.h"
#include "results/ResultsCommands.h"
#include "results/ResultsModel.h"
#include "services/AppSettings.h"
#include "services/DialogService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Real message boxes, each pictured with the window behind it and then answered; the save dialog
// answers with a fixed name.
class ShotDialogs final : public DialogService {
public:
    // A placeholder for the window is filled in once it exists; message boxes are parented to it
    // and pictured over it.
    ShotDialogs(QString out, QString target) : m_out(std::move(out)), m_target(std::move(target)) {}
    QWidget* window = nullptr;
    int done = 0;

    // Counts each "Done." message it shows.
    void message(const QString& text, const QString& title, Icon) override {
        if (text == QLatin1String("Done."))
            ++done;
        show(QMessageBox::NoIcon, titleOr(title), text, QMessageBox::Ok, QStringLiteral("message"));
    }
    // Only a press of Yes counts as consent; the timer below always answers Yes when Yes is
    // offered.
    bool question(const QString& text, const QString& title) override {
        return show(QMessageBox::NoIcon, titleOr(title), text, QMessageBox::Yes | QMessageBox::No,
                    QStringLiteral("overwrite-question")) == QMessageBox::Yes;
    }
    QString input(const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return m_target; }
    QString pickFolder(const QString&, const QString&) override { return {}; }

private:
    int show(QMessageBox::Icon icon, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
             const QString& name) {
        QMessageBox box(icon, title, text, buttons, window);
        // After 300 ms the box has been laid out and painted, so grabbing both widgets gives a
        // finished picture.
        QTimer::singleShot(300, &box, [&] {
            // The box over the middle of the window, as a desktop would place it.
            QPixmap shot = window->grab();
            QPainter painter(&shot);
            const QPixmap boxShot = box.grab();
            // Integer halves of the size difference centre the box; for example, an 800-pixel
            // window and a 300-pixel box give an x offset of 250.
            painter.drawPixmap((shot.width() - boxShot.width()) / 2, (shot.height() - boxShot.height()) / 2, boxShot);
            painter.end();
            shot.save(m_out + QLatin1Char('/') + name + QStringLiteral(".png"));
            // Closing the box ends the nested loop started by exec below, and its return value
            // becomes the answer.
            box.done(buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok);
        });
        return box.exec();
    }

    QString m_out;
    QString m_target;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The output folder defaults to the working folder. A row count that does not parse becomes 0
    // through toInt, giving an empty table.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const int rows = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 1000000;
    QDir().mkpath(out);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("results.txt"));
    // An existing file at the save target makes the export meet the overwrite question, which is
    // then pictured.
    QFile existing(target);
    existing.open(QIODevice::WriteOnly);
    existing.write("an older results file\r\n");
    existing.close();

    AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    ShotDialogs dialogs(out, target);
    RecordingLauncher launcher;
    MainWindow window(
        MainWindowServices{settings, dialogs, launcher, dir.filePath(QStringLiteral("program")), [] { return 0.5; }});
    dialogs.window = &window;
    window.show();

    ResultsModel& model = window.resultsModel();
    model.reset(true, true);
    auto& table = model.table();
    const char* towns[] = {"Springfield", "Shelbyville", "Ogdenville", "Capital City", "North Haverbrook"};
    std::uint32_t path = 0;
    for (int i = 0; i < rows; ++i) {
        if (i % 5000 == 0)
            path = table.addPath(QStringLiteral("/home/ana/exports/customers-region-%1.csv")
                                     .arg(i / 5000 + 1, 3, 10, QLatin1Char('0'))
                                     .toStdString());
        table.appendRow(path, static_cast<std::uint64_t>(i % 5000 + 2),
                        QStringLiteral("%1,Customer %1,customer%1@example.com,%2,2024-03-14,%3.50")
                            .arg(i)
                            .arg(QString::fromLatin1(towns[i % 5]))
                            .arg(i % 900)
                            .toStdString());
    }
    // Rows appended to the table reach the views only when published.
    model.publish();

    auto* bar = window.findChild<TextProgressBar*>(QStringLiteral("ProgressBar1"));
    // The export is started 300 ms after the event loop runs, so the window is shown and laid out
    // first.
    QTimer::singleShot(300, [&] {
        window.findChild<QAbstractButton*>(QStringLiteral("PushButton2"))->click();
        // During the export: once the bar is past the measuring pass.
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            // A 5 ms poll catches the bar between 40 and 90, saves one picture, and stops, so only
            // one shot is taken.
            if (bar->value() >= 40 && bar->value() < 90) {
                window.grab().save(out + QStringLiteral("/during-export.png"));
                poll->stop();
            }
        });
        poll->start(5);
        // The application quits 100 ms after the command finishes, letting the final message and
        // repaint complete first.
        QObject::connect(&window.resultsCommands(), &ResultsCommands::commandFinished,
                         [&] { QTimer::singleShot(100, [&] { QApplication::quit(); }); });
    });
    return QApplication::exec();
}
