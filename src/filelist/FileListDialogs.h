#pragma once

#include <QString>
#include <QStringList>

// The dialogs the file-list commands show. The window passes its real dialogs; tests answer them
// from a script. Called on the user-interface thread.
class FileListDialogs {
public:
    virtual ~FileListDialogs() = default;

    // A notice with an OK button only and the application title.
    virtual void message(const QString& text) = 0;
    // The error report: titled "Application Error", exclamation icon, OK button.
    virtual void errorReport(const QString& text) = 0;
    // An input box with the application title; empty when cancelled.
    virtual QString inputBox(const QString& prompt, const QString& defaultText) = 0;
    // An open-file dialog allowing several files; full paths, none when cancelled. filter is one
    // "Description (patterns)|patterns|" entry.
    virtual QStringList openFiles(const QString& title, const QString& filter) = 0;
    // The folder picker starting at initialFolder; the chosen folder's full path, empty when cancelled.
    virtual QString pickFolder(const QString& title, const QString& initialFolder) = 0;
};
