/*
 * Builds the non-modal guide window: a text browser filled with the HTML resource, a Close button
 * beneath it, and a size taken from the font. html() reads the resource as UTF-8 and, when it
 * cannot be opened, returns a one-line notice instead, so the browser always has some text to
 * show.
 */
#include "app/UserGuide.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

UserGuide::UserGuide(QWidget* parent) : QDialog(parent), m_browser(new QTextBrowser) {
    setObjectName(QStringLiteral("UserGuide"));
    setWindowTitle(QStringLiteral("Gridsleuth User Guide"));
    // A window of its own: the user reads it while working in the main window.
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_browser->setObjectName(QStringLiteral("UserGuideText"));
    m_browser->setOpenExternalLinks(true);
    m_browser->setHtml(html());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Keeps the Close button from becoming the dialog's default button, so Enter pressed while
    // reading is not sent to it.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addWidget(buttons);
    // The size is counted in widths of the letter M, so the window grows and shrinks with the
    // font: 60 of them wide and 50 high.
    const int em = fontMetrics().horizontalAdvance(QLatin1Char('M'));
    resize(em * 60, em * 50);
}

QString UserGuide::html() {
    QFile file(QStringLiteral(":/guide/UserGuide.html"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<p>The user guide is missing from this copy of the program.</p>");
    return QString::fromUtf8(file.readAll());
}
