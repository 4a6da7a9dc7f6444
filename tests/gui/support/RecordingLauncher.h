#pragma once

#include "services/Launcher.h"

#include <QList>
#include <QStringList>
#include <QUrl>

// A launcher for tests: records what it was asked to open and opens nothing.
class RecordingLauncher final : public Launcher {
public:
    bool openPath(const QString& path) override {
        paths << path;
        return result;
    }
    bool openUrl(const QUrl& url) override {
        urls << url;
        return result;
    }

    QStringList paths;
    QList<QUrl> urls;
    bool result = true;
};
