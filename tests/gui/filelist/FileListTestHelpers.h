#pragma once

#include "filelist/FileListModel.h"
#include "filelist/FolderScan.h"

#include <QStringList>

// The entries of a file list model, in order.
inline QStringList entries(const FileListModel& model) {
    QStringList out;
    for (int i = 0; i < model.count(); ++i)
        out << model.entryAt(i);
    return out;
}

// What the scan itself reports for a folder, in order.
inline QStringList scanned(const QString& folder, const char* pattern) {
    struct Collect : gs::FolderScanSink {
        void filesFound(std::vector<std::string>&& batch) override {
            for (auto& path : batch)
                paths << QString::fromStdString(path);
        }
        QStringList paths;
    } sink;
    gs::FolderScan(folder.toStdString(), pattern).run(sink);
    return sink.paths;
}
