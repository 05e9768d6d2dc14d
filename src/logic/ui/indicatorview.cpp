/*
 * Shows a panel's indicators as tiles in a scroll area and follows its additions and removals. The
 * initial fill and later signals both go through indicatorAdded, so tiles are made in one way.
 * Reordering is not done in place: the tiles are thrown away and made again from the panel's list.
 */
#include "logic/ui/indicatorview.h"

#include "core/ui/flowlayout.h"
#include "logic/indicator.h"
#include "logic/paneldisplay.h"
#include "logic/ui/indicatortile.h"
#include "logic/ui/scrollindicatorpanel.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

IndicatorView::IndicatorView(QWidget *parent) : QWidget(parent)
{
    auto *content = new QWidget;
    m_flow = new FlowLayout(content, 0, 0, 0);
    // The content widget's margins frame the tiles, while the outer box has none, so the scroll
    // area fills the view.
    content->setContentsMargins(2, 5, 2, 5);
    m_scroll = new ScrollIndicatorPanel;
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::sliderMoved, this, &IndicatorView::scrollEvent);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_scroll);
    setContentsMargins(0, 0, 0, 0);
    resize(200, 300);
    setWindowTitle(QStringLiteral("Panel"));
}

QWidget *IndicatorView::content() const
{
    return m_scroll->widget();
}

void IndicatorView::setPanelDisplay(PanelDisplay *panelDisplay, int themeFlag, bool alwaysShow)
{
    // Binding happens once; a later panel is ignored, as is null, which leaves the view free for a
    // real panel afterwards.
    if (m_panelDisplay || !panelDisplay)
        return;
    m_panelDisplay = panelDisplay;
    m_themeFlag = themeFlag;
    m_scroll->setVerticalScrollBarPolicy(alwaysShow ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    connect(panelDisplay, &PanelDisplay::indicatorAdded, this, &IndicatorView::indicatorAdded);
    connect(panelDisplay, &PanelDisplay::indicatorRemoved, this, &IndicatorView::indicatorRemoved);
    fillTiles();
}

void IndicatorView::fillTiles()
{
    if (!m_panelDisplay)
        return;
    for (Indicator *indicator : m_panelDisplay->getIndicators())
        indicatorAdded(indicator);
}

void IndicatorView::scrollEvent() {}

void IndicatorView::itemsReordered()
{
    // Takes the first tile until none is left, which works because removeTile shortens m_tiles
    // each time.
    while (!m_tiles.isEmpty())
        removeTile(m_tiles.first());
    fillTiles();
}

void IndicatorView::indicatorAdded(Indicator *indicator)
{
    if (!indicator)
        return;
    auto *tile = new IndicatorTile(indicator, m_themeFlag, content());
    m_tiles.append(tile);
    m_flow->addWidget(tile);
}

void IndicatorView::indicatorRemoved(QUuid indicator)
{
    for (IndicatorTile *tile : qAsConst(m_tiles)) {
        // A tile whose indicator is already gone returns null and is passed over, since it has no
        // uuid to compare.
        if (tile->getIndicator() && tile->getIndicator()->getUuid() == indicator) {
            removeTile(tile);
            return;
        }
    }
}

// The tile leaves the layout and the list at once but is deleted later from the event loop, so
// code still running in it is not cut off.
void IndicatorView::removeTile(IndicatorTile *tile)
{
    m_flow->removeWidget(tile);
    m_tiles.removeOne(tile);
    tile->close();
    tile->deleteLater();
}

void IndicatorView::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

void IndicatorView::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}
