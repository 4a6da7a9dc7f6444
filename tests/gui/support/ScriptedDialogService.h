#pragma once

#include "services/DialogService.h"

#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>

// A dialog service for tests: answers come from queues filled by the test and every box is recorded.
// A box that needs an answer the test did not script fails the running test and is cancelled; a test
// that means to cancel queues the empty answer.
class ScriptedDialogService final : public DialogService {
public:
    enum class Kind { Message, Question, Input, OpenFiles, SaveFile, PickFolder };
    struct Call {
        Kind kind;
        QString text; // message or prompt; for file dialogs the dialog title
        QString title;
        Icon icon = Icon::None;
        QString extra; // input default, file filter, or initial folder
    };

    void message(const QString& text, const QString& title = {}, Icon icon = Icon::None) override;
    bool question(const QString& text, const QString& title = {}) override;
    QString input(const QString& prompt, const QString& defaultText = {}, const QString& title = {}) override;
    QStringList openFiles(const QString& title, const QString& filter, const QString& folder = {}) override;
    QString saveFile(const QString& title, const QString& filter, const QString& suggestedName = {}) override;
    QString pickFolder(const QString& title, const QString& initialFolder = {}) override;

    QQueue<bool> questionAnswers;
    QQueue<QString> inputAnswers;
    QQueue<QStringList> openFilesAnswers;
    QQueue<QString> saveFileAnswers;
    QQueue<QString> folderAnswers;
    // Called while a message box is "shown", before it returns.
    std::function<void(const Call&)> onMessage;

    QList<Call> calls;
    QStringList unscripted;

    QStringList messages() const; // texts of the OK-only boxes, in order
    // Every box as one line: "message: text", "error: text" (the error report), "question: text",
    // "input: prompt [default]", "open: title [filter]", "save: title [filter]", "pick: title [folder]".
    QStringList transcript() const;
    void clear();

private:
    void record(Kind kind, const QString& text, const QString& title, Icon icon = Icon::None,
                const QString& extra = {});
    void failUnscripted(const QString& box);
};
