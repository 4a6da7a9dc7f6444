#include "app/QtDialogService.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

QMessageBox::Icon toQtIcon(DialogService::Icon icon) {
    switch (icon) {
    case DialogService::Icon::Information:
        return QMessageBox::Information;
    case DialogService::Icon::Exclamation:
        return QMessageBox::Warning;
    case DialogService::Icon::Critical:
        return QMessageBox::Critical;
    case DialogService::Icon::Question:
        return QMessageBox::Question;
    case DialogService::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void QtDialogService::message(const QString& text, const QString& title, Icon icon) {
    QMessageBox box(toQtIcon(icon), titleOr(title), text, QMessageBox::Ok, m_owner);
    box.exec();
}

bool QtDialogService::question(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, titleOr(title), text, QMessageBox::Yes | QMessageBox::No, m_owner);
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogService::input(const QString& prompt, const QString& defaultText, const QString& title) {
    bool ok = false;
    const QString answer = QInputDialog::getText(m_owner, titleOr(title), prompt, QLineEdit::Normal, defaultText, &ok);
    return ok ? answer : QString();
}

QStringList QtDialogService::openFiles(const QString& title, const QString& filter, const QString& folder) {
    return QFileDialog::getOpenFileNames(m_owner, titleOr(title), folder, toQtFilter(filter));
}

QString QtDialogService::saveFile(const QString& title, const QString& filter, const QString& suggestedName) {
    // The commands ask their own overwrite question, so the dialog asks none.
    return QFileDialog::getSaveFileName(m_owner, titleOr(title), suggestedName, toQtFilter(filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtDialogService::pickFolder(const QString& title, const QString& initialFolder) {
    return QFileDialog::getExistingDirectory(m_owner, titleOr(title), initialFolder);
}
