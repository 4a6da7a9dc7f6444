#include "app/QtLauncher.h"

#include <QDesktopServices>
#include <QFileInfo>

#ifdef GS_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

bool QtLauncher::openPath(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtLauncher::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool QtLauncher::showInFolder(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
#ifdef GS_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
        // Asynchronous, so that a slow or missing file manager never holds up the window.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* done) {
            if (QDBusPendingReply<>(*done).isError())
                QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
            done->deleteLater();
        });
        return true;
    }
#endif
    return openPath(folder);
}
