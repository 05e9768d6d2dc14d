// test-libs: tarvel_motion_visualiser
#include "motion/visualiser/viewpointpresets.h"
#include "motion/visualiser/visualisersettings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

// The camera presets of a visualiser and the settings it keeps in the
// application's native settings store (the test's private HOME): the id
// rule, per-count viewpoints, change flags, and values that are ignored.
class TestVisualiserSettings : public QObject
{
    Q_OBJECT

    ViewpointPresets m_presets;

    // Joins the id and the rest into one store path, so key(2, "viewpoints/4viewports/2") gives
    // "3d/visualisersettings/2/viewpoints/4viewports/2". The prefix has to stay equal to what
    // group() returns, which freshStore checks.
    static QString key(int id, const QString &rest)
    {
        return QStringLiteral("3d/visualisersettings/%1/").arg(id) + rest;
    }

private slots:
    // A default-constructed QSettings finds its store through these two names, so they must be set
    // before init() clears it or a test opens it.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TarvelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("visualisersettings"));
    }
    // Runs before each test function and each data row, so no stored value leaks from one to the
    // next. A test of restart behaviour therefore creates its second VisualiserSettings within the
    // same function.
    void init() { QSettings().clear(); }

    void presetTable_data();
    void presetTable();
    void presetFind();

    void freshStore_data();
    void freshStore();
    void defaultViewpointKeys();
    void viewpointsPerCount();
    void resetTouchesOnlyCurrentCount();
    void unstoredValues();
    void ignoredStoredValues();
    void settersFlagAndSave();
    void outOfRangeViews();
    void independentReader();
};

// Each row is one preset, with the id as its tag. Column types are matched exactly when a row is
// streamed, which is why the float columns need the f suffix.
void TestVisualiserSettings::presetTable_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("projection");
    QTest::addColumn<QVector3D>("viewCenter");
    QTest::addColumn<QVector3D>("position");
    QTest::addColumn<float>("halfWidth");
    QTest::addColumn<float>("centerY");
    // The four perspective presets look at a point 10 units above the origin, and the five
    // orthographic ones at the origin itself.
    const QVector3D high(0, 0, 10), zero(0, 0, 0);
    QTest::newRow("0") << 0 << "Top-Front Perspective" << 0 << high << QVector3D(0, -60, 25) << 10.f << 0.f;
    QTest::newRow("1") << 1 << "Top-Left Perspective" << 0 << high << QVector3D(-60, 0, 25) << 10.f << 0.f;
    QTest::newRow("2") << 2 << "Top-Right Perspective" << 0 << high << QVector3D(60, 0, 25) << 10.f << 0.f;
    QTest::newRow("3") << 3 << "Top-Back Perspective" << 0 << high << QVector3D(0, 60, 25) << 10.f << 0.f;
    QTest::newRow("4") << 4 << "Top (Orthographic)" << 1 << zero << QVector3D(0, 0, 30) << 50.f << 0.f;
    QTest::newRow("5") << 5 << "Front (Orthographic)" << 1 << zero << QVector3D(0, -30, 0.1f) << 30.f << 15.f;
    QTest::newRow("6") << 6 << "Left (Orthographic)" << 1 << zero << QVector3D(-30, 0, 0.1f) << 30.f << 15.f;
    QTest::newRow("7") << 7 << "Right (Orthographic)" << 1 << zero << QVector3D(30, 0, 0.1f) << 30.f << 15.f;
    QTest::newRow("8") << 8 << "Back (Orthographic)" << 1 << zero << QVector3D(0, 30, 0.1f) << 30.f << 15.f;
}

void TestVisualiserSettings::presetTable()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(int, projection);
    QFETCH(QVector3D, viewCenter);
    QFETCH(QVector3D, position);
    QFETCH(float, halfWidth);
    QFETCH(float, centerY);
    // QCOMPARE leaves the function on failure, so checking the size first keeps at(id) within the
    // list for ids 0 to 8.
    QCOMPARE(m_presets.viewpoints().size(), 9);
    const Viewpoint *v = m_presets.viewpoints().at(id);
    QCOMPARE(v->id, id); // the list position is the id
    QCOMPARE(v->name, name);
    QCOMPARE(v->projection, projection);
    QCOMPARE(v->viewCenter, viewCenter);
    QCOMPARE(v->position, position);
    QCOMPARE(v->upVector, QVector3D(0, 0, 1));
    QCOMPARE(v->farPlane, 1000.0f);
    QCOMPARE(v->nearPlane, 0.1f);
    QCOMPARE(v->fieldOfView, 45.0f);
    QCOMPARE(v->orthoHalfWidth, halfWidth);
    QCOMPARE(v->orthoCenterX, 0.0f);
    QCOMPARE(v->orthoCenterY, centerY);
    // This compares pointers: find() must return the very object held in the list, not an equal
    // copy.
    QCOMPARE(m_presets.find(id), v);
}

void TestVisualiserSettings::presetFind()
{
    QCOMPARE(m_presets.find(8)->name, QStringLiteral("Back (Orthographic)"));
    // 9 is the first id past the end and -1 the first below the start. Both must give null rather
    // than a neighbouring preset.
    QVERIFY(m_presets.find(9) == nullptr);
    QVERIFY(m_presets.find(-1) == nullptr);
    QCOMPARE(m_presets.linearSpeed(), 75.0f);
    QCOMPARE(m_presets.lookSpeed(), 50.0f);
}

// Ids 1 and 2 have starting layouts of their own and the plain label. The other ids tested start
// with six views and carry the id in their label, as ids 0 and 7 show.
void TestVisualiserSettings::freshStore_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("viewpoints");
    QTest::newRow("id 1") << 1 << "Visualizer" << 1 << QList<int>{0};
    QTest::newRow("id 2") << 2 << "Visualizer" << 4 << QList<int>{4, 6, 5, 0};
    QTest::newRow("id 0") << 0 << "Visualizer 0" << 6 << QList<int>{6, 4, 7, 1, 0, 2};
    QTest::newRow("id 7") << 7 << "Visualizer 7" << 6 << QList<int>{6, 4, 7, 1, 0, 2};
}

void TestVisualiserSettings::freshStore()
{
    QFETCH(int, id);
    QFETCH(QString, label);
    QFETCH(int, count);
    QFETCH(QList<int>, viewpoints);
    VisualiserSettings s(id, &m_presets);
    QCOMPARE(s.label(), label);
    QCOMPARE(s.numberOfViewports(), count);
    // The id list can be longer than the number of views shown, so only its first count entries
    // are compared.
    QCOMPARE(s.viewpointIds().mid(0, count), viewpoints);
    QCOMPARE(s.allowedViewCounts(), (QList<int>{1, 2, 4, 6, 9}));
    QCOMPARE(s.maxViewCount(), 9);
    QCOMPARE(s.group(), QStringLiteral("3d/visualisersettings/%1/").arg(id));
    QCOMPARE(s.selectedView(), 0);
    QCOMPARE(s.cameraMode(), 0);
    QCOMPARE(s.backgroundColor(), QColor(53, 53, 53));
    QCOMPARE(s.lightColor(), QColor(255, 255, 255));
    QCOMPARE(s.topLightsIntensity(), 0.35f);
    QCOMPARE(s.sideLightsIntensity(), 0.5f);
    QCOMPARE(s.topLightsHeight(), 300.0f);
    QVERIFY(s.groundPlaneEnabled());
    QVERIFY(!s.moveViewCenterEnabled());
    // Everything is marked changed for the first application.
    QVERIFY(s.numberOfViewportsChanged() && s.labelChanged() && s.backgroundColorChanged() &&
            s.cameraModeChanged() && s.selectedViewChanged() && s.groundPlaneEnabledChanged());
    // There are nine flags, one for each possible view, whatever count is in use. Even id 1 with
    // its single view starts with all nine set.
    QCOMPARE(s.viewpointChanged(), QVector<bool>(9, true).toList());
}

void TestVisualiserSettings::defaultViewpointKeys()
{
    // Constructing the object is enough to write the default viewpoints for all five counts. No
    // setter runs before the store is examined.
    VisualiserSettings s(1, &m_presets);
    QSettings store;
    const QHash<int, QList<int>> defaults{
        {1, {0}}, {2, {5, 0}}, {4, {4, 6, 5, 0}}, {6, {6, 4, 7, 1, 0, 2}}, {9, {6, 5, 7, 1, 0, 2, 4, 8, 3}}};
    int keys = 0;
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        for (int i = 0; i < it.key(); ++i) {
            const QString k = key(1, QStringLiteral("viewpoints/%1viewports/%2").arg(it.key()).arg(i));
            // Presence is checked first because toInt() on a missing key gives 0, which is also a
            // valid viewpoint id and would pass for the single view.
            QVERIFY2(store.contains(k), qPrintable(k));
            QCOMPARE(store.value(k).toInt(), it.value().at(i));
            ++keys;
        }
    }
    // 1 + 2 + 4 + 6 + 9 = 22, one key for each view of each count.
    QCOMPARE(keys, 22);
    // Inside the group allKeys() lists only the keys below it, so the same total of 22 shows that
    // no further viewpoint keys were written.
    store.beginGroup(key(1, QStringLiteral("viewpoints")));
    QCOMPARE(store.allKeys().size(), 22);
}

void TestVisualiserSettings::viewpointsPerCount()
{
    {
        // The inner scope destroys this object before the second one is built, so what that one
        // knows can come only from the store.
        VisualiserSettings s(2, &m_presets);
        QSignalSpy viewpointSpy(&s, &VisualiserSettings::selectedViewpointChanged);
        QSignalSpy savedSpy(&s, &VisualiserSettings::settingsChanged);
        s.setViewpoint(2, 7);
        QCOMPARE(viewpointSpy.count(), 1);
        QCOMPARE(savedSpy.count(), 1);
        // The change replaces the flags left by construction: only index 2 stays set, and the view
        // count is no longer marked as changed.
        QCOMPARE(s.viewpointChanged(),
                 (QList<bool>{false, false, true, false, false, false, false, false, false}));
        QVERIFY(!s.numberOfViewportsChanged());
        s.setNumberOfViewports(9);
        QCOMPARE(s.numberOfViewports(), 9);
        // Nine views have a list of their own. The 7 at index 2 is that list's default, not the
        // value set above for four views.
        QCOMPARE(s.viewpointIds(), (QList<int>{6, 5, 7, 1, 0, 2, 4, 8, 3}));
        QVERIFY(s.numberOfViewportsChanged());
        QCOMPARE(s.viewpointChanged(), QVector<bool>(9, true).toList());
        s.setNumberOfViewports(4);
        // Back at four views the stored choice returns. The default at this index would have been
        // 5.
        QCOMPARE(s.viewpointFor(2), 7);
    }
    // A restart reads the same.
    VisualiserSettings again(2, &m_presets);
    QCOMPARE(again.numberOfViewports(), 4);
    QCOMPARE(again.viewpointIds().mid(0, 4), (QList<int>{4, 6, 7, 0}));
    QCOMPARE(QSettings().value(key(2, QStringLiteral("viewpoints/4viewports/2"))).toInt(), 7);
}

void TestVisualiserSettings::resetTouchesOnlyCurrentCount()
{
    VisualiserSettings s(5, &m_presets);
    // This id starts with six views. Going to four and setting view 1 to 8 leaves a mark there
    // that the later reset for six views must not touch.
    s.setNumberOfViewports(4);
    s.setViewpoint(1, 8);
    s.setNumberOfViewports(6);
    // Viewpoint 3 does not occur in the six-view defaults, so the reset has to change every one of
    // the six entries to pass.
    for (int i = 0; i < 6; ++i)
        s.setViewpoint(i, 3);
    s.resetViewpoints();
    QCOMPARE(s.viewpointIds().mid(0, 6), (QList<int>{6, 4, 7, 1, 0, 2}));
    // Only the six views in use are flagged. The last three flags stay false because the reset did
    // not reach them.
    QCOMPARE(s.viewpointChanged(), (QList<bool>{true, true, true, true, true, true, false, false, false}));
    QSettings store;
    for (int i = 0; i < 6; ++i)
        QCOMPARE(store.value(key(5, QStringLiteral("viewpoints/6viewports/%1").arg(i))).toInt(),
                 (QList<int>{6, 4, 7, 1, 0, 2}).at(i));
    QCOMPARE(store.value(key(5, QStringLiteral("viewpoints/4viewports/1"))).toInt(), 8);
}

// Camera mode and selected view live only in memory. The test takes a copy of the whole store,
// changes both, and expects the same keys and values afterwards and zeros after a restart.
void TestVisualiserSettings::unstoredValues()
{
    {
        VisualiserSettings s(1, &m_presets);
        s.setNumberOfViewports(4); // writes the store once
        QSettings().sync();
        const QStringList before = QSettings().allKeys();
        QMap<QString, QVariant> values;
        for (const QString &k : before)
            values.insert(k, QSettings().value(k));

        // The spy is created after the view count change above, so that signal is not counted.
        QSignalSpy savedSpy(&s, &VisualiserSettings::settingsChanged);
        s.setCameraMode(1);
        QCOMPARE(savedSpy.count(), 1); // signalled, not saved
        QVERIFY(s.cameraModeChanged());
        QVERIFY(!s.numberOfViewportsChanged());
        s.setSelectedView(3);
        // Selecting a view does not emit settingsChanged, so the count stays at 1. It still sets
        // its own flag and clears the one for the camera mode.
        QCOMPARE(savedSpy.count(), 1);
        QVERIFY(s.selectedViewChanged());
        QVERIFY(!s.cameraModeChanged());

        QSettings store;
        QCOMPARE(store.allKeys(), before);
        for (const QString &k : before)
            QCOMPARE(store.value(k), values.value(k));
    }
    VisualiserSettings restarted(1, &m_presets);
    QCOMPARE(restarted.cameraMode(), 0);
    QCOMPARE(restarted.selectedView(), 0);
    QCOMPARE(restarted.numberOfViewports(), 4);
}

void TestVisualiserSettings::ignoredStoredValues()
{
    {
        QSettings store;
        // 3 is not among the allowed counts 1, 2, 4, 6 and 9, so this id falls back to its six
        // views.
        store.setValue(key(0, QStringLiteral("numberofviewports")), 3);
        // Only red and green are stored. With blue absent the whole colour stays at its default of
        // 53, 53, 53 instead of mixing stored and default channels.
        store.setValue(key(0, QStringLiteral("backgroundcolor/red")), QStringLiteral("10"));
        store.setValue(key(0, QStringLiteral("backgroundcolor/green")), QStringLiteral("20"));
        store.setValue(key(0, QStringLiteral("label")), QStringLiteral("Renamed"));
        // All three channels are present here, so they are used. A red of 300 is beyond 255, and
        // the result is an invalid QColor rather than the default.
        store.setValue(key(0, QStringLiteral("lightcolor/red")), QStringLiteral("300"));
        store.setValue(key(0, QStringLiteral("lightcolor/green")), QStringLiteral("1"));
        store.setValue(key(0, QStringLiteral("lightcolor/blue")), QStringLiteral("2"));
        store.setValue(key(0, QStringLiteral("viewpoints/6viewports/1")), 42);
    }
    VisualiserSettings s(0, &m_presets);
    QCOMPARE(s.numberOfViewports(), 6);
    QCOMPARE(s.backgroundColor(), QColor(53, 53, 53));
    QCOMPARE(s.label(), QStringLiteral("Visualizer 0"));
    QVERIFY(!s.lightColor().isValid());
    QCOMPARE(s.viewpointFor(1), 42); // taken over; applying it moves nothing
    // The setter applies the same rule as loading: 5 is not an allowed count, so the call leaves
    // six views in place.
    s.setNumberOfViewports(5);
    QCOMPARE(s.numberOfViewports(), 6);
}

void TestVisualiserSettings::settersFlagAndSave()
{
    VisualiserSettings s(3, &m_presets);
    QSignalSpy savedSpy(&s, &VisualiserSettings::settingsChanged);
    s.setBackgroundColor(QColor(1, 2, 3));
    QVERIFY(s.backgroundColorChanged());
    QVERIFY(!s.labelChanged());
    // A setter clears the flags of everything it did not change, including the nine viewpoint
    // flags that were set on construction.
    QCOMPARE(s.viewpointChanged(), QVector<bool>(9, false).toList());
    QCOMPARE(savedSpy.count(), 1);
    s.setMoveViewCenterEnabled(true);
    QVERIFY(s.moveViewCenterEnabledChanged());
    QVERIFY(!s.backgroundColorChanged());
    s.setTopLightsIntensity(0.75f);
    // Each of the three setters has signalled once. The second object below reads all three values
    // back from the store.
    QCOMPARE(savedSpy.count(), 3);

    VisualiserSettings again(3, &m_presets);
    QCOMPARE(again.backgroundColor(), QColor(1, 2, 3));
    QVERIFY(again.moveViewCenterEnabled());
    QCOMPARE(again.topLightsIntensity(), 0.75f);
    QCOMPARE(QSettings().value(key(3, QStringLiteral("backgroundcolor/blue"))).toString(),
             QStringLiteral("3"));
}

void TestVisualiserSettings::outOfRangeViews()
{
    VisualiserSettings s(1, &m_presets);
    QSignalSpy viewpointSpy(&s, &VisualiserSettings::selectedViewpointChanged);
    // Views run from 0 to 8 whatever count is shown, so 9 and -1 are the nearest indices outside.
    // Neither call may signal.
    s.setViewpoint(9, 3);
    s.setViewpoint(-1, 3);
    QCOMPARE(viewpointSpy.count(), 0);
    QCOMPARE(s.viewpointFor(9), -1);
    QCOMPARE(s.viewpointFor(-1), -1);
    // Index 8 is in range although this id shows one view, so it answers 0 and not the -1 given
    // for an index out of range.
    QCOMPARE(s.viewpointFor(8), 0);
}

void TestVisualiserSettings::independentReader()
{
    {
        VisualiserSettings s(2, &m_presets);
        s.setViewpoint(2, 7);
        s.setBackgroundColor(QColor(10, 20, 30));
        s.setWireframeEnabled(true);
    }
    QSettings store;
    // The reader is another process, so pending changes have to be on disk before it opens the
    // file.
    store.sync();
    const QString file = store.fileName();
    QVERIFY(QFile::exists(file));
    // Python's configparser reads the INI store: Qt writes the first key
    // level as the section and the rest with backslashes.
    const QString script = QStringLiteral("import configparser, sys\n"
                                          "c = configparser.RawConfigParser()\n"
                                          "c.read(sys.argv[1])\n"
                                          "s = c['3d']\n"
                                          "p = 'visualisersettings\\\\2\\\\'\n"
                                          "print(s[p + 'numberofviewports'])\n"
                                          "print(s[p + 'viewpoints\\\\4viewports\\\\2'])\n"
                                          "print(s[p + 'backgroundcolor\\\\green'])\n"
                                          "print(s[p + 'wireframeenabled'])\n"
                                          "print(s[p + 'label'])\n"
                                          "print(s[p + 'toplightsintensity'])\n");
    QProcess python;
    // With -c the script itself takes no argument slot, so the file name arrives as sys.argv[1].
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, file});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    // Each print ends in a newline, so six printed values split into seven parts, the last one
    // empty. Checking for at least six keeps the at() calls below in range.
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 6, qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(lines.at(0), QStringLiteral("4"));
    QCOMPARE(lines.at(1), QStringLiteral("7"));
    QCOMPARE(lines.at(2), QStringLiteral("20"));
    QCOMPARE(lines.at(3), QStringLiteral("true"));
    QCOMPARE(lines.at(4), QStringLiteral("Visualizer"));
    // The default 0.35f is stored as the short text. Widened to double it would read
    // 0.3499999940395355.
    QCOMPARE(lines.at(5), QStringLiteral("0.35"));
}

// Creates a QCoreApplication only, so this test needs no display.
QTEST_GUILESS_MAIN(TestVisualiserSettings)
#include "tst_visualisersettings.moc"
