/*
 * Draws a frame and a settings button over a parent widget and offers the visualiser's settings as
 * a popup menu. The frame and button start hidden and are placed by setGeometry(). A click on the
 * button builds a fresh menu from the current settings, and each menu entry writes back to the
 * settings object, so no state of the menu is kept between clicks.
 */
#include "motion/visualiser/overlay.h"

#include "motion/visualiser/viewpointpresets.h"
#include "motion/visualiser/visualisersettings.h"

#include <QColorDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

void markBold(QAction *action)
{
    // font() returns a copy, so the changed font has to be set back on the action.
    QFont font = action->font();
    font.setWeight(75);
    action->setFont(font);
}

} // namespace

// The parent has to be a real widget: it owns the labels and the button, and showMenu() uses it to
// place the menu.
Overlay::Overlay(VisualiserSettings *settings, QWidget *parent) : QObject(parent), m_settings(settings)
{
    for (int i = 0; i < 4; ++i) {
        auto *border = new QLabel(parent);
        border->setAutoFillBackground(false);
        border->setStyleSheet(QStringLiteral("border-color: black; border-style: solid; border-width: 2px;"));
        border->hide();
        m_borders << border;
    }
    m_settingsButton = new QPushButton(parent);
    m_settingsButton->setAutoFillBackground(false);
    m_settingsButton->setIcon(QIcon(QStringLiteral(":/images/settings-full.png")));
    m_settingsButton->hide();
    connect(m_settingsButton, &QPushButton::clicked, this, &Overlay::showMenu);
}

// The frame is four strips, 2 pixels thick, in the order top, left, bottom, right. The bottom and
// right strips start at y + h and x + w, so they lie just outside the given rectangle.
void Overlay::setGeometry(int x, int y, int w, int h)
{
    m_borders.at(0)->setGeometry(x, y, w, 2);
    m_borders.at(1)->setGeometry(x, y, 2, h);
    m_borders.at(2)->setGeometry(x, y + h, w, 2);
    m_borders.at(3)->setGeometry(x + w, y, 2, h);
    // The button grows with the frame by whole-number division: a width of 1200 asks for 80
    // pixels, which placeButton() then holds within its limits.
    placeButton(x + 10, y + 10, w / 15);
}

void Overlay::placeButton(int x, int y, int size)
{
    int side = size;
    if (size > m_maxButtonSize)
        side = m_maxButtonSize;
    else if (size <= m_minButtonSize)
        side = m_minButtonSize;
    m_settingsButton->move(x, y);
    m_settingsButton->resize(side, side);
    m_settingsButton->setIconSize(QSize(side, side));
    // Keeps the button above its sibling widgets, which could otherwise cover it and take its
    // clicks.
    m_settingsButton->raise();
}

void Overlay::setBordersVisible(bool visible)
{
    for (QLabel *border : qAsConst(m_borders))
        border->setVisible(visible);
}

void Overlay::setButtonVisible(bool visible)
{
    m_settingsButton->setVisible(visible);
}

// The menu belongs to the given parent, and the caller has to delete it after use. Bold entries
// and the toggle text show the settings as they are now, so a menu should not be kept for a later
// showing.
QMenu *Overlay::buildMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    VisualiserSettings *settings = m_settings;

    QMenu *setView = menu->addMenu(QStringLiteral("Set view"));
    const int current = settings->viewpointFor(settings->selectedView());
    if (settings->presets()) {
        const QList<Viewpoint *> presets = settings->presets()->viewpoints();
        for (int position = 0; position < presets.size(); ++position) {
            QAction *entry = setView->addAction(presets.at(position)->name);
            // The current viewpoint is recognised by its id, but setViewpoint() below is given the
            // position in the preset list; the two need not be equal. The selected view is read
            // when the entry is triggered, not when the menu is built.
            if (presets.at(position)->id == current)
                markBold(entry);
            connect(entry, &QAction::triggered, settings,
                    [settings, position] { settings->setViewpoint(settings->selectedView(), position); });
        }
    }

    QAction *reset = menu->addAction(QStringLiteral("Reset view(s) to default"));
    connect(reset, &QAction::triggered, settings, [settings] { settings->resetViewpoints(); });

    QMenu *counts = menu->addMenu(QStringLiteral("Change number of views"));
    for (int n : settings->allowedViewCounts()) {
        const QString text =
            n == 1 ? QStringLiteral("Change to 1 view") : QStringLiteral("Change to %1 views").arg(n);
        QAction *entry = counts->addAction(text);
        if (n == settings->numberOfViewports())
            markBold(entry);
        connect(entry, &QAction::triggered, settings, [settings, n] { settings->setNumberOfViewports(n); });
    }

    menu->addSeparator();
    QAction *background = menu->addAction(QStringLiteral("Change Background Colour"));
    connect(background, &QAction::triggered, settings, [settings, menu] {
        const QColor chosen = QColorDialog::getColor(settings->backgroundColor(), menu, QString());
        // A cancelled dialog returns an invalid colour, and the background then stays as it is.
        if (chosen.isValid())
            settings->setBackgroundColor(chosen);
    });

    menu->addSeparator();
    QMenu *mode = menu->addMenu(QStringLiteral("Camera mode"));
    QAction *free = mode->addAction(QStringLiteral("Free"));
    QAction *orbit = mode->addAction(QStringLiteral("Orbit"));
    markBold(settings->cameraMode() != 0 ? orbit : free);
    connect(free, &QAction::triggered, settings, [settings] { settings->setCameraMode(0); });
    connect(orbit, &QAction::triggered, settings, [settings] { settings->setCameraMode(1); });

    QMenu *hit = menu->addMenu(QStringLiteral("Object Hit to Centre"));
    const bool enabled = settings->moveViewCenterEnabled();
    QAction *toggle = hit->addAction(enabled ? QStringLiteral("Disable") : QStringLiteral("Enable"));
    // The state is captured when the menu is built, so the action does what its text says.
    connect(toggle, &QAction::triggered, settings,
            [settings, enabled] { settings->setMoveViewCenterEnabled(!enabled); });
    return menu;
}

void Overlay::showMenu()
{
    auto *parentWidget = m_settingsButton->parentWidget();
    QMenu *menu = buildMenu(parentWidget);
    // The button's position is relative to its parent, so it is the parent that has to map it to
    // the screen.
    const QPoint at = parentWidget->mapToGlobal(m_settingsButton->pos());
    menu->exec(at);
    // exec() blocks until the menu closes. Without the deletion every click would leave one more
    // menu under the parent widget, and deleting later lets pending events of the menu finish
    // first.
    menu->deleteLater();
}
