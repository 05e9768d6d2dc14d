#pragma once

// Drops on a dashboard board for the tests: real drag events handed to the
// board, the "dbv/dataparam" payload, and an answer to the element kind
// dialog of a data-parameter drop.

#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/elementpickerwidget.h"

#include <QApplication>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUuid>

namespace DropWorld {

// The cell centre of a 24 x 24 board of 964 x 484 pixels (2-pixel margins,
// cells of 40 x 20 pixels).
inline QPoint cellCentre(int column, int row)
{
    return QPoint(2 + column * 40 + 20, 2 + row * 20 + 10);
}

// The parameter picker's payload: a list of Base64 RFC 4122 uuid texts.
inline QByteArray uuidList(const QList<QUuid> &uuids)
{
    QStringList texts;
    for (const QUuid &uuid : uuids)
        texts << QString::fromLatin1(uuid.toRfc4122().toBase64());
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << texts;
    return data;
}

// A drag event handed to the board itself (the application would route
// drag moves and drops to the target of a window system drag in progress);
// true when the board accepted it.
inline bool deliver(DbvCanvas *board, QEvent *event)
{
    QObject *target = board;
    target->event(event);
    return event->isAccepted();
}

inline bool drop(DbvCanvas *board, const QString &format, const QByteArray &data, const QPoint &at)
{
    QMimeData mime;
    mime.setData(format, data);
    QDropEvent event(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    return deliver(board, &event);
}

// Answers the next element kind dialog: records the names it offers,
// presses Ok without a choice (which keeps it open), then picks the choice
// and presses Ok, or presses Cancel for an empty choice.
class DialogAnswer : public QObject
{
public:
    explicit DialogAnswer(const QString &choice) : m_choice(choice)
    {
        connect(&m_poll, &QTimer::timeout, this, &DialogAnswer::poll);
        m_poll.start(20);
    }
    QStringList offered;
    bool answered = false;

private:
    void poll()
    {
        QWidget *dialog = QApplication::activeModalWidget();
        auto *picker = dialog ? dialog->findChild<ElementPickerWidget *>() : nullptr;
        auto *buttons = dialog ? dialog->findChild<QDialogButtonBox *>() : nullptr;
        if (!picker || !buttons)
            return;
        m_poll.stop();
        answered = true;
        offered = picker->elementNames();
        buttons->button(QDialogButtonBox::Ok)->click();
        if (!dialog->isVisible())
            return;
        if (m_choice.isEmpty()) {
            buttons->button(QDialogButtonBox::Cancel)->click();
            return;
        }
        const QList<QListWidgetItem *> items = picker->list()->findItems(m_choice, Qt::MatchExactly);
        if (!items.isEmpty())
            picker->list()->setCurrentItem(items.first());
        buttons->button(QDialogButtonBox::Ok)->click();
    }
    QString m_choice;
    QTimer m_poll;
};

} // namespace DropWorld
