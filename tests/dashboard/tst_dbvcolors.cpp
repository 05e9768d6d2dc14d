/*
 * Checks the small value classes that decide how a dashboard element is coloured and labelled,
 * without any window. The colour setting is the common piece: thresholds and states store one
 * under a number and hand it back on lookup, together with a flag that tells whether anything
 * applied. A lookup that finds nothing gives a default setting with the light colour (220, 230,
 * 240). The classes also carry a modified flag, which building an object already sets, so a test
 * clears it before the step it wants to observe. Bit fields are compared through the JSON they
 * write, and the curve pattern through a settings file.
 */
#include <QtTest>

#include "dashboard/dbvbitfields.h"
#include "dashboard/dbvcolorsetting.h"
#include "dashboard/dbvcurvepatronconfiguration.h"
#include "dashboard/dbvstates.h"
#include "dashboard/dbvthresholds.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

namespace {
// Goes through the public setters, so the setting comes back already marked as modified; a test of
// that flag has to clear it first.
DbvColorSetting colorsTestSetting(const QColor &color, int mode = DbvColorSetting::Auto)
{
    DbvColorSetting setting;
    setting.setMode(mode);
    setting.setColor(color);
    return setting;
}

// The bits a written mapping carries, in the bit fields' own form.
void colorsTestCompareMapping(const QJsonArray &mapping, const DbvBitfields &bits)
{
    // An entry's place in the array is its bit number, so the array must be complete and in order.
    // A failing check leaves only this helper: the failure is recorded, but the calling test goes
    // on.
    QCOMPARE(mapping.size(), DbvBitfields::BitCount);
    for (int bit = 0; bit < DbvBitfields::BitCount; ++bit) {
        const QJsonObject entry = mapping.at(bit).toObject();
        // The bit's name is written under "description" and its enabled flag under "logic".
        QCOMPARE(entry.value("description").toString(), bits.names().at(bit));
        QCOMPARE(entry.value("logic").toBool(), bits.enabledFlags().at(bit));
    }
}
} // namespace

// The value classes of a display configuration: colour modes by contrast,
// threshold and state lookups, bit names, and the curve pattern's form.
class DbvColorsTest : public QObject
{
    Q_OBJECT
private slots:
    void newSetting()
    {
        const DbvColorSetting setting;
        QCOMPARE(setting.foregroundColor(), QColor(220, 230, 240));
        QCOMPARE(setting.backgroundBrush().style(), Qt::NoBrush);
        QCOMPARE(setting.mode(), int(DbvColorSetting::Auto));
        QVERIFY(!setting.isModified());
    }

    // The mode decides where the colour goes. In mode 1 it fills the background, and the text
    // turns light on dark red but dark on white. In mode 2 it is the text colour itself, even
    // black. Mode 0 chooses between the two: red and sky blue are used as text without a brush,
    // while pure blue becomes the background behind light text.
    void modes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<bool>("brush");
        const QColor light(220, 230, 240);
        const QColor dark(25, 35, 45);
        QTest::newRow("auto blue") << 0 << QColor("#0000FF") << light << true;
        QTest::newRow("auto red") << 0 << QColor("#FF0000") << QColor("#FF0000") << false;
        QTest::newRow("auto sky") << 0 << QColor("#8AB8FF") << QColor("#8AB8FF") << false;
        QTest::newRow("background dark red") << 1 << QColor(Qt::darkRed) << light << true;
        QTest::newRow("background white") << 1 << QColor(Qt::white) << dark << true;
        QTest::newRow("foreground black") << 2 << QColor(Qt::black) << QColor(Qt::black) << false;
    }
    void modes()
    {
        QFETCH(int, mode);
        QFETCH(QColor, color);
        QFETCH(QColor, foreground);
        QFETCH(bool, brush);
        const DbvColorSetting setting = colorsTestSetting(color, mode);
        QCOMPARE(setting.foregroundColor(), foreground);
        QCOMPARE(setting.backgroundBrush().style(), brush ? Qt::SolidPattern : Qt::NoBrush);
        // Without a brush the colour is not looked at, since Qt::NoBrush paints nothing.
        if (brush)
            QCOMPARE(setting.backgroundBrush().color(), color);
        QVERIFY(setting.isModified());
    }

    void unknownModeAndUnchangedColour()
    {
        DbvColorSetting setting = colorsTestSetting(QColor("#0000FF"));
        setting.setModified(false);
        // Setting the same colour again is not a change and leaves the flag alone.
        setting.setColor(QColor("#0000FF"));
        QVERIFY(!setting.isModified());
        // A number outside the known modes is stored as it is, not corrected. The setting then
        // looks like the "auto blue" row: light text on a blue background.
        setting.setMode(3);
        QCOMPARE(setting.mode(), 3);
        QVERIFY(setting.isModified());
        QCOMPARE(setting.foregroundColor(), QColor(220, 230, 240));
        QCOMPARE(setting.backgroundBrush().color(), QColor("#0000FF"));
        // A copy carries the flag.
        const DbvColorSetting copy = setting;
        QVERIFY(copy.isModified());
    }

    // The ratio is that of relative luminance, each raised by 0.05: white on black gives 1.05 /
    // 0.05 = 21, and a colour on itself gives 1. The order of the two does not matter. An invalid
    // QColor has zero in its red, green and blue parts and so counts as black.
    void contrast_data()
    {
        QTest::addColumn<QColor>("first");
        QTest::addColumn<QColor>("second");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("itself") << QColor("#8AB8FF") << QColor("#8AB8FF") << 1.0;
        QTest::newRow("invalid as black") << QColor() << QColor(Qt::white) << 21.0;
    }
    void contrast()
    {
        QFETCH(QColor, first);
        QFETCH(QColor, second);
        QFETCH(double, ratio);
        // Compared with a margin, because the luminance is calculated in floating point and need
        // not hit 21 exactly.
        QVERIFY(qAbs(DbvColorSetting::contrastRatio(first, second) - ratio) < 1e-9);
    }

    // A low threshold applies below its value and a high one above it; being equal is not enough.
    // With lows at 10 and 20 and highs at 80 and 90, 5 is below both lows and takes the smaller,
    // 10 (hex 0a), while 15 is only below 20 (hex 14). In the same way 95 is above both highs and
    // takes the larger, 90 (hex 5a).
    void thresholds_data()
    {
        QTest::addColumn<bool>("overlapping");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected"); // empty: nothing applies
        QTest::newRow("5") << false << 5.0 << "#00000a";
        QTest::newRow("15") << false << 15.0 << "#000014";
        QTest::newRow("10 is below 20 only") << false << 10.0 << "#000014";
        QTest::newRow("20 equal") << false << 20.0 << "";
        QTest::newRow("50") << false << 50.0 << "";
        QTest::newRow("85") << false << 85.0 << "#000050";
        QTest::newRow("95") << false << 95.0 << "#00005a";
        QTest::newRow("80 equal") << false << 80.0 << "";
        // Comparisons with NaN are false, so neither side applies.
        QTest::newRow("NaN") << false << qQNaN() << "";
        // Here the low threshold is 50 and the high one 40, so 45 meets both, and the low side
        // wins with 50 (hex 32). 55 is above 40 only and gives 40 (hex 28).
        QTest::newRow("low first") << true << 45.0 << "#000032";
        QTest::newRow("high after") << true << 55.0 << "#000028";
    }
    void thresholds()
    {
        QFETCH(bool, overlapping);
        QFETCH(double, value);
        QFETCH(QString, expected);
        // Each threshold's colour encodes its value in the blue component.
        DbvThresholds thresholds;
        const QList<double> low = overlapping ? QList<double>{50} : QList<double>{10, 20};
        const QList<double> high = overlapping ? QList<double>{40} : QList<double>{80, 90};
        for (double key : low)
            thresholds.addLowThreshold(key, colorsTestSetting(QColor(0, 0, int(key))));
        for (double key : high)
            thresholds.addHighThreshold(key, colorsTestSetting(QColor(0, 0, int(key))));
        // Starts as true, so a lookup that finds nothing has to write false itself to pass the
        // rows with an empty expectation.
        bool found = true;
        const DbvColorSetting setting = thresholds.thresholdColor(value, &found);
        QCOMPARE(found, !expected.isEmpty());
        QCOMPARE(setting.color(), expected.isEmpty() ? QColor(220, 230, 240) : QColor(expected));
    }

    void thresholdEditing()
    {
        DbvThresholds thresholds;
        QVERIFY(!thresholds.hasThresholds());
        thresholds.addLowThreshold(10, colorsTestSetting(Qt::red));
        // The value is the key, so a second threshold at 10 replaces the first instead of standing
        // beside it.
        thresholds.addLowThreshold(10, colorsTestSetting(Qt::green));
        QCOMPARE(thresholds.lowMapping().size(), 1);
        QCOMPARE(thresholds.lowMapping().value(10).color(), QColor(Qt::green));
        QVERIFY(thresholds.isModified());
        thresholds.setModified(false);
        // The two sides differ in what they do to the flag: clearing the low thresholds leaves it
        // as it was, even though one was stored, while clearing the high ones further down sets it
        // although none was there.
        thresholds.clearLowMapping();
        QVERIFY(!thresholds.isModified());
        // The result is the number of thresholds removed. Asking for one that does not exist gives
        // 0, but still marks the object as modified.
        QCOMPARE(thresholds.removeHighThreshold(3), 0);
        QVERIFY(thresholds.isModified());
        thresholds.setModified(false);
        thresholds.clearHighMapping();
        QVERIFY(thresholds.isModified());
    }

    void states()
    {
        DbvStates states;
        const DbvColorSetting s = colorsTestSetting(Qt::blue);
        // The first argument switches the state on or off. The number is the value looked up
        // later, and the text and colour are what a lookup returns for it.
        states.setState(true, 3, "Open", s);
        QVERIFY(states.hasStates());
        QCOMPARE(states.stateText(3), QStringLiteral("Open"));
        bool found = false;
        QCOMPARE(states.stateColor(3, &found).color(), QColor(Qt::blue));
        QVERIFY(found);
        QCOMPARE(states.stateText(4), QString());
        states.stateColor(4, &found);
        QVERIFY(!found);
        // Switching a state off hides it from both lookups, which then answer as for an unknown
        // value. Its colour stays stored, as the count of one below shows.
        states.setState(false, 3, "Open", s);
        QCOMPARE(states.stateText(3), QString());
        QCOMPARE(states.stateColor(3, &found).color(), QColor(220, 230, 240));
        QVERIFY(!found);
        QCOMPARE(states.colors().size(), 1);
        // A 64-bit state value is a key like any other.
        states.setState(true, qint64(1) << 40, "Far", s);
        QCOMPARE(states.stateText(qint64(1) << 40), QStringLiteral("Far"));
        // Cut to 32 bits, 2 to the power of 40 would be 0, so a text found under 0 would mean that
        // the key had lost its upper half.
        QCOMPARE(states.stateText(0), QString());
        states.setModified(false);
        states.clear();
        QVERIFY(!states.hasStates());
        QVERIFY(states.isModified());
    }

    // The rows stand on both sides of the valid range of 0 to 31. A bit outside it is ignored:
    // nothing is stored, the lists keep their 32 entries and the object is not marked as modified.
    void bitfields_data()
    {
        QTest::addColumn<int>("bit");
        QTest::addColumn<bool>("taken");
        QTest::newRow("-1") << -1 << false;
        QTest::newRow("0") << 0 << true;
        QTest::newRow("31") << 31 << true;
        QTest::newRow("32") << 32 << false;
    }
    void bitfields()
    {
        QFETCH(int, bit);
        QFETCH(bool, taken);
        DbvBitfields bits;
        QCOMPARE(bits.names().size(), 32);
        QCOMPARE(bits.names().first(), QStringLiteral("#Bit 00"));
        QCOMPARE(bits.names().last(), QStringLiteral("#Bit 31"));
        QVERIFY(!bits.enabledFlags().contains(false));
        // A new bit field's mapping is written first: a later change must
        // not find it in what the next write gives.
        const QJsonArray fresh = bits.mappingJson();
        colorsTestCompareMapping(fresh, bits);
        bits.setBitName(bit, "Valve");
        bits.setBitEnabled(bit, false);
        colorsTestCompareMapping(bits.mappingJson(), bits);
        QCOMPARE(bits.isModified(), taken);
        QCOMPARE(bits.names().size(), 32);
        QCOMPARE(bits.enabledFlags().size(), 32);
        QCOMPARE(bits.names().contains("Valve"), taken);
        QCOMPARE(bits.enabledFlags().contains(false), taken);
        // Only a valid bit may go on, because at(bit) must not be called with -1 or 32.
        if (taken) {
            QCOMPARE(bits.names().at(bit), QStringLiteral("Valve"));
            // Marked also when unchanged.
            bits.setModified(false);
            bits.setBitName(bit, "Valve");
            QVERIFY(bits.isModified());
            // Back to the bits of a new one: the same mapping as new.
            bits.setBitName(bit, QStringLiteral("#Bit %1").arg(bit, 2, 10, QLatin1Char('0')));
            bits.setBitEnabled(bit, true);
            QCOMPARE(bits.mappingJson(), fresh);
        }
    }

    // The pattern is written, its file is changed by hand, and the result is read into another
    // object. Each step has its own QSettings in its own block, since the object's destructor
    // writes out what is still pending before the next one opens the file.
    void curvePatternRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("patron.ini");
        {
            DbvCurvePatronConfiguration pattern;
            pattern.setName("Ramp 1");
            pattern.setColor(QColor("#336699"));
            pattern.setPenStyle(Qt::DashLine);
            pattern.addPoint(0, 0);
            pattern.addPoint(1.5, -2.25);
            pattern.addPoint(10, 1e6);
            QCOMPARE(pattern.pen().color(), QColor("#336699"));
            QCOMPARE(pattern.pen().style(), Qt::DashLine);
            QSettings settings(path, QSettings::IniFormat);
            pattern.saveSettings(&settings);
        }
        {
            // A point that is no number is dropped.
            QSettings settings(path, QSettings::IniFormat);
            // Array entries in QSettings are numbered from 1, so the three saved points are 1 to 3
            // and this becomes the fourth.
            settings.setValue("Patron/Points/4/X", "abc");
            settings.setValue("Patron/Points/4/Y", 1);
            // The size tells a reader how many entries there are; without raising it the fourth
            // point would not be looked at, and its being dropped would prove nothing.
            settings.setValue("Patron/Points/size", 4);
        }
        QSettings settings(path, QSettings::IniFormat);
        DbvCurvePatronConfiguration loaded;
        // A point that is already there before loading must be gone afterwards: the lists below
        // hold just the three from the file, so loading replaces and does not append.
        loaded.addPoint(7, 7);
        loaded.loadSettings(&settings);
        QCOMPARE(loaded.name(), QStringLiteral("Ramp 1"));
        QCOMPARE(loaded.color(), QColor("#336699"));
        QCOMPARE(loaded.penStyle(), int(Qt::DashLine));
        QCOMPARE(loaded.pen().style(), Qt::DashLine);
        QCOMPARE(loaded.pen().color(), QColor("#336699"));
        QCOMPARE(loaded.pen().width(), 1);
        // Compared exactly, so fractions, a negative number and a large one must come through the
        // text of the file unchanged. Both lists are also the same length, which shows that the
        // bad point lost its valid Y along with its X.
        QCOMPARE(loaded.xValues(), (QList<double>{0, 1.5, 10}));
        QCOMPARE(loaded.yValues(), (QList<double>{0, -2.25, 1e6}));
    }
};

// Needs no more than a QCoreApplication, since colours, brushes and pens are plain values here and
// nothing is drawn.
QTEST_GUILESS_MAIN(DbvColorsTest)
#include "tst_dbvcolors.moc"
