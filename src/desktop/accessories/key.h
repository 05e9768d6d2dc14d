#pragma once

#include <QToolButton>

// A calculator key: a tool button with a label, expanding horizontally,
// 20 pixels taller than a tool button and at least as wide as it is tall.
class Key : public QToolButton
{
    Q_OBJECT

public:
    explicit Key(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
};
