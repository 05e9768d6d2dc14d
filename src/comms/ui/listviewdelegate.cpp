/*
 * Measures and paints the chat rows. sizeHint and paint both lay the text out through layOut, so
 * the height reserved for a row fits the line breaks that are later drawn. The kind stored in
 * KindRole decides between a title and the two bubbles, which share one outline: the outgoing
 * bubble is the incoming one turned by half a circle.
 */
#include "comms/ui/listviewdelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

namespace {
const QString kOutgoing = QStringLiteral("Outgoing");
const QString kTitle = QStringLiteral("incomming-title");
const QString kIncoming = QStringLiteral("incomming-text");
} // namespace

ListViewDelegate::ListViewDelegate(int darkTheme, QObject *parent)
    : QAbstractItemDelegate(parent), m_darkTheme(darkTheme)
{
}

// A row 400 wide gives 280 - 10 - 10 - 5 - 5 = 250 for the text. Together with tail, insets and
// margin that makes up the 0.7 of the row again.
float ListViewDelegate::textWidth(int rowWidth)
{
    return float(rowWidth) * WidthFraction - HorizontalMargin - TailWidth - LeftInset - RightInset;
}

void ListViewDelegate::layOut(QTextDocument &document, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    document.setDefaultFont(option.font);
    // Plain text: markup is shown as typed and no resource is loaded.
    document.setPlainText(index.data(Qt::DisplayRole).toString());
    // QRect::right is left + width - 1, hence the 1 added to get the width.
    const int w = option.rect.right() - option.rect.left() + 1;
    document.setTextWidth(qreal(textWidth(w)));
}

void ListViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QTextDocument document;
    layOut(document, option, index);
    const qreal h = document.size().height();
    const int w = option.rect.right() - option.rect.left() + 1;
    const float b = textWidth(w);
    const QString kind = index.data(KindRole).toString();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (kind == kTitle) {
        painter->translate(option.rect.left(), option.rect.top());
    } else {
        painter->translate(option.rect.left() + HorizontalMargin, option.rect.top());
        if (index.row() == 0)
            painter->translate(0, VerticalMargin);
    }

    const bool outgoing = kind == kOutgoing;
    if (outgoing || kind == kIncoming) {
        const QColor colour(outgoing ? QStringLiteral("#d0d0d0") : QStringLiteral("#b6dfff"));
        const qreal H = TopInset + h + BottomInset;
        const qreal W = TailWidth + b + LeftInset + RightInset;
        const qreal r = CornerRadius;
        QPainterPath path;
        // The outline starts at the tip of the tail at the bottom left, runs along the bottom, up
        // the right side and back over the top, and closes with the slanted edge of the tail.
        path.moveTo(0, H);
        path.lineTo(W - r, H);
        path.arcTo(W - 2 * r, H - 2 * r, 2 * r, 2 * r, 270, 90);
        path.lineTo(W, r);
        path.arcTo(W - 2 * r, 0, 2 * r, 2 * r, 0, 90);
        path.lineTo(r + TailWidth, 0);
        path.arcTo(TailWidth, 0, 2 * r, 2 * r, 90, 90);
        path.lineTo(TailWidth, H - TailHeight);
        path.closeSubpath();
        const QRectF bounds = path.boundingRect();
        if (outgoing) {
            // One margin undoes the shift made above, the other keeps the gap at the right. With a
            // row of 400 and a bubble of 270 the left edge lands at 10 + 110 = 120 and the right
            // one at 390.
            painter->translate(w - bounds.width() - HorizontalMargin - HorizontalMargin, 0);
            painter->translate(bounds.center());
            painter->rotate(180);
            painter->translate(-bounds.center());
        }
        painter->setPen(colour);
        painter->setBrush(QBrush(colour, Qt::SolidPattern));
        painter->drawPath(path);
        if (outgoing) {
            // Turns the painter back, or the text would be upside down; the shift to the right
            // stays in force for it.
            painter->translate(bounds.center());
            painter->rotate(-180);
            painter->translate(-bounds.center());
        }
    }

    QAbstractTextDocumentLayout::PaintContext context;
    // Bubbles have a light fill in both themes, so only titles, drawn straight on the list's
    // background, turn white.
    const QColor textColour = kind == kTitle && m_darkTheme == 1 ? QColor(QStringLiteral("white"))
                                                                 : QColor(QStringLiteral("black"));
    context.palette.setColor(QPalette::All, QPalette::Text, textColour);
    // The turned bubble has its tail at the right, so its text starts after the inset alone. For
    // incoming text HorizontalMargin has the same value as TailWidth and skips the tail.
    painter->translate(outgoing ? LeftInset : HorizontalMargin + LeftInset, 0);
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize ListViewDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QTextDocument document;
    layOut(document, option, index);
    const qreal h = document.size().height();
    const int width = int(HorizontalMargin + document.idealWidth() + TailWidth + LeftInset + RightInset);
    if (index.data(KindRole).toString() == kTitle)
        return QSize(width, int(h));
    // A text 25 high gives 3 + 25 + 5 + 15 + 1 = 49, and 64 in row 0. The extra 1 makes up for the
    // fraction that int cuts off.
    int height = int(BottomInset + h + TopInset + VerticalMargin + 1.0);
    if (index.row() == 0)
        height += VerticalMargin;
    return QSize(width, height);
}
