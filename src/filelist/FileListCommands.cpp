/*
 * Turns the file-list commands into changes to a FileListModel. Single files, list-file entries
 * and dropped files go straight to the model, while folders become Jobs in m_queue. runQueue runs
 * at most one FolderScanJob at a time: its batches arrive through appendScanned, and its end
 * arrives through scanDone, which starts the next job. Archives a scan found are kept in
 * m_scannedArchives with the ScanSelection that found them. forgetScanned drops any path that is
 * then added directly, so that path is searched whole. The busy pointer is begun once for each
 * busy job and ended once when that job ends or is dropped.
 */
#include "filelist/FileListCommands.h"

#include "common/ErrorReport.h"
#include "common/PathHelpers.h"
#include "common/TextFile.h"
#include "filelist/FileAttributes.h"
#include "filelist/FileListModel.h"
#include "filelist/FolderScan.h"
#include "filelist/FolderScanJob.h"
#include "filelist/ScanFilterSettings.h"
#include "common/ListFilters.h"
#include "services/AppSettings.h"
#include "services/BusyPointer.h"
#include "services/DialogService.h"

#include <QMimeData>
#include <QUrl>

namespace {

const QString kAddFilesTitle = QStringLiteral("Add File(s) - Use Ctrl & Shift to select multiple files");
const QString kCsvFilter = QStringLiteral("CSV Files (*.csv)|*.csv|");
const QString kExtensionPrompt = QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                                                "files, doc for all doc files, etc.)");
const QString kPickFolderTitle = QStringLiteral("Please select folder:");
const QString kListFileExample = QStringLiteral("File should look like:\rC:\\test\\1.txt\rC:\\test\\2.txt\retc.");
const QString kLoadListTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
const QString kAllFilesFilter = QStringLiteral("All Files (*.*)|*.*|");
const QString kFileNotFound = QStringLiteral("File not found");
const QString kContainingPrompt = QStringLiteral("Remove entries containing: ");
const QString kNotContainingPrompt = QStringLiteral("Remove entries not containing: ");
// The name choice of a dropped folder: every extension, still subject to the scan filters.
const char* const kEveryFile = "*";

// How many unreadable folders the notice after a scan names one by one.
constexpr std::size_t kFailuresNamed = 10;

// Names the first kFailuresNamed folders and counts the rest; 13 failures give ten lines and then
// "... and 3 more.".
QString failureNotice(const std::vector<gs::FolderFailure>& failures) {
    QString text = QStringLiteral("Some folders could not be read, so files in them were not added:");
    for (std::size_t i = 0; i < failures.size() && i < kFailuresNamed; ++i) {
        std::string folder = gs::NormalizePath(failures[i].folder);
        // Only a trailing separator after a longer name is trimmed, so the root "/" keeps its
        // single character.
        if (folder.size() > 1 && folder.back() == gs::kPathSeparator)
            folder.pop_back();
        text += QStringLiteral("\n%1 (%2)")
                    .arg(QString::fromStdString(folder), QString::fromStdString(failures[i].error.description));
    }
    if (failures.size() > kFailuresNamed)
        text += QStringLiteral("\n... and %1 more.").arg(failures.size() - kFailuresNamed);
    return text;
}

} // namespace

FileListCommands::FileListCommands(FileListModel& model, AppServices services, QObject* parent)
    : QObject(parent), m_model(model), m_services(services) {}

FileListCommands::~FileListCommands() = default;

void FileListCommands::addFiles() {
    const QStringList chosen = m_services.dialogs.openFiles(kAddFilesTitle, kCsvFilter);
    if (chosen.isEmpty())
        return;
    // One file is listed exactly as the dialog gave it; several are joined to their folder and
    // normalised, which mends the doubled separator of a root folder.
    if (chosen.size() == 1) {
        // Forgotten before appending, so an archive a scan had listed is now searched whole, like
        // any file added here.
        forgetScanned({chosen.front().toStdString()});
        m_model.append(chosen.front());
        return;
    }
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(chosen.size()));
    for (const QString& path : chosen)
        paths.push_back(gs::NormalizePath(path.toStdString()));
    forgetScanned(paths);
    m_model.appendPaths(std::move(paths));
}

// The filters and the "Archives" setting are read now; the scan keeps this snapshot even if the
// settings change while it runs. Only the exact value "1" turns archives on.
std::shared_ptr<const gs::ScanSelection> FileListCommands::selectionFor(gs::NameChoice names) const {
    gs::FolderRules rules;
    rules.names = std::move(names);
    rules.filters = scanfilters::applied(m_services.settings);
    rules.archives = m_services.settings.value(SettingKey::Archives) == QStringLiteral("1");
    return std::make_shared<const gs::ScanSelection>(std::move(rules));
}

void FileListCommands::appendScanned(std::vector<std::string>&& batch,
                                     const std::shared_ptr<const gs::ScanSelection>& selection) {
    // The members of an archive a scan found are searched as the scan would have taken them as files.
    if (selection->rules().archives) {
        // Only archives whose members the selection filters are recorded; a later scan finding the
        // same path replaces its selection.
        for (const std::string& path : batch) {
            if (selection->filtersMembersOf(path))
                m_scannedArchives[path] = selection;
        }
    }
    m_model.appendPaths(std::move(batch));
}

void FileListCommands::forgetScanned(const std::vector<std::string>& paths) {
    if (m_scannedArchives.empty())
        return;
    for (const std::string& path : paths)
        m_scannedArchives.erase(path);
}

void FileListCommands::addAllFilesInFolder() {
    AppSettings& settings = m_services.settings;
    const QString extension = m_services.dialogs.input(kExtensionPrompt, settings.value(SettingKey::Extension));
    // An empty answer (cancel) ends the command before any setting is stored or the busy pointer
    // shown.
    if (extension.isEmpty())
        return;
    settings.setValue(SettingKey::Extension, extension);
    const QString folder = m_services.dialogs.pickFolder(kPickFolderTitle, settings.value(SettingKey::LastFolder));
    if (folder.isEmpty())
        return;
    settings.setValue(SettingKey::LastFolder, folder);
    // Matched by the end in scanDone or stopScans, which the job's busy flag of true triggers.
    m_services.busy.begin();
    m_queue.push_back({folder.toStdString(), selectionFor(gs::parseExtensionAnswer(extension.toStdString())), true});
    runQueue();
}

bool FileListCommands::canDrop(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

void FileListCommands::drop(const QMimeData* data) {
    if (!canDrop(data))
        return;
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.push_back(url.toLocalFile());
    }
    dropPaths(paths);
}

void FileListCommands::dropPaths(const QStringList& paths) {
    // Created lazily, only once a folder is met, and shared by all folders of this drop.
    std::shared_ptr<const gs::ScanSelection> everyFile; // one for every folder of the drop
    for (const QString& dropped : paths) {
        std::string path = dropped.toStdString();
        // Anything that is not an existing folder, including a missing path, is queued as a plain
        // file with a null selection.
        const bool folder = gs::FileExists(path) && gs::IsFolder(path);
        if (folder && !everyFile)
            everyFile = selectionFor({{kEveryFile}, {}});
        // Drop jobs have busy false, so a dropped folder's scan does not show the busy pointer.
        m_queue.push_back({std::move(path), folder ? everyFile : nullptr, false});
    }
    runQueue();
}

bool FileListCommands::isScanning() const {
    return m_active != nullptr || !m_queue.empty();
}

// Drains the queue in order. Consecutive plain files gather into one insertion and are appended
// before a folder's scan starts; once m_active is set the loop stops. Queue [a.txt, dir, b.txt]:
// a.txt is appended, dir starts scanning, and b.txt waits until scanDone calls runQueue again.
void FileListCommands::runQueue() {
    std::vector<std::string> files;
    while (!m_active && !m_queue.empty()) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        if (!job.selection) {
            files.push_back(std::move(job.path));
            continue;
        }
        forgetScanned(files);
        m_model.appendPaths(std::exchange(files, {}));
        m_activeBusy = job.busy;
        m_active = std::make_unique<FolderScanJob>(std::move(job.path), job.selection, m_batching);
        // Each batch carries its job's selection, so archives are recorded against the selection
        // that found them.
        m_active->start([this, selection = job.selection](
                            std::vector<std::string>&& batch) { appendScanned(std::move(batch), selection); },
                        [this](std::vector<gs::FolderFailure>&& failures) { scanDone(std::move(failures)); });
    }
    forgetScanned(files);
    m_model.appendPaths(std::move(files));
}

void FileListCommands::scanDone(std::vector<gs::FolderFailure>&& failures) {
    // Called from within the job: it may only go once control is back in the event loop.
    m_active.release()->deleteLater();
    // The exchange clears the flag, so the busy pointer is ended at most once for this job.
    if (std::exchange(m_activeBusy, false))
        m_services.busy.end();
    // The next job starts before scanFinished is emitted, so isScanning already tells listeners
    // whether more is coming.
    runQueue();
    emit scanFinished();
    // The notice is modal and shown last, after the next scan has already started.
    if (!failures.empty())
        m_services.dialogs.message(failureNotice(failures));
}

void FileListCommands::stopScans() {
    // Every waiting busy job had its own begin, so each gets one end.
    for (const Job& job : m_queue) {
        if (job.busy)
            m_services.busy.end();
    }
    m_queue.clear();
    if (m_active) {
        m_active.reset(); // stops the scan and waits for it; files not yet delivered are dropped
        if (std::exchange(m_activeBusy, false))
            m_services.busy.end();
        // Emitted only when a scan was actually running; clearing waiting jobs alone signals
        // nothing.
        emit scanFinished();
    }
}

void FileListCommands::loadListOfFiles(const char* errorPlace) {
    m_services.dialogs.message(kListFileExample);
    const QStringList chosen = m_services.dialogs.openFiles(kLoadListTitle, kAllFilesFilter);
    // As in addFiles, one file is used as the dialog gave it and several are normalised; none
    // chosen does nothing.
    if (chosen.size() == 1) {
        loadListFile(chosen.front().toStdString(), errorPlace);
        return;
    }
    for (const QString& path : chosen)
        loadListFile(gs::NormalizePath(path.toStdString()), errorPlace);
}

void FileListCommands::loadListFile(const std::string& path, const char* errorPlace) {
    gs::LoadResult result = gs::readListFileEntries(path);
    if (!result.found) {
        m_services.dialogs.message(kFileNotFound);
        return;
    }
    // A read error is reported, yet the entries that were read are still appended.
    if (result.error)
        reportError(result.error->description, errorPlace, __LINE__);
    forgetScanned(result.entries);
    m_model.appendPaths(std::move(result.entries));
}

void FileListCommands::removeFilenamesContaining() {
    removeFilenames(true);
}

void FileListCommands::removeFilenamesNotContaining() {
    removeFilenames(false);
}

void FileListCommands::removeFilenames(bool containing) {
    const QString text = m_services.dialogs.input(containing ? kContainingPrompt : kNotContainingPrompt);
    // An empty answer, including cancel, removes nothing.
    if (text.isEmpty())
        return;
    // The scope shows the busy pointer for the removal and ends it on return.
    BusyPointer::Scope busy(m_services.busy);
    if (containing)
        gs::RemoveEntriesContaining(m_model, text.toStdString());
    else
        gs::RemoveEntriesNotContaining(m_model, text.toStdString());
}

void FileListCommands::clearList() {
    // Refused while the busy pointer shows, which includes a busy folder scan.
    if (m_services.busy.isBusy())
        return;
    m_model.clear();
    // Cleared with the model so no archive keeps a selection after its entry is gone.
    m_scannedArchives.clear();
}

void FileListCommands::removeSelectedEntry(int row) {
    if (m_services.busy.isBusy() || m_model.count() == 0)
        return;
    // Rows outside the list, such as -1 for no selection, are ignored.
    if (row >= 0 && row < m_model.count())
        m_model.removeAt(row);
}

void FileListCommands::reportError(const std::string& description, const char* place, int line) {
    m_services.dialogs.errorReport(QString::fromStdString(gs::formatErrorReport(description, place, line)));
}
