/*
 * Draws one value as a bar beside a linear scale with QCustomPlot. buildGauge puts the visible
 * scale and the bar's own value axis on opposite sides of one axis rect, and updateDisplay keeps
 * the ranges of the two in step. The axis rect and bar exist only between initializeElement and
 * clearElement, while the option members outlive them, so settings can be loaded before or after
 * the build. orientation() chooses the sides, which lets a subclass lay the same gauge flat.
 */
#include "dashboard/ui/dbvvaluegaugevertical.h"

#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvvaluegaugeverticaleditor.h"

#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvaxisrect.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvlayoutgrid.h"
#include "dashboard/ui/dbvlayoutreactive.h"

#include <QSettings>

#include <cmath>

namespace {

// Names of the two JSON objects that hold this class's settings; loading looks them up by exactly
// these names.
const QString kLinearGauge = QStringLiteral("gauge");
const QString kLinearAxis = QStringLiteral("axis");

} // namespace

DbvValueGaugeVertical::DbvValueGaugeVertical(DbvCanvas *board) : DbvValueDisplay(board) {}

DbvValueGaugeVertical::~DbvValueGaugeVertical()
{
    // Named with its class because a virtual call in a destructor cannot reach a subclass's
    // override. If the gauge was cleared before, the null m_axisRect skips its part.
    DbvValueGaugeVertical::clearElement();
}

int DbvValueGaugeVertical::defaultColumnSpan() const
{
    return m_board && m_board->layout() ? m_board->layout()->singleElementColumns() : 1;
}

int DbvValueGaugeVertical::defaultRowSpan() const
{
    // Four single elements high: with 2 rows per element the gauge asks for 8 rows, without a
    // board or layout for 4.
    return 4 * (m_board && m_board->layout() ? m_board->layout()->singleElementRows() : 1);
}

QCPAxis *DbvValueGaugeVertical::scaleAxis() const
{
    // Null before buildGauge and after clearElement; the setters rely on this to store an option
    // while there is no axis to apply it to.
    if (!m_axisRect)
        return nullptr;
    return m_axisRect->axis(orientation() == Qt::Vertical ? QCPAxis::atLeft : QCPAxis::atBottom);
}

QCPAxis *DbvValueGaugeVertical::barValueAxis() const
{
    // Lies opposite scaleAxis() in the axis rect; null while there is no bar.
    return m_bar ? m_bar->valueAxis() : nullptr;
}

void DbvValueGaugeVertical::buildGauge(DbvCanvas *board)
{
    // orientation() is virtual, so the build must wait until construction is over; called from the
    // constructor it would miss a subclass's answer.
    const bool vertical = orientation() == Qt::Vertical;
    m_axisRect = new DbvAxisRect(board);
    QCPAxis *scale = m_axisRect->axis(vertical ? QCPAxis::atLeft : QCPAxis::atBottom);
    QCPAxis *key = m_axisRect->axis(vertical ? QCPAxis::atBottom : QCPAxis::atLeft);
    // The bar gets an axis of its own because in tank mode its range starts at 0 while the scale
    // still shows the real limits.
    QCPAxis *barValues = m_axisRect->axis(vertical ? QCPAxis::atRight : QCPAxis::atTop);
    m_axisRect->setAxisVisible(scale->axisType(), true);
    m_axisRect->setAxisVisible(key->axisType(), false);
    scale->setBasePen(Qt::NoPen);
    key->setBasePen(Qt::NoPen);

    const QPen axisPen(board->axisColor());
    // Options set before the build take effect here, since their setters had no axis then.
    scale->setTickPen(m_ticksVisible ? axisPen : QPen(Qt::NoPen));
    scale->setSubTickPen(m_ticksVisible ? axisPen : QPen(Qt::NoPen));
    scale->setTickLabelColor(board->axisColor());
    scale->setTickLabels(m_labelsVisible);
    scale->grid()->setVisible(m_gridVisible);
    key->setTickPen(Qt::NoPen);
    key->setSubTickPen(Qt::NoPen);
    key->setTickLabels(false);
    key->grid()->setVisible(false);

    scale->setOffset(5);
    scale->setPadding(1);
    scale->setTickLabelPadding(3);
    // Ticks point away from the bar.
    scale->setTickLengthOut(scale->tickLengthIn());
    // Zeroed only after the length was copied outwards; the other way round the copy would be 0
    // and the ticks would vanish.
    scale->setTickLengthIn(0);
    scale->setSubTickLengthOut(scale->subTickLengthIn());
    scale->setSubTickLengthIn(0);

    // The one bar sits at key 1 with width 1.0, so it spans 0.5 to 1.5 and fills the rect from
    // side to side.
    key->setRange(0.5, 1.5);
    m_axisRect->setMinimumMargins(vertical ? QMargins(15, 15, 15, 15) : QMargins(15, 5, 15, 5));

    // The bar registers with the plot of its axes, which owns it; m_bar is only a borrowed
    // pointer.
    m_bar = new QCPBars(key, barValues);
    m_bar->setWidth(1.0);
    m_bar->setAntialiased(false);
    m_bar->setAntialiasedFill(false);
    m_bar->setPen(Qt::NoPen);
    // Stands in until updateDisplay applies the parameter's own colour.
    m_bar->setBrush(QColor(0, 131, 179));
}

void DbvValueGaugeVertical::initializeElement(DbvCanvas *board)
{
    if (!board)
        return;
    DbvDashboardElement::initializeElement(board);
    // Built before the value display's step, because updateOrientation and updateDisplay return
    // early without a gauge. A repeated call keeps the existing one.
    if (!m_axisRect)
        buildGauge(board);
    DbvValueDisplay::initializeElement(board);
}

void DbvValueGaugeVertical::clearElement()
{
    if (m_axisRect) {
        // The bar is attached to the rect's axes, so it goes before the rect takes them down.
        m_axisRect->removePlottables();
        delete m_axisRect;
        m_axisRect = nullptr;
        m_bar = nullptr;
    }
    DbvValueDisplay::clearElement();
}

void DbvValueGaugeVertical::updateOrientation()
{
    if (!m_outerGrid || !m_axisRect)
        return;
    stackInColumn(m_axisRect);
}

void DbvValueGaugeVertical::updateTextSizes()
{
    if (m_valueVisible && m_value) {
        double height = mRect.height();
        const DbvLayoutReactive *layout = m_board ? m_board->layout() : nullptr;
        // A missing layout or a negative height sets no cap, and the element's own height counts.
        if (layout && layout->singleElementSize().height() >= 0)
            height = std::min(height, layout->singleElementSize().height());
        // Half the capped height: an element 300 high with single elements of 80 gives a value
        // text of 40. Equal minimum and maximum fix that size, so extra height is left to the
        // gauge.
        const QSize size(mRect.width(), int(std::lround(0.5 * height)));
        m_value->setMinimumSize(size);
        m_value->setMaximumSize(size);
    }
    DbvValueDisplay::updateTextSizes();
}

void DbvValueGaugeVertical::updateDisplay()
{
    if (!m_value || !m_bar)
        return;
    const ParameterPtr slot = parameter(0);
    // Without a usable parameter the bar is emptied, while the scale and the observed range stay
    // as they were.
    if (!slot || slot->uuid().isNull()) {
        m_value->setText(QStringLiteral("X"));
        m_bar->data()->clear();
        return;
    }
    if (m_valueVisible) {
        m_value->setText(slot->valueText(m_format));
        m_value->setTextColor(slot->foregroundColor());
        m_value->setBackgroundBrush(slot->backgroundBrush());
    }
    const double v = slot->value();
    // The container keeps points with equal keys side by side, so without clearing, each refresh
    // would add another bar at key 1.
    m_bar->data()->clear();
    m_bar->addData(1, v);
    m_bar->setBrush(QBrush(slot->color()));
    // Starting from 0 to 0, the values 5 and then -2 give 0 to 5 and then -2 to 5. This runs in
    // the other scale modes too, so a later switch to automatic covers earlier values. NaN fails
    // both tests and changes nothing.
    if (v < m_observedRange.lower)
        m_observedRange.lower = v;
    if (v > m_observedRange.upper)
        m_observedRange.upper = v;

    QCPAxis *scale = scaleAxis();
    auto setScale = [scale](const QCPRange &range) {
        // A range of zero width is not valid, for example 0 to 0 while only zeros have arrived;
        // the axis then keeps its previous range.
        if (QCPRange::validRange(range))
            scale->setRange(range);
    };
    // A local copy, so that falling back to automatic leaves the stored mode alone and the
    // parameter's range applies as soon as it is valid.
    int mode = m_scaleMode;
    if (mode == 1) {
        const ConfigPtr config = slot->config();
        if (config && config->validRange())
            setScale(QCPRange(config->rangeMinimum(), config->rangeMaximum()));
        else
            mode = 0;
    }
    if (mode == 0) {
        setScale(m_observedRange);
        // Writing the limits back lets the editor and the saved settings show the current range,
        // and a switch to custom starts from it.
        m_scaleMin = m_observedRange.lower;
        m_scaleMax = m_observedRange.upper;
    } else if (mode == 2) {
        // QCPRange puts its limits in order, so 10 and 0 become 0 to 10.
        setScale(QCPRange(m_scaleMin, m_scaleMax));
    }

    // Read back from the axis because setScale may have refused the new range.
    const QCPRange shown = scale->range();
    if (m_tankMode) {
        m_bar->data()->clear();
        // Bars are drawn from 0, so the value is shifted by the low end: on a scale of 20 to 120
        // the value 45 becomes a bar of 25 on an axis of 0 to 100, a quarter full.
        m_bar->addData(1, v - shown.lower);
        barValueAxis()->setRange(0, shown.upper - shown.lower);
    } else {
        // With equal ranges the bar starts at the scale's 0: on -50 to 50 the value -20 hangs down
        // from the middle.
        barValueAxis()->setRange(shown);
    }
}

void DbvValueGaugeVertical::setTicksVisible(bool visible)
{
    m_ticksVisible = visible;
    if (QCPAxis *scale = scaleAxis()) {
        const QPen pen = visible ? QPen(m_board->axisColor()) : QPen(Qt::NoPen);
        scale->setTickPen(pen);
        scale->setSubTickPen(pen);
    }
}

void DbvValueGaugeVertical::setLabelsVisible(bool visible)
{
    m_labelsVisible = visible;
    if (QCPAxis *scale = scaleAxis())
        scale->setTickLabels(visible);
}

void DbvValueGaugeVertical::setGridVisible(bool visible)
{
    m_gridVisible = visible;
    if (QCPAxis *scale = scaleAxis())
        scale->grid()->setVisible(visible);
}

void DbvValueGaugeVertical::saveSettingsJson(QJsonObject &json)
{
    DbvValueDisplay::saveSettingsJson(json);
    json.insert(kLinearGauge, QJsonObject{{QStringLiteral("tank-mode"), m_tankMode}});
    json.insert(kLinearAxis, QJsonObject{{QStringLiteral("ticks-visible"), m_ticksVisible},
                                         {QStringLiteral("labels-visible"), m_labelsVisible},
                                         {QStringLiteral("grid-visible"), m_gridVisible},
                                         {QStringLiteral("scale-mode"), m_scaleMode},
                                         {QStringLiteral("scale-min"), m_scaleMin},
                                         {QStringLiteral("scale-max"), m_scaleMax}});
}

void DbvValueGaugeVertical::loadSettingsJson(const QJsonObject &json)
{
    DbvValueDisplay::loadSettingsJson(json);
    // A key that is missing or has the wrong type leaves its member unchanged, so partial settings
    // merge into the current state.
    if (json.value(kLinearGauge).isObject()) {
        const QJsonValue tank = json.value(kLinearGauge).toObject().value(QStringLiteral("tank-mode"));
        if (tank.isBool())
            m_tankMode = tank.toBool();
    }
    if (!json.value(kLinearAxis).isObject())
        return;
    const QJsonObject axis = json.value(kLinearAxis).toObject();
    auto value = [&axis](const char *key) { return axis.value(QLatin1String(key)); };
    // Goes through the setter so that a gauge already built changes at once.
    if (value("ticks-visible").isBool())
        setTicksVisible(value("ticks-visible").toBool());
    if (value("labels-visible").isBool())
        setLabelsVisible(value("labels-visible").toBool());
    if (value("grid-visible").isBool())
        setGridVisible(value("grid-visible").toBool());
    // JSON has one number type, hence isDouble for an integer. toInt yields 0, the automatic mode,
    // for a fraction such as 1.5.
    if (value("scale-mode").isDouble())
        m_scaleMode = value("scale-mode").toInt();
    if (value("scale-min").isDouble())
        m_scaleMin = value("scale-min").toDouble();
    if (value("scale-max").isDouble())
        m_scaleMax = value("scale-max").toDouble();
}

void DbvValueGaugeVertical::saveSettings(QSettings *settings)
{
    if (!settings)
        return;
    DbvValueDisplay::saveSettings(settings);
    settings->beginGroup(QStringLiteral("Gauge"));
    settings->setValue(QStringLiteral("TankMode"), m_tankMode);
    // Groups nest, so without this the axis keys would land inside "Gauge".
    settings->endGroup();
    settings->beginGroup(QStringLiteral("Axis"));
    settings->setValue(QStringLiteral("TicksVisible"), m_ticksVisible);
    settings->setValue(QStringLiteral("LabelsVisible"), m_labelsVisible);
    settings->setValue(QStringLiteral("GridVisible"), m_gridVisible);
    settings->setValue(QStringLiteral("ScaleMode"), m_scaleMode);
    settings->setValue(QStringLiteral("ScaleMin"), m_scaleMin);
    settings->setValue(QStringLiteral("ScaleMax"), m_scaleMax);
    settings->endGroup();
}

void DbvValueGaugeVertical::loadSettings(QSettings *settings)
{
    if (!settings)
        return;
    DbvValueDisplay::loadSettings(settings);
    // Both lambdas resolve a key against the group open when they are called, so they serve either
    // section.
    auto has = [settings](const char *key) { return settings->contains(QLatin1String(key)); };
    auto get = [settings](const char *key) { return settings->value(QLatin1String(key)); };
    settings->beginGroup(QStringLiteral("Gauge"));
    // Without the test a missing key would read as an invalid QVariant and switch the option off.
    if (has("TankMode"))
        m_tankMode = get("TankMode").toBool();
    settings->endGroup();
    settings->beginGroup(QStringLiteral("Axis"));
    if (has("TicksVisible"))
        setTicksVisible(get("TicksVisible").toBool());
    if (has("LabelsVisible"))
        setLabelsVisible(get("LabelsVisible").toBool());
    if (has("GridVisible"))
        setGridVisible(get("GridVisible").toBool());
    if (has("ScaleMode"))
        m_scaleMode = get("ScaleMode").toInt();
    if (has("ScaleMin"))
        m_scaleMin = get("ScaleMin").toDouble();
    if (has("ScaleMax"))
        m_scaleMax = get("ScaleMax").toDouble();
    settings->endGroup();
}

void DbvValueGaugeVertical::openEditor()
{
    // Declared before the editor, so it is released only after the editor is destroyed.
    DbvCanvas::ModalGuard guard(board());
    DbvValueGaugeVerticalEditor editor(this);
    editor.exec();
}
