/*
 * Turns the selected parameter entry into a drag. startDrag asks dragMimeData for the data, which
 * takes the selection without hidden entries, collects its uuid texts and serialises them with
 * payload. The uuid texts come from the user-role data that the code filling the tree has to set.
 */
#include "dashboard/ui/parameterslistwidget.h"

#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QMimeData>

ParametersListWidget::ParametersListWidget(QWidget *parent) : QTreeWidget(parent)
{
    setDragEnabled(true);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// An entry the search hides can remain selected, so selectedItems alone could drag something the
// user no longer sees.
QList<QTreeWidgetItem *> ParametersListWidget::shownSelection() const
{
    QList<QTreeWidgetItem *> shown;
    for (QTreeWidgetItem *item : selectedItems())
        if (!item->isHidden())
            shown << item;
    return shown;
}

QStringList ParametersListWidget::dragUuids() const
{
    QStringList texts;
    for (QTreeWidgetItem *item : shownSelection()) {
        const QString text = item->data(0, Qt::UserRole).toString();
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

// One 24-character uuid text takes 4 + 4 + 48 = 56 bytes; an empty list takes the 4 bytes of its
// count.
QByteArray ParametersListWidget::payload(const QStringList &uuidTexts)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << uuidTexts;
    return bytes;
}

QMimeData *ParametersListWidget::dragMimeData() const
{
    // Tests the entries, not the uuids: a selected group still yields data, with an empty list.
    if (shownSelection().isEmpty())
        return nullptr;
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(MimeType), payload(dragUuids()));
    return mime;
}

// Replaces the base version, which removes the dragged rows after a move; here the entry stays in
// the tree.
void ParametersListWidget::startDrag(Qt::DropActions)
{
    QMimeData *mime = dragMimeData();
    if (!mime)
        return;
    auto *drag = new QDrag(this);
    // The drag owns the mime data from here on, so it is not deleted in this method.
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

void ParametersListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(MimeType)))
        event->accept();
    else
        event->ignore();
}

void ParametersListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(MimeType)))
        event->accept();
    else
        event->ignore();
}
