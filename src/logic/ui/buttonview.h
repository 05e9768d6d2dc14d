#pragma once

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class FlowLayout;
class Button;
class ButtonTile;
#include "logic/keypad.h"
class ScrollButtonPanel;

// The "Keypad" window: one tile per button of the front end's
// keypad, in a vertically scrolling area whose content follows the area's
// width, so the 186-pixel tiles flow into as many columns as fit (the first
// at (2, 5)). New buttons get a tile after the existing ones; a removed
// button takes only its own tile with it. Key events over the view, its
// scroll area and its tiles travel on to the enclosing window.
//
// Thread: GUI thread.
class ButtonView final : public QWidget
{
    Q_OBJECT
public:
    explicit ButtonView(QWidget *parent = nullptr);

    // Binds the view once (not owned) and makes the tiles. alwaysShow keeps
    // the vertical scroll bar on.
    void setKeypad(Keypad *keypad, int themeFlag, bool alwaysShow);
    const QList<ButtonTile *> &tiles() const { return m_tiles; }
    ScrollButtonPanel *scrollPanel() const { return m_scroll; }
    QWidget *content() const;
    // Ends every tile's hold as a lost release does (before the login
    // changes, say).
    void endHolds();

signals:
    void valuesChanged();

public slots:
    void scrollEvent();
    void itemsReordered();
    void buttonAdded(Button *button);
    void buttonRemoved(QUuid button);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void fillTiles();
    void removeTile(ButtonTile *tile);

    ScrollButtonPanel *m_scroll = nullptr; // child
    FlowLayout *m_flow = nullptr;          // the content's layout
    QPointer<Keypad> m_keypad;
    QList<ButtonTile *> m_tiles; // children of the content, in creation order
    int m_themeFlag = 0;
};
