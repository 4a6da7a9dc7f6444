/*
 * Implements the test dialog service. Each box method first records a Call through record, then
 * takes its answer from that box's own queue. When the queue is empty, the method fails the
 * running test through QTest::qFail and returns the cancelled value: false, an empty string or an
 * empty list. Message boxes need no answer, but they run onMessage with the call just recorded.
 * messages and transcript read the recorded calls afterwards, and clear empties the calls, the
 * unscripted names, every queue and the hook.
 */
#include "ScriptedDialogService.h"

#include "common/ErrorReport.h"

#include <QTest>

// The box is added to unscripted before qFail, so the test can still see which boxes went
// unanswered.
void ScriptedDialogService::failUnscripted(const QString& box) {
    unscripted << box;
    QTest::qFail(qPrintable(QStringLiteral("unscripted dialog: ") + box), __FILE__, __LINE__);
}

void ScriptedDialogService::record(Kind kind, const QString& text, const QString& title, Icon icon,
                                   const QString& extra) {
    // The title is stored through titleOr, not as passed, so transcript compares the stored title
    // against the error-report title.
    calls.append(Call{kind, text, titleOr(title), icon, extra});
}

void ScriptedDialogService::message(const QString& text, const QString& title, Icon icon) {
    record(Kind::Message, text, title, icon);
    // The hook gets calls.last(), the Call just appended, while message has not yet returned.
    if (onMessage)
        onMessage(calls.last());
}

bool ScriptedDialogService::question(const QString& text, const QString& title) {
    record(Kind::Question, text, title);
    // The emptiness check must come first because dequeue requires a non-empty queue.
    if (questionAnswers.isEmpty()) {
        failUnscripted(QStringLiteral("question: ") + text);
        return false;
    }
    return questionAnswers.dequeue();
}

QString ScriptedDialogService::input(const QString& prompt, const QString& defaultText, const QString& title) {
    record(Kind::Input, prompt, title, Icon::None, defaultText);
    if (inputAnswers.isEmpty()) {
        failUnscripted(QStringLiteral("input: ") + prompt);
        return {};
    }
    return inputAnswers.dequeue();
}

QStringList ScriptedDialogService::openFiles(const QString& title, const QString& filter, const QString& folder) {
    // Filter and folder share extra, joined by a newline. transcript keeps only the part before
    // the newline, so "*.csv\n/data" shows as "[*.csv]".
    record(Kind::OpenFiles, title, title, Icon::None, filter + QLatin1Char('\n') + folder);
    if (openFilesAnswers.isEmpty()) {
        failUnscripted(QStringLiteral("open files: ") + title);
        return {};
    }
    return openFilesAnswers.dequeue();
}

QString ScriptedDialogService::saveFile(const QString& title, const QString& filter, const QString& suggestedName) {
    record(Kind::SaveFile, title, title, Icon::None, filter + QLatin1Char('\n') + suggestedName);
    if (saveFileAnswers.isEmpty()) {
        failUnscripted(QStringLiteral("save file: ") + title);
        return {};
    }
    return saveFileAnswers.dequeue();
}

QString ScriptedDialogService::pickFolder(const QString& title, const QString& initialFolder) {
    // The initial folder goes into extra whole, and transcript prints all of it.
    record(Kind::PickFolder, title, title, Icon::None, initialFolder);
    if (folderAnswers.isEmpty()) {
        failUnscripted(QStringLiteral("folder: ") + title);
        return {};
    }
    return folderAnswers.dequeue();
}

QStringList ScriptedDialogService::messages() const {
    QStringList texts;
    // Error reports are Message calls too, so their texts appear here as well.
    for (const Call& call : calls) {
        if (call.kind == Kind::Message)
            texts << call.text;
    }
    return texts;
}

QStringList ScriptedDialogService::transcript() const {
    QStringList lines;
    for (const Call& call : calls) {
        // section(..., 0, 0) gives the text before the first newline, or the whole text if there
        // is none. Only the file dialogs use it.
        const QString firstExtra = call.extra.section(QLatin1Char('\n'), 0, 0);
        switch (call.kind) {
        case Kind::Message:
            // A message whose stored title equals gs::kErrorReportTitle is written with "error: "
            // instead of "message: ".
            lines << (call.title == QLatin1String(gs::kErrorReportTitle) ? QStringLiteral("error: ")
                                                                         : QStringLiteral("message: ")) +
                         call.text;
            break;
        case Kind::Question:
            lines << QStringLiteral("question: ") + call.text;
            break;
        case Kind::Input:
            lines << QStringLiteral("input: %1 [%2]").arg(call.text, call.extra);
            break;
        case Kind::OpenFiles:
            lines << QStringLiteral("open: %1 [%2]").arg(call.text, firstExtra);
            break;
        case Kind::SaveFile:
            lines << QStringLiteral("save: %1 [%2]").arg(call.text, firstExtra);
            break;
        case Kind::PickFolder:
            lines << QStringLiteral("pick: %1 [%2]").arg(call.text, call.extra);
            break;
        }
    }
    return lines;
}

// Resetting onMessage matters because a hook left from before a reopen would otherwise run on the
// new window's messages.
void ScriptedDialogService::clear() {
    calls.clear();
    unscripted.clear();
    questionAnswers.clear();
    inputAnswers.clear();
    openFilesAnswers.clear();
    saveFileAnswers.clear();
    folderAnswers.clear();
    onMessage = nullptr;
}
