/*
 * Records, and later restores, the list of sample files kept in the Samples folder under the
 * program folder. SnapshotSampleFiles lists that folder, builds full paths and writes them as one
 * enciphered text under the Snapshot setting through storedSampleList. LoadSampleFiles reads that
 * text back through recordedSampleList and appends to the file list only the files that still
 * exist and are not listed yet. It then offers to open the folder. The two static helpers are
 * inverses of each other, so a list stored by one run is read back by a later one.
 */
#include "app/SampleCommands.h"

#include "appcore/SampleList.h"
#include "common/BuildConfig.h"
#include "common/PathHelpers.h"
#include "filelist/FileListModel.h"
#include "filelist/FolderWalker.h"
#include "filelist/NamePattern.h"
#include "services/AppSettings.h"
#include "services/DialogService.h"
#include "services/Launcher.h"

#include <QDir>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace {

const QString kOpenFolderQuestion = QStringLiteral("Would you like this software to open the folder where these "
                                                   "sample files are stored (so that you can view them before "
                                                   "working with them)?");
const QString kHelpText = QStringLiteral("Questions? Please contact Team Ferncrest at ");
// What a read of the missing key gives: the boolean false as text. It deciphers to no file.
const QString kMissingSnapshot = QStringLiteral("False");

} // namespace

SampleCommands::SampleCommands(FileListModel& fileList, AppServices services, QString programFolder)
    : m_fileList(fileList), m_services(services), m_programFolder(std::move(programFolder)) {}

QString SampleCommands::samplesFolder() const {
    return QDir(m_programFolder).filePath(QStringLiteral("Samples"));
}

// Each path becomes UTF-8 and the paths are joined into one text, which is enciphered. fromLatin1
// turns each resulting byte into the character with the same code, so one byte always gives one
// character.
QString SampleCommands::storedSampleList(const QStringList& paths) {
    std::vector<std::string> utf8;
    for (const QString& path : paths)
        utf8.push_back(path.toStdString());
    const std::string enciphered = gs::app::EncipherText(gs::app::joinSampleList(utf8), gs::config::kSnapshotKey);
    return QString::fromLatin1(enciphered.data(), static_cast<qsizetype>(enciphered.size()));
}

// The reverse of storedSampleList. toLatin1 gives back the original bytes only because every
// character that storedSampleList writes has a code below 256.
QStringList SampleCommands::recordedSampleList(const QString& stored) {
    const QByteArray codes = stored.toLatin1();
    const std::string list =
        gs::app::DecipherText(std::string_view(codes.constData(), codes.size()), gs::config::kSnapshotKey);
    QStringList paths;
    for (const std::string& piece : gs::app::splitSampleList(list))
        paths << QString::fromStdString(piece);
    return paths;
}

void SampleCommands::SnapshotSampleFiles() {
    const QString folder = samplesFolder();
    std::vector<std::string> names = gs::ListFolderFiles(folder.toStdString(), gs::NamePattern("*.*"));
    std::sort(names.begin(), names.end()); // the folder's own order is arbitrary on Linux
    QStringList paths;
    for (const std::string& name : names)
        paths << folder + QLatin1Char('/') + QString::fromStdString(name);
    // A failed write becomes an exception rather than being ignored, so the caller learns that no
    // list was recorded.
    if (!m_services.settings.setValue(SettingKey::Snapshot, storedSampleList(paths)))
        throw std::runtime_error("Permission denied");
}

void SampleCommands::LoadSampleFiles() {
    const QStringList recorded = recordedSampleList(m_services.settings.value(SettingKey::Snapshot, kMissingSnapshot));
    // The set holds the exact texts of the list, so the comparison is byte for byte: a path
    // written differently is not treated as listed.
    std::unordered_set<std::string> listed;
    for (std::size_t i = 0; i < m_fileList.size(); ++i)
        listed.insert(m_fileList.textAt(i));
    QStringList added;
    for (const QString& path : recorded) {
        std::string utf8 = path.toStdString();
        // The existence check comes first, so a missing file is never put in the set.
        // insert().second is false for a path already listed or recorded twice, so each path is
        // added at most once.
        if (gs::FileExists(utf8) && listed.insert(std::move(utf8)).second)
            added << path;
    }
    // All new paths are appended in one call, in recorded order; the call is made even when
    // nothing was added.
    m_fileList.append(added);
    if (m_services.dialogs.question(kOpenFolderQuestion)) {
        // The trailing slash is part of the text that is opened and of the text passed to
        // failureMessage.
        const QString folder = samplesFolder() + QLatin1Char('/');
        if (!m_services.launcher.openPath(folder))
            m_services.dialogs.message(m_services.launcher.failureMessage(folder));
    }
}

void SampleCommands::showHelp() {
    m_services.dialogs.message(kHelpText + QString::fromUtf8(gs::config::kContactPage));
}
