#pragma once

#include "filelist/ScanFilters.h"

#include <QDialog>

class AppSettings;
class DialogService;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;

// "Scan filters...": what the folder scans leave out. Opens on the stored texts; OK stores them once
// every one can be read, while a text that cannot be is named in a message and the dialog stays
// open on it. User-interface thread.
class ScanFiltersDialog : public QDialog {
    Q_OBJECT
public:
    ScanFiltersDialog(AppSettings& settings, DialogService& dialogs, QWidget* parent = nullptr);

    gs::ScanFilterTexts texts() const;
    void setTexts(const gs::ScanFilterTexts& texts);

    void accept() override;

private:
    AppSettings& m_settings;
    DialogService& m_dialogs;
    QFormLayout* m_form = nullptr; // the sizes and dates
    QPlainTextEdit* m_exclude = nullptr;
    QLineEdit* m_minSize = nullptr;
    QLineEdit* m_maxSize = nullptr;
    QLineEdit* m_newer = nullptr;
    QLineEdit* m_older = nullptr;
};
