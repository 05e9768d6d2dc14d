#pragma once

#include <QScrollArea>

// The scroll area of the tile panel: it leaves key presses and releases
// unaccepted, so that they travel up to the window that holds the panel.
//
// Thread: GUI thread only.
class ScrollPanel final : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollPanel(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
};
