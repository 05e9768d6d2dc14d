// test-labels: unit gui
#include "cues/ui/timelinedesigner.h"

#include <QtTest>

// Checks how TimeLineDesigner turns a list of points into the text of a curve, and that its
// drawing area gets no child objects. The points are scaled to the range 0 to 1 on both axes, and
// each one after the first adds a segment of six numbers.
Q_DECLARE_METATYPE(QVector<QPoint>)

class TestTimeLineDesigner : public QObject
{
    Q_OBJECT
private slots:
    void curveCode_data()
    {
        QTest::addColumn<QVector<QPoint>>("points");
        QTest::addColumn<QString>("code");
        // Four segments ending at (1, 0); the first starts from (0, 0),
        // not from the first point's own normalised value.
        QTest::newRow("the import points") << TimeLineDesigner::importPoints()
                                           << "[0.083,0.000,0.083,0.333,0.167,0.333,0.250,0.333,0.250,1.000,"
                                              "0.333,1.000,0.417,1.000,0.417,0.667,"
                                              "0.500,0.667,0.750,0.667,0.750,0.000,1.000,0.000]";
        // The segment runs from (0, 0) to (1, 1) with both control points at the middle time:
        // (0.5, 0) at the old value, (0.5, 1) at the new one.
        QTest::newRow("two points") << QVector<QPoint>{{0, 0}, {10, 5}}
                                    << "[0.500,0.000,0.500,1.000,1.000,1.000]";
        QTest::newRow("negative values")
            << QVector<QPoint>{{-4, -10}, {0, 10}} << "[0.500,0.000,0.500,1.000,1.000,1.000]";
        QTest::newRow("one point") << QVector<QPoint>{{1, 1}} << QString();
        // A span of zero leaves nothing to scale by, so the code is empty.
        QTest::newRow("no time span") << QVector<QPoint>{{3, 1}, {3, 2}} << QString();
        QTest::newRow("no value span") << QVector<QPoint>{{1, 2}, {3, 2}} << QString();
    }
    void curveCode()
    {
        QFETCH(QVector<QPoint>, points);
        QFETCH(QString, code);
        QCOMPARE(TimeLineDesigner::curveCode(points), code);
    }

    // The area stays empty whatever its slots are given.
    void areaStaysEmpty()
    {
        TimeLineDesigner designer;
        designer.importData(1);
        designer.textEditTextChanged();
        QVERIFY(designer.children().isEmpty());
    }
};

QTEST_MAIN(TestTimeLineDesigner)
#include "tst_timelinedesigner.moc"
