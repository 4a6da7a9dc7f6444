/*
 * Runs the results list's open commands. One row's file can be opened in the configured editor at
 * its line or with the system launcher, or its folder shown; every distinct file of the shown rows
 * can be opened one after another with a pause between, until stopped. Each command checks that
 * the file exists first and reports problems in a message. An editor command is a template holding
 * {file} and {line}, split into arguments and started directly, without a shell.
 */
#include "results/OpenCommands.h"

#include "common/PathHelpers.h"
#include "results/DistinctPaths.h"
#include "results/ResultsModel.h"
#include "services/AppSettings.h"
#include "services/BusyPointer.h"
#include "services/DialogService.h"
#include "services/Launcher.h"
#include "services/WaitSeconds.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kNoFilesSelected = QStringLiteral("No files selected in list.");
const QString kNoFileInResults = QStringLiteral("No file selected in Results list.");
const QString kDoesNotExist = QStringLiteral("Can not open this file. It does not exist.");

// Editors that take a line number on their command line, by program name.
const char* const kEditorTemplates[] = {
    "kate --line {line} {file}",        "kwrite --line {line} {file}", "gedit +{line} {file}",
    "gnome-text-editor +{line} {file}", "xed +{line} {file}",          "pluma +{line} {file}",
    "mousepad --line {line} {file}",    "geany --line {line} {file}",  "code --goto {file}:{line}",
    "codium --goto {file}:{line}",      "gvim +{line} {file}",         "emacs +{line} {file}",
};

// Splits a command into arguments as a POSIX shell does, without expanding anything: blanks
// separate, '...' is taken literally, "..." groups with \" and \\ as escapes, and a backslash
// elsewhere takes the next character literally.
QStringList splitArguments(const QString& command) {
    QStringList arguments;
    QString current;
    // Kept apart from current being empty, so that '' or "" still yields one empty argument.
    bool inArgument = false;
    // A null QChar means outside quotes.
    QChar quote;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (quote == QLatin1Char('\'')) {
            if (c == quote)
                quote = QChar();
            else
                current += c;
        } else if (quote == QLatin1Char('"')) {
            if (c == quote)
                quote = QChar();
            else if (c == QLatin1Char('\\') && i + 1 < command.size() &&
                     (command[i + 1] == QLatin1Char('"') || command[i + 1] == QLatin1Char('\\')))
                current += command[++i];
            else
                current += c;
        } else if (c.isSpace()) {
            if (inArgument)
                arguments << std::exchange(current, QString());
            inArgument = false;
        } else {
            inArgument = true;
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                quote = c;
            else if (c == QLatin1Char('\\') && i + 1 < command.size())
                current += command[++i];
            else
                current += c;
        }
    }
    // An unclosed quote still ends the last argument with what it held.
    if (inArgument)
        arguments << current;
    return arguments;
}

bool exists(const QString& path) {
    return gs::FileExists(path.toStdString());
}

} // namespace

OpenCommands::OpenCommands(ResultsModel& model, AppServices services, QObject* parent)
    : QObject(parent), m_model(model), m_services(services) {}

QString OpenCommands::existingPath(int row) {
    // Rows present but none selected: the same message as an empty list, not a failed launch.
    if (m_model.rowCount() == 0 || row < 0 || row >= m_model.rowCount()) {
        m_services.dialogs.message(kNoFilesSelected);
        return {};
    }
    const QString path = QString::fromStdString(std::string(m_model.table().path(static_cast<std::size_t>(row))));
    if (!exists(path)) {
        m_services.dialogs.message(kDoesNotExist);
        return {};
    }
    return path;
}

void OpenCommands::openSelectedFile(int row) {
    const QString path = existingPath(row);
    if (path.isEmpty())
        return;
    const QString editor = m_services.settings.value(SettingKey::EditorCommand).trimmed();
    // The editor is used only when the table records line numbers; otherwise the system's default
    // program opens the file.
    if (!editor.isEmpty() && m_model.table().hasLineNumber()) {
        startEditor(editor, path, m_model.table().lineNumber(static_cast<std::size_t>(row)));
        return;
    }
    launch(path);
}

void OpenCommands::openContainingFolder(int row) {
    const QString path = existingPath(row);
    if (!path.isEmpty() && !m_services.launcher.showInFolder(path))
        m_services.dialogs.message(m_services.launcher.failureMessage(QFileInfo(path).absolutePath()));
}

void OpenCommands::launch(const QString& path) {
    if (!m_services.launcher.openPath(path))
        m_services.dialogs.message(m_services.launcher.failureMessage(path));
}

void OpenCommands::openAllFiles() {
    if (m_model.rowCount() == 0) {
        m_services.dialogs.message(kNoFileInResults);
        return;
    }
    BusyPointer& busy = m_services.busy;
    busy.begin();
    // The rows shown (a running search may hold more), complete before the first launch, so that
    // changes to the results during the pauses do not change what is opened.
    const std::vector<std::string> paths =
        gs::results::distinctPaths(m_model.table(), static_cast<std::size_t>(m_model.rowCount()));
    // self turns null if this object is deleted during a wait.
    QPointer<OpenCommands> self(this);
    // stop() increments m_stops, so a changed count after a wait means a stop was requested during
    // it.
    const int stops = m_stops;
    for (const std::string& utf8 : paths) {
        const QString path = QString::fromStdString(utf8);
        if (!exists(path)) {
            m_services.dialogs.message(kDoesNotExist);
        } else {
            launch(path); // a failure is reported and the next path is opened
            // Pauses m_pacing between launches; the wait also gets stopRequested, which stop()
            // emits.
            WaitSeconds(m_pacing, this, &OpenCommands::stopRequested);
        }
        if (!self)
            return; // the window and its busy pointer are gone
        // A break rather than a return, so that busy.end() still runs.
        if (m_stops != stops)
            break;
    }
    busy.end();
}

void OpenCommands::stop() {
    // Incremented before the signal, so the loop sees the change as soon as the wait returns.
    ++m_stops;
    emit stopRequested();
}

QStringList OpenCommands::installedEditors() {
    QStringList found;
    for (const char* command : kEditorTemplates) {
        const QString text = QString::fromLatin1(command);
        // The text before the first space is the program name, looked up on the executable search
        // path.
        if (!QStandardPaths::findExecutable(text.section(QLatin1Char(' '), 0, 0)).isEmpty())
            found << text;
    }
    return found;
}

QStringList OpenCommands::editorArguments(const QString& command, const QString& file, std::uint64_t line) {
    QStringList arguments = splitArguments(command);
    const QString number = QString::number(line);
    for (QString& argument : arguments) {
        // One pass, so that a file name holding "{line}" is not replaced again.
        QString replaced;
        for (qsizetype i = 0; i < argument.size();) {
            if (argument.mid(i, 6) == QLatin1String("{file}")) {
                replaced += file;
                i += 6;
            } else if (argument.mid(i, 6) == QLatin1String("{line}")) {
                replaced += number;
                i += 6;
            } else {
                replaced += argument[i++];
            }
        }
        argument = replaced;
    }
    return arguments;
}

void OpenCommands::startEditor(const QString& command, const QString& path, std::uint64_t line) {
    QStringList arguments = editorArguments(command, path, line);
    // The first argument is the program; an empty or blank command leaves none and is reported.
    const QString program = arguments.isEmpty() ? QString() : arguments.takeFirst();
    // The editor starts detached in the file's folder; a failed start shows the command so it can
    // be corrected.
    if (program.isEmpty() || !QProcess::startDetached(program, arguments, QFileInfo(path).absolutePath())) {
        m_services.dialogs.message(QStringLiteral("The editor could not be started:\r\r%1\r\rChange the editor "
                                                  "command in the results list's menu (right mouse button).")
                                       .arg(command));
    }
}
