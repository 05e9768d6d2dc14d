/*
 * Turns mouse events into delayed toggle requests for the bound button. The mouse handlers record
 * the gesture in m_pending and restart one shared timer; onToggleTimer sends what is pending, so a
 * newer gesture replaces one still waiting. While m_held is set, the tile also watches its
 * top-level window and the application's focus window, so that endLostHold can close the hold
 * early. Display runs separately: the button's signals lead to refreshValues, which reads the
 * state back from the button.
 */
#include "logic/ui/buttontile.h"

#include "logic/button.h"
#include "logic/ui/tilestyle.h"
#include "ui_buttontile.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

ButtonTile::ButtonTile(Button *button, int themeFlag, QWidget *parent)
    : QWidget(parent), ui(new Ui::ButtonTile), m_button(button), m_themeFlag(themeFlag)
{
    ui->setupUi(this);
    if (button) {
        connect(button, &Button::settingsChanged, this, &ButtonTile::settingsChanged);
        connect(button, &Button::statusUpdate, this, &ButtonTile::refreshValues);
    }
    setStyleSheet(TileStyle::tile());
    refreshValues();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ButtonTile::onToggleTimer);
}

ButtonTile::~ButtonTile()
{
    // The hold is ended while ui still exists: if the toggle leads straight to a statusUpdate,
    // refreshValues writes to ui->name.
    if (m_held)
        endLostHold();
    stopWatching();
    delete ui;
}

QString ButtonTile::nameText() const
{
    return ui->name->text();
}

void ButtonTile::settingsChanged()
{
    emit motionChanged();
    refreshValues();
}

void ButtonTile::refreshValues()
{
    if (!m_button)
        return;
    const QString name = m_button->getDisplayNameText();
    if (ui->name->text() != name)
        ui->name->setText(name);
    // m_shownActive starts at -1, which equals neither 0 nor 1, so the first refresh sets a style
    // in either state; later ones restyle only when the state flips.
    const int active = m_button->isActive() ? 1 : 0;
    if (active != m_shownActive) {
        m_shownActive = active;
        ui->name->setStyleSheet(active ? TileStyle::active() : TileStyle::inactive());
        ++m_restyles;
    }
}

void ButtonTile::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_timer->stop();
    m_pending = Press;
    m_doubleReleased = false;
    startHold();
    m_timer->start(GestureDelayMs);
}

void ButtonTile::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_held)
        return; // the hold already ended (its release was taken as lost)
    m_held = false;
    stopWatching();
    if (m_pending == DoubleClick) {
        // A double click still waiting for its timer is kept: the expiry
        // sends it and then clears it.
        if (m_timer->isActive())
            m_doubleReleased = true;
        else
            m_pending = None;
        return;
    }
    // Replaces a press still waiting: pressed at 0 ms and released at 120 ms, the tile sends no on
    // and a single off at about 320 ms.
    m_timer->stop();
    m_pending = Release;
    m_timer->start(GestureDelayMs);
}

void ButtonTile::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    // Drops the first click's release if it still waits: released at 80 ms and double-clicked at
    // 150 ms, its off is not sent and the inverse goes out at about 155 ms.
    m_timer->stop();
    m_pending = DoubleClick;
    m_doubleReleased = false;
    startHold();
    m_timer->start(DoubleClickDelayMs);
}

void ButtonTile::onToggleTimer()
{
    if (!m_button) {
        m_pending = None;
        return;
    }
    switch (m_pending) {
    case Press:
        m_pending = None;
        m_button->toggle(true, true);
        break;
    case Release:
        m_pending = None;
        m_button->toggle(false, true);
        break;
    case DoubleClick:
        // Stays pending until its release, which then sends nothing.
        if (m_doubleReleased) {
            m_pending = None;
            m_doubleReleased = false;
        }
        m_button->toggle(!m_button->isActive(), true);
        break;
    default:
        break;
    }
}

void ButtonTile::startHold()
{
    m_held = true;
    QWidget *top = window();
    // stopWatching also clears the focus connection, so this block has to precede the check that
    // makes a new one. A tile that is its own window gets no filter and relies on its hideEvent.
    if (top != m_watchedWindow) {
        stopWatching();
        m_watchedWindow = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
    if (!m_focusConnection) {
        m_focusConnection =
            connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
                QWidget *top = window();
                if (m_held && focus && top && top->windowHandle() && focus != top->windowHandle())
                    endLostHold();
            });
    }
}

void ButtonTile::stopWatching()
{
    if (m_watchedWindow && m_watchedWindow != this)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = nullptr;
    disconnect(m_focusConnection);
    m_focusConnection = {};
}

void ButtonTile::endHold()
{
    if (m_held)
        endLostHold();
}

// m_held is cleared before the toggle, so a hide or deactivation arriving during or after it sends
// no second off. Stopping the timer drops an unsent press: hidden 50 ms after the press, the tile
// sends the off alone.
void ButtonTile::endLostHold()
{
    m_held = false;
    m_timer->stop();
    m_pending = None;
    m_doubleReleased = false;
    stopWatching();
    if (m_button)
        m_button->toggle(false, true);
}

bool ButtonTile::eventFilter(QObject *watched, QEvent *event)
{
    if (m_held && watched == m_watchedWindow) {
        switch (event->type()) {
        case QEvent::WindowDeactivate:
        case QEvent::WindowBlocked:
        case QEvent::Hide:
        case QEvent::Close:
            endLostHold();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ButtonTile::hideEvent(QHideEvent *event)
{
    if (m_held)
        endLostHold();
    QWidget::hideEvent(event);
}

void ButtonTile::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

void ButtonTile::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}
