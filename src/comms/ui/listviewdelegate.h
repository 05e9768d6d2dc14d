#pragma once

#include <QAbstractItemDelegate>

class QTextDocument;

// Paints the chat list as speech bubbles: own messages at the right in
// grey with the tail at the top right, incoming ones at the left in blue
// with the tail at the bottom left, sender titles as plain text. Every
// bubble takes 0.7 of the row width; the first row gets VerticalMargin
// more space above. Texts are shown as typed (no markup).
//
// Thread: GUI thread.
class ListViewDelegate final : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    static constexpr int KindRole = Qt::UserRole + 1;

    static constexpr int CornerRadius = 5;
    static constexpr int TopInset = 5;
    static constexpr int BottomInset = 3;
    static constexpr int LeftInset = 5;
    static constexpr int RightInset = 5;
    static constexpr int VerticalMargin = 15;
    static constexpr int HorizontalMargin = 10;
    static constexpr int TailWidth = 10;
    static constexpr int TailHeight = 17;
    static constexpr float WidthFraction = 0.7f;

    // darkTheme 1: titles in white.
    explicit ListViewDelegate(int darkTheme, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text width of a bubble in a row of width w.
    static float textWidth(int rowWidth);

private:
    void layOut(QTextDocument &document, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    int m_darkTheme = 0;
};
