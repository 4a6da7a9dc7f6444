#include "app/QtLauncher.h"

#include <QDesktopServices>

bool QtLauncher::openPath(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtLauncher::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}
