/*
 * Combines a round dial with the header, unit and value texts in one column. Dial settings live
 * twice: in members, which hold them while no gauge rect exists, and in the rect, which the
 * getters prefer once it does; the setters write both. initializeElement() creates the rect from
 * the members and clearElement() deletes it. updateDisplay() feeds the value to the rect, widens
 * its observed range and then picks the axis range by scale mode, while updateLabels() rebuilds
 * the thresholds.
 */
#include "dashboard/ui/dbvvaluegaugeradial.h"

#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvvaluegaugeradialeditor.h"

#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvcircularaxis.h"
#include "dashboard/ui/dbvgaugerect.h"
#include "dashboard/ui/dbvlayoutgrid.h"
#include "dashboard/ui/dbvlayoutreactive.h"

#include <QSettings>

#include <cmath>

namespace {

const QString kRadialAxis = QStringLiteral("axis");

} // namespace

DbvValueGaugeRadial::DbvValueGaugeRadial(DbvCanvas *board) : DbvValueDisplay(board) {}

DbvValueGaugeRadial::~DbvValueGaugeRadial()
{
    // A base destructor's virtual call no longer reaches this class, so the rect has to be
    // released here.
    DbvValueGaugeRadial::clearElement();
}

int DbvValueGaugeRadial::defaultColumnSpan() const
{
    return 2 * (m_board && m_board->layout() ? m_board->layout()->singleElementColumns() : 1);
}

int DbvValueGaugeRadial::defaultRowSpan() const
{
    return 4 * (m_board && m_board->layout() ? m_board->layout()->singleElementRows() : 1);
}

void DbvValueGaugeRadial::initializeElement(DbvCanvas *board)
{
    if (!board)
        return;
    DbvDashboardElement::initializeElement(board);
    // The rect is created ahead of the value display's set-up, because updateOrientation(),
    // updateLabels() and updateDisplay() do nothing for the dial without it.
    if (!m_gaugeRect) {
        m_gaugeRect = new DbvGaugeRect(board);
        m_gaugeRect->setStyle(m_style);
        m_gaugeRect->setBandsVisible(m_bandsVisible);
        // Ticks and labels are pushed only when off; otherwise the new rect keeps its own
        // defaults.
        if (!m_ticksVisible)
            m_gaugeRect->setTicksVisible(false);
        if (!m_labelsVisible)
            m_gaugeRect->setLabelsVisible(false);
    }
    DbvValueDisplay::initializeElement(board);
}

void DbvValueGaugeRadial::clearElement()
{
    // A QCustomPlot layout deletes the elements it still holds, so the rect goes before the base
    // can take down the grid around it. Clearing the pointer makes a second delete a no-op and
    // sends the getters back to the members.
    delete m_gaugeRect;
    m_gaugeRect = nullptr;
    DbvValueDisplay::clearElement();
}

bool DbvValueGaugeRadial::ticksVisible() const
{
    return m_gaugeRect ? m_gaugeRect->ticksVisible() : m_ticksVisible;
}

void DbvValueGaugeRadial::setTicksVisible(bool visible)
{
    m_ticksVisible = visible;
    if (m_gaugeRect)
        m_gaugeRect->setTicksVisible(visible);
}

bool DbvValueGaugeRadial::labelsVisible() const
{
    return m_gaugeRect ? m_gaugeRect->labelsVisible() : m_labelsVisible;
}

void DbvValueGaugeRadial::setLabelsVisible(bool visible)
{
    m_labelsVisible = visible;
    if (m_gaugeRect)
        m_gaugeRect->setLabelsVisible(visible);
}

int DbvValueGaugeRadial::style() const
{
    return m_gaugeRect ? m_gaugeRect->style() : m_style;
}

void DbvValueGaugeRadial::setStyle(int style)
{
    m_style = style;
    if (m_gaugeRect)
        m_gaugeRect->setStyle(style);
}

bool DbvValueGaugeRadial::bandsVisible() const
{
    return m_gaugeRect ? m_gaugeRect->bandsVisible() : m_bandsVisible;
}

void DbvValueGaugeRadial::setBandsVisible(bool visible)
{
    m_bandsVisible = visible;
    if (m_gaugeRect)
        m_gaugeRect->setBandsVisible(visible);
}

void DbvValueGaugeRadial::updateOrientation()
{
    if (!m_outerGrid || !m_gaugeRect)
        return;
    stackInColumn(m_gaugeRect);
}

void DbvValueGaugeRadial::updateTextSizes()
{
    if (m_valueVisible && m_value) {
        // The text fits its font to the row it gets; the size of its
        // current font must not take the dial's room.
        m_value->setMinimumSize(1, 1);
        // The cap is half the text height, which with the header's 0.3 and the unit's 0.2 adds up
        // to the whole of it.
        m_value->setMaximumSize(mRect.width(), int(std::lround(0.5 * textHeight())));
    }
    DbvValueDisplay::updateTextSizes();
}

// At an inner height of 300 px and a single element of 150 px the smaller share is 100, so header
// 30, unit 20 and value 50 leave about 200 for the dial.
double DbvValueGaugeRadial::textHeight() const
{
    // Header, unit and value together take at most a third of the height:
    // a gauge no taller than a single element keeps most of it for the dial.
    return std::min(DbvValueDisplay::textHeight(), mRect.height() / 3.0);
}

void DbvValueGaugeRadial::adjustFonts()
{
    // A value that is wanted but not visible gives its row to the dial; updateTextSizes() sets the
    // regular limit again.
    if (m_valueVisible && m_value && !m_value->visible()) {
        m_value->setMaximumSize(mRect.width(), 0);
        m_outerGrid->setDirty(true);
    }
    DbvValueDisplay::adjustFonts();
}

void DbvValueGaugeRadial::updateLabels()
{
    DbvValueDisplay::updateLabels();
    if (!m_gaugeRect)
        return;
    // Clearing first keeps repeated calls from piling up thresholds, and leaves none when the
    // parameter or its configuration is missing.
    m_gaugeRect->clearThresholds();
    const ParameterPtr slot = parameter(0);
    if (!slot || !slot->config())
        return;
    const DbvThresholds &thresholds = slot->config()->thresholds();
    const QMap<double, DbvColorSetting> low = thresholds.lowMapping();
    for (auto it = low.constBegin(); it != low.constEnd(); ++it) {
        QColor color = it.value().color();
        color.setAlpha(150);
        m_gaugeRect->addLowThreshold(color, it.key());
    }
    const QMap<double, DbvColorSetting> high = thresholds.highMapping();
    for (auto it = high.constBegin(); it != high.constEnd(); ++it) {
        QColor color = it.value().color();
        color.setAlpha(150);
        m_gaugeRect->addHighThreshold(color, it.key());
    }
}

void DbvValueGaugeRadial::updateDisplay()
{
    if (!m_value || !m_gaugeRect)
        return;
    const ParameterPtr slot = parameter(0);
    if (!slot || slot->uuid().isNull()) {
        m_value->setText(QStringLiteral("X"));
        return;
    }
    // Hiding the value skips only the text; the dial below is still updated.
    if (m_valueVisible) {
        m_value->setText(slot->valueText(m_format));
        m_value->setTextColor(slot->foregroundColor());
        m_value->setBackgroundBrush(slot->backgroundBrush());
    }
    const double v = slot->value();
    m_gaugeRect->setColor(slot->color());
    m_gaugeRect->setValue(v);
    // This is a reference into the rect, so the range lasts from one update to the next and here
    // only grows: starting at 0 to 0, values of 5 and then -2 make it -2 to 5.
    QCPRange &observed = m_gaugeRect->observedRange();
    if (v < observed.lower)
        observed.lower = v;
    if (v > observed.upper)
        observed.upper = v;
    DbvCircularAxis *axis = m_gaugeRect->circularAxis();
    // A local copy, so that falling back to mode 0 leaves the stored mode at 1 and the configured
    // range is used as soon as it turns valid.
    int mode = m_scaleMode;
    if (mode == 1) {
        const ConfigPtr config = slot->config();
        if (config && config->validRange())
            axis->setRange(QCPRange(config->rangeMinimum(), config->rangeMaximum()));
        else
            mode = 0;
    }
    if (mode == 0) {
        // Only zeros so far (a hoist at its lowest point, an empty hook):
        // a unit scale from 0 shows the value instead of the empty range.
        const QCPRange shown = observed.size() > 0 ? observed : QCPRange(0.0, 1.0);
        axis->setRange(shown);
        // The automatic limits are copied to the members, so they are what gets saved and what
        // mode 2 starts from unless other limits are set.
        m_scaleMin = shown.lower;
        m_scaleMax = shown.upper;
    } else if (mode == 2) {
        // QCPRange swaps reversed limits, so 10 and 2 reach the axis as 2 to 10.
        axis->setRange(QCPRange(m_scaleMin, m_scaleMax));
    }
}

void DbvValueGaugeRadial::saveSettingsJson(QJsonObject &json)
{
    DbvValueDisplay::saveSettingsJson(json);
    // The getters are used for ticks, labels and style, so an existing rect's current state is
    // what gets stored.
    json.insert(kRadialAxis, QJsonObject{{QStringLiteral("ticks-visible"), ticksVisible()},
                                         {QStringLiteral("labels-visible"), labelsVisible()},
                                         {QStringLiteral("style"), style()},
                                         {QStringLiteral("scale-mode"), m_scaleMode},
                                         {QStringLiteral("scale-min"), m_scaleMin},
                                         {QStringLiteral("scale-max"), m_scaleMax}});
}

void DbvValueGaugeRadial::loadSettingsJson(const QJsonObject &json)
{
    DbvValueDisplay::loadSettingsJson(json);
    if (!json.value(kRadialAxis).isObject())
        return;
    const QJsonObject axis = json.value(kRadialAxis).toObject();
    auto value = [&axis](const char *key) { return axis.value(QLatin1String(key)); };
    if (value("ticks-visible").isBool())
        setTicksVisible(value("ticks-visible").toBool());
    if (value("labels-visible").isBool())
        setLabelsVisible(value("labels-visible").toBool());
    if (value("style").isDouble())
        setStyle(value("style").toInt());
    // The scale members are assigned without touching the axis; the next updateDisplay() applies
    // them.
    if (value("scale-mode").isDouble())
        m_scaleMode = value("scale-mode").toInt();
    if (value("scale-min").isDouble())
        m_scaleMin = value("scale-min").toDouble();
    if (value("scale-max").isDouble())
        m_scaleMax = value("scale-max").toDouble();
}

void DbvValueGaugeRadial::saveSettings(QSettings *settings)
{
    if (!settings)
        return;
    DbvValueDisplay::saveSettings(settings);
    settings->beginGroup(QStringLiteral("Axis"));
    settings->setValue(QStringLiteral("TicksVisible"), ticksVisible());
    settings->setValue(QStringLiteral("LabelsVisible"), labelsVisible());
    settings->setValue(QStringLiteral("Style"), style());
    settings->setValue(QStringLiteral("ScaleMode"), m_scaleMode);
    settings->setValue(QStringLiteral("ScaleMin"), m_scaleMin);
    settings->setValue(QStringLiteral("ScaleMax"), m_scaleMax);
    settings->endGroup();
}

void DbvValueGaugeRadial::loadSettings(QSettings *settings)
{
    if (!settings)
        return;
    DbvValueDisplay::loadSettings(settings);
    // The lambdas look keys up when called, so inside the Axis group opened below.
    auto has = [settings](const char *key) { return settings->contains(QLatin1String(key)); };
    auto get = [settings](const char *key) { return settings->value(QLatin1String(key)); };
    settings->beginGroup(QStringLiteral("Axis"));
    if (has("TicksVisible"))
        setTicksVisible(get("TicksVisible").toBool());
    if (has("LabelsVisible"))
        setLabelsVisible(get("LabelsVisible").toBool());
    if (has("Style"))
        setStyle(get("Style").toInt());
    if (has("ScaleMode"))
        m_scaleMode = get("ScaleMode").toInt();
    if (has("ScaleMin"))
        m_scaleMin = get("ScaleMin").toDouble();
    if (has("ScaleMax"))
        m_scaleMax = get("ScaleMax").toDouble();
    settings->endGroup();
}

void DbvValueGaugeRadial::openEditor()
{
    // Declared before the editor, so the guard is released only after the dialog object is
    // destroyed.
    DbvCanvas::ModalGuard guard(board());
    DbvValueGaugeRadialEditor editor(this);
    editor.exec();
}
