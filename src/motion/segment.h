#pragma once

#include <QMetaObject>
#include <QObject>
#include <QVector>

class InterPoint;

// The piece of a path between two neighbouring points: a Catmull-Rom curve
// through the start and the end point, shaped by the point before and the
// point after. It samples the curve at t = 0, 0.01, ..., 1 (101 samples) and
// keeps the 100 straight chords between them, so that the path can be walked
// by distance. Positions in mm.
//
// The points are not owned; the segment recalculates whenever one of its
// four points emits pointChanged, and its curve rebuilds it from scratch
// after every other change of the points.
//
// Thread: lives in the thread of its curve and is used only there.
class Segment final : public QObject
{
    Q_OBJECT
public:
    static constexpr int SampleCount = 101;

    struct Position
    {
        double x = 0;
        double y = 0;
        double z = 0;
    };
    // A straight piece between two consecutive samples. A chord of length 0
    // has the direction (0, 0, 0).
    struct Chord
    {
        Position direction; // unit vector, or 0
        Position start;
        Position end;
        double length = 0;
    };

    explicit Segment(QObject *parent);

    // Follows the four points and calculates; a null previous (next) point
    // stands for the start (end) point itself. A null start or end clears
    // the segment.
    void setPoints(InterPoint *start, InterPoint *end, InterPoint *previous, InterPoint *next);

    // Cubic Hermite interpolation with tension and bias tangents between y1
    // (t = 0) and y2 (t = 1); y0 and y3 are the values before and after.
    // Values of t outside [0, 1] extrapolate the same cubic.
    static double interpolate(double y0, double y1, double y2, double y3, double t, double tension,
                              double bias);

    InterPoint *startPoint() const { return m_start; }
    InterPoint *endPoint() const { return m_end; }
    InterPoint *previousPoint() const { return m_previous; }
    InterPoint *nextPoint() const { return m_next; }
    const QVector<Position> &samples() const { return m_samples; }
    const QVector<Chord> &chords() const { return m_chords; }
    double length() const { return m_length; }

public slots:
    void calculate();

private:
    InterPoint *m_previous = nullptr;
    InterPoint *m_start = nullptr;
    InterPoint *m_end = nullptr;
    InterPoint *m_next = nullptr;
    QMetaObject::Connection m_connections[4];
    QVector<Position> m_samples;
    QVector<Chord> m_chords;
    double m_length = 0;
};
