/*
 * Turns four neighbouring points into one cubic curve piece and measures it along straight chords.
 * setPoints stores the points, subscribes to their pointChanged signals and runs calculate, which
 * then also runs on each of those signals. calculate replaces samples, chords and length together,
 * passing each coordinate through interpolate on its own.
 */
#include "motion/segment.h"

#include "motion/interpoint.h"

#include <cmath>

Segment::Segment(QObject *parent) : QObject(parent) {}

double Segment::interpolate(double y0, double y1, double y2, double y3, double t, double tension, double bias)
{
    // With tension and bias 0 the tangents are half the distance between the neighbours: for the
    // values 0, 10, 20, 40, m0 = (20 - 0) / 2 = 10 and m1 = (40 - 10) / 2 = 15, so t = 0.5 gives 5
    // + 1.25 - 1.875 + 10 = 14.375.
    const double m0 = (y1 - y0) * (1 + bias) * (1 - tension) / 2 + (y2 - y1) * (1 - bias) * (1 - tension) / 2;
    const double m1 = (y2 - y1) * (1 + bias) * (1 - tension) / 2 + (y3 - y2) * (1 - bias) * (1 - tension) / 2;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double h00 = 2 * t3 - 3 * t2 + 1;
    const double h10 = t3 - 2 * t2 + t;
    const double h11 = t3 - t2;
    const double h01 = -2 * t3 + 3 * t2;
    return h00 * y1 + h10 * m0 + h11 * m1 + h01 * y2;
}

void Segment::setPoints(InterPoint *start, InterPoint *end, InterPoint *previous, InterPoint *next)
{
    // All four go first: a null argument below leaves its old handle in place, and the former
    // point would still trigger calculate.
    for (QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
    m_start = start;
    m_end = end;
    m_previous = previous ? previous : start;
    m_next = next ? next : end;
    // The arguments are tested, not the members, so a start that stands in for a null previous is
    // connected once and calculate runs once per change.
    if (start)
        m_connections[0] = connect(start, &InterPoint::pointChanged, this, &Segment::calculate);
    if (end)
        m_connections[1] = connect(end, &InterPoint::pointChanged, this, &Segment::calculate);
    if (previous)
        m_connections[2] = connect(previous, &InterPoint::pointChanged, this, &Segment::calculate);
    if (next)
        m_connections[3] = connect(next, &InterPoint::pointChanged, this, &Segment::calculate);
    calculate();
}

void Segment::calculate()
{
    m_samples.clear();
    m_chords.clear();
    m_length = 0;
    if (!m_start || !m_end)
        return;
    m_samples.reserve(SampleCount);
    m_chords.reserve(SampleCount - 1);
    const InterPoint &p0 = *m_previous;
    const InterPoint &p1 = *m_start;
    const InterPoint &p2 = *m_end;
    const InterPoint &p3 = *m_next;
    for (int i = 0; i < SampleCount; ++i) {
        const double t = i / 100.0;
        const Position sample{interpolate(p0.x(), p1.x(), p2.x(), p3.x(), t, 0, 0),
                              interpolate(p0.y(), p1.y(), p2.y(), p3.y(), t, 0, 0),
                              interpolate(p0.z(), p1.z(), p2.z(), p3.z(), t, 0, 0)};
        m_samples.append(sample);
        if (i == 0)
            continue;
        const Position &from = m_samples.at(i - 1);
        Chord chord;
        chord.start = from;
        chord.end = sample;
        const double dx = sample.x - from.x;
        const double dy = sample.y - from.y;
        const double dz = sample.z - from.z;
        chord.length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Coincident samples give a chord without direction, not a division by 0.
        if (chord.length > 0)
            chord.direction = Position{dx / chord.length, dy / chord.length, dz / chord.length};
        m_chords.append(chord);
        m_length += chord.length;
    }
}
