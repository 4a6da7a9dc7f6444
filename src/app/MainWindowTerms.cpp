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

// The one failure text that each store method here reports or throws when a settings write returns
// false, whichever key was being written.
const QString kWriteFailure = QStringLiteral("Permission denied");

} // namespace

using gs::app::Control;

// Reads the entries in box order, so item i of the result is item i of the combo box; an empty box
// gives an empty list.
QStringList MainWindow::terms() const {
    QStringList list;
    list.reserve(m_termList->count());
    for (int i = 0; i < m_termList->count(); ++i)
        list << m_termList->itemText(i);
    return list;
}

// Adds the given entries after the existing ones; an empty list returns before any widget call, so
// neither the box nor its current index is touched.
void MainWindow::appendTerms(const QStringList& added) {
    if (added.isEmpty())
        return;
    // Appending selects nothing: the first entry added to an empty box would otherwise become current.
    const int selected = m_termList->currentIndex();
    m_termList->addItems(added);
    // Puts back the index read before adding: with an empty box it is -1, so after addItems({"a",
    // "b"}) has made item 0 current, it goes back to -1.
    m_termList->setCurrentIndex(selected);
}

// Saves the whole list as one joined value under FindSets, not just the change. It throws instead
// of reporting, so addTerm, removeSelectedTerm, clearTerms and loadTermsFromFiles each call it
// inside trap.step.
void MainWindow::storeTerms() {
    std::vector<std::string> list;
    for (const QString& term : terms())
        list.push_back(term.toStdString());
    if (!m_settings.setValue(SettingKey::FindSets, QString::fromStdString(gs::app::joinTermList(list))))
        throw std::runtime_error(kWriteFailure.toStdString());
}

void MainWindow::storeSearchMode(ErrorTrap& trap) {
    // The && skips the Option4 write once Option3 fails, and either failure ends in one report.
    const bool ok =
        m_settings.setValue(SettingKey::Option3,
                            QString::fromStdString(gs::app::storedBool(m_singleSearchOption->isChecked()))) &&
        m_settings.setValue(SettingKey::Option4,
                            QString::fromStdString(gs::app::storedBool(m_multipleSearchOption->isChecked())));
    if (!ok)
        trap.report(kWriteFailure, __LINE__);
}

// Only the chosen button is set to checked; nothing here unchecks the other one.
void MainWindow::selectMode(bool multiple) {
    (multiple ? m_multipleSearchOption : m_singleSearchOption)->setChecked(true);
}

void MainWindow::storeSearchText(ErrorTrap& trap) {
    // While settings are being restored into the widgets, the edit is not written back.
    if (m_restoring)
        return;
    if (!m_settings.setValue(SettingKey::Text1, m_searchText->text()))
        trap.report(kWriteFailure, __LINE__);
    // Typing search text switches to single-term search, and the mode is stored right after the
    // text.
    selectMode(false);
    storeSearchMode(trap);
}

// Like storeSearchText, does nothing during a restore and stores the column text as typed.
void MainWindow::storeColumn(ErrorTrap& trap) {
    if (m_restoring)
        return;
    if (!m_settings.setValue(SettingKey::InColumn, m_inColumn->text()))
        trap.report(kWriteFailure, __LINE__);
}

void MainWindow::storeCondition(ErrorTrap& trap) {
    if (m_restoring)
        return;
    if (!m_settings.setValue(SettingKey::Where, m_where->text()))
        trap.report(kWriteFailure, __LINE__);
}

// Choosing multiple search is stored only outside a restore, as text edits choosing single search
// are.
void MainWindow::chooseMultipleSearch(ErrorTrap& trap) {
    if (m_restoring)
        return;
    selectMode(true);
    storeSearchMode(trap);
}

// Maps the control to its check box and setting key and stores the box's state as "1" or "0"; a
// control not listed returns without writing anything.
void MainWindow::storeMatchOption(Control option, ErrorTrap& trap) {
    QCheckBox* box = nullptr;
    SettingKey key{};
    switch (option) {
    case Control::ReturnEntireLine:
        box = m_entireLineBox;
        key = SettingKey::Check2;
        break;
    case Control::ReturnLineNumber:
        box = m_lineNumberBox;
        key = SettingKey::Check3;
        break;
    case Control::MatchCase:
        box = m_matchCaseBox;
        key = SettingKey::Check4;
        break;
    case Control::WholeWords:
        box = m_wholeWordsBox;
        key = SettingKey::WholeWords;
        break;
    case Control::Regex:
        box = m_regexBox;
        key = SettingKey::Regex;
        break;
    case Control::ReturnMatchedTerm:
        box = m_matchedTermBox;
        key = SettingKey::MatchedTerm;
        break;
    case Control::HighlightMatches:
        box = m_highlightBox;
        key = SettingKey::HighlightMatches;
        // Highlights are redrawn from the box's new state before the setting is written, whether
        // or not the write then succeeds.
        showMatchHighlights();
        break;
    default:
        return;
    }
    if (!m_settings.setValue(key, box->isChecked() ? QStringLiteral("1") : QStringLiteral("0")))
        trap.report(kWriteFailure, __LINE__);
}

void MainWindow::addTerm(ErrorTrap& trap) {
    QString answer;
    trap.step(__LINE__,
              [&] { answer = m_dialogs.input(QStringLiteral("Enter set:"), QStringLiteral("search for this")); });
    // An empty answer adds nothing, and the Qt dialog service returns one on cancel.
    if (!answer.isEmpty())
        trap.step(__LINE__, [&] { appendTerms({answer}); });
    // The list is stored only when it has entries, so an empty box never overwrites the stored
    // value here.
    if (m_termList->count() > 0)
        trap.step(__LINE__, [&] { storeTerms(); });
}

void MainWindow::removeSelectedTerm(ErrorTrap& trap) {
    const int selected = m_termList->currentIndex();
    // With nothing current, selected is -1 and nothing is removed, but the list is still stored.
    if (selected >= 0) {
        trap.step(__LINE__, [&] {
            m_termList->removeItem(selected);
            // After the removal no entry is left current, instead of the neighbour that the box
            // would pick.
            m_termList->setCurrentIndex(-1);
        });
    }
    trap.step(__LINE__, [&] { storeTerms(); });
}

void MainWindow::clearTerms(ErrorTrap& trap) {
    if (!m_dialogs.question(QStringLiteral("Are you sure you want to clear this list??")))
        return;
    trap.step(__LINE__, [&] { m_termList->clear(); });
    // Unlike addTerm, this stores the empty list, which is how the stored list gets emptied.
    trap.step(__LINE__, [&] { storeTerms(); });
}

// Each chosen file is handled on its own: a failed load step, a missing file or a read error skips
// that file and the loop goes on to the next.
void MainWindow::loadTermsFromFiles(ErrorTrap& trap) {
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
        // trap.step returns false when the load step failed, and the loop moves on.
        if (!trap.step(__LINE__, [&] { loaded = gs::LoadFileIntoList(file.toStdString()); }))
            continue;
        if (!loaded.found) {
            m_dialogs.message(QStringLiteral("File not found"));
            continue;
        }
        if (loaded.error) {
            // Read errors are reported through a new trap at the read-file place, not through the
            // caller's trap.
            ErrorTrap(m_dialogs, gs::app::kReadFilePlace)
                .report(QString::fromStdString(loaded.error->description), __LINE__);
            continue;
        }
        QStringList entries;
        entries.reserve(static_cast<qsizetype>(loaded.entries.size()));
        for (const auto& entry : loaded.entries)
            entries << QString::fromStdString(entry);
        trap.step(__LINE__, [&] { appendTerms(entries); });
    }
    // Stored once after every file has been handled, not after each file.
    if (m_termList->count() > 0)
        trap.step(__LINE__, [&] { storeTerms(); });
    // The early return for no files comes before setBusy(true), so only this path needs to clear
    // it.
    setBusy(false);
}
