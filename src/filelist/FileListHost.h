#pragma once

#include <QString>

// What the file-list commands need of the main window besides dialogs: its busy pointer and the
// settings store. Called on the user-interface thread.
class FileListHost {
public:
    virtual ~FileListHost() = default;

    // True while the busy pointer shows (a search, a folder scan, a name filter).
    virtual bool isBusy() const = 0;
    // Shows the busy pointer until the matching endBusy(); calls nest.
    virtual void beginBusy() = 0;
    virtual void endBusy() = 0;

    virtual QString setting(const QString& key, const QString& defaultValue) const = 0;
    virtual void setSetting(const QString& key, const QString& value) = 0;
};
