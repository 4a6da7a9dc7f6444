#pragma once

#include "filelist/FolderScan.h"
#include "filelist/ScanSelection.h"
#include "services/AppServices.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class FileListModel;
class FolderScanJob;
class QMimeData;

// The commands that fill and thin the file list: the file dialog, folder scans, dropped files and
// folders, list files, the name filters and the removals. Lives on the user-interface thread; folder
// scans run on a worker, one at a time, and their files reach the list in batches.
class FileListCommands : public QObject {
    Q_OBJECT
public:
    // The model and the services must outlive the commands.
    FileListCommands(FileListModel& model, AppServices services, QObject* parent = nullptr);
    ~FileListCommands() override; // stops a running scan without touching the busy pointer

    void addFiles();            // "Add CSV File(s)"
    // "Add All CSV File(s) In Folder": the files of the extensions and name patterns typed that
    // pass the scan filters; with "Archives" set, also compressed files by their inner name, and
    // archives.
    void addAllFilesInFolder();
    // "Load List Of Files From Text File"; a list file that cannot be read is reported under
    // errorPlace, the module and handler of the command.
    void loadListOfFiles(const char* errorPlace);
    void removeFilenamesContaining();    // "Remove Filenames Containing X"
    void removeFilenamesNotContaining(); // "Remove Filenames Not Cont. X"
    void clearList();                    // "Clear List"
    // Double-click or Delete on the list; row is the selected row from 0, or -1 when none is.
    void removeSelectedEntry(int row);

    // Whether a drag carries files that a drop would add.
    static bool canDrop(const QMimeData* data);
    // Adds dropped files as they are and scans dropped folders for files of every extension that
    // pass the scan filters, item after item: files dropped after a folder come after that folder's
    // files.
    void drop(const QMimeData* data);
    void dropPaths(const QStringList& paths);

    // True while a scan runs or waits.
    bool isScanning() const;
    // Stops the running scan and drops the waiting ones; what was found so far stays listed.
    void stopScans();
    // How scans hand their files over; for scans started from now on.
    void setScanBatching(const gs::FolderScanBatching& batching) { m_batching = batching; }

    // The archives that folder scans added, each with the selection its members must pass. An
    // archive added as a file is searched whole and is not among them.
    using ScannedArchives = std::unordered_map<std::string, std::shared_ptr<const gs::ScanSelection>>;
    const ScannedArchives& scannedArchives() const { return m_scannedArchives; }

signals:
    // A scan ended (and its failures, if any, were reported).
    void scanFinished();

private:
    struct Job {
        std::string path;                                   // a file to append, or a folder to scan
        std::shared_ptr<const gs::ScanSelection> selection; // null: append path
        bool busy = false;                                  // the busy pointer shows until the scan ends
    };

    // The selection of a scan that takes names: the scan filters and "Archives" as they are now.
    std::shared_ptr<const gs::ScanSelection> selectionFor(gs::NameChoice names) const;
    void appendScanned(std::vector<std::string>&& batch, const std::shared_ptr<const gs::ScanSelection>& selection);
    // Files added as they are: an archive among them is searched whole.
    void forgetScanned(const std::vector<std::string>& paths);
    void runQueue();
    void scanDone(std::vector<gs::FolderFailure>&& failures);
    void loadListFile(const std::string& path, const char* errorPlace);
    void removeFilenames(bool containing);
    void reportError(const std::string& description, const char* place, int line);

    FileListModel& m_model;
    AppServices m_services;
    std::deque<Job> m_queue;
    std::unique_ptr<FolderScanJob> m_active;
    bool m_activeBusy = false;
    gs::FolderScanBatching m_batching;
    ScannedArchives m_scannedArchives;
};
