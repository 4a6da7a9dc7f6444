#pragma once

#include "RecordingLauncher.h"
#include "ScriptedDialogService.h"
#include "services/AppSettings.h"
#include "app/MainWindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// A main window on a settings file in a temporary folder, with scripted dialogs and a recording
// launcher. open() runs the start-up; reopen() closes the window and starts a new one on the same
// settings, as a restart of the program would.
struct WindowHarness {
    QTemporaryDir dir;
    QString settingsFile = dir.filePath(QStringLiteral("settings.ini"));
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(settingsFile);
    ScriptedDialogService dialogs;
    RecordingLauncher launcher;
    QString programFolder = dir.filePath(QStringLiteral("program"));
    std::function<double()> random = [] { return 0.5; }; // never the web-site visit
    std::unique_ptr<MainWindow> window;

    MainWindow& open() {
        window = std::make_unique<MainWindow>(MainWindowServices{*settings, dialogs, launcher, programFolder, random});
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
        return *window;
    }
    MainWindow& reopen() {
        window.reset();
        dialogs.clear();
        return open();
    }

    template <typename T> T* find(const char* name) const {
        T* child = window->findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qFatal("no control named %s", name);
        return child;
    }
    QAbstractButton* button(int number) const {
        return find<QAbstractButton>(QStringLiteral("PushButton%1").arg(number).toLatin1().constData());
    }
    // Clicks a control; check boxes and option buttons on their indicator (their text may end before
    // the middle of the widget).
    void click(const char* name) const {
        QWidget* w = find<QWidget>(name);
        const bool indicator = w->inherits("QCheckBox") || w->inherits("QRadioButton");
        QTest::mouseClick(w, Qt::LeftButton, {}, indicator ? QPoint(8, w->height() / 2) : w->rect().center());
    }
    void click(int number) const { QTest::mouseClick(button(number), Qt::LeftButton); }
};

// The entries of a combo box, in order.
inline QStringList comboEntries(const QComboBox* combo) {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}
