#pragma once

#include "services/AppServices.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>

class ResultsModel;

// The commands that open the files behind the results: the selected row's file (in the editor at
// its line when an editor command is set), every distinct file one after another, and the folder of
// a row's file. Launches go through the launcher; the editor is started with an argument list.
// User-interface thread.
class OpenCommands : public QObject {
    Q_OBJECT
public:
    // The model and the services must outlive the commands.
    OpenCommands(ResultsModel& model, AppServices services, QObject* parent = nullptr);

    // "Open Selected File, Go To Result"; row is the selected row from 0, or -1 when none is.
    void openSelectedFile(int row);
    // "Open All Files": each distinct path once, in first-seen order, with a pause after each launch.
    void openAllFiles();
    // "Open Containing Folder" for the row (from 0, or -1).
    void openContainingFolder(int row);

    // Ends a running "Open All Files" at once; nothing more is launched (the window is closing).
    void stop();
    // The pause after each launch of "Open All Files"; one second unless a test shortens it.
    void setPacing(std::chrono::milliseconds pause) { m_pacing = pause; }

    // The editor command templates of the common editors installed on the PATH, e.g.
    // "gedit +{line} {file}".
    static QStringList installedEditors();
    // The program and its arguments for an editor command: the command is split into arguments as
    // a shell would (quotes group, nothing is expanded), then "{file}" and "{line}" are replaced inside each argument,
    // so a path with blanks or quotes stays one argument. Empty when the command names no program.
    static QStringList editorArguments(const QString& command, const QString& file, std::uint64_t line);

signals:
    void stopRequested();

private:
    // The row's path, or a message and the empty text when there is none to open.
    QString existingPath(int row);
    // Opens the path with its associated program; a failure is reported, naming the path.
    void launch(const QString& path);
    void startEditor(const QString& command, const QString& path, std::uint64_t line);

    ResultsModel& m_model;
    AppServices m_services;
    std::chrono::milliseconds m_pacing{1000};
    int m_stops = 0; // stop() calls so far; a run ends when this changes
};
