#pragma once

#include "services/AppServices.h"

#include <QString>

class FileListModel;

// The sample files shipped in the Samples folder of the program folder: recording their paths at the
// first start (enciphered, under "Snapshot"), adding them to the file list, and the help message.
// User-interface thread.
class SampleCommands {
public:
    // The model and the services must outlive the commands.
    SampleCommands(FileListModel& fileList, AppServices services, QString programFolder);

    // The folder the samples are looked for in.
    QString samplesFolder() const;

    // Records the full paths of the files in the Samples folder, in name order. A missing or empty
    // folder records the empty text. Throws when the settings store cannot be written.
    void SnapshotSampleFiles();
    // Appends the recorded files that exist and are not listed yet (exact comparison), then asks
    // whether to open the Samples folder and opens it through the launcher on Yes.
    void LoadSampleFiles();
    // "Help": the maker's contact page.
    void showHelp();

    // The recorded list as stored: each UTF-8 byte of the joined paths enciphered into one character
    // code from 1 to 255, so that any folder name survives the settings file.
    static QString storedSampleList(const QStringList& paths);
    static QStringList recordedSampleList(const QString& stored);

private:
    FileListModel& m_fileList;
    AppServices m_services;
    QString m_programFolder;
};
