// The file list's reorder drag: a press on the list, then moving the pointer, carries the entry
// clicked last through the list by exchanging texts. Pointer shapes follow the busy pointer in
// showPointer().

#include "app/MainWindow.h"

#include "common/PathHelpers.h"
#include "filelist/FileListModel.h"

#include <QMouseEvent>
#include <QPixmap>
#include <QTreeView>

namespace {

// How far from the list's top and bottom edges a drag scrolls the neighbouring entry into view, in
// rows.
constexpr int kScrollBandRows = 2;

} // namespace

bool MainWindow::fileListMouseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        m_dragging = true;
        const QModelIndex index = m_fileListView->indexAt(position);
        if (index.isValid())
            pickUpFileEntry(index.row());
        return false; // the view selects the entry as usual
    }
    case QEvent::MouseMove:
        // A move with no button held means the release went elsewhere (a dialog or menu took the
        // pointer): the drag is over.
        if (m_dragging && event->buttons() == Qt::NoButton) {
            m_dragging = false;
            m_fileListView->viewport()->unsetCursor();
        }
        if (!m_dragging)
            return false;
        dragFileEntryTo(position);
        return true; // the view's own drag selection and scrolling stay out of it
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        m_fileListView->viewport()->unsetCursor(); // the arrow, or the hourglass while a command runs
        return false;
    default:
        return false;
    }
}

void MainWindow::pickUpFileEntry(int row) {
    m_dragEntry = row;
    const QString pointerFile = m_programFolder + QStringLiteral("/drag.ico");
    QCursor pointer(Qt::DragMoveCursor);
    if (gs::FileExists(pointerFile.toStdString())) {
        const QPixmap image(pointerFile);
        if (!image.isNull())
            pointer = QCursor(image);
    }
    m_fileListView->viewport()->setCursor(pointer);
}

void MainWindow::dragFileEntryTo(const QPoint& position) {
    const QModelIndex hovered = m_fileListView->indexAt(position);
    const int count = m_fileList->count();
    // The drag entry keeps its position; entries removed since may have taken it out of the list.
    if (!hovered.isValid() || m_dragEntry < 0 || m_dragEntry >= count)
        return;
    const int row = hovered.row();
    const std::string dragText = m_fileList->textAt(static_cast<std::size_t>(m_dragEntry));
    const std::string hoveredText = m_fileList->textAt(static_cast<std::size_t>(row));
    if (dragText == hoveredText)
        return; // also the drag entry itself: equal texts are never exchanged
    m_fileList->setTextAt(m_dragEntry, hoveredText);
    m_fileList->setTextAt(row, dragText);
    m_fileListView->setCurrentIndex(hovered);
    m_dragEntry = row;

    // Near the list's top or bottom edge the neighbour beyond is scrolled into view, so that a slow
    // drag carries the entry past the visible part.
    const int band = kScrollBandRows * std::max(1, m_fileListView->sizeHintForRow(0));
    if (position.y() < band && row >= 1)
        m_fileListView->scrollTo(m_fileList->index(row - 1));
    else if (position.y() > m_fileListView->viewport()->height() - band && row + 1 < count)
        m_fileListView->scrollTo(m_fileList->index(row + 1));
}
