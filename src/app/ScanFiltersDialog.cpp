/*
 * Edits the texts that filter folder scans: one box of exclusion patterns and four fields for the
 * size bounds and the modification dates. The constructor builds the widgets and fills them from
 * the stored texts through scanfilters::load and setTexts. It then sizes the dialog to fit the
 * wrapped labels. texts() and setTexts convert between the fields and gs::ScanFilterTexts. accept
 * parses the texts first. If a text cannot be read, it shows the error, puts the focus on the
 * field that error names and stays open. Otherwise it stores the texts as typed and closes.
 */
#include "app/ScanFiltersDialog.h"

#include "filelist/ScanFilterSettings.h"
#include "services/AppSettings.h"
#include "services/DialogService.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Builds one line edit for the form; it gets its parent once the form row takes it. The object
// name lets the edit be found by name.
QLineEdit* field(const char* objectName, const char* placeholder) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setPlaceholderText(QString::fromUtf8(placeholder));
    edit->setClearButtonEnabled(true);
    return edit;
}

} // namespace

ScanFiltersDialog::ScanFiltersDialog(AppSettings& settings, DialogService& dialogs, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("ScanFiltersDialog"));
    setWindowTitle(QStringLiteral("Scan filters"));
    auto* layout = new QVBoxLayout(this);
    auto* about = new QLabel(QStringLiteral(
        "\"Add All CSV File(s) In Folder\" and folders dropped on the file list add only the files that pass "
        "these filters. An empty field filters nothing."));
    about->setWordWrap(true);
    layout->addWidget(about);
    layout->addSpacing(6);

    m_exclude = new QPlainTextEdit;
    m_exclude->setObjectName(QStringLiteral("ScanExclude"));
    m_exclude->setPlaceholderText(QStringLiteral("*-old.csv\nbackup/*"));
    // Tab moves the focus instead of typing a tab character; patterns are separated by new lines
    // or by ;.
    m_exclude->setTabChangesFocus(true);
    // The box is high enough for five lines plus 12 pixels of frame. For example, a line spacing
    // of 16 gives 16 * 5 + 12 = 92 pixels.
    m_exclude->setFixedHeight(m_exclude->fontMetrics().lineSpacing() * 5 + 12);
    auto* excludeLabel = new QLabel(QStringLiteral(
        "&Leave out files whose name matches one of these patterns (* any text, ? one character, [abc] one of "
        "them; a pattern with / matches the path below the chosen folder). One a line, or separated by ;"));
    excludeLabel->setWordWrap(true);
    // With the buddy set, the label's &L shortcut moves the focus into the pattern box.
    excludeLabel->setBuddy(m_exclude);
    layout->addWidget(excludeLabel);
    layout->addWidget(m_exclude);

    // The form is kept in m_form so that accept can look up each field's label.
    auto* form = m_form = new QFormLayout;
    m_minSize = field("ScanMinSize", "such as 10K (bytes, or K, M, G)");
    m_maxSize = field("ScanMaxSize", "such as 5M");
    m_newer = field("ScanNewer", "YYYY-MM-DD or YYYY-MM-DDTHH:MM");
    m_older = field("ScanOlder", "YYYY-MM-DD or YYYY-MM-DDTHH:MM");
    form->addRow(QStringLiteral("M&inimum size:"), m_minSize);
    form->addRow(QStringLiteral("M&aximum size:"), m_maxSize);
    form->addRow(QStringLiteral("Modified a&fter:"), m_newer);
    form->addRow(QStringLiteral("Modified &before:"), m_older);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ScanFiltersDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ScanFiltersDialog::reject);
    layout->addWidget(buttons);

    setTexts(scanfilters::load(settings));
    // Wrapped labels take their height from the width: the width first, then the height for it.
    setMinimumWidth(480);
    adjustSize();
    // totalHeightForWidth gives the height that the wrapped labels need at the width chosen above.
    if (layout->hasHeightForWidth())
        resize(width(), layout->totalHeightForWidth(width()));
}

// The texts are read exactly as typed, with no trimming; parsing happens only in accept.
gs::ScanFilterTexts ScanFiltersDialog::texts() const {
    gs::ScanFilterTexts texts;
    texts.exclude = m_exclude->toPlainText().toStdString();
    texts.minSize = m_minSize->text().toStdString();
    texts.maxSize = m_maxSize->text().toStdString();
    texts.newer = m_newer->text().toStdString();
    texts.older = m_older->text().toStdString();
    return texts;
}

void ScanFiltersDialog::setTexts(const gs::ScanFilterTexts& texts) {
    m_exclude->setPlainText(QString::fromStdString(texts.exclude));
    m_minSize->setText(QString::fromStdString(texts.minSize));
    m_maxSize->setText(QString::fromStdString(texts.maxSize));
    m_newer->setText(QString::fromStdString(texts.newer));
    m_older->setText(QString::fromStdString(texts.older));
}

void ScanFiltersDialog::accept() {
    const gs::ScanFilterTexts typed = texts();
    gs::ScanFilters filters;
    // parse returns an error text when any field cannot be read. The filled filters only serve as
    // a check here, and they are discarded.
    if (const auto error = typed.parse(filters)) {
        const QString message = QString::fromStdString(*error);
        m_dialogs.message(message);
        // The message begins with the field it is about.
        for (QLineEdit* edit : {m_minSize, m_maxSize, m_newer, m_older}) {
            const auto* label = qobject_cast<QLabel*>(m_form->labelForField(edit));
            // Labels contain & shortcut marks, so "M&inimum size:" is compared as "Minimum size:".
            // An error about the exclusion patterns matches none of the four labels, and the focus
            // stays where it was.
            if (label && message.startsWith(label->text().remove(QLatin1Char('&')))) {
                edit->setFocus(Qt::OtherFocusReason);
                edit->selectAll();
                break;
            }
        }
        // Returning without calling QDialog::accept keeps the dialog open with everything as
        // typed.
        return;
    }
    // The typed texts are stored, not the parsed filters, so the dialog reopens showing exactly
    // what was entered.
    scanfilters::store(m_settings, typed);
    QDialog::accept();
}
