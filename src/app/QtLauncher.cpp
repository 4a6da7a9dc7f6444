#include "app/QtLauncher.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <set>

#ifdef GS_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace {

// What the opener wrote last on its error output: usually the one line that says what went wrong.
QString lastErrorLine(QProcess& process) {
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n'));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->trimmed().isEmpty())
            return line->trimmed();
    }
    return {};
}

} // namespace

bool QtLauncher::runOpener(const QString& target) {
    m_failure.clear();
    QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    QStringList arguments{target};
    if (program.isEmpty()) {
        program = QStandardPaths::findExecutable(QStringLiteral("gio"));
        arguments.prepend(QStringLiteral("open"));
    }
    if (program.isEmpty()) {
        m_failure = QStringLiteral("Neither xdg-open nor gio was found to open it with.");
        return false;
    }
    // Owned by no one while it runs: an opener that keeps running past the wait (it runs the
    // program in the foreground) deletes itself when it ends, and is never killed by the window.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    QEventLoop loop;
    bool finished = false;
    QObject::connect(process, &QProcess::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            finished = true;
            loop.quit();
        }
    });
    QTimer::singleShot(m_patience, &loop, &QEventLoop::quit);
    process->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // Listed while it runs, so that it stays reachable; it leaves the list as it ends.
        static auto* const running = new std::set<QProcess*>;
        running->insert(process);
        QObject::connect(process, &QProcess::finished, process, [process] {
            running->erase(process);
            process->deleteLater();
        });
        return true;
    }
    // The loop has returned: the process has finished and emits nothing more.
    const std::unique_ptr<QProcess> owned(process);
    const QString name = QFileInfo(program).fileName();
    if (process->error() == QProcess::FailedToStart) {
        m_failure = QStringLiteral("%1 could not be started: %2").arg(name, process->errorString());
        return false;
    }
    if (process->exitStatus() != QProcess::NormalExit) {
        m_failure = QStringLiteral("%1 ended abnormally.").arg(name);
        return false;
    }
    if (process->exitCode() != 0) {
        const QString said = lastErrorLine(*process);
        m_failure = said.isEmpty() ? QStringLiteral("%1 failed (exit status %2); no program may be associated "
                                                    "with this kind of file.")
                                         .arg(name)
                                         .arg(process->exitCode())
                                   : QStringLiteral("%1 failed (exit status %2): %3")
                                         .arg(name)
                                         .arg(process->exitCode())
                                         .arg(said);
        return false;
    }
    return true;
}

bool QtLauncher::openPath(const QString& path) {
    return runOpener(QFileInfo(path).absoluteFilePath());
}

bool QtLauncher::openUrl(const QUrl& url) {
    return runOpener(url.toString());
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
        // Asynchronous, so that a slow or missing file manager never holds up the window; the folder
        // is opened when no file manager answers.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [this, folder](QDBusPendingCallWatcher* done) {
            if (QDBusPendingReply<>(*done).isError())
                runOpener(folder);
            done->deleteLater();
        });
        return true;
    }
#endif
    return openPath(folder);
}
