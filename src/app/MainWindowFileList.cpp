// The file list's commands: adding, dropping and removing entries. FileListCommands does the work;
// this file hands it the window's dialogs, settings and busy pointer.

#include "app/MainWindow.h"

#include "app/AppSettings.h"
#include "app/DialogService.h"
#include "app/ErrorTrap.h"
#include "common/ErrorReport.h"
#include "filelist/FileListCommands.h"
#include "filelist/FileListDialogs.h"
#include "filelist/FileListHost.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QModelIndex>
#include <QTreeView>

namespace {

const char* const kCommandsName = "FileListCommands";

// The window as the file-list commands see it. A child of the window that owns the commands, so
// that a scan still running when the window goes is stopped first. User-interface thread.
class WindowFileList : public QObject, public FileListDialogs, public FileListHost {
public:
    explicit WindowFileList(MainWindow& window)
        : QObject(&window), m_window(window),
          m_commands(new FileListCommands(window.fileListModel(), *this, *this, this)) {
        setObjectName(QString::fromLatin1(kCommandsName));
    }

    FileListCommands& commands() { return *m_commands; }

    void message(const QString& text) override { m_window.dialogs().message(text); }
    void errorReport(const QString& text) override {
        m_window.dialogs().message(text, QString::fromLatin1(gs::kErrorReportTitle), DialogService::Icon::Exclamation);
    }
    QString inputBox(const QString& prompt, const QString& defaultText) override {
        return m_window.dialogs().input(prompt, defaultText);
    }
    QStringList openFiles(const QString& title, const QString& filter) override {
        return m_window.dialogs().openFiles(title, filter);
    }
    QString pickFolder(const QString& title, const QString& initialFolder) override {
        return m_window.dialogs().pickFolder(title, initialFolder);
    }

    bool isBusy() const override { return m_window.isBusy(); }
    void beginBusy() override {
        if (m_depth++ == 0)
            m_window.setFileListBusy(true);
    }
    void endBusy() override {
        if (--m_depth == 0)
            m_window.setFileListBusy(false);
    }
    QString setting(const QString& key, const QString& defaultValue) const override {
        return m_window.settings().value(settingKey(key), defaultValue);
    }
    void setSetting(const QString& key, const QString& value) override {
        m_window.settings().setValue(settingKey(key), value);
    }

private:
    static SettingKey settingKey(const QString& name) {
        for (const AppSettings::Entry& entry : AppSettings::kTable) {
            if (name == QLatin1String(entry.name))
                return entry.key;
        }
        qFatal("unknown setting %s", qPrintable(name));
    }

    MainWindow& m_window;
    FileListCommands* m_commands;
    int m_depth = 0;
};

FileListCommands& commandsOf(MainWindow& window) {
    auto* existing = window.findChild<QObject*>(QString::fromLatin1(kCommandsName), Qt::FindDirectChildrenOnly);
    auto* fileList = existing ? static_cast<WindowFileList*>(existing) : new WindowFileList(window);
    return fileList->commands();
}

int selectedRow(const QTreeView* view) {
    const QModelIndexList rows = view->selectionModel() ? view->selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace

void MainWindow::PushButton3_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton3_Click");
    trap.step(__LINE__, [this] { commandsOf(*this).addFiles(); });
}

void MainWindow::PushButton4_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton4_Click");
    trap.step(__LINE__, [this] { commandsOf(*this).addAllFilesInFolder(); });
}

void MainWindow::PushButton5_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton5_Click");
    trap.step(__LINE__, [this] { commandsOf(*this).loadListOfFiles(); });
}

void MainWindow::PushButton7_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton7_Click");
    trap.step(__LINE__, [this] { commandsOf(*this).clearList(); });
}

void MainWindow::PushButton9_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton9_Click");
    trap.step(__LINE__, [this] { commandsOf(*this).removeFilenamesContaining(); });
}

void MainWindow::PushButton10_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton10_Click");
    trap.step(__LINE__, [this] { commandsOf(*this).removeFilenamesNotContaining(); });
}

void MainWindow::ListView1_OLEDragDrop(const QMimeData* dropped) {
    commandsOf(*this).drop(dropped);
}

void MainWindow::ListView1_DblClick(const QModelIndex& /*index*/) {
    commandsOf(*this).removeSelectedEntry(selectedRow(m_listView1));
}

bool MainWindow::ListView1_KeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Delete)
        return false;
    commandsOf(*this).removeSelectedEntry(selectedRow(m_listView1));
    return true;
}
