#pragma once

#include <QScrollArea>

// The scroll area of the keypad: key events travel on to the
// window, where the button hotkeys are handled.
// Thread: GUI thread.
class ScrollButtonPanel final : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollButtonPanel(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
};
