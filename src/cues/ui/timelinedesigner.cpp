/*
 * Turns a list of points into a bracketed list of numbers for a curve, scaled by the points' own
 * extent. The widget around it draws nothing and keeps no state.
 */
#include "cues/ui/timelinedesigner.h"

#include <algorithm>

TimeLineDesigner::TimeLineDesigner(QWidget *parent) : QWidget(parent) {}

TimeLineDesigner::~TimeLineDesigner() = default;

QString TimeLineDesigner::curveCode(const QVector<QPoint> &points)
{
    if (points.size() < 2)
        return QString();
    const int x0 = points.first().x();
    const int xn = points.last().x();
    // Values are scaled between the lowest and highest y of all points, times between the first
    // and last point's x. The points are not sorted, so their order matters.
    const auto [low, high] = std::minmax_element(
        points.cbegin(), points.cend(), [](const QPoint &a, const QPoint &b) { return a.y() < b.y(); });
    const double ySpan = double(high->y()) - double(low->y());
    const double xSpan = double(xn) - double(x0);
    // Either span is a divisor below.
    if (xSpan == 0 || ySpan == 0)
        return QString();

    QString code = QStringLiteral("[");
    double previousU = 0;
    double previousW = 0;
    for (int i = 1; i < points.size(); ++i) {
        const double u = (points.at(i).x() - x0) / xSpan;
        const double w = (points.at(i).y() - low->y()) / ySpan;
        const double c = previousU + (u - previousU) / 2;
        // Six numbers per segment. For (1,4), (2,2), (3,4), (4,3), (7,1) the first has u = 1/6, w
        // = 1/3 and c = 1/12, giving "0.083,0.000,0.083,0.333,0.167,0.333,".
        code += QStringLiteral("%1,%2,%1,%3,%4,%3,")
                    .arg(c, 0, 'f', 3)
                    .arg(previousW, 0, 'f', 3)
                    .arg(w, 0, 'f', 3)
                    .arg(u, 0, 'f', 3);
        previousU = u;
        previousW = w;
    }
    // Removes the last segment's comma; with two or more points there is at least one segment.
    code.chop(1);
    code += QLatin1Char(']');
    return code;
}

QVector<QPoint> TimeLineDesigner::importPoints()
{
    return {{1, 4}, {2, 2}, {3, 4}, {4, 3}, {7, 1}};
}

void TimeLineDesigner::textEditTextChanged()
{
    // No text view and no editor exist in this area.
}

void TimeLineDesigner::importData(int result)
{
    Q_UNUSED(result)
    // No editor takes the code: the area stays empty.
}
