#pragma once

#include "services/DialogService.h"

class QWidget;

// The dialog service of the running program: Qt's message boxes, input dialog and file dialogs,
// owned by the given window. User-interface thread.
class QtDialogService final : public DialogService {
public:
    explicit QtDialogService(QWidget* owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget* owner) { m_owner = owner; }

    void message(const QString& text, const QString& title = {}, Icon icon = Icon::None) override;
    bool question(const QString& text, const QString& title = {}) override;
    QString input(const QString& prompt, const QString& defaultText = {}, const QString& title = {}) override;
    QStringList openFiles(const QString& title, const QString& filter, const QString& folder = {}) override;
    QString saveFile(const QString& title, const QString& filter, const QString& suggestedName = {}) override;
    QString pickFolder(const QString& title, const QString& initialFolder = {}) override;

private:
    QWidget* m_owner;
};
