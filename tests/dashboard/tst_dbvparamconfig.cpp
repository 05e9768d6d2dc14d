/*
 * Checks that a DbvParamConfig keeps its values, its change flag and its written forms through
 * setters, JSON, settings and the parameter file. Most tests start from paramTestFilled, send that
 * configuration through a writer and a reader, and compare the text lists that the helpers build
 * from both sides. The kind number passed to the writers and readers picks the sections, and the
 * data tables hold what is expected for each kind. The test functions share no object, so each
 * builds its own configuration and temporary folder; inside one function the steps often build on
 * each other and must keep their order.
 */
#include <QtTest>

#include "core/utils.h"
#include "dashboard/dbvparamconfig.h"
#include "dashboard/sanitizefilename.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

namespace {
using ParamConfigPtr = QExplicitlySharedDataPointer<DbvParamConfig>;

// These nine keys are expected for every kind in the table of sectionsOfKind. Their order here is
// free, because that test sorts the joined list before it compares. A key added to the writer for
// all kinds must be added here and also to each text in writtenText_data.
const QStringList kCommonKeys{
    "default-color",     "default-color-mode", "description",       "label", "user-defined-label",
    "user-defined-unit", "user-label-enabled", "user-unit-enabled", "uuid"};
// These ten keys are expected for every tested kind except 2 and 3, which carry only states or
// only bit fields beside the common keys.
const QStringList kValueKeys{
    "item-color", "item-color-mode", "out-of-range",  "out-of-range-color", "out-of-range-color-mode",
    "precision",  "range-maximum",   "range-minimum", "thresholds-visible", "valid-range"};

// Builds a colour setting in one expression, so that a threshold or state can be added on one
// line.
DbvColorSetting paramTestSetting(const QColor &color, int mode)
{
    DbvColorSetting setting;
    setting.setMode(mode);
    setting.setColor(color);
    return setting;
}

// A configuration with every member away from its start value.
ParamConfigPtr paramTestFilled()
{
    // Each call makes a separate object with a new random uuid, so two filled configurations never
    // compare equal as a whole. A test that compares must keep the one it wrote, and writtenText
    // replaces the uuid to get a fixed text.
    ParamConfigPtr c(new DbvParamConfig);
    c->setPrecision(4);
    c->setLabel("Hoist load");
    c->setUuid(QUuid::createUuid());
    c->setDescription("Load view");
    c->setUserDefinedLabel("Load");
    c->setUserLabelEnabled(true);
    c->setUserDefinedUnit("t");
    c->setUserUnitEnabled(true);
    c->setValidRange(true);
    c->setRangeMaximum(12.5);
    c->setRangeMinimum(-0.5);
    c->setOutOfRange(true);
    c->setThresholdsVisible(false);
    c->setItemColor(QColor("#123456"));
    c->setItemColorMode(2);
    // The value passed here is not the one read back: after a call with 2, graphLineStyle() gives
    // 5 and curveLineStyle() gives 1. The expected texts therefore hold 5 for the graph and 1 for
    // the curve.
    c->setGraphLineStyle(2);
    c->setBrushStyle(1);
    c->setScatterShape(4);
    c->setScatterSize(7);
    c->setTracerVisible(false);
    // The accessor gives access to the member itself, so this call changes the configuration. No
    // setter of the configuration takes part.
    c->defaultColor().setColor(QColor("#00ff00"));
    c->defaultColor().setMode(DbvColorSetting::Foreground);
    c->outOfRangeColor().setColor(QColor("#ff00ff"));
    // The three thresholds use the modes 1, 2 and 0, so a mode that is lost or mixed up on the way
    // shows in the comparison. One low and two high entries also make the two maps differ in size.
    c->thresholds().addLowThreshold(1.5, paramTestSetting(QColor("#010203"), 1));
    c->thresholds().addHighThreshold(10, paramTestSetting(QColor("#040506"), 2));
    c->thresholds().addHighThreshold(11, paramTestSetting(QColor("#070809"), 0));
    // The cast is needed, since shifting a plain int by 40 is undefined. The value 1099511627776
    // does not fit in 32 bits, so a reader or writer that narrows it fails the round trip. The
    // states are added with the larger value first, while the written forms list -3 first, so the
    // order of insertion must not matter.
    c->states().setState(true, qint64(1) << 40, "Far", paramTestSetting(QColor("#0a0b0c"), 1));
    c->states().setState(false, -3, "Off", paramTestSetting(QColor("#0d0e0f"), 2));
    // Bits count from 0 here, but the entries of a settings array count from 1. Bit 5 therefore
    // appears as entry 6 in the file, and bit 31, the last one, as entry 32.
    c->bitfields().setBitEnabled(5, false);
    c->bitfields().setBitName(31, "Last bit");
    return c;
}

// Gives one text for each threshold, such as "1.5 #010203 1" for value, colour name and mode. A
// QMap is walked in ascending key order, so equal maps give equal lists whatever the order in
// which they were filled.
QStringList paramTestThresholdText(const QMap<double, DbvColorSetting> &map)
{
    QStringList out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out << QStringLiteral("%1 %2 %3").arg(it.key()).arg(it.value().color().name()).arg(it.value().mode());
    return out;
}

// Every member a kind-0 or kind-6 round trip carries, as text.
QStringList paramTestState(const DbvParamConfig &c, bool curve)
{
    // The first 23 entries are the plain members, and the optional curve entries and the
    // thresholds follow them. readerKeepsAndSkips cuts the list at 23 to leave the thresholds out,
    // so a member added here means changing that number too. States and bit fields are not in the
    // list and need their own comparison.
    QStringList s{QString::number(c.precision()),
                  c.label(),
                  c.uuid().toString(),
                  c.description(),
                  c.userDefinedLabel(),
                  QString::number(c.userLabelEnabled()),
                  c.userDefinedUnit(),
                  QString::number(c.userUnitEnabled()),
                  QString::number(c.validRange()),
                  QString::number(c.rangeMaximum()),
                  QString::number(c.rangeMinimum()),
                  QString::number(c.outOfRange()),
                  QString::number(c.thresholdsVisible()),
                  c.itemColor().name(),
                  QString::number(c.itemColorMode()),
                  QString::number(c.graphLineStyle()),
                  QString::number(c.brushStyle()),
                  QString::number(c.scatterShape()),
                  QString::number(c.scatterSize()),
                  c.defaultColor().color().name(),
                  QString::number(c.defaultColor().mode()),
                  c.outOfRangeColor().color().name(),
                  QString::number(c.outOfRangeColor().mode())};
    // Kind 6 writes no curve section, so a reader keeps its own start values for these two. The
    // filled configuration hides the tracer and a new one shows it, so comparing them for kind 6
    // would fail.
    if (curve)
        s << QString::number(c.curveLineStyle()) << QString::number(c.tracerVisible());
    // The bar marks where the low thresholds end. Without it, an entry that moved from the low map
    // to the high map could leave the joined list unchanged.
    s << paramTestThresholdText(c.thresholds().lowMapping()) << "|"
      << paramTestThresholdText(c.thresholds().highMapping());
    return s;
}

QStringList paramTestStates(const DbvParamConfig &c)
{
    // The colour, the active flag and the text of a state lie in three maps with the value as
    // their common key. The colour map leads the loop and the others are looked up, so the state
    // at -3 gives "-3 0 Off #0d0e0f 2". QMap::value gives a default for a missing key, so a lost
    // text shows up as an empty part.
    QStringList out;
    const auto colors = c.states().colors();
    for (auto it = colors.constBegin(); it != colors.constEnd(); ++it)
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(it.key())
                   .arg(c.states().activeFlags().value(it.key()))
                   .arg(c.states().texts().value(it.key()), it.value().color().name())
                   .arg(it.value().mode());
    return out;
}
} // namespace

// The parameter display configuration: change tracking, the sections of
// each kind in JSON and settings form, the ".param" file and its name.
class DbvParamConfigTest : public QObject
{
    Q_OBJECT
private slots:
    // Pins the start values. They matter beyond this test, because a reader keeps the current
    // value of a key that is absent, so a changed start value changes what an incomplete document
    // loads as.
    void startValues()
    {
        ParamConfigPtr c(new DbvParamConfig);
        QCOMPARE(c->precision(), 2);
        QCOMPARE(c->rangeMaximum(), 1000.0);
        QCOMPARE(c->rangeMinimum(), -1000.0);
        QVERIFY(!c->outOfRange());
        QCOMPARE(c->itemColor(), QColor("#8AB8FF"));
        QCOMPARE(c->graphLineStyle(), 1);
        QCOMPARE(c->brushStyle(), 2);
        QCOMPARE(c->scatterSize(), 10);
        // Qt::darkRed is the dark shade #800000, not #8b0000 as in the CSS colour of that name.
        // The same start colour appears as "#800000" in the row "new, kind 0" of writtenText_data.
        QCOMPARE(c->outOfRangeColor().color(), QColor(Qt::darkRed));
        QCOMPARE(c->outOfRangeColor().mode(), int(DbvColorSetting::Background));
        QCOMPARE(c->defaultColor().color(), QColor("#8AB8FF"));
        // Setting up the start values must not count as a change, or every new configuration would
        // ask to be saved.
        QVERIFY(!c->isModified());
        // Shared: both owners see a change.
        ParamConfigPtr other = c;
        // QExplicitlySharedDataPointer does not copy on write access, unlike QSharedDataPointer.
        // Swapping the pointer type would give each owner its own copy at this call, and the next
        // check would read 2.
        other->setPrecision(3);
        QCOMPARE(c->precision(), 3);
    }

    // Follows the change flag through one object: calls that must leave it clear come first, then
    // a real change, then a change inside a colour setting, then the case of zero. Each part
    // clears the flag for the next, so the order of the parts matters.
    void changeTracking()
    {
        DbvParamConfig c;
        // The step of 1e-10 on 1000 is a relative difference of 1e-13, small enough to count as
        // the same value. An exact comparison would set the flag here.
        c.setRangeMaximum(1000.0 + 1e-10);
        // This does change the value, from false to true, and still must not set the flag. Being
        // out of range does not count as an edit of the configuration, although it is written to
        // JSON.
        c.setOutOfRange(true);
        c.setPrecision(2);
        c.setItemColor(QColor("#8AB8FF"));
        QVERIFY(!c.isModified());
        c.setRangeMinimum(-999.0);
        QVERIFY(c.isModified());
        c.setModified(false);
        QVERIFY(!c.isModified());

        // The colour setting has a change flag of its own, and the configuration reports a change
        // when its setting has one. The configuration's setter is not involved, so a flag kept
        // only in its own setters would miss this.
        c.defaultColor().setColor(Qt::yellow);
        QVERIFY(c.isModified());
        c.setModified(false);
        QVERIFY(!c.isModified());
        // Clearing the configuration must reach down into the colour setting. If only the outer
        // flag were cleared, the setting would go on reporting the old change.
        QVERIFY(!c.defaultColor().isModified());

        // Zero only equals an exact zero.
        c.setRangeMaximum(0.0);
        // Going from 1000 to 0 has set the flag, so it is cleared before the step that is under
        // test. The next value, 1e-300, is tiny but has no relative closeness to zero, so it must
        // count as a change.
        c.setModified(false);
        c.setRangeMaximum(1e-300);
        QVERIFY(c.isModified());
    }

    // Each row lists the styles to set in turn, the styles then read back for graph and curve, and
    // whether the last call alone sets the change flag.
    void graphLineStyle_data()
    {
        QTest::addColumn<QList<int>>("calls");
        QTest::addColumn<int>("graph");
        QTest::addColumn<int>("curve");
        QTest::addColumn<bool>("lastMarks");
        QTest::newRow("impulse") << QList<int>{2} << 5 << 1 << true;
        // A second call with 2 sets the flag again although both styles end at the same values.
        // The number passed is 2 and the graph holds 5, so the call does not match what is stored.
        QTest::newRow("impulse twice marks again") << QList<int>{2, 2} << 5 << 1 << true;
        QTest::newRow("none") << QList<int>{0} << 0 << 0 << true;
        // Style 1 is the start value, so setting it leaves the flag clear. It is the only row
        // where the last call must not mark a change.
        QTest::newRow("line unchanged") << QList<int>{1} << 1 << 1 << false;
        QTest::newRow("impulse then line") << QList<int>{2, 1} << 1 << 1 << true;
    }
    void graphLineStyle()
    {
        QFETCH(QList<int>, calls);
        QFETCH(int, graph);
        QFETCH(int, curve);
        QFETCH(bool, lastMarks);
        DbvParamConfig c;
        for (int style : calls) {
            // Clearing before every call makes the final check speak of the last call only. For
            // the calls 2 and 1, the flag must come from going back to 1, not from the 2 before
            // it.
            c.setModified(false);
            c.setGraphLineStyle(style);
        }
        QCOMPARE(c.graphLineStyle(), graph);
        QCOMPARE(c.curveLineStyle(), curve);
        QCOMPARE(c.isModified(), lastMarks);
    }

    // Each row gives a kind, the keys expected at the top level and the keys expected inside
    // "plottable", where an empty list means that the section is absent.
    void sectionsOfKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("plottable");
        const QStringList value = kCommonKeys + kValueKeys + QStringList{"thresholds"};
        // Kind 0 carries every section, and it is the only kind here with both "curve" and
        // "graph". Kind 5 has only the curve part and kind 6 only the graph part, while the
        // scatter keys belong to both.
        QTest::newRow("0") << 0 << value + QStringList{"bitfields", "plottable", "states"}
                           << QStringList{"curve", "graph", "scatter-shape", "scatter-size"};
        QTest::newRow("1") << 1 << value << QStringList();
        QTest::newRow("2") << 2 << kCommonKeys + QStringList{"states"} << QStringList();
        QTest::newRow("3") << 3 << kCommonKeys + QStringList{"bitfields"} << QStringList();
        QTest::newRow("4") << 4 << value << QStringList();
        QTest::newRow("5") << 5 << value + QStringList{"plottable"}
                           << QStringList{"curve", "scatter-shape", "scatter-size"};
        QTest::newRow("6") << 6 << value + QStringList{"plottable"}
                           << QStringList{"graph", "scatter-shape", "scatter-size"};
        // A kind above or below the known range is treated as kind 1 and is not refused. The two
        // rows check both ends, 7 and -1.
        QTest::newRow("7 as 1") << 7 << value << QStringList();
        QTest::newRow("-1 as 1") << -1 << value << QStringList();
    }
    void sectionsOfKind()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, plottable);
        const QJsonObject json = paramTestFilled()->toJson(kind);
        // QJsonObject::keys() returns its keys in sorted order, so the expected list must be
        // sorted too. The "plottable" lists are compared as they stand, so a row has to give them
        // in alphabetical order.
        keys.sort();
        QCOMPARE(json.keys(), keys);
        // For a kind without the section, value() gives an undefined value, toObject() turns it
        // into an empty object, and its key list is empty. The same line thus checks both presence
        // and absence.
        QCOMPARE(json.value("plottable").toObject().keys(), plottable);
        if (json.contains("bitfields"))
            QCOMPARE(json.value("bitfields").toObject().value("mapping").toArray().size(), 32);

        // The settings form writes the same sections.
        QTemporaryDir dir;
        // The settings are read back through the same object that wrote them, so nothing depends
        // on when the file is written. The new folder ensures that no group from an earlier row is
        // counted.
        QSettings settings(dir.filePath("kind.ini"), QSettings::IniFormat);
        paramTestFilled()->saveSettings(&settings, kind);
        QCOMPARE(settings.childGroups().contains("Plottable"), !plottable.isEmpty());
        QCOMPARE(settings.childGroups().contains("States"), keys.contains("states"));
        QCOMPARE(settings.childGroups().contains("Bitfields"), keys.contains("bitfields"));
        QCOMPARE(settings.childGroups().contains("Thresholds"), keys.contains("thresholds"));
        // One key stands for the whole group of value keys here, and the count below catches a key
        // that is missing or extra.
        QCOMPARE(settings.childKeys().contains("RangeMaximum"), keys.contains("range-maximum"));
        // Each section becomes a child group and each other JSON key a plain settings key. For
        // kind 0 there are 23 JSON keys and 4 groups, which leaves 19 plain keys; for kind 2 there
        // are 10 and 1, which leaves 9.
        QCOMPARE(settings.childKeys().size(), keys.size() - settings.childGroups().size());
    }

    // Kind 0 carries all sections. Kind 6 leaves out curve, states and bit fields, which shows
    // that a reader does without them.
    void roundTrip_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("settingsForm");
        QTest::newRow("json kind 6") << 6 << false;
        QTest::newRow("json kind 0") << 0 << false;
        QTest::newRow("settings kind 6") << 6 << true;
        QTest::newRow("settings kind 0") << 0 << true;
    }
    void roundTrip()
    {
        QFETCH(int, kind);
        QFETCH(bool, settingsForm);
        const ParamConfigPtr written = paramTestFilled();
        ParamConfigPtr read(new DbvParamConfig);
        if (settingsForm) {
            QTemporaryDir dir;
            {
                // The inner block ends the writer before the reader opens the same path. The
                // QSettings destructor writes pending changes to the file, so without the block
                // the values might still wait in memory.
                QSettings settings(dir.filePath("c.ini"), QSettings::IniFormat);
                // Saving and loading happen inside a group that the caller has opened. Both must
                // use keys relative to that group, since a method that leaves or resets it would
                // look in the wrong place.
                settings.beginGroup("Element");
                written->saveSettings(&settings, kind);
            }
            QSettings settings(dir.filePath("c.ini"), QSettings::IniFormat);
            settings.beginGroup("Element");
            read->loadSettings(&settings, kind);
        } else {
            // The object goes through text and back, so the number and string formats of real JSON
            // are tested too, not only the object in memory.
            const QByteArray text = QJsonDocument(written->toJson(kind)).toJson();
            read->fromJson(QJsonDocument::fromJson(text).object(), kind);
        }
        QCOMPARE(paramTestState(*read, kind == 0), paramTestState(*written, kind == 0));
        QCOMPARE(read->graphLineStyle(), 5); // stored as written
        // Only kind 0 carries states and bit fields. For kind 6 the reader must stay without
        // states even though the written configuration has two.
        if (kind == 0) {
            QCOMPARE(paramTestStates(*read), paramTestStates(*written));
            QCOMPARE(read->bitfields().names(), written->bitfields().names());
            QCOMPARE(read->bitfields().enabledFlags(), written->bitfields().enabledFlags());
        } else {
            QVERIFY(!read->states().hasStates());
        }
    }

    // The exact text written: the keys, their values' JSON types and the
    // colour names of every section, for a configuration away from its start
    // values, a new one (its bit fields shared with every new one) and one
    // with invalid colours and characters that need escaping.
    void writtenText_data()
    {
        // The column "config" picks the object that writtenText builds: 0 is the filled one, 1 a
        // new one, and 2 a new one with invalid colours and a special label.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("config");
        QTest::addColumn<QByteArray>("text");
        // QJsonObject keeps its keys sorted, so the text is the same on each run. The pieces of
        // the literal are joined without a gap and often break inside a word, as in "tru" and "e",
        // so an edit must keep both halves. The letters "äß" stand unescaped and are compared as
        // bytes, so the source must be saved and compiled as UTF-8.
        QTest::newRow("kind 0")
            << 0 << 0
            << QByteArray("{\"bitfields\":{\"mapping\":[{\"description\":\"#Bit "
                          "00\",\"logic\":true},{\"description\":\"#Bit 01\",\"logic\":tru"
                          "e},{\"description\":\"#Bit 02\",\"logic\":true},{\"description\":\"#Bit "
                          "03\",\"logic\":true},{\"description\":\"#Bi"
                          "t 04\",\"logic\":true},{\"description\":\"#Bit "
                          "05\",\"logic\":false},{\"description\":\"#Bit 06\",\"logic\":true},{"
                          "\"description\":\"#Bit 07\",\"logic\":true},{\"description\":\"#Bit "
                          "08\",\"logic\":true},{\"description\":\"#Bit 09"
                          "\",\"logic\":true},{\"description\":\"#Bit "
                          "10\",\"logic\":true},{\"description\":\"#Bit 11\",\"logic\":true},{\"desc"
                          "ription\":\"#Bit 12\",\"logic\":true},{\"description\":\"#Bit "
                          "13\",\"logic\":true},{\"description\":\"#Bit 14\",\"lo"
                          "gic\":true},{\"description\":\"#Bit 15\",\"logic\":true},{\"description\":\"#Bit "
                          "16\",\"logic\":true},{\"descripti"
                          "on\":\"#Bit 17\",\"logic\":true},{\"description\":\"#Bit "
                          "18\",\"logic\":true},{\"description\":\"#Bit 19\",\"logic\":"
                          "true},{\"description\":\"#Bit 20\",\"logic\":true},{\"description\":\"#Bit "
                          "21\",\"logic\":true},{\"description\":\""
                          "#Bit 22\",\"logic\":true},{\"description\":\"#Bit "
                          "23\",\"logic\":true},{\"description\":\"#Bit 24\",\"logic\":true}"
                          ",{\"description\":\"#Bit 25\",\"logic\":true},{\"description\":\"#Bit "
                          "26\",\"logic\":true},{\"description\":\"#Bit "
                          "27\",\"logic\":true},{\"description\":\"#Bit "
                          "28\",\"logic\":true},{\"description\":\"#Bit 29\",\"logic\":true},{\"de"
                          "scription\":\"#Bit 30\",\"logic\":true},{\"description\":\"Last "
                          "bit\",\"logic\":true}]},\"default-color\":\"#00ff0"
                          "0\",\"default-color-mode\":2,\"description\":\"Load view "
                          "\\\"äß\\\"\",\"item-color\":\"#123456\",\"item-color-mode\":"
                          "2,\"label\":\"Hoist "
                          "load\",\"out-of-range\":true,\"out-of-range-color\":\"#ff00ff\",\"out-of-range-"
                          "color-mode\":"
                          "1,\"plottable\":{\"curve\":{\"line-style\":1,\"tracer-visible\":false},\"graph\":{"
                          "\"brush\":1,\"line-style\":5},\"s"
                          "catter-shape\":4,\"scatter-size\":7},\"precision\":4,\"range-maximum\":12.5,"
                          "\"range-minimum\":-0.5,\"states\":{"
                          "\"mapping\":[{\"active\":false,\"color\":\"#0d0e0f\",\"mode\":2,\"text\":\"Off\","
                          "\"value\":-3},{\"active\":true,\"color"
                          "\":\"#0a0b0c\",\"mode\":1,\"text\":\"Far\",\"value\":1099511627776}]},"
                          "\"thresholds\":{\"high-mapping\":[{\"color\":\"#"
                          "040506\",\"mode\":2,\"value\":10},{\"color\":\"#070809\",\"mode\":0,\"value\":11}]"
                          ",\"low-mapping\":[{\"color\":\"#0102"
                          "03\",\"mode\":1,\"value\":1.5}]},\"thresholds-visible\":false,\"user-defined-"
                          "label\":\"Load\",\"user-defined-uni"
                          "t\":\"t\",\"user-label-enabled\":true,\"user-unit-enabled\":true,\"uuid\":"
                          "\"LHyKDl4bTD6dKm8bDJ56MQ==\",\"valid-r"
                          "ange\":true}");
        QTest::newRow("kind 1") << 1 << 0
                                << QByteArray(
                                       "{\"default-color\":\"#00ff00\",\"default-color-mode\":2,"
                                       "\"description\":\"Load view \\\"äß\\\"\",\"item-color\":\"#12"
                                       "3456\",\"item-color-mode\":2,\"label\":\"Hoist "
                                       "load\",\"out-of-range\":true,\"out-of-range-color\":\"#ff00ff\",\"o"
                                       "ut-of-range-color-mode\":1,\"precision\":4,\"range-maximum\":12.5,"
                                       "\"range-minimum\":-0.5,\"thresholds\":{\"hig"
                                       "h-mapping\":[{\"color\":\"#040506\",\"mode\":2,\"value\":10},{"
                                       "\"color\":\"#070809\",\"mode\":0,\"value\":11}],\"low-ma"
                                       "pping\":[{\"color\":\"#010203\",\"mode\":1,\"value\":1.5}]},"
                                       "\"thresholds-visible\":false,\"user-defined-label\":\""
                                       "Load\",\"user-defined-unit\":\"t\",\"user-label-enabled\":true,"
                                       "\"user-unit-enabled\":true,\"uuid\":\"LHyKDl4bTD6"
                                       "dKm8bDJ56MQ==\",\"valid-range\":true}");
        // Kinds 2 and 3 have no value keys: only the nine common ones and either "states" or
        // "bitfields". The state value is written as the plain integer 1099511627776, without an
        // exponent.
        QTest::newRow("kind 2") << 2 << 0
                                << QByteArray("{\"default-color\":\"#00ff00\",\"default-color-mode\":2,"
                                              "\"description\":\"Load view \\\"äß\\\"\",\"label\":\"Hoist lo"
                                              "ad\",\"states\":{\"mapping\":[{\"active\":false,\"color\":\"#"
                                              "0d0e0f\",\"mode\":2,\"text\":\"Off\",\"value\":-3},{\"activ"
                                              "e\":true,\"color\":\"#0a0b0c\",\"mode\":1,\"text\":\"Far\","
                                              "\"value\":1099511627776}]},\"user-defined-label\":\"Load\""
                                              ",\"user-defined-unit\":\"t\",\"user-label-enabled\":true,"
                                              "\"user-unit-enabled\":true,\"uuid\":\"LHyKDl4bTD6dKm8b"
                                              "DJ56MQ==\"}");
        QTest::newRow("kind 3")
            << 3 << 0
            << QByteArray("{\"bitfields\":{\"mapping\":[{\"description\":\"#Bit "
                          "00\",\"logic\":true},{\"description\":\"#Bit 01\",\"logic\":tru"
                          "e},{\"description\":\"#Bit 02\",\"logic\":true},{\"description\":\"#Bit "
                          "03\",\"logic\":true},{\"description\":\"#Bi"
                          "t 04\",\"logic\":true},{\"description\":\"#Bit "
                          "05\",\"logic\":false},{\"description\":\"#Bit 06\",\"logic\":true},{"
                          "\"description\":\"#Bit 07\",\"logic\":true},{\"description\":\"#Bit "
                          "08\",\"logic\":true},{\"description\":\"#Bit 09"
                          "\",\"logic\":true},{\"description\":\"#Bit "
                          "10\",\"logic\":true},{\"description\":\"#Bit 11\",\"logic\":true},{\"desc"
                          "ription\":\"#Bit 12\",\"logic\":true},{\"description\":\"#Bit "
                          "13\",\"logic\":true},{\"description\":\"#Bit 14\",\"lo"
                          "gic\":true},{\"description\":\"#Bit 15\",\"logic\":true},{\"description\":\"#Bit "
                          "16\",\"logic\":true},{\"descripti"
                          "on\":\"#Bit 17\",\"logic\":true},{\"description\":\"#Bit "
                          "18\",\"logic\":true},{\"description\":\"#Bit 19\",\"logic\":"
                          "true},{\"description\":\"#Bit 20\",\"logic\":true},{\"description\":\"#Bit "
                          "21\",\"logic\":true},{\"description\":\""
                          "#Bit 22\",\"logic\":true},{\"description\":\"#Bit "
                          "23\",\"logic\":true},{\"description\":\"#Bit 24\",\"logic\":true}"
                          ",{\"description\":\"#Bit 25\",\"logic\":true},{\"description\":\"#Bit "
                          "26\",\"logic\":true},{\"description\":\"#Bit "
                          "27\",\"logic\":true},{\"description\":\"#Bit "
                          "28\",\"logic\":true},{\"description\":\"#Bit 29\",\"logic\":true},{\"de"
                          "scription\":\"#Bit 30\",\"logic\":true},{\"description\":\"Last "
                          "bit\",\"logic\":true}]},\"default-color\":\"#00ff0"
                          "0\",\"default-color-mode\":2,\"description\":\"Load view "
                          "\\\"äß\\\"\",\"label\":\"Hoist load\",\"user-defined-label\""
                          ":\"Load\",\"user-defined-unit\":\"t\",\"user-label-enabled\":true,\"user-unit-"
                          "enabled\":true,\"uuid\":\"LHyKDl4bT"
                          "D6dKm8bDJ56MQ==\"}");
        // The text for kind 4 equals the one for kind 1, and so do the texts for 7 and -1 below. A
        // change to the sections of kind 1 has to be made in all four rows.
        QTest::newRow("kind 4") << 4 << 0
                                << QByteArray(
                                       "{\"default-color\":\"#00ff00\",\"default-color-mode\":2,"
                                       "\"description\":\"Load view \\\"äß\\\"\",\"item-color\":\"#12"
                                       "3456\",\"item-color-mode\":2,\"label\":\"Hoist "
                                       "load\",\"out-of-range\":true,\"out-of-range-color\":\"#ff00ff\",\"o"
                                       "ut-of-range-color-mode\":1,\"precision\":4,\"range-maximum\":12.5,"
                                       "\"range-minimum\":-0.5,\"thresholds\":{\"hig"
                                       "h-mapping\":[{\"color\":\"#040506\",\"mode\":2,\"value\":10},{"
                                       "\"color\":\"#070809\",\"mode\":0,\"value\":11}],\"low-ma"
                                       "pping\":[{\"color\":\"#010203\",\"mode\":1,\"value\":1.5}]},"
                                       "\"thresholds-visible\":false,\"user-defined-label\":\""
                                       "Load\",\"user-defined-unit\":\"t\",\"user-label-enabled\":true,"
                                       "\"user-unit-enabled\":true,\"uuid\":\"LHyKDl4bTD6"
                                       "dKm8bDJ56MQ==\",\"valid-range\":true}");
        QTest::newRow("kind 5") << 5 << 0
                                << QByteArray(
                                       "{\"default-color\":\"#00ff00\",\"default-color-mode\":2,"
                                       "\"description\":\"Load view \\\"äß\\\"\",\"item-color\":\"#12"
                                       "3456\",\"item-color-mode\":2,\"label\":\"Hoist "
                                       "load\",\"out-of-range\":true,\"out-of-range-color\":\"#ff00ff\",\"o"
                                       "ut-of-range-color-mode\":1,\"plottable\":{\"curve\":{\"line-style\":"
                                       "1,\"tracer-visible\":false},\"scatter-shap"
                                       "e\":4,\"scatter-size\":7},\"precision\":4,\"range-maximum\":12.5,"
                                       "\"range-minimum\":-0.5,\"thresholds\":{\"high-m"
                                       "apping\":[{\"color\":\"#040506\",\"mode\":2,\"value\":10},{\"color\":"
                                       "\"#070809\",\"mode\":0,\"value\":11}],\"low-mappi"
                                       "ng\":[{\"color\":\"#010203\",\"mode\":1,\"value\":1.5}]},"
                                       "\"thresholds-visible\":false,\"user-defined-label\":\"Loa"
                                       "d\",\"user-defined-unit\":\"t\",\"user-label-enabled\":true,\"user-"
                                       "unit-enabled\":true,\"uuid\":\"LHyKDl4bTD6dKm"
                                       "8bDJ56MQ==\",\"valid-range\":true}");
        QTest::newRow("kind 6") << 6 << 0
                                << QByteArray(
                                       "{\"default-color\":\"#00ff00\",\"default-color-mode\":2,"
                                       "\"description\":\"Load view \\\"äß\\\"\",\"item-color\":\"#12"
                                       "3456\",\"item-color-mode\":2,\"label\":\"Hoist "
                                       "load\",\"out-of-range\":true,\"out-of-range-color\":\"#ff00ff\",\"o"
                                       "ut-of-range-color-mode\":1,\"plottable\":{\"graph\":{\"brush\":1,"
                                       "\"line-style\":5},\"scatter-shape\":4,\"scatter"
                                       "-size\":7},\"precision\":4,\"range-maximum\":12.5,\"range-minimum\":-"
                                       "0.5,\"thresholds\":{\"high-mapping\":[{\"co"
                                       "lor\":\"#040506\",\"mode\":2,\"value\":10},{\"color\":\"#070809\","
                                       "\"mode\":0,\"value\":11}],\"low-mapping\":[{\"color\""
                                       ":\"#010203\",\"mode\":1,\"value\":1.5}]},\"thresholds-visible\":"
                                       "false,\"user-defined-label\":\"Load\",\"user-defi"
                                       "ned-unit\":\"t\",\"user-label-enabled\":true,\"user-unit-enabled\":"
                                       "true,\"uuid\":\"LHyKDl4bTD6dKm8bDJ56MQ==\",\""
                                       "valid-range\":true}");
        QTest::newRow("kind 7 as 1")
            << 7 << 0
            << QByteArray("{\"default-color\":\"#00ff00\",\"default-color-mode\":2,\"description\":\"Load "
                          "view \\\"äß\\\"\",\"item-color\":\"#12"
                          "3456\",\"item-color-mode\":2,\"label\":\"Hoist "
                          "load\",\"out-of-range\":true,\"out-of-range-color\":\"#ff00ff\",\"o"
                          "ut-of-range-color-mode\":1,\"precision\":4,\"range-maximum\":12.5,\"range-"
                          "minimum\":-0.5,\"thresholds\":{\"hig"
                          "h-mapping\":[{\"color\":\"#040506\",\"mode\":2,\"value\":10},{\"color\":\"#"
                          "070809\",\"mode\":0,\"value\":11}],\"low-ma"
                          "pping\":[{\"color\":\"#010203\",\"mode\":1,\"value\":1.5}]},\"thresholds-"
                          "visible\":false,\"user-defined-label\":\""
                          "Load\",\"user-defined-unit\":\"t\",\"user-label-enabled\":true,\"user-unit-"
                          "enabled\":true,\"uuid\":\"LHyKDl4bTD6"
                          "dKm8bDJ56MQ==\",\"valid-range\":true}");
        QTest::newRow("kind -1 as 1")
            << -1 << 0
            << QByteArray("{\"default-color\":\"#00ff00\",\"default-color-mode\":2,\"description\":\"Load "
                          "view \\\"äß\\\"\",\"item-color\":\"#12"
                          "3456\",\"item-color-mode\":2,\"label\":\"Hoist "
                          "load\",\"out-of-range\":true,\"out-of-range-color\":\"#ff00ff\",\"o"
                          "ut-of-range-color-mode\":1,\"precision\":4,\"range-maximum\":12.5,\"range-"
                          "minimum\":-0.5,\"thresholds\":{\"hig"
                          "h-mapping\":[{\"color\":\"#040506\",\"mode\":2,\"value\":10},{\"color\":\"#"
                          "070809\",\"mode\":0,\"value\":11}],\"low-ma"
                          "pping\":[{\"color\":\"#010203\",\"mode\":1,\"value\":1.5}]},\"thresholds-"
                          "visible\":false,\"user-defined-label\":\""
                          "Load\",\"user-defined-unit\":\"t\",\"user-label-enabled\":true,\"user-unit-"
                          "enabled\":true,\"uuid\":\"LHyKDl4bTD6"
                          "dKm8bDJ56MQ==\",\"valid-range\":true}");
        // A new configuration writes empty arrays for states and thresholds and still writes all
        // 32 bits, named "#Bit 00" to "#Bit 31" and switched on. The limits appear as 1000 and
        // -1000, since JSON text gives whole numbers without a decimal point.
        QTest::newRow("new, kind 0")
            << 0 << 1
            << QByteArray("{\"bitfields\":{\"mapping\":[{\"description\":\"#Bit "
                          "00\",\"logic\":true},{\"description\":\"#Bit 01\",\"logic\":tru"
                          "e},{\"description\":\"#Bit 02\",\"logic\":true},{\"description\":\"#Bit "
                          "03\",\"logic\":true},{\"description\":\"#Bi"
                          "t 04\",\"logic\":true},{\"description\":\"#Bit "
                          "05\",\"logic\":true},{\"description\":\"#Bit 06\",\"logic\":true},{\""
                          "description\":\"#Bit 07\",\"logic\":true},{\"description\":\"#Bit "
                          "08\",\"logic\":true},{\"description\":\"#Bit 09\""
                          ",\"logic\":true},{\"description\":\"#Bit "
                          "10\",\"logic\":true},{\"description\":\"#Bit 11\",\"logic\":true},{\"descr"
                          "iption\":\"#Bit 12\",\"logic\":true},{\"description\":\"#Bit "
                          "13\",\"logic\":true},{\"description\":\"#Bit 14\",\"log"
                          "ic\":true},{\"description\":\"#Bit 15\",\"logic\":true},{\"description\":\"#Bit "
                          "16\",\"logic\":true},{\"descriptio"
                          "n\":\"#Bit 17\",\"logic\":true},{\"description\":\"#Bit "
                          "18\",\"logic\":true},{\"description\":\"#Bit 19\",\"logic\":t"
                          "rue},{\"description\":\"#Bit 20\",\"logic\":true},{\"description\":\"#Bit "
                          "21\",\"logic\":true},{\"description\":\"#"
                          "Bit 22\",\"logic\":true},{\"description\":\"#Bit "
                          "23\",\"logic\":true},{\"description\":\"#Bit 24\",\"logic\":true},"
                          "{\"description\":\"#Bit 25\",\"logic\":true},{\"description\":\"#Bit "
                          "26\",\"logic\":true},{\"description\":\"#Bit 2"
                          "7\",\"logic\":true},{\"description\":\"#Bit "
                          "28\",\"logic\":true},{\"description\":\"#Bit 29\",\"logic\":true},{\"des"
                          "cription\":\"#Bit 30\",\"logic\":true},{\"description\":\"#Bit "
                          "31\",\"logic\":true}]},\"default-color\":\"#8ab8ff\""
                          ",\"default-color-mode\":0,\"description\":\"\",\"item-color\":\"#8ab8ff\",\"item-"
                          "color-mode\":0,\"label\":\"\",\"out-"
                          "of-range\":false,\"out-of-range-color\":\"#800000\",\"out-of-range-color-mode\":1,"
                          "\"plottable\":{\"curve\":{\"li"
                          "ne-style\":1,\"tracer-visible\":true},\"graph\":{\"brush\":2,\"line-style\":1},"
                          "\"scatter-shape\":0,\"scatter-siz"
                          "e\":10},\"precision\":2,\"range-maximum\":1000,\"range-minimum\":-1000,\"states\":"
                          "{\"mapping\":[]},\"thresholds\""
                          ":{\"high-mapping\":[],\"low-mapping\":[]},\"thresholds-visible\":true,\"user-"
                          "defined-label\":\"\",\"user-define"
                          "d-unit\":\"\",\"user-label-enabled\":false,\"user-unit-enabled\":false,\"uuid\":"
                          "\"LHyKDl4bTD6dKm8bDJ56MQ==\",\"v"
                          "alid-range\":false}");
        // QColor::name() gives "#000000" for an invalid colour, so the written text cannot tell it
        // from black. The modes keep their start values. In the label, line feed and tab become \n
        // and \t, while the accented letter and the emoji stay as UTF-8.
        QTest::newRow("invalid colours, control characters, kind 1")
            << 1 << 2
            << QByteArray("{\"default-color\":\"#8ab8ff\",\"default-color-mode\":0,\"description\":\"\","
                          "\"item-color\":\"#000000\",\"item-colo"
                          "r-mode\":0,\"label\":\"Last\\n\\té "
                          "😀\",\"out-of-range\":false,\"out-of-range-color\":\"#000000\",\"out-of-range-co"
                          "lor-mode\":1,\"precision\":2,\"range-maximum\":1000,\"range-minimum\":-1000,"
                          "\"thresholds\":{\"high-mapping\":[]"
                          ",\"low-mapping\":[]},\"thresholds-visible\":true,\"user-defined-label\":\"\","
                          "\"user-defined-unit\":\"\",\"user-la"
                          "bel-enabled\":false,\"user-unit-enabled\":false,\"uuid\":\"LHyKDl4bTD6dKm8bDJ56MQ="
                          "=\",\"valid-range\":false}");
    }
    void writtenText()
    {
        QFETCH(int, kind);
        QFETCH(int, config);
        QFETCH(QByteArray, text);
        ParamConfigPtr c = config == 0 ? paramTestFilled() : ParamConfigPtr(new DbvParamConfig);
        // The fixed uuid replaces the random one of the filled configuration, because the expected
        // text holds it. It is written as Base64 of its 16 bytes: 2c 7c 8a becomes "LHyK", and the
        // whole gives 22 characters and two "=" signs.
        c->setUuid(QUuid("{2c7c8a0e-5e1b-4c3e-9d2a-6f1b0c9e7a31}"));
        // The two letters are given as UTF-8 bytes, c3 a4 and c3 9f. A hex escape takes in every
        // hex digit that follows it, so a letter from a to f or a digit placed right after one
        // would change the character.
        if (config == 0)
            c->setDescription(QString::fromUtf8("Load view \"\xc3\xa4\xc3\x9f\""));
        if (config == 2) {
            c->outOfRangeColor().setColor(QColor());
            // A name that QColor does not know gives an invalid colour. The line above gets the
            // same state through the default constructor, so both ways are covered.
            c->setItemColor(QColor(QStringLiteral("not a colour")));
            c->setLabel(QString::fromUtf8("Last\n\t\xc3\xa9 \xf0\x9f\x98\x80"));
        }
        QCOMPARE(QJsonDocument(c->toJson(kind)).toJson(QJsonDocument::Compact), text);
        // A second write of the same configuration gives the same text.
        QCOMPARE(QJsonDocument(c->toJson(kind)).toJson(QJsonDocument::Compact), text);
    }

    // Feeds documents that are incomplete, of the wrong type or partly bad to the reader. The
    // first steps share one filled configuration and rely on what the step before left, so they
    // cannot be reordered.
    void readerKeepsAndSkips()
    {
        const ParamConfigPtr filled = paramTestFilled();
        const QStringList before = paramTestState(*filled, true);
        filled->fromJson(QJsonObject(), 0);
        QCOMPARE(paramTestState(*filled, true), before);

        // Wrong types keep the member.
        filled->fromJson({{"precision", "7"}, {"label", 3}, {"valid-range", 1}}, 0);
        // A value of the wrong type is not converted: the text "7" must not become the precision
        // 7, nor the number 1 become true. The member is left as it was, just as if the key were
        // absent.
        QCOMPARE(paramTestState(*filled, true), before);

        // Only "thresholds", an empty object: both maps emptied, nothing else.
        filled->fromJson({{"thresholds", QJsonObject()}}, 6);
        QVERIFY(!filled->thresholds().hasThresholds());
        // The first 23 entries are the plain members, so this leaves out the thresholds that were
        // just emptied. Thus a present but empty section clears its maps, while an absent section,
        // as in the first step, leaves them alone.
        QCOMPARE(paramTestState(*filled, false).mid(0, 23), before.mid(0, 23));

        // A threshold entry without "mode" is skipped, the others added.
        const QJsonArray low{QJsonObject{{"color", "#ff0000"}, {"value", 1}},
                             QJsonObject{{"color", "#00ff00"}, {"mode", 1}, {"value", 2}}, 5,
                             QJsonObject{{"color", "#0000ff"}, {"mode", 2}, {"value", 3}}};
        // The entry for 1 lacks its mode and the bare 5 is not an object, so only 2 and 3 remain.
        // That the 3 arrives shows that a bad entry does not end the loop. The maps were emptied
        // by the step before, so the keys found come from this document.
        filled->fromJson({{"thresholds", QJsonObject{{"low-mapping", low}}}}, 1);
        QCOMPARE(filled->thresholds().lowMapping().keys(), (QList<double>{2, 3}));

        // 40 bit entries: only the first 32 count; a bad entry still counts a place.
        QJsonArray bits;
        // Place 1 holds a number where an object is expected, and all the other places switch
        // their bit off and name it after their index. This makes a shift by one place visible in
        // the names.
        for (int i = 0; i < 40; ++i)
            bits.append(
                i == 1 ? QJsonValue(7)
                       : QJsonValue(QJsonObject{{"logic", false}, {"description", QString("B%1").arg(i)}}));
        // A new configuration is needed here, because the skipped bit must show its start name and
        // flag.
        DbvParamConfig c;
        c.fromJson({{"bitfields", QJsonObject{{"mapping", bits}}}}, 3);
        QCOMPARE(c.bitfields().names().size(), 32);
        QCOMPARE(c.bitfields().names().at(0), QStringLiteral("B0"));
        // The bad entry leaves bit 1 as it was and uses up its place. If it were dropped without
        // counting, "B2" would land here and every later name would sit one bit too low.
        QCOMPARE(c.bitfields().names().at(1), QStringLiteral("#Bit 01"));
        QCOMPARE(c.bitfields().names().at(31), QStringLiteral("B31"));
        QVERIFY(c.bitfields().enabledFlags().at(1));
        // Reading counts as a change when it alters a member, so a caller that wants a clear flag
        // after loading has to clear it.
        QVERIFY(c.isModified());

        // A bad uuid text gives the null uuid.
        c.fromJson({{"uuid", "not a uuid"}}, 2);
        // A uuid of the right JSON type but with unreadable text replaces the old one with the
        // null uuid. This differs from a value of the wrong type, which keeps the member.
        QVERIFY(c.uuid().isNull());
    }

    // A state value is a 64-bit integer: exact through JSON up to 2^53,
    // and refused with a diagnostic when it is not integral or beyond.
    void stateValues_data()
    {
        // The column is a double because that is how the test document holds a JSON number. The
        // limit is about exactness: from 2^53 on, neighbouring integers can share one double.
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("taken");
        QTest::newRow("2^40") << double(qint64(1) << 40) << true;
        QTest::newRow("-2^40") << -double(qint64(1) << 40) << true;
        QTest::newRow("2^53") << 9007199254740992.0 << true;
        // 2^60 is itself exact as a double and would fit in 64 bits, but it is refused because it
        // lies beyond 2^53. The value 1e300 would not fit in qint64 at all, and converting it
        // would be undefined.
        QTest::newRow("2^60") << double(qint64(1) << 60) << false;
        QTest::newRow("half") << 2.5 << false;
        QTest::newRow("1e300") << 1e300 << false;
    }
    void stateValues()
    {
        QFETCH(double, value);
        QFETCH(bool, taken);
        DbvParamConfig c;
        // The state under test comes first and a plain one follows it, so the later checks show
        // that a refused entry does not stop the reading of the rest.
        const QJsonObject state{
            {"active", true}, {"color", "#ff0000"}, {"mode", 1}, {"value", value}, {"text", "T"}};
        const QJsonObject ok{
            {"active", true}, {"color", "#ff0000"}, {"mode", 1}, {"value", 1}, {"text", "One"}};
        // The expected warning must be announced before the call that gives it. QtTest also fails
        // the test when an announced message never comes, so this line checks the diagnostic as
        // well as hiding it.
        if (!taken)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("@DbvParamConfig state value .* refused"));
        c.fromJson({{"states", QJsonObject{{"mapping", QJsonArray{state, ok}}}}}, 2);
        QCOMPARE(c.states().colors().size(), taken ? 2 : 1);
        QCOMPARE(c.states().stateText(1), QStringLiteral("One"));
        if (taken) {
            QCOMPARE(c.states().stateText(qint64(value)), QStringLiteral("T"));
            // Written and read back, in both forms.
            DbvParamConfig again;
            // Values up to 2^53 must survive the text form unchanged, which would fail if large
            // numbers were written with too few digits.
            again.fromJson(QJsonDocument::fromJson(QJsonDocument(c.toJson(2)).toJson()).object(), 2);
            QCOMPARE(paramTestStates(again), paramTestStates(c));
            QTemporaryDir dir;
            {
                // The writer ends with this block and so puts its values into the file before the
                // second object reads them. No group is open here, unlike in roundTrip, so the
                // section lies at the top level.
                QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
                c.saveSettings(&settings, 2);
            }
            QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
            DbvParamConfig fromSettings;
            fromSettings.loadSettings(&settings, 2);
            QCOMPARE(paramTestStates(fromSettings), paramTestStates(c));
        }
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("safe");
        // Every unsafe character becomes its own underscore and runs are not merged: the colon and
        // the space after it give two, and the final question mark gives one.
        QTest::newRow("example") << QString::fromUtf8("Tür A/B: Druck?") << "Tur_A_B__Druck_";
        QTest::newRow("every unsafe") << "a\\b/c:d*e?f\"g<h>i|j k"
                                      << "a_b_c_d_e_f_g_h_i_j_k";
        // Two of these letters become two characters each, ß to "ss" and æ to "ae", so the result
        // can be longer than the input.
        QTest::newRow("folds") << QString::fromUtf8("âçéîñøßüæ") << "aceinossuae";
        QTest::newRow("upper case kept") << QString::fromUtf8("ÄÖÜ") << QString::fromUtf8("ÄÖÜ");
        // An empty text stays empty and gets no substitute name, so a caller has to supply the
        // rest of the file name itself.
        QTest::newRow("empty") << ""
                               << "";
    }
    void fileNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, safe);
        QCOMPARE(sanitizeFileName(text), safe);
    }

    void paramFile()
    {
        DbvParamConfig c;
        // The first three bytes, fb ff ff, split into the six-bit groups 62, 63, 63, 63, which
        // Base64 writes as "+///". The uuid text thus holds slashes, which a file name must not
        // contain.
        c.setUuid(QUuid::fromRfc4122(QByteArray::fromHex("fbffffffffffffffffffffffffffffff")));
        // The Base64 text holds "/" and "+"; the slash becomes "_".
        QCOMPARE(c.fileName(), sanitizeFileName(Utils::uuidToText(c.uuid())) + "_.param");
        QVERIFY(!c.fileName().contains('/'));
        // The description is text chosen by the user. Even one that looks like a path must not
        // bring a slash into the name, because the file is expected to lie directly in the given
        // folder.
        c.setDescription("../up");
        QVERIFY(!c.fileName().contains('/'));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("@DbvParamConfig no folder"));
        // Without a folder nothing can be saved: the call gives a warning and returns an empty
        // path, which is how a caller can tell that it failed.
        QCOMPARE(c.saveToFile(QString()), QString());

        QTemporaryDir dir;
        const ParamConfigPtr written = paramTestFilled();
        const QString path = written->saveToFile(dir.path());
        QCOMPARE(QFileInfo(path).dir(), QDir(dir.path()));
        QVERIFY(QFileInfo::exists(path));
        DbvParamConfig read;
        // The file is read without naming a kind. The comparisons below include the curve members
        // and the states, so the file has to carry those sections as well.
        read.loadFromFile(path);
        QCOMPARE(paramTestState(read, true), paramTestState(*written, true));
        QCOMPARE(paramTestStates(read), paramTestStates(*written));

        // Written again: the file loses keys it no longer has.
        {
            // The foreign key is added in a block of its own, so that it reaches the file before
            // the configuration is saved over it.
            QSettings extra(path, QSettings::IniFormat);
            extra.setValue("Stale/Key", 1);
        }
        // Neither uuid nor description has changed, so the name and the path are the same and the
        // old file is written again. Saving must clear what was there, because QSettings would
        // otherwise keep keys that it is not told to remove.
        written->saveToFile(dir.path());
        QSettings after(path, QSettings::IniFormat);
        QVERIFY(!after.contains("Stale/Key"));
    }

    // An independent INI reader (Python's configparser) reads the file:
    // sections, keys and values as written.
    void paramFileForConfigparser()
    {
        QTemporaryDir dir;
        const ParamConfigPtr c = paramTestFilled();
        const QString path = c->saveToFile(dir.path());
        QProcess python;
        // The test needs python3 on the search path. The arguments go as a list, so no shell
        // quoting is involved. Setting optionxform to str keeps the case of the keys, which
        // configparser would otherwise turn to lower case, and the raw parser leaves percent signs
        // alone. The sections come back as one JSON object on standard output.
        python.start("python3", {"-c",
                                 "import configparser, json, sys\n"
                                 "p = configparser.RawConfigParser()\n"
                                 "p.optionxform = str\n"
                                 "p.read(sys.argv[1], encoding='utf-8')\n"
                                 "print(json.dumps({s: dict(p[s]) for s in p.sections()}))\n",
                                 path});
        // The wait ends after 60 seconds, and it also fails when the program could not be started.
        // The exit code is checked next, so an error in the script is not taken for an empty file.
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitCode(), 0);
        const QJsonObject ini = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        // Keys written outside any group go to a section that Qt names "General". The list is in
        // alphabetical order because QJsonObject returns its keys sorted.
        QCOMPARE(ini.keys(), (QStringList{"Bitfields", "General", "Plottable", "States", "Thresholds"}));
        const QJsonObject general = ini.value("General").toObject();
        QCOMPARE(general.value("Description").toString(), QStringLiteral("Load view"));
        QCOMPARE(general.value("Label").toString(), QStringLiteral("Hoist load"));
        // Qt quotes a text that holds "=".
        QCOMPARE(general.value("Uuid").toString(), '"' + Utils::uuidToText(c->uuid()) + '"');
        QCOMPARE(general.value("UserLabelEnabled").toString(), QStringLiteral("true"));
        QCOMPARE(general.value("Precision").toString(), QStringLiteral("4"));
        QCOMPARE(general.value("RangeMaximum").toString(), QStringLiteral("12.5"));
        QCOMPARE(general.value("DefaultColor").toString(), QStringLiteral("#00ff00"));
        QCOMPARE(general.value("OutOfRangeColorMode").toString(), QStringLiteral("1"));
        const QJsonObject plottable = ini.value("Plottable").toObject();
        QCOMPARE(plottable.value("ScatterShape").toString(), QStringLiteral("4"));
        // The INI form has one level of sections, so Qt writes a deeper group into the key with a
        // backslash. The group "Curve" inside "Plottable" thus gives the key "Curve\LineStyle".
        QCOMPARE(plottable.value("Curve\\LineStyle").toString(), QStringLiteral("1"));
        QCOMPARE(plottable.value("Graph\\LineStyle").toString(), QStringLiteral("5"));
        const QJsonObject thresholds = ini.value("Thresholds").toObject();
        // A QSettings array stores its length under "size" and its entries under numbers from 1.
        // The thresholds are in ascending order, so the second high entry is the one for 11 with
        // the colour #070809.
        QCOMPARE(thresholds.value("LowMapping\\size").toString(), QStringLiteral("1"));
        QCOMPARE(thresholds.value("LowMapping\\1\\Value").toString(), QStringLiteral("1.5"));
        QCOMPARE(thresholds.value("HighMapping\\size").toString(), QStringLiteral("2"));
        QCOMPARE(thresholds.value("HighMapping\\2\\Color").toString(), QStringLiteral("#070809"));
        const QJsonObject states = ini.value("States").toObject();
        QCOMPARE(states.value("Mapping\\size").toString(), QStringLiteral("2"));
        QCOMPARE(states.value("Mapping\\1\\Value").toString(), QStringLiteral("-3"));
        // The large state value must stand as a plain integer in the file. A form with an exponent
        // would lose digits or fail to read back as a 64-bit number.
        QCOMPARE(states.value("Mapping\\2\\Value").toString(), QStringLiteral("1099511627776"));
        QCOMPARE(states.value("Mapping\\2\\Text").toString(), QStringLiteral("Far"));
        const QJsonObject bitfields = ini.value("Bitfields").toObject();
        QCOMPARE(bitfields.value("Mapping\\size").toString(), QStringLiteral("32"));
        // Entry 6 is bit 5, the one that was switched off, and entry 32 is bit 31, the one with a
        // name of its own. A writer that counts from 0 would fail both checks.
        QCOMPARE(bitfields.value("Mapping\\6\\Logic").toString(), QStringLiteral("false"));
        QCOMPARE(bitfields.value("Mapping\\32\\Description").toString(), QStringLiteral("Last bit"));
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display; QColor needs no
// GUI application. The moc file is included after it because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(DbvParamConfigTest)
#include "tst_dbvparamconfig.moc"
