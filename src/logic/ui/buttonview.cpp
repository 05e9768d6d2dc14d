/*
 * Keeps a list of tiles in step with a keypad and lays them out in a scroll area. setKeypad
 * subscribes to the keypad's signals and then fills the view through buttonAdded, the same path
 * that later additions take. Each tile is held both in m_tiles and in the flow layout, and
 * removeTile is the one place that takes it out of both.
 */
#include "logic/ui/buttonview.h"

#include "core/ui/flowlayout.h"
#include "logic/button.h"
#include "logic/keypad.h"
#include "logic/ui/buttontile.h"
#include "logic/ui/scrollbuttonpanel.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

ButtonView::ButtonView(QWidget *parent) : QWidget(parent)
{
    auto *content = new QWidget;
    m_flow = new FlowLayout(content, 0, 0, 0);
    content->setContentsMargins(2, 5, 2, 5);
    m_scroll = new ScrollButtonPanel;
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::sliderMoved, this, &ButtonView::scrollEvent);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_scroll);
    setContentsMargins(0, 0, 0, 0);
    resize(200, 300);
    setWindowTitle(QStringLiteral("Keypad"));
}

QWidget *ButtonView::content() const
{
    return m_scroll->widget();
}

void ButtonView::setKeypad(Keypad *keypad, int themeFlag, bool alwaysShow)
{
    // The first keypad stays bound: a second call returns before it can connect again or add a
    // second set of tiles.
    if (m_keypad || !keypad)
        return;
    m_keypad = keypad;
    m_themeFlag = themeFlag;
    m_scroll->setVerticalScrollBarPolicy(alwaysShow ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    connect(keypad, &Keypad::buttonAdded, this, &ButtonView::buttonAdded);
    connect(keypad, &Keypad::buttonRemoved, this, &ButtonView::buttonRemoved);
    fillTiles();
}

void ButtonView::fillTiles()
{
    if (!m_keypad)
        return;
    for (Button *button : m_keypad->getButtons())
        buttonAdded(button);
}

void ButtonView::endHolds()
{
    for (ButtonTile *tile : qAsConst(m_tiles))
        tile->endHold();
}

void ButtonView::scrollEvent() {}

void ButtonView::itemsReordered()
{
    // removeTile takes the tile out of m_tiles, so the loop ends once the list is empty; the new
    // tiles then follow the keypad's current order.
    while (!m_tiles.isEmpty())
        removeTile(m_tiles.first());
    fillTiles();
}

void ButtonView::buttonAdded(Button *button)
{
    if (!button)
        return;
    auto *tile = new ButtonTile(button, m_themeFlag, content());
    m_tiles.append(tile);
    m_flow->addWidget(tile);
}

void ButtonView::buttonRemoved(QUuid button)
{
    for (ButtonTile *tile : qAsConst(m_tiles)) {
        if (tile->getButton() && tile->getButton()->getUuid() == button) {
            removeTile(tile);
            // Leaves at once because removeTile has just changed the list being iterated.
            return;
        }
    }
}

void ButtonView::removeTile(ButtonTile *tile)
{
    m_flow->removeWidget(tile);
    m_tiles.removeOne(tile);
    // Closing a visible tile hides it, which ends a hold in progress. Deletion waits for the event
    // loop, so a handler of this tile still on the stack can finish.
    tile->close();
    tile->deleteLater();
}

void ButtonView::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

void ButtonView::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}
