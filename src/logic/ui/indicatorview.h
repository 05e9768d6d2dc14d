#pragma once

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class FlowLayout;
class Indicator;
class IndicatorTile;
#include "logic/paneldisplay.h"
class ScrollIndicatorPanel;

// The "Panel" window: one tile per indicator of the front end's panel
// display, in a vertically scrolling area whose content follows the area's
// width, so the 186-pixel tiles flow into as many columns as fit (the first
// at (2, 5)). New indicators get a tile after the existing ones; a removed
// indicator takes only its own tile with it. Key events over the view, its
// scroll area and its tiles travel on to the enclosing window.
//
// Thread: GUI thread.
class IndicatorView final : public QWidget
{
    Q_OBJECT
public:
    explicit IndicatorView(QWidget *parent = nullptr);

    // Binds the view once (not owned) and makes the tiles. alwaysShow keeps
    // the vertical scroll bar on.
    void setPanelDisplay(PanelDisplay *panelDisplay, int themeFlag, bool alwaysShow);
    const QList<IndicatorTile *> &tiles() const { return m_tiles; }
    ScrollIndicatorPanel *scrollPanel() const { return m_scroll; }
    QWidget *content() const;

signals:
    void valuesChanged();

public slots:
    void scrollEvent();
    void itemsReordered();
    void indicatorAdded(Indicator *indicator);
    void indicatorRemoved(QUuid indicator);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void fillTiles();
    void removeTile(IndicatorTile *tile);

    ScrollIndicatorPanel *m_scroll = nullptr; // child
    FlowLayout *m_flow = nullptr;             // the content's layout
    QPointer<PanelDisplay> m_panelDisplay;
    QList<IndicatorTile *> m_tiles; // children of the content, in creation order
    int m_themeFlag = 0;
};
