// window_shots OUTDIR [WIDTH HEIGHT] [--dark] [--terms] [--highlight] [--long-lines] [--regex] [--records]
// [--scan-filters]: saves
// pictures of the main window at rest, during a search and after it, for looking at the layout; --dark paints it
// with a dark palette, as a dark desktop theme would; --terms searches for the terms, with the Term column;
// --highlight draws the matches highlighted, ignoring case, with a row selected; --long-lines puts
// long notes that name a town before the city column; --regex searches for patterns; --records searches
// with a condition alone for records whose quoted notes hold line breaks (CR LF and LF), with
// --highlight beside the search text; --scan-filters sets two scan filters and pictures their dialog
// too. Not a test; run by
// hand (offscreen or on a display, QT_SCALE_FACTOR=2 for a high-density screen).

#include "WindowHarness.h"
#include "app/QtDialogService.h"
#include "services/AppSettings.h"
#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {

// Grabs the next modal box once it is open, then closes it.
void grabNextModal(const QString& file) {
    QTimer::singleShot(300, [file] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->grab().save(file);
            modal->close();
        }
    });
}

// The user guide (F1), an input box with a prompt of several lines and a message box whose title is
// longer than its text, each drawn by the program's own dialogs.
void extraShots(QWidget& window, const QString& out, bool scanFilters) {
    if (scanFilters) {
        grabNextModal(out + QStringLiteral("/scanfilters.png"));
        window.findChild<QPushButton*>(QStringLiteral("ButtonScanFilters"))->click();
    }
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&window, &f1);
    if (QWidget* guide = window.findChild<QWidget*>(QStringLiteral("UserGuide"))) {
        QApplication::processEvents();
        guide->grab().save(out + QStringLiteral("/guide.png"));
        guide->close();
    }
    QtDialogService dialogs(&window);
    dialogs.setApplicationTitle(QStringLiteral("Gridsleuth"));
    grabNextModal(out + QStringLiteral("/input.png"));
    dialogs.input(QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt files, etc.)"),
                  QStringLiteral("csv"));
    grabNextModal(out + QStringLiteral("/message.png"));
    dialogs.message(QStringLiteral("Done."), QStringLiteral("Application Error: a title longer than the text"));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments();
    if (args.removeAll(QStringLiteral("--dark")) > 0) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(45, 45, 48));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(30, 30, 32));
        dark.setColor(QPalette::AlternateBase, QColor(40, 40, 44));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::Button, QColor(55, 55, 60));
        dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        dark.setColor(QPalette::ToolTipBase, QColor(55, 55, 60));
        dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
        QApplication::setPalette(dark);
    }
    const bool terms = args.removeAll(QStringLiteral("--terms")) > 0;
    const bool highlight = args.removeAll(QStringLiteral("--highlight")) > 0;
    const bool regex = args.removeAll(QStringLiteral("--regex")) > 0;
    const bool longLines = args.removeAll(QStringLiteral("--long-lines")) > 0;
    const bool records = args.removeAll(QStringLiteral("--records")) > 0;
    const bool scanFilters = args.removeAll(QStringLiteral("--scan-filters")) > 0;
    argc = static_cast<int>(args.size());
    const QString out = argc > 1 ? args.at(1) : QStringLiteral(".");
    QDir().mkpath(out);
    WindowHarness h;
    h.settings->setValue(SettingKey::Text1, QStringLiteral("Springfield"));
    h.settings->setValue(SettingKey::FindSets, QStringLiteral("::Springfield::Shelbyville::Ogdenville"));
    h.settings->setValue(SettingKey::Check2, QStringLiteral("1"));
    h.settings->setValue(SettingKey::Check3, QStringLiteral("1"));
    h.settings->setValue(SettingKey::InColumn, QStringLiteral("city"));
    if (terms) {
        h.settings->setValue(SettingKey::Option3, QStringLiteral("False"));
        h.settings->setValue(SettingKey::Option4, QStringLiteral("True"));
        h.settings->setValue(SettingKey::MatchedTerm, QStringLiteral("1"));
    }
    if (highlight) {
        h.settings->setValue(SettingKey::HighlightMatches, QStringLiteral("1"));
        h.settings->setValue(SettingKey::Text1, QStringLiteral("springfield"));
        h.settings->setValue(SettingKey::FindSets, QStringLiteral("::SPRINGFIELD::ville::Ogdenville"));
    }
    if (regex) {
        h.settings->setValue(SettingKey::Regex, QStringLiteral("1"));
        h.settings->setValue(SettingKey::Text1, QStringLiteral("^S[a-z]+field$"));
        h.settings->setValue(SettingKey::FindSets, QStringLiteral("::^spring::[a-z]ville$::Ogden\\w+"));
    }
    if (records) {
        if (!highlight)
            h.settings->setValue(SettingKey::Text1, QString());
        h.settings->setValue(SettingKey::InColumn, QString());
        h.settings->setValue(SettingKey::Where, QStringLiteral("city:Springfield AND balance>850"));
    }
    if (scanFilters) {
        h.settings->setValue(SettingKey::ScanExclude, QStringLiteral("*-old.csv\nbackup/*"));
        h.settings->setValue(SettingKey::ScanNewer, QStringLiteral("2024-01-01"));
    }
    h.open();
    h.window->resize(argc > 3 ? args.at(2).toInt() : 1040, argc > 3 ? args.at(3).toInt() : 800);

    QStringList files;
    const char* towns[] = {"Springfield", "Shelbyville", "Ogdenville", "Capital City", "North Haverbrook"};
    for (int f = 0; f < 12; ++f) {
        const QString path =
            h.dir.filePath(QStringLiteral("customers-region-%1.csv").arg(f + 1, 2, 10, QLatin1Char('0')));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(longLines || records ? "id,name,notes,city,joined,balance\n" : "id,name,email,city,joined,balance\n");
        // Long notes that name a town too: the city column lies past what the list shows.
        const QString notes =
            QStringLiteral("\"Called about the delivery to the Springfield depot, then again, \"\"twice\"\", to confirm"
                           " the address; the parcel was sent on via Capital City and arrived late.\"");
        for (int i = 1; i < 4000; ++i) {
            file.write(QStringLiteral("%1,Customer %1,%7,%2,2024-%3-%4,%5.%6\n")
                           .arg(i + f * 10000)
                           .arg(QString::fromLatin1(towns[(i * 7 + f) % 5]))
                           .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                           .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                           .arg(i % 900)
                           .arg(i % 100, 2, 10, QLatin1Char('0'))
                           .arg(records ? (i % 2 ? QStringLiteral("\"Called twice,\r\nthen sent on\"")
                                                 : QStringLiteral("\"Left at\nthe depot\""))
                                : longLines ? notes
                                            : QStringLiteral("customer%1@example.com").arg(i + f * 10000))
                           .toUtf8());
        }
        files << path;
        if (f == 5)
            files << h.dir.filePath(QStringLiteral("archived-region.csv")); // missing: the run pauses on it
    }
    h.window->fileListModel().append(files);

    QTimer::singleShot(300, [&] {
        h.window->grab().save(out + QStringLiteral("/rest.png"));
        h.dialogs.onMessage = [&](const ScriptedDialogService::Call& call) {
            if (call.title == QLatin1String("Application Error")) {
                QApplication::processEvents();
                h.window->grab().save(out + QStringLiteral("/during.png"));
            } else if (call.text == QLatin1String("Done.")) {
                QTimer::singleShot(200, [&] {
                    if (highlight)
                        h.window->findChild<QTableView*>(QStringLiteral("ListView2"))->selectRow(1);
                    h.window->grab().save(out + QStringLiteral("/after.png"));
                    extraShots(*h.window, out, scanFilters);
                    QApplication::quit();
                });
            }
        };
        h.click(1);
    });
    return QApplication::exec();
}
