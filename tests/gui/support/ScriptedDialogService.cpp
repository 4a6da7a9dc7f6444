#include "ScriptedDialogService.h"

void ScriptedDialogService::record(Kind kind, const QString& text, const QString& title, Icon icon,
                                   const QString& extra) {
    calls.append(Call{kind, text, titleOr(title), icon, extra});
}

void ScriptedDialogService::message(const QString& text, const QString& title, Icon icon) {
    record(Kind::Message, text, title, icon);
    if (onMessage)
        onMessage(calls.last());
}

bool ScriptedDialogService::question(const QString& text, const QString& title) {
    record(Kind::Question, text, title);
    if (questionAnswers.isEmpty()) {
        unscripted << QStringLiteral("question: ") + text;
        return false;
    }
    return questionAnswers.dequeue();
}

QString ScriptedDialogService::input(const QString& prompt, const QString& defaultText, const QString& title) {
    record(Kind::Input, prompt, title, Icon::None, defaultText);
    if (inputAnswers.isEmpty()) {
        unscripted << QStringLiteral("input: ") + prompt;
        return {};
    }
    return inputAnswers.dequeue();
}

QStringList ScriptedDialogService::openFiles(const QString& title, const QString& filter, const QString& folder) {
    record(Kind::OpenFiles, title, title, Icon::None, filter + QLatin1Char('\n') + folder);
    if (openFilesAnswers.isEmpty()) {
        unscripted << QStringLiteral("open files: ") + title;
        return {};
    }
    return openFilesAnswers.dequeue();
}

QString ScriptedDialogService::saveFile(const QString& title, const QString& filter, const QString& suggestedName) {
    record(Kind::SaveFile, title, title, Icon::None, filter + QLatin1Char('\n') + suggestedName);
    if (saveFileAnswers.isEmpty()) {
        unscripted << QStringLiteral("save file: ") + title;
        return {};
    }
    return saveFileAnswers.dequeue();
}

QString ScriptedDialogService::pickFolder(const QString& title, const QString& initialFolder) {
    record(Kind::PickFolder, title, title, Icon::None, initialFolder);
    if (folderAnswers.isEmpty()) {
        unscripted << QStringLiteral("folder: ") + title;
        return {};
    }
    return folderAnswers.dequeue();
}

QStringList ScriptedDialogService::messages() const {
    QStringList texts;
    for (const Call& call : calls) {
        if (call.kind == Kind::Message)
            texts << call.text;
    }
    return texts;
}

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
