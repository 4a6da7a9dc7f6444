#include "app/QtDialogService.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpacerItem>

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

// Room that the window frame takes beside a title: the icon and the buttons of the title bar.
constexpr int kTitleBarExtra = 160;

// Message boxes size themselves to their text, so that a short text under a long title has the
// title cut to "..."; a spacer as wide as the title keeps it whole.
void fitTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const int width = QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) + kTitleBarExtra;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace

void QtDialogService::message(const QString& text, const QString& title, Icon icon) {
    QMessageBox box(toQtIcon(icon), titleOr(title), text, QMessageBox::Ok, m_owner);
    fitTitle(box);
    box.exec();
}

bool QtDialogService::question(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, titleOr(title), text, QMessageBox::Yes | QMessageBox::No, m_owner);
    fitTitle(box);
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogService::input(const QString& prompt, const QString& defaultText, const QString& title) {
    // Prompts break their lines with CR as the message boxes' texts do; the input box's label only
    // knows LF.
    QString lines = prompt;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    bool ok = false;
    const QString answer = QInputDialog::getText(m_owner, titleOr(title), lines, QLineEdit::Normal, defaultText, &ok);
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
