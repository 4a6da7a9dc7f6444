#pragma once

#include <QString>
#include <QStringList>

// Every message box, input box and file dialog of the window goes through this interface, so that
// tests can answer them. Boxes without a title of their own carry the application title. Called on
// the user-interface thread.
class DialogService {
public:
    enum class Icon { None, Information, Exclamation, Critical, Question };

    virtual ~DialogService() = default;

    void setApplicationTitle(const QString& title) { m_applicationTitle = title; }
    const QString& applicationTitle() const { return m_applicationTitle; }

    // A message with an OK button only.
    virtual void message(const QString& text, const QString& title = {}, Icon icon = Icon::None) = 0;
    // The error report box: titled "Application Error", exclamation icon, OK button.
    void errorReport(const QString& text);
    // Yes and No buttons, no icon; true for Yes.
    virtual bool question(const QString& text, const QString& title = {}) = 0;
    // An input box; Cancel gives the empty text.
    virtual QString input(const QString& prompt, const QString& defaultText = {}, const QString& title = {}) = 0;
    // Full paths of the chosen files in the order given; empty when cancelled. The filter is in the
    // form "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|" (see toQtFilter).
    virtual QStringList openFiles(const QString& title, const QString& filter, const QString& folder = {}) = 0;
    // Full path of the file to write; empty when cancelled.
    virtual QString saveFile(const QString& title, const QString& filter, const QString& suggestedName = {}) = 0;
    // Full path of the chosen folder; empty when cancelled.
    virtual QString pickFolder(const QString& title, const QString& initialFolder = {}) = 0;

    // "Name (*.a)|*.a|Name2 (*.*)|*.*|" as a Qt file-dialog filter. "*.*" becomes "*", which matches
    // every name as it does on Windows.
    static QString toQtFilter(const QString& filter);

protected:
    QString titleOr(const QString& title) const { return title.isEmpty() ? m_applicationTitle : title; }

private:
    QString m_applicationTitle;
};
