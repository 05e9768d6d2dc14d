/*
 * Draws up to eight parameters as curves over the time of day, with a legend of value displays,
 * and saves and restores the plot's settings. Parameter i, graph i of the axis rect and legend
 * element i + 1 belong together, so whatever adds or removes one must do so with all three.
 * initializeElement builds the layouts; until then the setters store values and the drawing
 * methods return. Adding, loading or removing parameters ends in updateLabels, which places the
 * legend and renews thresholds and curve styles, while updateDisplay appends the newest values and
 * adapts the axes.
 */
#include "dashboard/ui/dbvplottime.h"

#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvcurvestimeeditor.h"

#include "dashboard/dbvdatamanager.h"
#include "dashboard/ui/dbvaxisrect.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvgraph.h"
#include "dashboard/ui/dbvlayoutgrid.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/dbvvaluedisplay.h"

#include <QSettings>

#include <cmath>
#include <limits>

namespace {

// Curve keys are seconds since midnight UTC, so they start again at 0 each day. Points of the day
// before are kept at keys below 0.
constexpr double kDay = 86400.0;
// A key further than this below the newest one belongs to the day before.
constexpr double kHalfDay = 43200.0;
// The least size layout geometry (whole pixels) gives a spacer.
const QSize kPlotSpacerSize(1, 1);

// Section names of the settings JSON, shared by saving and loading. A renamed section would be
// skipped in pages already stored, and its settings would keep their present values.
const QString kPlotGeneral = QStringLiteral("general");
const QString kPlotValueAxis = QStringLiteral("value-axis");
const QString kPlotTimeAxis = QStringLiteral("time-axis");

// Reads a JSON bool into a member or through a setter, only when the value
// is a bool.
template <typename Apply> void dbvReadBool(const QJsonObject &object, const QString &key, Apply apply)
{
    const QJsonValue value = object.value(key);
    if (value.isBool())
        apply(value.toBool());
}

template <typename Apply> void dbvReadNumber(const QJsonObject &object, const QString &key, Apply apply)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble())
        apply(value);
}

// The gradient runs from the bottom (stop 0.0) to the top (stop 1.0) of the filled shape at
// whatever pixel size, because its coordinates are relative to the bounding box. The lowest tenth
// is fully transparent; from there the colour gains strength up to alpha 200.
QBrush dbvGradientBrush(QColor color)
{
    color.setAlpha(200);
    QLinearGradient gradient(0, 1, 0, 0);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(1.0, color);
    gradient.setColorAt(0.1, QColor::fromRgbF(0, 0, 0, 0));
    gradient.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, 0));
    return QBrush(gradient);
}

// The band brush of a colour by brush style.
QBrush dbvBandBrush(int style, QColor color)
{
    // The styles are the ones updateCurveStyles handles, with the same alpha of 50 and the same
    // gradient. Bands and plain fills match only as long as both places are changed together.
    switch (style) {
    case 0:
        return QBrush(Qt::NoBrush);
    case 1:
        color.setAlpha(50);
        return QBrush(color);
    case 2:
        return dbvGradientBrush(color);
    default:
        return QBrush();
    }
}

// The key of a stored sample on a curve whose newest key is `newest`.
double dbvContinuousKey(double key, double newest)
{
    // With a newest key of 10, just after midnight, a sample at 86390 lies above 43210 and moves
    // to -10, twenty seconds before the newest. A sample at 5 stays where it is.
    return key > newest + kHalfDay ? key - kDay : key;
}

// The base line takes the pen as well, so hiding the ticks with Qt::NoPen hides the axis line with
// them.
void dbvPens(QCPAxis *axis, const QPen &pen)
{
    axis->setBasePen(pen);
    axis->setTickPen(pen);
    axis->setSubTickPen(pen);
}

} // namespace

DbvPlotTime::DbvPlotTime(DbvCanvas *board) : DbvDashboardElement(board)
{
    // Only the outer grid exists from here on. The axis rect and the legend wait for
    // initializeElement, and a null m_axisRect marks an element that is not built.
    m_mainLayout = new DbvLayoutGrid;
    setMaximumParameters(8);
    setConfigKind(6);
}

DbvPlotTime::~DbvPlotTime()
{
    // An element deleted without clearElement must not leave its curves,
    // lines and legend on the board.
    clearElement();
}

// The span counts in single elements: where one of them takes 2 columns, the plot asks for 8.
// Without a board or layout the plain factor is used.
int DbvPlotTime::defaultColumnSpan() const
{
    return 4 * (m_board && m_board->layout() ? m_board->layout()->singleElementColumns() : 1);
}

int DbvPlotTime::defaultRowSpan() const
{
    return 3 * (m_board && m_board->layout() ? m_board->layout()->singleElementRows() : 1);
}

void DbvPlotTime::initializeElement(DbvCanvas *board)
{
    if (!board)
        return;
    DbvDashboardElement::initializeElement(board);
    // An existing axis rect means the element is built already, so a second call only repeats the
    // base class's binding. After clearElement the main layout is null too and is made anew below.
    if (m_axisRect)
        return;
    const QString main = QStringLiteral("main");
    if (!m_mainLayout)
        m_mainLayout = new DbvLayoutGrid;
    m_mainLayout->initializeGrid(board, this, main);

    m_axisRect = new DbvAxisRect(board);
    m_axisRect->setMinimumMargins(QMargins(50, 15, 10, 15));

    m_legend = new DbvLayoutGrid;
    m_legend->initializeGrid(board, this, main);
    m_legend->setRowSpacing(0);
    m_legend->setColumnSpacing(0);
    m_legend->setMargins(QMargins(0, 0, 0, 0));
    // Placed (and shown) only once it holds a parameter.
    m_legend->setVisible(false);

    // The spacers stay the first and last elements of the legend. Because of them an empty legend
    // counts 2 elements and the entry of parameter i is element i + 1; every loop over the entries
    // relies on this.
    m_leadingSpacer = new QCPLayoutElement(board);
    m_leadingSpacer->setMinimumSize(kPlotSpacerSize);
    m_trailingSpacer = new QCPLayoutElement(board);
    m_trailingSpacer->setMinimumSize(kPlotSpacerSize);
    m_legend->addElement(m_leadingSpacer);
    m_legend->addElement(m_trailingSpacer);
    m_legend->setRowStretchFactor(0, 0.01);

    m_mainLayout->addElement(m_axisRect);

    // The ticker reads a key as seconds since the start of 1970. In UTC, 3600 therefore shows as
    // 01:00:00 and -1 as 23:59:59; local time would move each label by the zone's offset.
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    ticker->setDateTimeSpec(Qt::UTC);
    ticker->setTickCount(3);
    m_axisRect->axis(QCPAxis::atBottom)->setTicker(ticker);
    m_axisRect->axis(QCPAxis::atBottom)->setRangeReversed(m_direction != 0);
}

// The index follows the order in which the graphs were created on this axis rect. It equals the
// parameter's index only while curves and parameters are added and removed in step. An index out
// of range gives null.
DbvGraph *DbvPlotTime::curve(int index) const
{
    if (!m_axisRect)
        return nullptr;
    const QList<QCPGraph *> graphs = m_axisRect->graphs();
    return index >= 0 && index < graphs.size() ? qobject_cast<DbvGraph *>(graphs.at(index)) : nullptr;
}

int DbvPlotTime::curveCount() const
{
    return m_axisRect ? m_axisRect->graphs().size() : 0;
}

// For an index one past the last entry, element index + 1 is the trailing spacer, which the cast
// turns into null.
DbvValueDisplay *DbvPlotTime::legendEntry(int index) const
{
    if (!m_legend || index < 0 || index + 1 >= m_legend->elementCount())
        return nullptr;
    return qobject_cast<DbvValueDisplay *>(m_legend->elementAt(index + 1));
}

// Takes the axis rect and the legend out of the main grid and puts them back for the current
// position: 0 places the legend above the curves, 1 to the right, 2 below and 3 to the left. Any
// other position leaves the main grid empty. With both elements out, simplify() drops the old rows
// and columns, so a change from "above" to "left" leaves no empty cells behind.
void DbvPlotTime::arrangeLayout()
{
    if (!m_mainLayout || !m_axisRect)
        return;
    if (m_axisRect->layout() == m_mainLayout)
        m_mainLayout->take(m_axisRect);
    if (m_legend->layout() == m_mainLayout)
        m_mainLayout->take(m_legend);
    m_legend->setVisible(false);
    m_mainLayout->simplify();

    // Two elements are the spacers, so more than two means at least one entry.
    const bool placed = m_legend->elementCount() > 2 && m_legendVisible;
    if (placed)
        m_legend->setVisible(true);
    const int position = m_legendPosition;
    if (!placed) {
        if (position >= 0 && position <= 3)
            m_mainLayout->addElement(m_axisRect);
    } else if (position >= 0 && position <= 3) {
        const bool rows = position == 0 || position == 2;
        const bool legendFirst = position == 0 || position == 3;
        // foRowsFirst adds elements downwards, foColumnsFirst to the right, and a wrap of 0 keeps
        // them in one line. The factors 0.01 and 1 leave the legend about a hundredth of the spare
        // space, so its real size comes from the minimum size that updateLegendSize sets.
        m_mainLayout->setFillOrder(rows ? QCPLayoutGrid::foRowsFirst : QCPLayoutGrid::foColumnsFirst, true);
        m_mainLayout->setWrap(0);
        m_mainLayout->addElement(legendFirst ? static_cast<QCPLayoutElement *>(m_legend) : m_axisRect);
        m_mainLayout->addElement(legendFirst ? static_cast<QCPLayoutElement *>(m_axisRect) : m_legend);
        const QList<double> stretch = legendFirst ? QList<double>{0.01, 1} : QList<double>{1, 0.01};
        if (rows)
            m_mainLayout->setRowStretchFactors(stretch);
        else
            m_mainLayout->setColumnStretchFactors(stretch);

        // Top and bottom: the entries side by side; left and right: one
        // above the other.
        m_legend->setFillOrder(rows ? QCPLayoutGrid::foColumnsFirst : QCPLayoutGrid::foRowsFirst, true);
        const int orientation = rows ? 0 : 1;
        // Runs from 1 to elementCount() - 2, which leaves out the spacer at either end.
        for (int i = 1; i + 1 < m_legend->elementCount(); ++i)
            if (auto *entry = qobject_cast<DbvValueDisplay *>(m_legend->elementAt(i)))
                entry->setOrientation(orientation);
        // One factor for each column: three entries side by side give 0.01, 1, 1, 1, 0.01, so the
        // entries share the width and the spacers get next to nothing. The grid accepts the list
        // only when its length equals the column count. first() and last() need a list that is not
        // empty, which `placed` ensures.
        if (rows) {
            QList<double> factors;
            for (int column = 0; column < m_legend->columnCount(); ++column)
                factors << 1.0;
            factors.first() = 0.01;
            factors.last() = 0.01;
            m_legend->setColumnStretchFactors(factors);
        } else {
            QList<double> factors;
            for (int row = 0; row < m_legend->rowCount(); ++row)
                factors << 1.0;
            factors.first() = 0.01;
            factors.last() = 0.01;
            m_legend->setRowStretchFactors(factors);
        }
        m_legend->setDirty(true);
    }
    m_mainLayout->setDirty(true);

    // An axis stays visible as long as one of its three parts is wanted. The left margin shrinks
    // from 50 to 22 when there are no value labels to make room for.
    m_axisRect->setAxisVisible(QCPAxis::atLeft,
                               m_valueLabelsVisible || m_valueGridVisible || m_valueTicksVisible);
    m_axisRect->setAxisVisible(QCPAxis::atBottom,
                               m_timeLabelsVisible || m_timeGridVisible || m_timeTicksVisible);
    m_axisRect->setMinimumMargins(m_valueLabelsVisible ? QMargins(50, 15, 22, 15) : QMargins(22, 15, 22, 15));
}

// Fits the legend to one single element of the board: beside the curves it gets that width, above
// or below them that height, and the other direction is left to the layout. Sizes are rounded to
// whole pixels and held at 1 or more, so 180.4 by 90.6 becomes 180 by 91. The result is kept in
// m_legendArrangedFor, which update() compares to see whether the legend has to be placed again.
void DbvPlotTime::updateLegendSize()
{
    if (!m_legend || !m_board || !m_board->layout())
        return;
    const QSizeF single = m_board->layout()->singleElementSize();
    const int w = std::max(1, int(std::lround(single.width())));
    const int h = std::max(1, int(std::lround(single.height())));
    const bool side = m_legendPosition == 1 || m_legendPosition == 3;
    m_legendArrangedFor = QSize(w, h);
    m_legend->setMinimumSize(side ? QSize(w, 1) : QSize(1, h));
    for (int i = 1; i + 1 < m_legend->elementCount(); ++i) {
        if (QCPLayoutElement *entry = m_legend->elementAt(i)) {
            entry->setMinimumSize(w, 0);
            entry->setMaximumSize(w, h);
        }
    }
}

// Brings the picture in line with the parameters and the stored settings. Call it after a new
// parameter has both its legend entry and its curve: thresholds and styles are looked up by index,
// and a parameter without a curve gets no bands and no style.
void DbvPlotTime::updateLabels()
{
    if (!m_axisRect)
        return;
    if (m_legendVisible)
        updateLegendSize();
    arrangeLayout();
    for (int i = 1; i + 1 < m_legend->elementCount(); ++i)
        if (auto *entry = qobject_cast<DbvValueDisplay *>(m_legend->elementAt(i)))
            entry->updateLabels();
    updateThresholds();
    updateCurveStyles();
}

// The trailing spacer is lifted out, simplify() drops its empty cell, and it goes back in behind
// the new entry. After A and B the legend reads spacer, A, B, spacer. The legend grid owns the
// returned entry.
DbvValueDisplay *DbvPlotTime::makeLegendEntry(const ParameterPtr &parameter)
{
    auto *entry = new DbvValueDisplay(m_board);
    entry->initializeElement(m_board);
    entry->addElementParameter(parameter);
    entry->setTransparentBackground(true);
    entry->setOrientation(m_legendPosition == 1 || m_legendPosition == 3 ? 1 : 0);
    m_legend->take(m_trailingSpacer);
    m_legend->simplify();
    m_legend->addElement(entry);
    m_legend->addElement(m_trailingSpacer);
    m_legend->setRowStretchFactor(m_legend->rowCount() - 1, 0.01);
    return entry;
}

// Adds the stored samples to whatever the curve already holds, so a caller that reloads must clear
// the curve first. The last stored sample counts as the newest one, and samples from before
// midnight are moved below 0 in relation to it.
void DbvPlotTime::loadHistory(const ParameterPtr &parameter, DbvGraph *curve)
{
    const QSharedPointer<DbvDataManager> manager = m_board ? m_board->dataManager() : nullptr;
    if (!manager || !parameter || !curve)
        return;
    const DbvDataBuffer history = manager->history(parameter->uuid());
    if (history.isEmpty())
        return;
    const double newest = std::fmod(history.last().time, kDay);
    QVector<QCPGraphData> points;
    points.reserve(history.size());
    for (const DbvSample &sample : history) {
        // An invalid value becomes NaN, which QCustomPlot draws as a gap in the line; a 0 would
        // look like a measured value.
        const double value =
            sample.value.isValid() ? sample.value.toDouble() : std::numeric_limits<double>::quiet_NaN();
        points.append(QCPGraphData(dbvContinuousKey(std::fmod(sample.time, kDay), newest), value));
    }
    // The points are passed as unsorted, so the container sorts them by key itself.
    curve->data()->add(points, false);
}

void DbvPlotTime::addElementParameter(const ParameterPtr &parameter)
{
    if (!parameter || m_parameters.contains(parameter))
        return;
    DbvDashboardElement::addElementParameter(parameter);
    if (!m_axisRect)
        return;
    // A legend with maximumParameters() + 2 elements is full: with eight parameters that is ten,
    // spacers included. The new parameter then takes over the last entry (element 8) and the last
    // curve (index 7). That curve is cleared first, since its points belong to the parameter that
    // was shown there before.
    if (m_legend->elementCount() >= maximumParameters() + 2) {
        if (auto *entry = qobject_cast<DbvValueDisplay *>(m_legend->elementAt(parameterCount())))
            entry->addElementParameter(parameter);
        if (DbvGraph *last = curve(parameterCount() - 1)) {
            last->data()->clear();
            loadHistory(parameter, last);
        }
    } else {
        makeLegendEntry(parameter);
        m_legend->setDirty(true);
        // The graph registers itself with the plot of its axes, which owns it from then on, so the
        // pointer need not be kept.
        auto *graph = new DbvGraph(m_axisRect->axis(QCPAxis::atBottom), m_axisRect->axis(QCPAxis::atLeft));
        loadHistory(parameter, graph);
    }
    updateLabels();
}

void DbvPlotTime::loadParameters(QSettings *settings)
{
    const int before = parameterCount();
    DbvDashboardElement::loadParameters(settings);
    if (!m_axisRect)
        return;
    // Only parameters from the old count on get an entry and a curve; the earlier ones have
    // theirs. The curves start empty here, and reloadData or updateDisplay brings the points.
    for (int i = before; i < parameterCount(); ++i) {
        makeLegendEntry(parameter(i));
        new DbvGraph(m_axisRect->axis(QCPAxis::atBottom), m_axisRect->axis(QCPAxis::atLeft));
    }
    updateLabels();
}

void DbvPlotTime::loadParametersJson(const QJsonArray &json)
{
    const int before = parameterCount();
    DbvDashboardElement::loadParametersJson(json);
    if (!m_axisRect)
        return;
    // The same steps as in loadParameters. A change in how a parameter gets its entry and curve
    // belongs in both.
    for (int i = before; i < parameterCount(); ++i) {
        makeLegendEntry(parameter(i));
        new DbvGraph(m_axisRect->axis(QCPAxis::atBottom), m_axisRect->axis(QCPAxis::atLeft));
    }
    updateLabels();
}

// The curve and the legend entry go while `index` still fits all the lists, and the parameter goes
// last. Whatever follows moves down by one: with A, B, C and index 1, C's curve becomes curve(1)
// and C's entry becomes element 2.
void DbvPlotTime::removeParameter(int index)
{
    if (index < 0 || index >= parameterCount())
        return;
    if (m_axisRect) {
        if (DbvGraph *graph = curve(index))
            m_board->removeGraph(graph);
        // The bound leaves the trailing spacer alone. The entry drops its own plot sub-elements at
        // once but is deleted only when control is back in the event loop.
        if (index + 1 < m_legend->elementCount() - 1) {
            QCPLayoutElement *entry = m_legend->takeAt(index + 1);
            if (auto *display = qobject_cast<DbvValueDisplay *>(entry))
                display->clearElement();
            if (entry)
                entry->deleteLater();
        }
        m_legend->simplify();
        m_legend->setDirty(true);
    }
    DbvDashboardElement::removeParameter(index);
    updateLabels();
}

// Adds one point for each parameter that has an identity and a curve, then adapts the axes. On a
// board that is not live the point keeps the sample's own time; on a live one `t` may be replaced
// below, by the sample's time moved across midnight or by the board's time.
void DbvPlotTime::updateDisplay()
{
    if (!m_axisRect)
        return;
    for (int i = 1; i + 1 < m_legend->elementCount(); ++i)
        if (auto *entry = qobject_cast<DbvValueDisplay *>(m_legend->elementAt(i)))
            entry->updateDisplay();
    for (int i = 0; i < parameterCount(); ++i) {
        const ParameterPtr slot = parameter(i);
        DbvGraph *graph = curve(i);
        if (!slot || slot->uuid().isNull() || !graph)
            continue;
        double t = slot->secondsOfDay();
        QSharedPointer<QCPGraphDataContainer> data = graph->data();
        const bool newSample = graph->takeSampleTime(t);
        if (m_board && m_board->isLive() && !data->isEmpty()) {
            const double last = (data->constEnd() - 1)->key;
            // Moves a time of day by a whole day when it is more than half a day away from the
            // last point, so the two can be compared across midnight. With last = 86399, 2 becomes
            // 86402 and counts as later; with last = 5, 86398 becomes -2 and counts as earlier.
            const auto nearLast = [last](double seconds) {
                if (seconds - last > kHalfDay)
                    return seconds - kDay;
                if (last - seconds > kHalfDay)
                    return seconds + kDay;
                return seconds;
            };
            if (newSample) {
                // The points that held the value up to the board's time
                // were provisional: the sample says what it was from its
                // own time on.
                if (nearLast(t) <= last) {
                    // With a curve held up to 105 and a new sample at 103, the points beyond 103
                    // go and the new value starts at 103. A sample later than the last point skips
                    // this and is simply appended.
                    t = nearLast(t);
                    data->removeAfter(t);
                }
            } else {
                // No sample since (a value that stays, as a hoist at rest):
                // the value holds, and the curve runs on to the board's time
                // as a flat line.
                const double now = m_board->timeOfDay();
                // `t` takes the plain time of day and not the moved one. After midnight it is
                // small, and the check below then shifts the older points to the day before.
                if (nearLast(now) > last)
                    t = now;
            }
        }
        if (!data->isEmpty() && (data->constEnd() - 1)->key > t + kHalfDay) {
            // The first point of a new UTC day: the points so far belong
            // to the day before and age out as such.
            QVector<QCPGraphData> shifted;
            shifted.reserve(data->size());
            for (auto it = data->constBegin(); it != data->constEnd(); ++it)
                shifted.append(QCPGraphData(it->key - kDay, it->value));
            // Keys 86398 and 86399 become -2 and -1, in front of a new point at 2. Subtracting the
            // same number from each keeps their order, so they can be passed as already sorted.
            data->set(shifted, true);
        }
        graph->addData(t, slot->value());
        // Keeps one second more than the visible span, so a point just outside the left edge can
        // still be joined to the line. With t = 100 and a history of 60, points before 39 go,
        // while an axis ending at 100 starts at 40.
        data->removeBefore(t - (m_history + 1));
    }
    updateAxes();
}

void DbvPlotTime::reloadData()
{
    if (!m_axisRect || !m_board || !m_board->dataManager())
        return;
    for (int i = 0; i < parameterCount(); ++i) {
        DbvGraph *graph = curve(i);
        if (!parameter(i) || !graph)
            continue;
        // Emptied first: a pause and resume of the board must not add the
        // stored samples once more.
        graph->data()->clear();
        loadHistory(parameter(i), graph);
    }
}

// Sets the value axis by scale mode: 0 fits the data, 1 takes the parameters' configured ranges, 2
// takes the stored limits. Modes 0 and 1 write their result to m_scaleMin and m_scaleMax, so the
// limits that get saved are those last applied, and a switch to mode 2 starts from them.
void DbvPlotTime::updateAxes()
{
    if (!m_axisRect)
        return;
    QCPAxis *value = m_axisRect->axis(QCPAxis::atLeft);
    int mode = m_scaleMode;
    // Ranges of 0 to 10 and -5 to 8 for two parameters give an axis from -5 to 10. If no parameter
    // has a valid range, `mode` falls back to 0 for this call, while m_scaleMode stays 1.
    if (mode == 1) {
        bool any = false;
        for (int i = 0; i < parameterCount(); ++i) {
            const ParameterPtr slot = parameter(i);
            if (!slot || !slot->config() || !slot->config()->validRange())
                continue;
            const double minimum = slot->config()->rangeMinimum();
            const double maximum = slot->config()->rangeMaximum();
            if (i == 0) {
                m_scaleMin = minimum;
                m_scaleMax = maximum;
            } else {
                if (minimum < m_scaleMin)
                    m_scaleMin = minimum;
                if (maximum > m_scaleMax)
                    m_scaleMax = maximum;
            }
            any = true;
        }
        if (any)
            value->setRange(m_scaleMin, m_scaleMax);
        else
            mode = 0;
    }
    if (mode == 2) {
        value->setRange(m_scaleMin, m_scaleMax);
    } else if (mode == 0) {
        value->rescale(false);
        const QCPRange range = value->range();
        // The fitted range is widened by 5 % around its middle: 0 to 100 becomes -2.5 to 102.5.
        // With no data, rescale() leaves the axis at the range remembered from the last call;
        // without this comparison the axis would then grow by 5 % on each call.
        if (!(range.lower == m_lastAutoRange.lower && range.upper == m_lastAutoRange.upper)) {
            value->scaleRange(1.05, (range.lower + range.upper) * 0.5);
            m_lastAutoRange = value->range();
        }
        m_scaleMin = value->range().lower;
        m_scaleMax = value->range().upper;
    }
    if (m_board && m_board->isLive()) {
        // Shortly after midnight the lower end falls below 0: at 10 seconds with a history of 60
        // the axis runs from -50 to 10, which is where the shifted points of the day before lie.
        const double now = m_board->timeOfDay();
        m_axisRect->axis(QCPAxis::atBottom)->setRange(now - m_history, now);
    }
}

// Two points at the same value fix a horizontal line. Their keys 0 and 1 only have to differ,
// because the item runs on without end and is cut off at the axis rect. The "grid" layer puts it
// behind the curves. The plot owns the item, and updateThresholds finds it again through the axis
// rect's items.
void DbvPlotTime::addThresholdLine(double value, const QColor &color)
{
    auto *line = new QCPItemStraightLine(m_board);
    line->setLayer(QStringLiteral("grid"));
    QCPAxis *time = m_axisRect->axis(QCPAxis::atBottom);
    QCPAxis *values = m_axisRect->axis(QCPAxis::atLeft);
    for (QCPItemPosition *position : {line->point1, line->point2}) {
        position->setType(QCPItemPosition::ptPlotCoords);
        position->setAxes(time, values);
    }
    line->point1->setCoords(0, value);
    line->point2->setCoords(1, value);
    line->setClipAxisRect(m_axisRect);
    line->setClipToAxisRect(true);
    QColor penColor = color;
    penColor.setAlpha(150);
    QPen pen(penColor);
    pen.setStyle(Qt::DashDotDotLine);
    line->setPen(pen);
}

void DbvPlotTime::updateThresholds()
{
    if (!m_axisRect || !m_board)
        return;
    // Each item tied to this axis rect is removed, not just threshold lines, so an item of another
    // kind placed here would disappear on the next call.
    for (QCPAbstractItem *item : m_axisRect->items())
        m_board->removeItem(item);
    for (int i = 0; i < parameterCount(); ++i) {
        const ParameterPtr slot = parameter(i);
        if (!slot || !slot->config())
            continue;
        DbvGraph *graph = curve(i);
        if (graph)
            graph->clearSegments();
        const DbvParamConfig &config = *slot->config();
        // Lines need both the plot's switch and the parameter's own. Bands depend on the curve and
        // on colour mode 1 alone, so they show even with the lines switched off.
        const bool lines = m_thresholdsVisible && config.thresholdsVisible();
        const bool bands = graph && config.itemColorMode() == 1;
        const QMap<double, DbvColorSetting> low = config.thresholds().lowMapping();
        double previous = std::numeric_limits<double>::lowest();
        // Low limits are walked upwards, and each band reaches from the limit below up to its own:
        // limits 10 and 20 give one band from the lowest double to 10 and one from 10 to 20.
        for (auto it = low.constBegin(); it != low.constEnd(); ++it) {
            const QColor color = it.value().color();
            if (lines)
                addThresholdLine(it.key(), color);
            if (bands) {
                graph->addSegment(previous, it.key(), QPen(color), dbvBandBrush(config.brushStyle(), color));
                previous = it.key();
            }
        }
        const QMap<double, DbvColorSetting> high = config.thresholds().highMapping();
        double next = std::numeric_limits<double>::max();
        // High limits are walked downwards: 80 and 90 give one band from 90 to the largest double,
        // then one from 80 to 90. constEnd() lies past the last entry, so the iterator steps back
        // before it is read.
        for (auto it = high.constEnd(); it != high.constBegin();) {
            --it;
            const QColor color = it.value().color();
            if (lines)
                addThresholdLine(it.key(), color);
            if (bands) {
                graph->addSegment(it.key(), next, QPen(color), dbvBandBrush(config.brushStyle(), color));
                next = it.key();
            }
        }
    }
}

// Styles each curve from its parameter's configuration; a parameter without one leaves its curve
// as it is. Colour mode 2 changes the pen only, while the fill is made from the default colour in
// each mode.
void DbvPlotTime::updateCurveStyles()
{
    for (int i = 0; i < parameterCount(); ++i) {
        const ParameterPtr slot = parameter(i);
        DbvGraph *graph = curve(i);
        if (!slot || !slot->config() || !graph)
            continue;
        const DbvParamConfig &config = *slot->config();
        const QColor base = config.defaultColor().color();
        graph->setPen(QPen(config.itemColorMode() == 2 ? config.itemColor() : base));
        switch (config.brushStyle()) {
        case 0:
            graph->setBrush(Qt::NoBrush);
            break;
        case 1: {
            QColor fill = base;
            fill.setAlpha(50);
            graph->setBrush(QBrush(fill));
            graph->setFillToBottom(false);
            break;
        }
        case 2:
            graph->setBrush(dbvGradientBrush(base));
            graph->setFillToBottom(true);
            break;
        // An unknown style keeps the brush the curve already has.
        default:
            break;
        }
        // The configured numbers are cast straight to QCustomPlot's enums, so they have to be that
        // library's own values.
        graph->setLineStyle(QCPGraph::LineStyle(config.graphLineStyle()));
        graph->setScatterStyle(
            QCPScatterStyle(QCPScatterStyle::ScatterShape(config.scatterShape()), config.scatterSize()));
    }
}

void DbvPlotTime::update(UpdatePhase phase)
{
    DbvDashboardElement::update(phase);
    if (!m_mainLayout || !m_axisRect)
        return;
    if (phase == upPreparation && m_legendVisible) {
        // A page's plot is loaded before the board lays out the page's cells:
        // its legend was placed for the cells the board had before. Placed
        // again whenever the single-element size changes (else the legend
        // stays one pixel wide, its name a dash, until the page is reloaded).
        const QSizeF single =
            m_board && m_board->layout() ? m_board->layout()->singleElementSize() : QSizeF();
        const QSize now(std::max(1, int(std::lround(single.width()))),
                        std::max(1, int(std::lround(single.height()))));
        // At an unchanged size only the size limits are set again. The full updateLabels would
        // also rebuild the thresholds and curve styles on each layout pass.
        if (now != m_legendArrangedFor)
            updateLabels();
        else
            updateLegendSize();
    }
    // The grid places its cells inside its outer rectangle, so it must have the new rectangle
    // before the layout phase is passed on.
    if (phase == upLayout)
        m_mainLayout->setOuterRect(mRect);
    m_mainLayout->update(phase);
}

// Entries, lines and curves are removed while the board and the axis rect still exist, and the
// grids go afterwards. The pointers reset at the end make a second call return at once, as when
// the destructor follows an explicit clearElement, and let initializeElement build the plot again.
void DbvPlotTime::clearElement()
{
    if (!m_mainLayout)
        return;
    if (m_legend) {
        for (int i = 0; i < m_legend->elementCount(); ++i)
            if (auto *entry = qobject_cast<DbvValueDisplay *>(m_legend->elementAt(i)))
                entry->clearElement();
    }
    if (m_axisRect && m_board) {
        for (QCPAbstractItem *item : m_axisRect->items())
            m_board->removeItem(item);
        m_axisRect->removePlottables();
    }
    if (m_legend) {
        if (m_legend->layout())
            m_mainLayout->take(m_legend);
        // Deletes the entries together with both spacers, which is why the spacer pointers are
        // only reset below.
        m_legend->clear();
        delete m_legend;
    }
    // An axis rect left out of the main layout (a legend position outside
    // the table) is deleted on its own.
    if (m_axisRect && m_axisRect->layout() != m_mainLayout)
        delete m_axisRect;
    // Also deletes the axis rect when it is still in the grid.
    m_mainLayout->clear();
    delete m_mainLayout;
    m_mainLayout = nullptr;
    m_legend = nullptr;
    m_axisRect = nullptr;
    m_leadingSpacer = nullptr;
    m_trailingSpacer = nullptr;
}

// Neither this setter nor setLegendVisible touches the layout. The change shows after the next
// updateLabels.
void DbvPlotTime::setLegendPosition(int position)
{
    if (m_legendPosition != position)
        m_legendPosition = position;
}

void DbvPlotTime::setLegendVisible(bool visible)
{
    if (m_legendVisible != visible)
        m_legendVisible = visible;
}

// The tick, label and grid setters of both axes work alike: an equal value returns at once,
// otherwise the flag is stored and the axis changed if it exists. Call them after
// initializeElement, which applies only the direction to a new axis. Whether the axis is shown at
// all is decided in the next arrangeLayout.
void DbvPlotTime::setValueTicksVisible(bool visible)
{
    if (m_valueTicksVisible == visible)
        return;
    m_valueTicksVisible = visible;
    if (m_axisRect)
        dbvPens(m_axisRect->axis(QCPAxis::atLeft), visible ? QPen(m_board->axisColor()) : QPen(Qt::NoPen));
}

void DbvPlotTime::setValueLabelsVisible(bool visible)
{
    if (m_valueLabelsVisible == visible)
        return;
    m_valueLabelsVisible = visible;
    if (m_axisRect)
        m_axisRect->axis(QCPAxis::atLeft)->setTickLabels(visible);
}

void DbvPlotTime::setValueGridVisible(bool visible)
{
    if (m_valueGridVisible == visible)
        return;
    m_valueGridVisible = visible;
    if (m_axisRect)
        m_axisRect->axis(QCPAxis::atLeft)->grid()->setVisible(visible);
}

void DbvPlotTime::setTimeTicksVisible(bool visible)
{
    if (m_timeTicksVisible == visible)
        return;
    m_timeTicksVisible = visible;
    if (m_axisRect)
        dbvPens(m_axisRect->axis(QCPAxis::atBottom), visible ? QPen(m_board->axisColor()) : QPen(Qt::NoPen));
}

void DbvPlotTime::setTimeLabelsVisible(bool visible)
{
    if (m_timeLabelsVisible == visible)
        return;
    m_timeLabelsVisible = visible;
    if (m_axisRect)
        m_axisRect->axis(QCPAxis::atBottom)->setTickLabels(visible);
}

void DbvPlotTime::setTimeGridVisible(bool visible)
{
    if (m_timeGridVisible == visible)
        return;
    m_timeGridVisible = visible;
    if (m_axisRect)
        m_axisRect->axis(QCPAxis::atBottom)->grid()->setVisible(visible);
}

// Any value but 0 reverses the time axis, which puts the newest time on the left. Only the drawing
// turns round; the range and the curve keys stay the same.
void DbvPlotTime::setDirection(int direction)
{
    if (m_direction == direction)
        return;
    m_direction = direction;
    if (m_axisRect)
        m_axisRect->axis(QCPAxis::atBottom)->setRangeReversed(direction != 0);
}

// Unlike the legend setters, this takes effect at once by rebuilding the lines and bands of all
// parameters.
void DbvPlotTime::setThresholdsVisible(bool visible)
{
    if (m_thresholdsVisible == visible)
        return;
    m_thresholdsVisible = visible;
    updateThresholds();
}

// The JSON and QSettings forms hold the same fifteen settings under different key names, so a new
// setting needs a place in both save methods and both load methods.
void DbvPlotTime::saveSettingsJson(QJsonObject &json)
{
    json.insert(kPlotGeneral,
                QJsonObject{{QStringLiteral("legend-visible"), m_legendVisible},
                            {QStringLiteral("legend-position"), m_legendPosition},
                            {QStringLiteral("transparent-background"), transparentBackground()}});
    json.insert(kPlotValueAxis, QJsonObject{{QStringLiteral("ticks-visible"), m_valueTicksVisible},
                                            {QStringLiteral("labels-visible"), m_valueLabelsVisible},
                                            {QStringLiteral("grid-visible"), m_valueGridVisible},
                                            {QStringLiteral("scale-mode"), m_scaleMode},
                                            {QStringLiteral("scale-min"), m_scaleMin},
                                            {QStringLiteral("scale-max"), m_scaleMax},
                                            {QStringLiteral("thresholds-visible"), m_thresholdsVisible}});
    json.insert(kPlotTimeAxis, QJsonObject{{QStringLiteral("ticks-visible"), m_timeTicksVisible},
                                           {QStringLiteral("labels-visible"), m_timeLabelsVisible},
                                           {QStringLiteral("grid-visible"), m_timeGridVisible},
                                           {QStringLiteral("history"), m_history},
                                           {QStringLiteral("direction"), m_direction}});
}

// A section or value that is missing or of another type is skipped, and the setting keeps its
// present value. Legend, scale and history values are written straight to the members and show
// with the next updateLabels or updateAxes; the others go through their setters, which change an
// existing axis at once.
void DbvPlotTime::loadSettingsJson(const QJsonObject &json)
{
    if (json.value(kPlotGeneral).isObject()) {
        const QJsonObject general = json.value(kPlotGeneral).toObject();
        dbvReadBool(general, QStringLiteral("legend-visible"), [this](bool v) { m_legendVisible = v; });
        dbvReadNumber(general, QStringLiteral("legend-position"),
                      [this](const QJsonValue &v) { m_legendPosition = v.toInt(); });
        dbvReadBool(general, QStringLiteral("transparent-background"),
                    [this](bool v) { setTransparentBackground(v); });
    }
    if (json.value(kPlotValueAxis).isObject()) {
        const QJsonObject axis = json.value(kPlotValueAxis).toObject();
        dbvReadBool(axis, QStringLiteral("ticks-visible"), [this](bool v) { setValueTicksVisible(v); });
        dbvReadBool(axis, QStringLiteral("labels-visible"), [this](bool v) { setValueLabelsVisible(v); });
        dbvReadBool(axis, QStringLiteral("grid-visible"), [this](bool v) { setValueGridVisible(v); });
        dbvReadNumber(axis, QStringLiteral("scale-mode"),
                      [this](const QJsonValue &v) { m_scaleMode = v.toInt(); });
        dbvReadNumber(axis, QStringLiteral("scale-min"),
                      [this](const QJsonValue &v) { m_scaleMin = v.toDouble(); });
        dbvReadNumber(axis, QStringLiteral("scale-max"),
                      [this](const QJsonValue &v) { m_scaleMax = v.toDouble(); });
        dbvReadBool(axis, QStringLiteral("thresholds-visible"), [this](bool v) { setThresholdsVisible(v); });
    }
    if (json.value(kPlotTimeAxis).isObject()) {
        const QJsonObject axis = json.value(kPlotTimeAxis).toObject();
        dbvReadBool(axis, QStringLiteral("ticks-visible"), [this](bool v) { setTimeTicksVisible(v); });
        dbvReadBool(axis, QStringLiteral("labels-visible"), [this](bool v) { setTimeLabelsVisible(v); });
        dbvReadBool(axis, QStringLiteral("grid-visible"), [this](bool v) { setTimeGridVisible(v); });
        dbvReadNumber(axis, QStringLiteral("history"),
                      [this](const QJsonValue &v) { m_history = v.toInt(); });
        dbvReadNumber(axis, QStringLiteral("direction"),
                      [this](const QJsonValue &v) { setDirection(v.toInt()); });
    }
}

void DbvPlotTime::saveSettings(QSettings *settings)
{
    if (!settings)
        return;
    // The groups open inside whatever group the caller has set. Each beginGroup needs its
    // endGroup, or the keys that follow land one level too deep.
    settings->beginGroup(QStringLiteral("General"));
    settings->setValue(QStringLiteral("LegendVisible"), m_legendVisible);
    settings->setValue(QStringLiteral("LegendPosition"), m_legendPosition);
    settings->setValue(QStringLiteral("TransparentBackground"), transparentBackground());
    settings->endGroup();
    settings->beginGroup(QStringLiteral("ValueAxis"));
    settings->setValue(QStringLiteral("TicksVisible"), m_valueTicksVisible);
    settings->setValue(QStringLiteral("LabelsVisible"), m_valueLabelsVisible);
    settings->setValue(QStringLiteral("GridVisible"), m_valueGridVisible);
    settings->setValue(QStringLiteral("ScaleMode"), m_scaleMode);
    settings->setValue(QStringLiteral("ScaleMin"), m_scaleMin);
    settings->setValue(QStringLiteral("ScaleMax"), m_scaleMax);
    settings->setValue(QStringLiteral("ThresholdsVisible"), m_thresholdsVisible);
    settings->endGroup();
    settings->beginGroup(QStringLiteral("TimeAxis"));
    settings->setValue(QStringLiteral("TicksVisible"), m_timeTicksVisible);
    settings->setValue(QStringLiteral("LabelsVisible"), m_timeLabelsVisible);
    settings->setValue(QStringLiteral("GridVisible"), m_timeGridVisible);
    settings->setValue(QStringLiteral("History"), m_history);
    settings->setValue(QStringLiteral("Direction"), m_direction);
    settings->endGroup();
}

void DbvPlotTime::loadSettings(QSettings *settings)
{
    if (!settings)
        return;
    // Each key is tested before it is read: a missing one would give an invalid QVariant, whose
    // toBool() is false, and so switch off a setting that was never stored. Both helpers look in
    // the group open at the time of the call, so they serve all three.
    auto has = [settings](const char *key) { return settings->contains(QLatin1String(key)); };
    auto get = [settings](const char *key) { return settings->value(QLatin1String(key)); };
    settings->beginGroup(QStringLiteral("General"));
    if (has("LegendVisible"))
        m_legendVisible = get("LegendVisible").toBool();
    if (has("LegendPosition"))
        m_legendPosition = get("LegendPosition").toInt();
    if (has("TransparentBackground"))
        setTransparentBackground(get("TransparentBackground").toBool());
    settings->endGroup();
    settings->beginGroup(QStringLiteral("ValueAxis"));
    if (has("TicksVisible"))
        setValueTicksVisible(get("TicksVisible").toBool());
    if (has("LabelsVisible"))
        setValueLabelsVisible(get("LabelsVisible").toBool());
    if (has("GridVisible"))
        setValueGridVisible(get("GridVisible").toBool());
    if (has("ScaleMode"))
        m_scaleMode = get("ScaleMode").toInt();
    if (has("ScaleMin"))
        m_scaleMin = get("ScaleMin").toDouble();
    if (has("ScaleMax"))
        m_scaleMax = get("ScaleMax").toDouble();
    if (has("ThresholdsVisible"))
        setThresholdsVisible(get("ThresholdsVisible").toBool());
    settings->endGroup();
    settings->beginGroup(QStringLiteral("TimeAxis"));
    if (has("TicksVisible"))
        setTimeTicksVisible(get("TicksVisible").toBool());
    if (has("LabelsVisible"))
        setTimeLabelsVisible(get("LabelsVisible").toBool());
    if (has("GridVisible"))
        setTimeGridVisible(get("GridVisible").toBool());
    if (has("History"))
        m_history = get("History").toInt();
    if (has("Direction"))
        setDirection(get("Direction").toInt());
    settings->endGroup();
}

void DbvPlotTime::openEditor()
{
    // Declared before the editor and so destroyed after it: the guard covers the whole of exec()
    // and the editor's own destruction.
    DbvCanvas::ModalGuard guard(board());
    DbvCurvesTimeEditor editor(this);
    editor.exec();
}
