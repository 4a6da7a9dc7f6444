#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes content to path (which must be writable) and returns path.
inline QString writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
