#pragma once

#include <QFileInfo>
#include <QString>
#include <QUrl>

// Opens documents, folders and web pages with the programs the desktop associates with them. No
// command line is ever built from a path. User-interface thread.
class Launcher {
public:
    virtual ~Launcher() = default;
    // A local file or folder, by its full path. False when nothing could be started or the opener
    // reported a failure; failureReason() then says why.
    virtual bool openPath(const QString& path) = 0;
    virtual bool openUrl(const QUrl& url) = 0;
    // Shows a file in the file manager, selected where the desktop offers that; otherwise opens its
    // folder.
    virtual bool showInFolder(const QString& path) { return openPath(QFileInfo(path).absolutePath()); }
    // Why the last launch that returned false failed, in a sentence; empty when nothing is known.
    virtual QString failureReason() const { return {}; }

    // The message for a launch of path that failed: it names the path and says why.
    QString failureMessage(const QString& path) const {
        const QString why = failureReason();
        return QStringLiteral("Can not open %1\r\r%2")
            .arg(path, why.isEmpty() ? QStringLiteral("No program could be started to open it.") : why);
    }
};
