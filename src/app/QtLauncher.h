#pragma once

#include "services/Launcher.h"

// The launcher of the running program: the desktop's default handler for each file or address.
class QtLauncher final : public Launcher {
public:
    bool openPath(const QString& path) override;
    bool openUrl(const QUrl& url) override;
};
