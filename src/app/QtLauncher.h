#pragma once

#include "services/Launcher.h"

// The launcher of the running program: the desktop's default handler for each file or address.
class QtLauncher final : public Launcher {
public:
    bool openPath(const QString& path) override;
    bool openUrl(const QUrl& url) override;
    // Asks the file manager over D-Bus to show the file selected; when no file manager answers, the
    // folder is opened instead.
    bool showInFolder(const QString& path) override;
};
