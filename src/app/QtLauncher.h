#pragma once

#include "services/Launcher.h"

#include <QStringList>

#include <chrono>

// The launcher of the running program: the desktop's opener (xdg-open, or else gio open) started
// with an argument list, its exit status checked. User-interface thread.
class QtLauncher final : public Launcher {
public:
    bool openPath(const QString& path) override;
    bool openUrl(const QUrl& url) override;
    // Asks the file manager over D-Bus to show the file selected; when no file manager answers, the
    // folder is opened instead.
    bool showInFolder(const QString& path) override;
    QString failureReason() const override { return m_failure; }

    // How long a launch is waited for. An opener still running then is taken to have started the
    // program in the foreground, which is success.
    void setPatience(std::chrono::milliseconds patience) { m_patience = patience; }

private:
    bool runOpener(const QString& target);

    QString m_failure;
    std::chrono::milliseconds m_patience{5000};
};
