/*
 * These tests drive the path classes directly, on the calling thread and without spinning an event
 * loop. Points appended to a Curve are joined pairwise into Segments, each segment samples its
 * curve into chords, and pointAtDistance walks those chords by length to a pose. A second group
 * follows the commands: a call with remote true leaves as clientRemoteCommand,
 * processMessageFromRemote applies it on the other side, and serverRemoteCommand reports the
 * change back. The spies count from the moment they are built, so where each one is created
 * decides which changes it sees.
 */
#include <QtTest>

#include "core/utils.h"
#include "motion/curve.h"
#include "motion/interpoint.h"
#include "motion/segment.h"

#include <cmath>

// Path points, segments and the path of a circuit axis: interpolation, the
// samples and chords of a segment, walking the path by distance, and the
// point commands with their remote convention.
class CurveTest : public QObject
{
    Q_OBJECT

    static constexpr double HalfPi = 1.5707963267948966;

    // Appends a fresh point and returns the pointer appendPoint gives back. Tests compare that
    // pointer with what the segments and the point list hold, so they check identity and not just
    // equal coordinates.
    static InterPoint *add(Curve &curve, double x, double y, double z)
    {
        return curve.appendPoint(new InterPoint(nullptr, x, y, z));
    }
    // Takes the fields by value and adds the uuid the receiver looks the point up by. The caller's
    // object stays unchanged, and a point-uuid already in it would be overwritten.
    static QJsonObject pointCommand(const InterPoint *point, QJsonObject data = QJsonObject())
    {
        data.insert(QStringLiteral("point-uuid"), Utils::uuidToText(point->uuid()));
        return data;
    }
    // Checks all six pose values, because a NaN direction would show up in the angles while x, y
    // and z still look right. std::isfinite rejects infinities as well as NaN.
    static bool finitePose(const Curve::PathPose &p)
    {
        for (double v : {p.x, p.y, p.z, p.pitch, p.tilt, p.rotate}) {
            if (!std::isfinite(v))
                return false;
        }
        return true;
    }

private slots:
    void interpolate_data()
    {
        QTest::addColumn<double>("y0");
        QTest::addColumn<double>("y1");
        QTest::addColumn<double>("y2");
        QTest::addColumn<double>("y3");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("tension");
        QTest::addColumn<double>("bias");
        QTest::addColumn<double>("expected");
        // The outer values repeat the inner ones, so both end tangents are equal. At t 0.5 the
        // tangent weights are +1/8 and -1/8 and cancel, which leaves the mean of 0 and 10.
        QTest::newRow("midpoint of a line") << 0.0 << 0.0 << 10.0 << 10.0 << 0.5 << 0.0 << 0.0 << 5.0;
        // At t 0 and t 1 the curve has to meet its points whatever the neighbours, tension and
        // bias are. Those are therefore set to uneven values here, so a leak from any of them
        // would shift the result.
        QTest::newRow("t 0 is y1") << 7.0 << 3.0 << 10.0 << -4.0 << 0.0 << 0.3 << 0.6 << 3.0;
        QTest::newRow("t 1 is y2") << 7.0 << 3.0 << 10.0 << -4.0 << 1.0 << -0.2 << 0.9 << 10.0;
        // Tension 1 removes the tangents, so the outer value 20 has no influence and the blend is
        // 3t² - 2t³. At 0.5 that is 0.5, giving 5; at 0.25 it is 0.1875 - 0.03125 = 0.15625,
        // giving 1.5625.
        QTest::newRow("tension 1, t 0.5") << 0.0 << 0.0 << 10.0 << 20.0 << 0.5 << 1.0 << 0.0 << 5.0;
        QTest::newRow("tension 1, t 0.25") << 0.0 << 0.0 << 10.0 << 20.0 << 0.25 << 1.0 << 0.0 << 1.5625;
        // Catmull-Rom through 0, 10, 20, 30 stays on the line.
        QTest::newRow("even spacing") << 0.0 << 10.0 << 20.0 << 30.0 << 0.3 << 0.0 << 0.0 << 13.0;
    }
    void interpolate()
    {
        QFETCH(double, y0);
        QFETCH(double, y1);
        QFETCH(double, y2);
        QFETCH(double, y3);
        QFETCH(double, t);
        QFETCH(double, tension);
        QFETCH(double, bias);
        QFETCH(double, expected);
        // The tolerance is absolute because the cubic is summed in floating point and need not hit
        // the decimal values exactly.
        QVERIFY(qAbs(Segment::interpolate(y0, y1, y2, y3, t, tension, bias) - expected) < 1e-9);
    }

    // A straight segment without neighbours: 101 samples from start to end,
    // 100 chords of 10 mm along +x, length 1000.
    void straightSegment()
    {
        // Both points are declared before the segment, which keeps pointers to them. Locals are
        // destroyed in reverse order, so the segment goes first.
        InterPoint start(nullptr, 0, 0, 0);
        InterPoint end(nullptr, 1000, 0, 0);
        Segment segment(nullptr);
        // The two null arguments are the neighbours outside the segment. In their place the
        // segment reports its own start and end, as the previousPoint and nextPoint checks below
        // require, so readers of those never get null here.
        segment.setPoints(&start, &end, nullptr, nullptr);
        QCOMPARE(segment.samples().size(), 101);
        QCOMPARE(segment.chords().size(), 100);
        QVERIFY(qAbs(segment.length() - 1000) < 1e-9);
        // QCOMPARE on doubles is relative, so against 0.0 it accepts nothing but an exact zero.
        // The first sample must be the start point itself and not a value close to it.
        QCOMPARE(segment.samples().constFirst().x, 0.0);
        QCOMPARE(segment.samples().constLast().x, 1000.0);
        QCOMPARE(segment.previousPoint(), &start);
        QCOMPARE(segment.nextPoint(), &end);
        QVERIFY(qAbs(segment.chords().at(0).direction.x - 1) < 1e-9);

        // A moved point recalculates the segment.
        end.setValues(0, 500, 0, 0, 0, 0);
        // Nothing here asks the segment to recalculate; setValues on the point is enough. The end
        // went from (1000, 0, 0) to (0, 500, 0), so length and direction must both change, and
        // chord 50 shows that the middle was redone too.
        QVERIFY(qAbs(segment.length() - 500) < 1e-9);
        QVERIFY(qAbs(segment.chords().at(50).direction.y - 1) < 1e-9);
    }

    // Coincident points: length 0, chords of length 0 without direction,
    // and no NaN anywhere on the path.
    void coincidentPoints()
    {
        // The second constructor argument false makes this a curve that applies changes itself;
        // true makes it a front end that asks for them.
        Curve curve(nullptr, false);
        add(curve, 0, 0, 0);
        add(curve, 0, 0, 0);
        add(curve, 0, 0, 0);
        // Equal points are not merged: three points still give two segments, so segment indices
        // keep matching point indices.
        QCOMPARE(curve.segments().size(), 2);
        for (const Segment *segment : curve.segments()) {
            QCOMPARE(segment->length(), 0.0);
            for (const Segment::Chord &chord : segment->chords()) {
                // The direction of a chord is a division by its length. For length 0 it has to be
                // left at exactly zero, or 0/0 would put NaN into every pose taken from it.
                QCOMPARE(chord.length, 0.0);
                QCOMPARE(chord.direction.x, 0.0);
                QCOMPARE(chord.direction.y, 0.0);
                QCOMPARE(chord.direction.z, 0.0);
            }
        }
        // The distances cover before the start, the start, two beyond the total length of 0, and
        // NaN. Each comparison with NaN is false, so a walk guarded by simple range tests could
        // run through all of them without stopping.
        for (double d : {-1.0, 0.0, 0.5, 100.0, std::nan("")}) {
            const Curve::PathPose pose = curve.pointAtDistance(d);
            QVERIFY2(finitePose(pose), qPrintable(QString::number(d)));
            QCOMPARE(pose.x, 0.0);
        }
        // Equal points elsewhere leave rounding-sized chords: still no NaN.
        Curve offCentre(nullptr, false);
        // 5.1, 5.3 and 5.7 have no exact binary form, so a weighted sum of equal values may differ
        // in the last bits. A chord can then be about 1e-15 long instead of 0, which a test for
        // exactly zero length would miss.
        for (int i = 0; i < 3; ++i)
            add(offCentre, 5.1, 5.3, 5.7);
        // The distance 1e-16 is small enough to end inside such a tiny chord, where the share
        // walked is one tiny number divided by another.
        for (double d : {-1.0, 0.0, 1e-16, 100.0})
            QVERIFY(finitePose(offCentre.pointAtDistance(d)));

        // A repeated point inside a path: the walk skips the empty segment.
        Curve path(nullptr, false);
        add(path, 0, 0, 0);
        add(path, 0, 0, 0);
        add(path, 1000, 0, 0);
        const Curve::PathPose pose = path.pointAtDistance(400);
        QVERIFY(finitePose(pose));
        // A range is checked here instead of a number. Both bounds are strict, so a walk that
        // stuck at the repeated point or ran on to the end would fail.
        QVERIFY(pose.x > 0 && pose.x < 1000);
    }

    // The path is 2000 long with a joint at 1000, so 1300 lies 300 into the second segment.
    // Distances outside the path are held at its ends: -1 gives y 0 and 5000 gives y 2000.
    void pointAtDistance_data()
    {
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("y");
        QTest::newRow("before the start") << -1.0 << 0.0;
        QTest::newRow("along the first segment") << 250.0 << 250.0;
        QTest::newRow("along the second segment") << 1300.0 << 1300.0;
        QTest::newRow("past the end") << 5000.0 << 2000.0;
    }
    // Three evenly spaced points along +y: the walk crosses segments by
    // their lengths; the heading along +y is rotate 0, pitch 0.
    void pointAtDistance()
    {
        QFETCH(double, distance);
        QFETCH(double, y);
        Curve curve(nullptr, false);
        add(curve, 0, 0, 0);
        add(curve, 0, 1000, 0);
        add(curve, 0, 2000, 0);
        // The expected positions hold only if the chord lengths add up to the full 2000, so this
        // is checked before the walk.
        QVERIFY(qAbs(curve.length() - 2000) < 1e-6);
        const Curve::PathPose pose = curve.pointAtDistance(distance);
        QVERIFY2(qAbs(pose.y - y) < 1e-6, qPrintable(QString::number(pose.y)));
        QVERIFY(qAbs(pose.x) < 1e-9);
        QVERIFY(qAbs(pose.rotate) < 1e-9);
        QVERIFY(qAbs(pose.pitch) < 1e-9);
        QCOMPARE(pose.tilt, 0.0);
    }

    // Fixes the zero and the sign of the angles, in radians. A heading along +y is rotate 0, so
    // one along +x is a quarter turn the negative way, -π/2.
    void straightPathPose()
    {
        Curve curve(nullptr, false);
        add(curve, 0, 0, 0);
        add(curve, 1000, 0, 0);
        const Curve::PathPose pose = curve.pointAtDistance(250);
        QVERIFY(qAbs(pose.x - 250) < 1e-6);
        QVERIFY(qAbs(pose.rotate + HalfPi) < 1e-9);
        // A rising chord gives a positive pitch.
        Curve rising(nullptr, false);
        add(rising, 0, 0, 0);
        add(rising, 1000, 0, 1000);
        // The chord rises 1000 over a run of 1000, which is 45 degrees or π/4, written as HalfPi /
        // 2.
        QVERIFY(qAbs(rising.pointAtDistance(500).pitch - HalfPi / 2) < 1e-6);
    }

    // Without points there is nothing to walk, and x must still read 0. One point makes no
    // segment, so every distance, negative or huge, gives that point.
    void onePointAndNone()
    {
        Curve curve(nullptr, false);
        const Curve::PathPose empty = curve.pointAtDistance(10);
        QCOMPARE(empty.x, 0.0);
        add(curve, 3, 4, 5);
        QVERIFY(curve.segments().isEmpty());
        for (double d : {-10.0, 0.0, 10.0, 1e9}) {
            const Curve::PathPose pose = curve.pointAtDistance(d);
            QCOMPARE(pose.x, 3.0);
            QCOMPARE(pose.y, 4.0);
            QCOMPARE(pose.z, 5.0);
        }
    }

    void segmentsFollowThePoints()
    {
        Curve curve(nullptr, false);
        // The spy exists before the first point, so the count of 3 below means one redraw for each
        // append, including the first, which creates no segment.
        QSignalSpy redraw(&curve, &Curve::redraw);
        InterPoint *a = add(curve, 0, 0, 0);
        InterPoint *b = add(curve, 1000, 0, 0);
        InterPoint *c = add(curve, 2000, 0, 0);
        QCOMPARE(redraw.count(), 3);
        QCOMPARE(curve.segments().size(), 2);
        QCOMPARE(curve.segments().at(0)->previousPoint(), a);
        QCOMPARE(curve.segments().at(1)->nextPoint(), c);
        // Segment 1 starts at b, so its previous point is the real neighbour a. Segment 0 reports
        // a as well, but there because it has no neighbour and falls back to its own start.
        QCOMPARE(curve.segments().at(1)->previousPoint(), a);

        // b ends one segment and starts the next, yet moving it must cause one redraw and not two.
        b->setX(500, false);
        QCOMPARE(redraw.count(), 4);
        QCOMPARE(curve.segments().at(0)->endPoint()->x(), 500.0);

        // Created after setX, so the change of b is not in the count and the single report is the
        // removal.
        QSignalSpy server(&curve, &Curve::serverRemoteCommand);
        curve.removePoint(b, false);
        // Removing the middle point must join its neighbours: one segment from a to c remains,
        // with no gap and no segment still holding b.
        QCOMPARE(curve.segments().size(), 1);
        QCOMPARE(curve.segments().at(0)->startPoint(), a);
        QCOMPARE(curve.segments().at(0)->endPoint(), c);
        QCOMPARE(server.count(), 1);
        QCOMPARE(server.at(0).at(0).toString(), QStringLiteral("interpoint-remove"));
    }

    void pointJson_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("valid");
        const QString uuid = Utils::uuidToText(QUuid::createUuid());
        QTest::newRow("complete") << QJsonObject{{"point-uuid", uuid}, {"x", 1}, {"y", 2}, {"z", 3}} << true;
        QTest::newRow("no z") << QJsonObject{{"point-uuid", uuid}, {"x", 1}, {"y", 2}} << false;
        // Reading a JSON string as a number yields 0 without an error, so the type has to be
        // checked or this point would land at x 0.
        QTest::newRow("string x") << QJsonObject{{"point-uuid", uuid}, {"x", "1"}, {"y", 2}, {"z", 3}}
                                  << false;
        QTest::newRow("no uuid") << QJsonObject{{"x", 1}, {"y", 2}, {"z", 3}} << false;
    }
    void pointJson()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, valid);
        // A refused object gives a null pointer, otherwise the caller owns the new point. The
        // scoped pointer covers both cases, and toJson is called in the valid case alone.
        QScopedPointer<InterPoint> point(InterPoint::fromJson(json, nullptr));
        QCOMPARE(bool(point), valid);
        if (valid)
            QCOMPARE(point->toJson(), json);
    }

    // Point setters: remote only sends; local applies, then reports.
    // Commands with a value that is not a number are ignored.
    void pointCommands()
    {
        // All three spies watch from the start, so a count of 0 or 1 further down also covers the
        // steps before it.
        InterPoint point(nullptr, 1, 2, 3);
        QSignalSpy client(&point, &InterPoint::clientRemoteCommand);
        QSignalSpy server(&point, &InterPoint::serverRemoteCommand);
        QSignalSpy settings(&point, &InterPoint::settingsChanged);
        // With remote true the value goes out in a command and y stays 2 until a report comes
        // back. Applying it here too would let the two sides drift apart if the request is
        // refused.
        point.setY(5, true);
        QCOMPARE(point.y(), 2.0);
        QCOMPARE(client.count(), 1);
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("interpoint-set-y"));
        QCOMPARE(client.at(0).at(1).toJsonObject().value("value").toDouble(), 5.0);
        QCOMPARE(client.at(0).at(1).toJsonObject().value("point-uuid").toString(),
                 Utils::uuidToText(point.uuid()));

        // One command has the right name with a string value, the other a number with an unknown
        // name. Neither may change z or send a report.
        point.processMessageFromRemote("interpoint-set-z", pointCommand(&point, {{"value", "9"}}));
        point.processMessageFromRemote("interpoint-set-w", pointCommand(&point, {{"value", 9}}));
        QCOMPARE(point.z(), 3.0);
        QCOMPARE(server.count(), 0);
        point.processMessageFromRemote("interpoint-set-z", pointCommand(&point, {{"value", 9}}));
        QCOMPARE(point.z(), 9.0);
        QCOMPARE(settings.count(), 1);
        QCOMPARE(server.count(), 1);

        // The setter refuses NaN for a local change as well, not just for a received command, and
        // keeps the old value.
        point.setX(std::nan(""), false);
        QCOMPARE(point.x(), 1.0);
    }

    void reorder_data()
    {
        QTest::addColumn<QJsonValue>("from");
        QTest::addColumn<QJsonValue>("to");
        QTest::addColumn<QList<int>>("order");
        // The target is the index the point has after the move. Taking point 0 out of {0, 1, 2}
        // leaves {1, 2}, and putting it at index 2 gives {1, 2, 0}.
        QTest::newRow("0 to 2") << QJsonValue(0) << QJsonValue(2) << QList<int>{1, 2, 0};
        QTest::newRow("2 to 0") << QJsonValue(2) << QJsonValue(0) << QList<int>{2, 0, 1};
        QTest::newRow("fractions truncated") << QJsonValue(0.9) << QJsonValue(2.7) << QList<int>{1, 2, 0};
        // Index 3 is one past the last point. It is refused and not pulled back to 2, so the order
        // stays and nothing is reported.
        QTest::newRow("to 3 of three") << QJsonValue(0) << QJsonValue(3) << QList<int>{0, 1, 2};
        QTest::newRow("negative") << QJsonValue(-1) << QJsonValue(1) << QList<int>{0, 1, 2};
        // Converting 1e300 to int is undefined in C++, so the range has to be tested while the
        // value is still a double.
        QTest::newRow("huge") << QJsonValue(0) << QJsonValue(1e300) << QList<int>{0, 1, 2};
        QTest::newRow("string") << QJsonValue("0") << QJsonValue(1) << QList<int>{0, 1, 2};
    }
    void reorder()
    {
        QFETCH(QJsonValue, from);
        QFETCH(QJsonValue, to);
        QFETCH(QList<int>, order);
        Curve curve(nullptr, false);
        // Elements of a braced list are evaluated from left to right, so this list has the same
        // order as the curve's own.
        QList<InterPoint *> points{add(curve, 0, 0, 0), add(curve, 1, 0, 0), add(curve, 2, 0, 0)};
        QSignalSpy server(&curve, &Curve::serverRemoteCommand);
        QSignalSpy redraw(&curve, &Curve::redraw);
        // The command names point 0 in every row, but the row "2 to 0" expects point 2 to move.
        // The indices decide what moves, not the uuid.
        curve.processMessageFromRemote("interpoint-reorder",
                                       pointCommand(points.at(0), {{"from", from}, {"to", to}}));
        QList<InterPoint *> expected;
        for (int i : order)
            expected << points.at(i);
        QCOMPARE(curve.points(), expected);
        const bool moved = order != QList<int>{0, 1, 2};
        QCOMPARE(server.count(), moved ? 1 : 0);
        QCOMPARE(redraw.count(), moved ? 1 : 0);
    }

    // A front end asks for a point and gets it with the back end's report.
    void frontEndAddsThroughTheBackEnd()
    {
        Curve backEnd(nullptr, false);
        Curve frontEnd(nullptr, true);
        QSignalSpy client(&frontEnd, &Curve::clientRemoteCommand);
        // Both curves live on one thread, so these connections call straight through. Request,
        // change and report are all finished before the front end's call returns, and no event
        // loop is needed.
        connect(&frontEnd, &Curve::clientRemoteCommand, &backEnd, &Curve::processMessageFromRemote);
        connect(&backEnd, &Curve::serverRemoteCommand, &frontEnd, &Curve::processMessageFromRemote);

        QSignalSpy added(&frontEnd, &Curve::pointAdded);
        // addPoint returns null for a remote request even though the point already exists by then:
        // it came in through the report, not through this call.
        QCOMPARE(frontEnd.addPoint(true), nullptr);
        QCOMPARE(client.count(), 1);
        QCOMPARE(client.at(0).at(0).toString(), QStringLiteral("interpoint-add"));
        // The request carries no fields at all. The back end makes the point and its uuid, which
        // is why both sides end up with the same one.
        QCOMPARE(client.at(0).at(1).toJsonObject(), QJsonObject());
        QCOMPARE(added.count(), 1); // added only with the report
        QCOMPARE(frontEnd.points().size(), 1);
        QCOMPARE(frontEnd.points().at(0)->uuid(), backEnd.points().at(0)->uuid());

        // The report again (as after a reload) adds no second copy.
        backEnd.processMessageFromRemote("interpoint-new", backEnd.points().at(0)->toJson());
        QCOMPARE(frontEnd.points().size(), 1);
        QCOMPARE(backEnd.points().size(), 1);

        // A point command of the front end comes back as the back end's change.
        frontEnd.points().at(0)->setX(42, true);
        // setX sends interpoint-set-x up through the front end curve; the back end applies it and
        // its report sets x on the front end's own point.
        QCOMPARE(backEnd.points().at(0)->x(), 42.0);
        QCOMPARE(frontEnd.points().at(0)->x(), 42.0);
        QCOMPARE(frontEnd.toJson(), backEnd.toJson());

        // Unknown points, other kinds of command: nothing changes.
        QSignalSpy server(&backEnd, &Curve::serverRemoteCommand);
        // Three refusals follow: a removal with a uuid no point has, a known uuid under a command
        // of another kind, and a new point with an unreadable uuid and no z.
        backEnd.processMessageFromRemote("interpoint-remove",
                                         {{"point-uuid", Utils::uuidToText(QUuid::createUuid())}});
        backEnd.processMessageFromRemote("construct-remove", pointCommand(backEnd.points().at(0)));
        backEnd.processMessageFromRemote("interpoint-new", {{"point-uuid", "x"}, {"x", 1}, {"y", 1}});
        QCOMPARE(server.count(), 0);
        QCOMPARE(backEnd.points().size(), 1);
    }

    void json()
    {
        Curve curve(nullptr, false);
        add(curve, 1, 2, 3);
        add(curve, 4, 5, 6);
        QJsonObject json = curve.toJson();
        // toArray gives a separate array, so the edited one has to be put back into the object
        // before it is read.
        QJsonArray points = json.value("points").toArray();
        QCOMPARE(points.size(), 2);
        // One broken entry sits between the good points and one, a bare number, at the end.
        // Reading must skip both and go on, not stop at the first.
        points.insert(1, QJsonObject{{"x", 1}});
        points.append(42);
        json.insert("points", points);

        Curve copy(nullptr, false);
        add(copy, 9, 9, 9);
        QSignalSpy server(&copy, &Curve::serverRemoteCommand);
        copy.fromJson(json);
        // Reading adds to what is there: the one existing point stays first and the two good
        // entries follow, so index 2 is the second one read, with z 6.
        QCOMPARE(copy.points().size(), 3);
        QCOMPARE(copy.points().at(0)->x(), 9.0);
        QCOMPARE(copy.points().at(2)->z(), 6.0);
        QCOMPARE(server.count(), 2); // one "interpoint-new" per point read
        QCOMPARE(copy.segments().size(), 2);
    }
};

QTEST_GUILESS_MAIN(CurveTest)
#include "tst_curve.moc"
