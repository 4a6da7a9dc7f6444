#pragma once

#include "services/DialogService.h"
#include "services/Launcher.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Dialogs for a benchmark: every box is answered at once and nothing is shown. Messages go to
// onMessage, questions get questionAnswer, input boxes inputAnswer, file and folder dialogs nothing.
class BenchDialogs final : public DialogService {
public:
    std::function<void(const QString& text)> onMessage;
    bool questionAnswer = false;
    QString inputAnswer;

    void message(const QString& text, const QString&, Icon) override {
        if (onMessage)
            onMessage(text);
    }
    bool question(const QString&, const QString&) override { return questionAnswer; }
    QString input(const QString&, const QString&, const QString&) override { return inputAnswer; }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }
};

// A launcher that opens nothing.
class NoLauncher final : public Launcher {
public:
    bool openPath(const QString&) override { return false; }
    bool openUrl(const QUrl&) override { return false; }
};
