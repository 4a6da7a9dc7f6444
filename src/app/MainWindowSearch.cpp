// The search run: "Start Finding" / "Stop", the results columns and the end of a run.

#include "app/MainWindow.h"

#include "services/DialogService.h"
#include "services/ErrorTrap.h"
#include "app/SearchController.h"
#include "filelist/FileListCommands.h"
#include "filelist/FileListModel.h"
#include "results/ResultsModel.h"
#include "csvwhere/Condition.h"
#include "search/PatternNotice.h"
#include "search/SearchOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include "app/TextProgressBar.h"
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTableView>

namespace {

const QString kStopCaption = QStringLiteral("Stop");
const QString kFileListHeader = QStringLiteral("File(s)");

} // namespace

using gs::app::Control;

bool MainWindow::searchRunning() const {
    return m_search->isSearching();
}

void MainWindow::connectSearchKeys() {
    // Enter in a search field starts a search as "Start Finding" would; it never stops one.
    for (const gs::app::ControlRow& row : gs::app::kControls) {
        if (row.kind != gs::app::ControlKind::TextBox)
            continue;
        connect(static_cast<QLineEdit*>(m_controls.at(row.control)), &QLineEdit::returnPressed, this, [this] {
            if (!searchRunning())
                runCommand(Control::StartOrStopSearch);
        });
    }
    // Escape stops a running search as "Stop" would.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("StopShortcut"));
    connect(escape, &QShortcut::activated, this, [this] {
        if (searchRunning())
            runCommand(Control::StartOrStopSearch);
    });
}

void MainWindow::startOrStopSearch(ErrorTrap& trap) {
    QPushButton* button = this->button(Control::StartOrStopSearch);
    if (searchRunning()) {
        button->setText(m_savedCaption);
        m_fileList->setHeaderText(kFileListHeader);
        m_search->requestStop();
        return;
    }
    if (m_fileList->count() == 0) {
        m_dialogs.message(QStringLiteral("No folders added."));
        return;
    }
    const bool multiple = m_multipleSearchOption->isChecked();
    const std::string condition = m_where->text().toStdString();
    if (!gs::search::isBlankText(condition)) {
        // An invalid condition is pointed out and nothing is searched.
        gs::where::ParseError error;
        if (!gs::where::Condition::parse(condition, m_matchCaseBox->isChecked(), error)) {
            m_dialogs.message(QString::fromStdString(error.describe(condition)).trimmed());
            return;
        }
    }
    // A condition alone gives every record that meets it.
    if (!multiple && gs::search::isBlankText(m_searchText->text().toStdString()) &&
        gs::search::isBlankText(condition)) {
        m_dialogs.message(QStringLiteral("You forgot to input search text"));
        return;
    }
    if (m_regexBox->isChecked()) {
        // A pattern that PCRE2 refuses stops the search before it starts.
        gs::search::SearchOptions patterns;
        patterns.mode = multiple ? gs::search::Mode::Multiple : gs::search::Mode::Single;
        patterns.text = m_searchText->text().toStdString();
        for (const QString& term : terms())
            patterns.terms.push_back(term.toStdString());
        patterns.matchCase = m_matchCaseBox->isChecked();
        patterns.regex = true;
        if (const auto error = gs::search::firstPatternError(patterns)) {
            m_dialogs.message(QString::fromStdString(error->message()));
            return;
        }
    }
    setBusy(true);
    m_savedCaption = button->text();
    button->setText(kStopCaption);

    gs::search::SearchOptions options;
    bool started = trap.step(__LINE__, [&] { resetResultColumns(); });
    started = started && trap.step(__LINE__, [&] {
        options.mode = multiple ? gs::search::Mode::Multiple : gs::search::Mode::Single;
        options.text = m_searchText->text().toStdString();
        for (const QString& term : terms())
            options.terms.push_back(term.toStdString());
        // The rows of a condition keep their records for the exports of records, whatever the
        // list shows of them.
        const bool records = !gs::search::isBlankText(condition);
        options.entireLine = m_entireLineBox->isChecked() || records;
        options.lineNumber = m_lineNumberBox->isChecked() || records;
        options.matchCase = m_matchCaseBox->isChecked();
        options.regex = m_regexBox->isChecked();
        options.wholeWords = m_wholeWordsBox->isChecked();
        options.column = m_inColumn->text().toStdString();
        options.where = condition;
        options.matchedTerm = withMatchedTerm();
        // The rows' matches are drawn as this run found them, whatever the options become later.
        m_results->setMatchLocator(
            std::make_shared<const gs::search::MatchLocator>(gs::search::MatchLocator::forSearch(options)));
    });
    started = started && trap.step(__LINE__, [&] {
        const bool archives = m_archivesBox->isChecked();
        m_search->start(std::move(options), m_fileList->paths(), archives,
                        archives ? m_fileListCommands->scannedArchives() : SearchController::MemberRules());
    });
    if (!started) {
        // Nothing runs that would end it; a run the controller took on before failing counts as stopped.
        m_search->requestStop();
        searchEnded(true);
    }
}

bool MainWindow::withMatchedTerm() const {
    return m_multipleSearchOption->isChecked() && m_matchedTermBox->isChecked();
}

void MainWindow::showMatchHighlights() {
    m_results->setHighlightMatches(m_highlightBox->isChecked());
    m_resultsView->viewport()->update();
}

void MainWindow::resetResultColumns() {
    std::vector<std::string> termList;
    if (withMatchedTerm()) {
        for (const QString& term : terms())
            termList.push_back(term.toStdString());
    }
    m_results->reset(m_entireLineBox->isChecked(), m_lineNumberBox->isChecked(), std::move(termList),
                     !gs::search::isBlankText(m_where->text().toStdString()));
    for (int column = 0; column < m_results->columnCount(); ++column)
        m_resultsView->horizontalHeader()->resizeSection(column, twipsToPixels(m_results->widthTwips(column)));
}

void MainWindow::showProgress(int percent, const QString& text) {
    m_progressBar->setValue(percent);
    m_progressBar->setDisplayText(text);
    if (m_search->isRunning())
        showRunCounts(false);
}

void MainWindow::showRunCounts(bool ended, bool stopped) {
    const SearchController::RunCounts counts = m_search->counts();
    if (!ended && counts.listing) {
        m_statusLine->setText(QStringLiteral("Searching: listing the members of archives, %L1 of %L2 files looked at")
                                  .arg(counts.looked)
                                  .arg(counts.entries));
        return;
    }
    if (!ended) {
        m_statusLine->setText(QStringLiteral("Searching: %L1 of %L2 files searched, %L3 rows")
                                  .arg(counts.filesSearched)
                                  .arg(counts.files)
                                  .arg(m_results->rowCount()));
        return;
    }
    const int rows = m_results->rowCount();
    const QString text = QStringLiteral("%L1 %2 in %L3 %4, %L5 searched, %6 s")
                             .arg(rows)
                             .arg(rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
                             .arg(counts.filesWithRows)
                             .arg(counts.filesWithRows == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                             .arg(counts.filesSearched)
                             .arg(QString::number(static_cast<double>(counts.elapsedMs) / 1000.0, 'f', 1));
    m_statusLine->setText(stopped ? QStringLiteral("Stopped: ") + text : text);
}

void MainWindow::searchEnded(bool stopped) {
    button(Control::StartOrStopSearch)->setText(m_savedCaption);
    m_fileList->setHeaderText(kFileListHeader);
    setBusy(false);
    m_progressBar->setValue(0);
    m_progressBar->setDisplayText(QStringLiteral("Progress Bar"));
    showRunCounts(true, stopped);
    m_dialogs.message(QStringLiteral("Done."));
    // Searching within a column: files whose first line lacks it gave no rows; they are named once.
    const QString notice = m_search->takeColumnNotice();
    if (!notice.isEmpty())
        m_dialogs.message(notice);
}

void MainWindow::reportUnreadableFile(const QString& path, const QString& description) {
    // The reading routine reports the files it cannot open, and the run goes on with the next file.
    // The file's path follows the report on a line of its own: several unreadable files would
    // otherwise give identical boxes.
    const QString report = ErrorTrap::reportText(description, gs::app::kReadFilePlace, __LINE__);
    showRunCounts(false); // the run waits on the report: the status line shows where it stands
    m_dialogs.errorReport(report + QStringLiteral("\r\n") + path);
}

void MainWindow::reportSearchFailure(const QString& description) {
    // The run failed as a whole (memory ran out, say); it ends as a stop does, its rows stay.
    const char* place = gs::app::controlRow(gs::app::Control::StartOrStopSearch).errorPlace;
    m_dialogs.errorReport(ErrorTrap::reportText(description, place, __LINE__));
}
