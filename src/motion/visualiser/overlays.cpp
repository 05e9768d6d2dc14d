/*
 * Lays one overlay over each view of the visualiser widget and marks the selected one.
 * setViewCount() and setSize() store their values and re-run layout(), which only moves overlays.
 * Visibility goes through hideAll() and highlight(), so a resize keeps the current mark while a
 * new view count resets it to view 0.
 */
#include "motion/visualiser/overlays.h"

#include "motion/visualiser/overlay.h"

#include <QWidget>

Overlays::Overlays(VisualiserSettings *settings, QWidget *parent) : QObject(parent)
{
    for (int i = 0; i < 9; ++i) {
        auto *item = new Overlay(settings, parent);
        connect(item, &Overlay::openVisualiserSettingsSignal, this, &Overlays::openVisualiserSettingsSignal);
        m_items << item;
    }
}

void Overlays::setViewCount(int count)
{
    m_viewCount = count;
    hideAll();
    layout();
    highlight(0);
}

void Overlays::setSize(int width, int height)
{
    m_width = width;
    m_height = height;
    layout();
}

void Overlays::layout()
{
    const int W = m_width;
    const int H = m_height;
    auto grid = [this](int columns, int rows, const QList<int> &xs, const QList<int> &ys, int w, int h) {
        // Views fill the grid row by row: in the 3 by 2 grid at 900 x 600, view 4 has column 1 and
        // row 1, so it sits at (300, 300).
        for (int i = 0; i < columns * rows; ++i)
            m_items.at(i)->setGeometry(xs.at(i % columns), ys.at(i / columns), w, h);
    };
    switch (m_viewCount) {
    case 1:
        m_items.at(0)->setGeometry(0, 0, W, H);
        break;
    case 2:
        grid(2, 1, {0, W / 2}, {0}, W / 2, H);
        break;
    case 4:
        grid(2, 2, {0, W / 2}, {0, H / 2}, W / 2, H / 2);
        break;
    case 6:
        // Multiplying before dividing rounds only once: a width of 401 gives columns at 0, 133 and
        // 267.
        grid(3, 2, {0, W / 3, (2 * W) / 3}, {0, H / 2}, W / 3, H / 2);
        break;
    case 9:
        grid(3, 3, {0, W / 3, (2 * W) / 3}, {0, H / 3, (2 * H) / 3}, W / 3, H / 3);
        break;
    default:
        break;
    }
}

void Overlays::hideAll()
{
    for (Overlay *item : qAsConst(m_items)) {
        item->setBordersVisible(false);
        item->setButtonVisible(false);
    }
}

void Overlays::highlight(int view)
{
    // Hiding first means an out-of-range view leaves nothing marked.
    hideAll();
    if (view < 0 || view >= m_items.size())
        return;
    if (m_viewCount != 1)
        m_items.at(view)->setBordersVisible(true);
    m_items.at(view)->setButtonVisible(true);
}
