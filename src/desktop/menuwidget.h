#pragma once

#include <QWidget>

class MenuBar;
class WindowManager;

// The content of the Menu window: the skin menu (built as for the first
// skin) in a window of its own, 508 x 24, titled "BRX Menu".
//
// Thread: GUI thread.
class MenuWidget : public QWidget
{
    Q_OBJECT
public:
    MenuWidget(WindowManager *windowManager, QWidget *parent = nullptr);

    MenuBar *menuBar() const { return m_menuBar; }

private:
    MenuBar *m_menuBar = nullptr;
};
