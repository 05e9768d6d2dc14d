/*
 * Shows one parameter's value as text below a header and unit, and supplies the layout, text
 * sizing and settings handling that the gauges build on. The header and unit sit in an inner grid,
 * which shares an outer grid with the value. Orientation and format changes go through setters
 * that call updateLabels(), while updateDisplay() only refreshes the value's text and colours.
 * Header and unit heights derive from the virtual textHeight(), so a subclass can shrink both by
 * overriding that one method.
 */
#include "dashboard/ui/dbvvaluedisplay.h"

#include "dashboard/ui/dbvvaluedisplayeditor.h"

#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvlayoutgrid.h"
#include "dashboard/ui/dbvlayoutreactive.h"

#include <QSettings>

#include <cmath>

namespace {

const QString kDisplayKindKey = QStringLiteral("spec-display");
const QString kOrientation = QStringLiteral("orientation");
const QString kFormat = QStringLiteral("format");

} // namespace

DbvValueDisplay::DbvValueDisplay(DbvCanvas *board) : DbvSingleDisplay(board)
{
    setConfigKind(1);
}

void DbvValueDisplay::setOrientation(int orientation)
{
    // An unchanged orientation costs no relabelling, for example when settings are loaded that
    // match the current state.
    if (m_orientation == orientation)
        return;
    m_orientation = orientation;
    updateLabels();
}

void DbvValueDisplay::setFormat(int format)
{
    if (m_format == format)
        return;
    m_format = format;
    updateLabels();
}

void DbvValueDisplay::updateDisplay()
{
    if (!m_value)
        return;
    const ParameterPtr slot = parameter(0);
    if (slot && !slot->uuid().isNull()) {
        m_value->setText(slot->valueText(m_format));
        m_value->setTextColor(slot->foregroundColor());
        m_value->setBackgroundBrush(slot->backgroundBrush());
    } else {
        m_value->setText(QStringLiteral("X"));
    }
}

void DbvValueDisplay::updateOrientation()
{
    if (!m_outerGrid)
        return;
    // Filling rows first with a wrap of 0 never starts a second column, so both grids stack their
    // elements downwards.
    m_innerGrid->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
    if (m_orientation == 0 || m_orientation == 1) {
        m_outerGrid->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
        const int labels =
            m_orientation == 0 ? (Qt::AlignHCenter | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter);
        const int value =
            m_orientation == 0 ? (Qt::AlignHCenter | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter);
        m_header->setTextFlags(labels);
        m_unit->setTextFlags(labels);
        m_value->setTextFlags(value);
        // Only a text that is in no layout yet is added, so a repeated call leaves the cells as
        // they are.
        if (!m_header->layout())
            m_innerGrid->addElement(m_header);
        if (!m_unit->layout())
            m_innerGrid->addElement(m_unit);
    }
    m_innerGrid->setWrap(0);
    m_header->setVisible(m_headerVisible);
    m_unit->setVisible(m_headerVisible);
    // With the header hidden, an inner grid not yet placed stays out of the outer grid and takes
    // no row.
    if (m_headerVisible && !m_innerGrid->layout())
        m_outerGrid->addElement(m_innerGrid);
    if (!m_value->layout())
        m_outerGrid->addElement(m_value);
    m_outerGrid->setWrap(0);
    m_innerGrid->setDirty(true);
    m_outerGrid->setDirty(true);
}

double DbvValueDisplay::textHeight() const
{
    double height = mRect.height();
    const DbvLayoutReactive *layout = m_board ? m_board->layout() : nullptr;
    // A single-element size not yet laid out (negative) bounds nothing.
    if (layout && layout->singleElementSize().height() >= 0)
        height = std::min(height, layout->singleElementSize().height());
    return height;
}

void DbvValueDisplay::updateTextSizes()
{
    if (!m_headerVisible || !m_header)
        return;
    // Equal minimum and maximum sizes pin both texts: at a text height of 100 px the header gets
    // 30 and the unit 20, and 50 remain for the value.
    const double height = textHeight();
    const int width = mRect.width();
    const QSize header(width, int(std::lround(0.3 * height)));
    const QSize unit(width, int(std::lround(0.2 * height)));
    m_header->setMinimumSize(header);
    m_header->setMaximumSize(header);
    m_unit->setMinimumSize(unit);
    m_unit->setMaximumSize(unit);
}

void DbvValueDisplay::adjustFonts()
{
    if (!m_headerVisible || !m_header || !m_header->visible() || !m_unit->visible())
        return;
    // Only the unit is changed: with a header of 12 points a unit of 14 drops to 12, while one of
    // 9 stays.
    if (m_unit->pointSize() > m_header->pointSize())
        m_unit->setPointSize(m_header->pointSize());
}

void DbvValueDisplay::saveSettingsJson(QJsonObject &json)
{
    DbvSingleDisplay::saveSettingsJson(json);
    json.insert(kDisplayKindKey, QJsonObject{{kOrientation, m_orientation}, {kFormat, m_format}});
}

void DbvValueDisplay::loadSettingsJson(const QJsonObject &json)
{
    DbvSingleDisplay::loadSettingsJson(json);
    const QJsonValue kindSettings = json.value(kDisplayKindKey);
    if (!kindSettings.isObject())
        return;
    const QJsonObject object = kindSettings.toObject();
    // Each entry is checked on its own, so an object with only one of them changes that option and
    // keeps the other.
    if (object.value(kOrientation).isDouble())
        setOrientation(object.value(kOrientation).toInt());
    if (object.value(kFormat).isDouble())
        setFormat(object.value(kFormat).toInt());
}

void DbvValueDisplay::saveSettings(QSettings *settings)
{
    if (!settings)
        return;
    DbvSingleDisplay::saveSettings(settings);
    settings->beginGroup(QStringLiteral("SpecDisplay"));
    settings->setValue(QStringLiteral("Orientation"), m_orientation);
    settings->setValue(QStringLiteral("Format"), m_format);
    // The group has to be closed here: a subclass such as the radial gauge opens its own group on
    // the same object next, which would otherwise be nested in this one.
    settings->endGroup();
}

void DbvValueDisplay::loadSettings(QSettings *settings)
{
    if (!settings)
        return;
    DbvSingleDisplay::loadSettings(settings);
    settings->beginGroup(QStringLiteral("SpecDisplay"));
    if (settings->contains(QStringLiteral("Orientation")))
        setOrientation(settings->value(QStringLiteral("Orientation")).toInt());
    if (settings->contains(QStringLiteral("Format")))
        setFormat(settings->value(QStringLiteral("Format")).toInt());
    settings->endGroup();
}

// Expects both grids, the three texts and `middle` to exist; the radial gauge checks its outer
// grid and dial before calling.
void DbvValueDisplay::stackInColumn(QCPLayoutElement *middle)
{
    m_innerGrid->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
    m_outerGrid->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
    m_innerGrid->setWrap(0);
    m_outerGrid->setWrap(0);
    m_innerGrid->setRowSpacing(0);
    m_outerGrid->setRowSpacing(0);
    const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
    m_header->setTextFlags(centred);
    m_unit->setTextFlags(centred);
    m_value->setTextFlags(centred);
    m_innerGrid->addElement(m_header);
    m_innerGrid->addElement(m_unit);
    m_header->setVisible(m_headerVisible);
    m_unit->setVisible(m_headerVisible);
    m_value->setVisible(m_valueVisible);
    // Taking the element out leaves an empty cell, which simplify() collapses before the blocks
    // are added.
    if (middle->layout())
        middle->layout()->take(middle);
    m_outerGrid->simplify();
    if (m_headerVisible)
        m_outerGrid->addElement(m_innerGrid);
    m_outerGrid->addElement(middle);
    if (m_valueVisible)
        m_outerGrid->addElement(m_value);
    m_innerGrid->setDirty(true);
    m_outerGrid->setDirty(true);
}

void DbvValueDisplay::openEditor()
{
    DbvCanvas::ModalGuard guard(board());
    DbvValueDisplayEditor editor(this);
    editor.exec();
}
