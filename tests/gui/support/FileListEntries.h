#pragma once

#include "filelist/FileListModel.h"

#include <QStringList>

// The entries of a file list model, in order.
inline QStringList entries(const FileListModel& model) {
    QStringList out;
    for (int i = 0; i < model.count(); ++i)
        out << model.entryAt(i);
    return out;
}
