// Start-up of the window and the routines it calls.

#include "app/MainWindow.h"

#include "app/AppIcon.h"
#include "app/SampleCommands.h"
#include "services/AppSettings.h"
#include "services/DialogService.h"
#include "services/ErrorTrap.h"
#include "services/Launcher.h"
#include "appcore/StoredForms.h"
#include "common/BuildConfig.h"
#include "common/PathHelpers.h"
#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QTableView>
#include <QTime>
#include <QTreeView>

#include <random>
#include <stdexcept>

namespace {

// Thrown by a step whose stored value cannot be used; the message is the report's description.
struct StepFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

// Each trap.step reports its own failure, with the line and the start-up place name. The steps
// after it are still called.
void MainWindow::startUp() {
    ErrorTrap trap(m_dialogs, gs::app::kStartUpPlace);
    // m_restoring stays true for the whole restore and is cleared only at the end of startUp.
    m_restoring = true;
    // Before anything is read: a damaged store is set aside, and the window starts with defaults.
    if (const auto damage = m_settings.setAsideIfDamaged())
        m_dialogs.message(AppSettings::damageReport(*damage), {}, DialogService::Icon::Exclamation);
    trap.step(__LINE__, [&] { ApplySkinIfPresent(); });
    trap.step(__LINE__, [&] { setWindowTitle(QString::fromLatin1(kProductName)); });
    trap.step(__LINE__, [&] { setWindowIcon(makeAppIcon()); });
    trap.step(__LINE__, [&] { SetAppTitle(); });
    trap.step(__LINE__, [&] {
        // A missing cursor file keeps the default cursor. A file that is present but cannot be
        // read as a picture throws "Invalid picture", which also skips setBusy(false) in this
        // step.
        const QString cursorFile = m_programFolder + QStringLiteral("/HAND-M.CUR");
        if (gs::FileExists(cursorFile.toStdString())) {
            const QPixmap image(cursorFile);
            if (image.isNull())
                throw StepFailure("Invalid picture");
            m_handCursor = QCursor(image);
        }
        setBusy(false);
    });
    trap.step(__LINE__, [&] { VisitSiteOccasionally(); });
    // The samples are snapshotted only while no Snapshot value is stored.
    trap.step(__LINE__, [&] {
        if (m_settings.value(SettingKey::Snapshot).isEmpty())
            SnapshotSampleFiles();
    });
    trap.step(__LINE__, [&] { m_searchText->clear(); });
    trap.step(__LINE__, [&] {
        m_fileList->setHeaderText(QStringLiteral("File(s)"));
        // twipsToPixels converts the first column's width, given in twips, to pixels.
        m_fileListView->header()->resizeSection(0, twipsToPixels(7300));
    });
    trap.step(__LINE__, [&] { resetResultColumns(); });
    // The three match boxes are restored strictly by restoreMatchOption, so a bad stored value is
    // reported rather than silently ignored.
    trap.step(__LINE__, [&] { restoreMatchOption(m_matchCaseBox, SettingKey::Check4); });
    trap.step(__LINE__, [&] { restoreMatchOption(m_entireLineBox, SettingKey::Check2); });
    trap.step(__LINE__, [&] { restoreMatchOption(m_lineNumberBox, SettingKey::Check3); });
    // Added later than the others: a value other than 1 leaves them off, without a message.
    m_matchedTermBox->setChecked(m_settings.value(SettingKey::MatchedTerm).trimmed() == QLatin1String("1"));
    m_highlightBox->setChecked(m_settings.value(SettingKey::HighlightMatches).trimmed() == QLatin1String("1"));
    m_regexBox->setChecked(m_settings.value(SettingKey::Regex).trimmed() == QLatin1String("1"));
    m_wholeWordsBox->setChecked(m_settings.value(SettingKey::WholeWords).trimmed() == QLatin1String("1"));
    // Called after the highlight box is restored, so the results model takes the restored state.
    // restoreSplitFields sets both the box and ResultsCommands from the stored value.
    showMatchHighlights();
    restoreSplitFields();
    trap.step(__LINE__, [&] { m_searchText->setText(m_settings.value(SettingKey::Text1)); });
    trap.step(__LINE__, [&] { m_inColumn->setText(m_settings.value(SettingKey::InColumn)); });
    trap.step(__LINE__, [&] { m_where->setText(m_settings.value(SettingKey::Where)); });
    trap.step(__LINE__, [&] { restoreTerms(); });
    // A stored true checks the radio button. A stored false leaves it as it is, so with both
    // values false neither button is changed here. A value parseStoredBool cannot read throws
    // "Type mismatch".
    trap.step(__LINE__, [&] {
        const auto single = gs::app::parseStoredBool(m_settings.value(SettingKey::Option3).toStdString());
        if (!single)
            throw StepFailure("Type mismatch");
        if (*single)
            m_singleSearchOption->setChecked(true);
    });
    trap.step(__LINE__, [&] {
        const auto multiple = gs::app::parseStoredBool(m_settings.value(SettingKey::Option4).toStdString());
        if (!multiple)
            throw StepFailure("Type mismatch");
        if (*multiple)
            m_multipleSearchOption->setChecked(true);
    });
    m_restoring = false;
}

void MainWindow::ApplySkinIfPresent() {
    // The skin applies only when a file, not a directory, exists at this path under the program
    // folder.
    const QString skinFile = m_programFolder + QStringLiteral("/x/o.cjs");
    if (!gs::FileExists(skinFile.toStdString()) || QFileInfo(skinFile).isDir())
        return;
    // The window and each radio button, check box, group box and label get the button face colour
    // as their background. setAutoFillBackground makes the child widgets actually paint it.
    const QColor buttonFace = palette().color(QPalette::Button);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, buttonFace);
    setPalette(windowPalette);
    for (QWidget* child : findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QCheckBox*>(child) || qobject_cast<QGroupBox*>(child) ||
            qobject_cast<QLabel*>(child)) {
            QPalette p = child->palette();
            p.setColor(QPalette::Window, buttonFace);
            child->setPalette(p);
            child->setAutoFillBackground(true);
        }
    }
    QFile file(skinFile);
    // An unreadable file is reported. The palette changes made above stay, but no style sheet is
    // set.
    if (!file.open(QIODevice::ReadOnly))
        throw StepFailure("Path/File access error");
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

void MainWindow::SetAppTitle() {
    m_dialogs.setApplicationTitle(QString::fromStdString(gs::app::appTitleFromProductName(kProductName)));
}

void MainWindow::VisitSiteOccasionally() {
    double r = 0;
    if (m_random) {
        r = m_random();
    } else {
        // Without an injected m_random, the generator is seeded with the seconds since midnight.
        std::mt19937 generator(static_cast<unsigned>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
        r = std::uniform_real_distribution<double>(0.0, 1.0)(generator);
    }
    // r lies in [0, 1), so n runs from 1 to 100. For example, r = 0.065 gives int(6.5) + 1 = 7,
    // which opens the site, so roughly one start-up in a hundred does.
    const int n = static_cast<int>(r * 100) + 1;
    if (n == 7)
        m_launcher.openUrl(QUrl(QString::fromUtf8(gs::config::kWebsite)));
}

void MainWindow::SnapshotSampleFiles() {
    m_sampleCommands->SnapshotSampleFiles();
}

void MainWindow::restoreMatchOption(QCheckBox* box, SettingKey key) {
    // A stored "1" checks the box and "0" clears it. "2" throws "Invalid property value", and a
    // value that is not read as a whole number throws "Type mismatch".
    const auto state = gs::app::parseStoredWholeNumber(m_settings.value(key).toStdString());
    if (!state)
        throw StepFailure("Type mismatch");
    if (*state != 0 && *state != 1)
        throw StepFailure("Invalid property value");
    box->setChecked(*state == 1);
}

void MainWindow::restoreTerms() {
    QStringList restored;
    for (const auto& term : gs::app::splitTermList(m_settings.value(SettingKey::FindSets).toStdString()))
        restored << QString::fromStdString(term);
    // The stored terms are appended to whatever terms the list already holds; they do not replace
    // them.
    appendTerms(restored);
}
