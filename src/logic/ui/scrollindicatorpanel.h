#pragma once

#include <QScrollArea>

// The scroll area of the indicator panel: key events travel on to the
// window, where the button hotkeys are handled.
// Thread: GUI thread.
class ScrollIndicatorPanel final : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollIndicatorPanel(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
};
