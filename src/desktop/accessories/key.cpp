/*
 * Labels a horizontally stretching button and pads its size hint, height first: 30 by 24 becomes
 * 44 by 44.
 */
#include "key.h"

Key::Key(const QString &text, QWidget *parent) : QToolButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setText(text);
}

QSize Key::sizeHint() const
{
    QSize size = QToolButton::sizeHint();
    size.rheight() += 20;
    size.rwidth() = qMax(size.width(), size.height());
    return size;
}
