/*
 * Helpers shared by the file-list tests; scanned() runs FolderScan directly and collects its
 * batches, giving the order the commands and window must reproduce.
 */
#pragma once

#include "FileListEntries.h"

#include "filelist/FileListModel.h"
#include "filelist/FolderScan.h"

#include <QStringList>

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
