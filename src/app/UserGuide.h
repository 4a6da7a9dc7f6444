#pragma once

#include <QDialog>

class QTextBrowser;

// The user guide (F1): a window beside the main window that explains the controls, the options and
// their settings, the results commands and gridsleuth-cli. Its text is built into the program.
// User-interface thread.
class UserGuide : public QDialog {
    Q_OBJECT
public:
    explicit UserGuide(QWidget* parent = nullptr);

    // The guide's text as HTML, from the program's resources.
    static QString html();

private:
    QTextBrowser* m_browser;
};
