/*
 * Lets the user drag an entry out of the list as its name in UTF-8. startDrag gets its data from
 * dragMimeData, which takes the bytes from dragPayload; with nothing selected no drag starts.
 */
#include "dashboard/ui/elementlistwidget.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QMimeData>

ElementListWidget::ElementListWidget(QWidget *parent) : QListWidget(parent), m_dragPixmap(128, 72)
{
    m_dragPixmap.fill(QColor(25, 35, 45));
    setDragEnabled(true);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(48, 48));
}

QByteArray ElementListWidget::dragPayload() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? QByteArray() : selected.first()->text().toUtf8();
}

QMimeData *ElementListWidget::dragMimeData() const
{
    if (selectedItems().isEmpty())
        return nullptr;
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(MimeType), dragPayload());
    return mime;
}

void ElementListWidget::startDrag(Qt::DropActions)
{
    QMimeData *mime = dragMimeData();
    if (!mime)
        return;
    // The drag takes ownership of the MIME data, and Qt disposes of the drag after exec().
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(m_dragPixmap);
    // Offered as a move, yet the entry stays in the list because the result is not acted on.
    drag->exec(Qt::MoveAction);
}

void ElementListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(MimeType)))
        event->accept();
    else
        event->ignore();
}

void ElementListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    // Needed besides the enter event, or the base class would decide during the move.
    if (event->mimeData()->hasFormat(QString::fromLatin1(MimeType)))
        event->accept();
    else
        event->ignore();
}
