#pragma once

#include "filelist/FileListDialogs.h"
#include "filelist/FileListHost.h"

#include <QMap>
#include <QQueue>
#include <QStringList>

// Dialogs answered from queues. Every dialog shown is recorded as one line; a dialog with no answer
// queued is recorded as "UNSCRIPTED ..." and answered as if cancelled.
class ScriptedDialogs : public FileListDialogs {
public:
    void message(const QString& text) override { shown << "message: " + text; }
    void errorReport(const QString& text) override { shown << "error: " + text; }
    QString inputBox(const QString& prompt, const QString& defaultText) override {
        shown << "input: " + prompt + " [" + defaultText + "]";
        return take(inputs, "input");
    }
    QStringList openFiles(const QString& title, const QString& filter) override {
        shown << "open: " + title + " [" + filter + "]";
        if (files.isEmpty()) {
            shown << "UNSCRIPTED open";
            return {};
        }
        return files.dequeue();
    }
    QString pickFolder(const QString& title, const QString& initialFolder) override {
        shown << "pick: " + title + " [" + initialFolder + "]";
        return take(folders, "pick");
    }

    QStringList unscripted() const { return shown.filter("UNSCRIPTED"); }

    QQueue<QString> inputs;
    QQueue<QStringList> files;
    QQueue<QString> folders;
    QStringList shown;

private:
    QString take(QQueue<QString>& queue, const char* what) {
        if (queue.isEmpty()) {
            shown << QStringLiteral("UNSCRIPTED ") + what;
            return {};
        }
        return queue.dequeue();
    }
};

// A window stand-in: a nesting busy pointer and settings in memory.
class FakeHost : public FileListHost {
public:
    bool isBusy() const override { return busyDepth > 0 || forcedBusy; }
    void beginBusy() override {
        ++busyDepth;
        ++busyShown;
    }
    void endBusy() override { --busyDepth; }
    QString setting(const QString& key, const QString& defaultValue) const override {
        return settings.value(key, defaultValue);
    }
    void setSetting(const QString& key, const QString& value) override { settings[key] = value; }

    int busyDepth = 0;
    int busyShown = 0;       // how many times the busy pointer was shown
    bool forcedBusy = false; // as if a search were running
    QMap<QString, QString> settings;
};
