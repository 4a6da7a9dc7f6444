// Search text, search mode, the term list and the match options.

#include "app/MainWindow.h"

#include "services/AppSettings.h"
#include "services/DialogService.h"
#include "services/ErrorTrap.h"
#include "appcore/StoredForms.h"
#include "common/TextFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

const QString kWriteFailure = QStringLiteral("Permission denied");

} // namespace

QStringList MainWindow::terms() const {
    QStringList list;
    list.reserve(m_combo1->count());
    for (int i = 0; i < m_combo1->count(); ++i)
        list << m_combo1->itemText(i);
    return list;
}

void MainWindow::appendTerms(const QStringList& added) {
    if (added.isEmpty())
        return;
    // Appending selects nothing: the first entry added to an empty box would otherwise become current.
    const int selected = m_combo1->currentIndex();
    m_combo1->addItems(added);
    m_combo1->setCurrentIndex(selected);
}

void MainWindow::storeTerms() {
    std::vector<std::string> list;
    for (const QString& term : terms())
        list.push_back(term.toStdString());
    if (!m_settings.setValue(SettingKey::FindSets, QString::fromStdString(gs::app::joinTermList(list))))
        throw std::runtime_error(kWriteFailure.toStdString());
}

void MainWindow::storeMode(const char* place) {
    const bool ok =
        m_settings.setValue(SettingKey::Option3, QString::fromStdString(gs::app::storedBool(m_option3->isChecked()))) &&
        m_settings.setValue(SettingKey::Option4, QString::fromStdString(gs::app::storedBool(m_option4->isChecked())));
    if (!ok)
        ErrorTrap(m_dialogs, place).report(kWriteFailure, __LINE__);
}

void MainWindow::selectMode(bool multiple) {
    (multiple ? m_option4 : m_option3)->setChecked(true);
}

void MainWindow::Option_Click() {
    storeMode("Form1.Option_Click");
}

void MainWindow::Text1_Change() {
    if (m_restoring)
        return;
    if (!m_settings.setValue(SettingKey::Text1, m_text1->text()))
        ErrorTrap(m_dialogs, "Form1.Text1_Change").report(kWriteFailure, __LINE__);
    selectMode(false);
    storeMode("Form1.Text1_Change");
}

void MainWindow::InColumn_Change() {
    if (m_restoring)
        return;
    if (!m_settings.setValue(SettingKey::InColumn, m_inColumn->text()))
        ErrorTrap(m_dialogs, "Form1.InColumn_Change").report(kWriteFailure, __LINE__);
}

void MainWindow::Combo1_GotFocus() {
    if (m_restoring)
        return;
    selectMode(true);
    storeMode("Form1.Combo1_GotFocus");
}

void MainWindow::Check_Click(QCheckBox* box) {
    const SettingKey key = box == m_check2            ? SettingKey::Check2
                           : box == m_check3          ? SettingKey::Check3
                           : box == m_check4          ? SettingKey::Check4
                           : box == m_checkTerm       ? SettingKey::MatchedTerm
                           : box == m_checkRegex      ? SettingKey::Regex
                           : box == m_checkWholeWords ? SettingKey::WholeWords
                                                      : SettingKey::HighlightMatches;
    if (box == m_checkHighlight)
        showMatchHighlights();
    if (!m_settings.setValue(key, box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"))) {
        const QByteArray place = "Form1." + box->objectName().toLatin1() + "_Click";
        ErrorTrap(m_dialogs, place.constData()).report(kWriteFailure, __LINE__);
    }
}

void MainWindow::PushButton18_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton18_Click");
    QString answer;
    trap.step(__LINE__,
              [&] { answer = m_dialogs.input(QStringLiteral("Enter set:"), QStringLiteral("search for this")); });
    if (!answer.isEmpty())
        trap.step(__LINE__, [&] { appendTerms({answer}); });
    if (m_combo1->count() > 0)
        trap.step(__LINE__, [&] { storeTerms(); });
}

void MainWindow::PushButton19_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton19_Click");
    const int selected = m_combo1->currentIndex();
    if (selected >= 0) {
        trap.step(__LINE__, [&] {
            m_combo1->removeItem(selected);
            m_combo1->setCurrentIndex(-1);
        });
    }
    trap.step(__LINE__, [&] { storeTerms(); });
}

void MainWindow::PushButton20_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton20_Click");
    if (!m_dialogs.question(QStringLiteral("Are you sure you want to clear this list??")))
        return;
    trap.step(__LINE__, [&] { m_combo1->clear(); });
    trap.step(__LINE__, [&] { storeTerms(); });
}

void MainWindow::PushButton22_Click() {
    ErrorTrap trap(m_dialogs, "Form1.PushButton22_Click");
    QStringList files;
    trap.step(__LINE__, [&] {
        files = m_dialogs.openFiles(QStringLiteral("Load List(s) - Hold Ctrl to select multiple list files"),
                                    QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*|"));
    });
    if (files.isEmpty())
        return;
    setBusy(true);
    for (const QString& file : files) {
        gs::LoadResult loaded;
        if (!trap.step(__LINE__, [&] { loaded = gs::LoadFileIntoList(file.toStdString()); }))
            continue;
        if (!loaded.found) {
            m_dialogs.message(QStringLiteral("File not found"));
            continue;
        }
        if (loaded.error) {
            ErrorTrap(m_dialogs, "Main.ReadFileToStringFSOLine")
                .report(QString::fromStdString(loaded.error->description), __LINE__);
            continue;
        }
        QStringList entries;
        entries.reserve(static_cast<qsizetype>(loaded.entries.size()));
        for (const auto& entry : loaded.entries)
            entries << QString::fromStdString(entry);
        trap.step(__LINE__, [&] { appendTerms(entries); });
    }
    if (m_combo1->count() > 0)
        trap.step(__LINE__, [&] { storeTerms(); });
    setBusy(false);
}
