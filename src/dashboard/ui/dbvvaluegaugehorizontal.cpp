/*
 * Lays the gauge out sideways: a text column on the left and the axis rect on the right, four
 * single elements wide and one high by default. updateOrientation() arranges the grids,
 * updateTextSizes() derives the text sizes from those of a single element, and updateLabels()
 * decides whether the bottom axis shows. The tick, label and grid setters therefore end in
 * updateLabels(), so that the axis follows the flags.
 */
#include "dashboard/ui/dbvvaluegaugehorizontal.h"

#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvvaluegaugehorizontaleditor.h"

#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvaxisrect.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvlayoutgrid.h"
#include "dashboard/ui/dbvlayoutreactive.h"

#include <cmath>

DbvValueGaugeHorizontal::DbvValueGaugeHorizontal(DbvCanvas *board) : DbvValueGaugeVertical(board) {}

int DbvValueGaugeHorizontal::defaultColumnSpan() const
{
    // With 2 columns per single element this gives 8; without a board or layout a single element
    // counts as 1 column, giving 4.
    return 4 * (m_board && m_board->layout() ? m_board->layout()->singleElementColumns() : 1);
}

int DbvValueGaugeHorizontal::defaultRowSpan() const
{
    return m_board && m_board->layout() ? m_board->layout()->singleElementRows() : 1;
}

void DbvValueGaugeHorizontal::updateLabels()
{
    if (m_axisRect)
        m_axisRect->setAxisVisible(QCPAxis::atBottom, m_ticksVisible || m_labelsVisible || m_gridVisible);
    // Calls DbvSingleDisplay directly, so no label handling of the classes in between runs.
    DbvSingleDisplay::updateLabels();
}

void DbvValueGaugeHorizontal::updateOrientation()
{
    if (!m_outerGrid || !m_axisRect)
        return;
    m_innerGrid->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
    // The outer grid fills columns first and, with a wrap of 0, stays a single row, while the
    // inner grid stays a single column.
    m_outerGrid->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
    m_innerGrid->setWrap(0);
    m_outerGrid->setWrap(0);
    const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
    m_header->setTextFlags(centred);
    m_unit->setTextFlags(centred);
    m_value->setTextFlags(centred);
    m_header->setVisible(m_headerVisible);
    m_unit->setVisible(m_headerVisible);
    m_value->setVisible(m_valueVisible);
    if (m_headerVisible) {
        m_innerGrid->addElement(m_header);
        m_innerGrid->addElement(m_unit);
    }
    // The value joins the header and unit in the inner grid here, not the outer grid as in the
    // value display.
    if (m_valueVisible)
        m_innerGrid->addElement(m_value);
    m_innerGrid->setRowSpacing(0);
    if (m_axisRect->layout())
        m_axisRect->layout()->take(m_axisRect);
    m_outerGrid->simplify();
    if (m_headerVisible || m_valueVisible)
        m_outerGrid->addElement(m_innerGrid);
    m_outerGrid->addElement(m_axisRect);
    m_outerGrid->setColumnSpacing(0);
    m_innerGrid->setDirty(true);
    m_outerGrid->setDirty(true);
}

void DbvValueGaugeHorizontal::updateTextSizes()
{
    if (!m_header)
        return;
    const DbvLayoutReactive *layout = m_board ? m_board->layout() : nullptr;
    QSizeF single = layout ? layout->singleElementSize() : QSizeF(mRect.width(), mRect.height());
    if (single.width() < 0 || single.height() < 0)
        single = QSizeF(mRect.width(), mRect.height());
    const double width = mRect.width();
    const double height = mRect.height();
    auto fix = [](QCPLayoutElement *element, double w, double h) {
        const QSize size(int(std::lround(w)), int(std::lround(h)));
        element->setMinimumSize(size);
        element->setMaximumSize(size);
    };
    // For an element of 400 x 80 px and a single element of 100 x 100 px, w is 100 and h is 80:
    // header 24 high, unit 16, and the value at most 100 x 80.
    if (m_valueVisible) {
        const double w = std::min(width, single.width());
        const double h = std::min(height, single.height());
        fix(m_header, w, 0.3 * h);
        fix(m_unit, w, 0.2 * h);
        m_value->setMaximumSize(int(std::lround(w)), int(std::lround(height)));
    } else {
        // With the same sizes and no value, h is 50, half a single element: header 30 and unit 20
        // high.
        const double h = std::min(0.5 * single.height(), height);
        fix(m_header, single.width(), 0.6 * h);
        fix(m_unit, single.width(), 0.4 * h);
    }
}

void DbvValueGaugeHorizontal::setTicksVisible(bool visible)
{
    DbvValueGaugeVertical::setTicksVisible(visible);
    updateLabels();
}

void DbvValueGaugeHorizontal::setLabelsVisible(bool visible)
{
    DbvValueGaugeVertical::setLabelsVisible(visible);
    updateLabels();
}

void DbvValueGaugeHorizontal::setGridVisible(bool visible)
{
    DbvValueGaugeVertical::setGridVisible(visible);
    updateLabels();
}

void DbvValueGaugeHorizontal::openEditor()
{
    DbvCanvas::ModalGuard guard(board());
    DbvValueGaugeHorizontalEditor editor(this);
    editor.exec();
}
