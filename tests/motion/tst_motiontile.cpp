// test-labels: gui
#include <QtTest>

#include "core/utils.h"
#include "framework/screenshot.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/ui/motiontile.h"
#include "show/showdata.h"

#include "ui_motiontilemulti.h"
#include "ui_motiontileoneaxis.h"
#include "ui_motiontilesingle.h"
#include "ui_motiontilethreeaxis.h"
#include "ui_motiontiletwoaxis.h"

#include <QFrame>
#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

namespace {
// Builds a small show from JSON, puts one of its objects into a MotionTile, feeds that object a
// status and compares the tile's child widgets with expected texts, sizes, colours and visibility.
// Status values travel from statusFromJson through the object to labels that are looked up by
// object name. Two tests leave the tile out and set the generated forms up on a bare widget.
// Effects of settings, zone and layout changes are polled with a timeout. Where a show is used it
// is declared before the tile or its parent, so the tile is destroyed while its object still
// exists.
const QString kDeviceUuid = Utils::uuidToText(QUuid("{6b1f3c1e-0000-4000-8000-000000000001}"));
const QString kGroupUuid = Utils::uuidToText(QUuid("{6b1f3c1e-0000-4000-8000-000000000002}"));
const QString kConstructUuid = Utils::uuidToText(QUuid("{6b1f3c1e-0000-4000-8000-000000000003}"));

// A front-end mirror holding one device, one group of that device and one
// construct whose axes of the given types are active.
std::unique_ptr<ShowData> tileShow(const QList<int> &activeAxes)
{
    QJsonArray axes;
    // One entry is written for each axis type, with an explicit false for those not asked for.
    // With X and Pitch, seven entries go out and two of them carry true, so a tile has inactive
    // axes to leave out.
    for (int type = Axis::X; type <= Axis::Circuit; ++type) {
        axes.append(QJsonObject{{"type", Axis::typeToText(type)},
                                {Axis::settingKey(Axis::Active), activeAxes.contains(type)}});
    }
    // The objects are tied together by uuid text: the group lists the device's uuid, so both
    // entries must use the same constant. The construct refers to no device and carries only its
    // axes.
    const QJsonObject items{
        {"devices", QJsonArray{QJsonObject{
                        {"name", "Hoist 1"}, {"uuid", kDeviceUuid}, {"ip", "127.0.0.1"}, {"port", 502}}}},
        {"groups", QJsonArray{QJsonObject{{"name", "Group 1"},
                                          {"uuid", kGroupUuid},
                                          {"tolerance", 100},
                                          {"overload", 9999},
                                          {"underload", 0},
                                          {"active", true},
                                          {"devices", QJsonArray{kDeviceUuid}}}}},
        {"constructs",
         QJsonArray{QJsonObject{{"name", "Wagon 1"}, {"uuid", kConstructUuid}, {"axis", axes}}}}};
    // The caller owns the show, and the device, group and construct pointers taken from it are
    // used without ownership. The returned pointer therefore has to outlive the tiles built on
    // them.
    auto show = std::make_unique<ShowData>(ShowData::FrontEnd, QUuid::createUuid());
    show->applyNewShow(QJsonObject{{"show", QJsonObject{{"items", items}}}});
    return show;
}

// Acceleration is fixed at zero because no label is compared with it. The level goes into "info",
// which decides the colours of the status label, while "status" holds only its text.
QJsonObject deviceStatus(double position, double speed, double weight, const QString &text,
                         const QString &level)
{
    return {{"position", position}, {"speed", speed}, {"accel", 0.0},
            {"weight", weight},     {"status", text}, {"info", level}};
}

// An axis entry names its type, so the receiver can assign it without relying on the array
// position. Status and info are fixed at "OK" because the tests compare the status label with the
// construct's own status, not with that of an axis.
QJsonObject axisStatus(int type, double position, double speed, double weight)
{
    return {{"type", Axis::typeToText(type)},
            {"position", position},
            {"speed", speed},
            {"accel", 0.0},
            {"weight", weight},
            {"status", "OK"},
            {"offset", 0.0},
            {"info", "OK"}};
}

// The search goes through all descendants, so labels inside the axis containers are found too. A
// label that does not exist yields a marker text instead of a null access: the comparison then
// fails with the name in its message, and an existing but empty label stays distinguishable from
// an absent one.
QString labelText(QWidget *tile, const char *name)
{
    auto *label = tile->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

// Sets up form 0..4 (single, one-, two-, three-axis, multi) on widget.
void setUpForm(int form, QWidget *widget)
{
    switch (form) {
    case 0:
        // The generated Ui object is a temporary that holds only pointers. The widgets it creates
        // are children of the given widget and outlive this statement.
        Ui::MotionTileSingle().setupUi(widget);
        break;
    case 1:
        Ui::MotionTileOneAxis().setupUi(widget);
        break;
    case 2:
        Ui::MotionTileTwoAxis().setupUi(widget);
        break;
    case 3:
        Ui::MotionTileThreeAxis().setupUi(widget);
        break;
    default:
        Ui::MotionTileMulti().setupUi(widget);
        break;
    }
}
} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a test once for each
// row of the function with the same name plus "_data". Each call builds its own widgets and show,
// so rows do not depend on one another.
class MotionTileTest : public QObject
{
    Q_OBJECT
private slots:
    // --- forms ---------------------------------------------------------------
    void forms_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<QSize>("initial");
        QTest::addColumn<QSize>("dataSize");
        QTest::addColumn<QStringList>("containers");
        QTest::addColumn<QStringList>("labels"); // name=text
        const QStringList single{"name=Device", "position=123000 mm", "speed=1000mm/s", "load=1000kg",
                                 "status=STATUS"};
        // These two labels sit outside the axis containers, directly in "data", and are common to
        // the one-, two-, three-axis and multi forms. The label lists below start from them.
        QStringList edges{"name=Device", "status=STATUS"};
        QStringList multi = edges;
        // Three labels for each of three axes are added here and three more positions below. With
        // the two common labels that makes 14 entries for the multi form, and forms() compares
        // this number with the labels it finds.
        for (const char *axis : {"x", "y", "z"}) {
            multi << QStringLiteral("position_%1=123000 mm").arg(axis)
                  << QStringLiteral("speed_%1=1000mm/s").arg(axis)
                  << QStringLiteral("load_%1=1000kg").arg(axis);
        }
        multi << "position_p=1230 cdeg"
              << "position_t=1230 cdeg"
              << "position_r=1230 cdeg";
        QStringList one = edges, two, three;
        one << "position_1=123000 mm"
            << "speed_1=1000mm/s"
            << "load_1=1000kg";
        // Each list is copied before the next container's labels are appended, so the shorter one
        // keeps its contents: 5 entries for one axis, 8 for two and 11 for three.
        two = one;
        two << "position_2=123000 mm"
            << "speed_2=1000mm/s"
            << "load_2=1000kg";
        three = two;
        three << "position_3=123000 mm"
              << "speed_3=1000mm/s"
              << "load_3=1000kg";

        // The single form has no axis containers, so its labels carry no suffix and are expected
        // directly in "data". It is also the only form whose width may vary by two pixels on a
        // height that varies by two as well.
        QTest::newRow("single") << 0 << "MotionTileSingle" << QSize(124, 124) << QSize(126, 126)
                                << QSize(126, 126) << QSize(120, 120) << QStringList() << single;
        QTest::newRow("one axis") << 1 << "MotionTileOneAxis" << QSize(132, 138) << QSize(132, 140)
                                  << QSize(132, 140) << QSize(124, 130) << QStringList{"data_1"} << one;
        QTest::newRow("two axes") << 2 << "MotionTileTwoAxis" << QSize(252, 138) << QSize(252, 140)
                                  << QSize(252, 140) << QSize(244, 130) << QStringList{"data_1", "data_2"}
                                  << two;
        // The data area must hold its containers, which are 120 pixels wide: three need 360 of
        // 372, two need 240 of 244 and one needs 120 of 124. A wider container means changing
        // these sizes too.
        QTest::newRow("three axes") << 3 << "MotionTileThreeAxis" << QSize(372, 138) << QSize(378, 140)
                                    << QSize(372, 140) << QSize(372, 130)
                                    << QStringList{"data_1", "data_2", "data_3"} << three;
        QTest::newRow("multi") << 4 << "MotionTileMulti" << QSize(372, 138) << QSize(378, 140)
                               << QSize(372, 140) << QSize(372, 130)
                               << QStringList{"data_x", "data_y", "data_z"} << multi;
    }
    // Checks the generated forms alone, without MotionTile, so a failure here points to the form
    // and not to the code that fills it.
    void forms()
    {
        QFETCH(int, form);
        QFETCH(QString, name);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        QFETCH(QSize, initial);
        QFETCH(QSize, dataSize);
        QFETCH(QStringList, containers);
        QFETCH(QStringList, labels);

        QWidget tile;
        setUpForm(form, &tile);
        // setupUi gives the widget the form's name only when its object name is empty, which is
        // why the widget is left unnamed before the call.
        QCOMPARE(tile.objectName(), name);
        QCOMPARE(tile.minimumSize(), minimum);
        QCOMPARE(tile.maximumSize(), maximum);
        QCOMPARE(tile.size(), initial);
        QCOMPARE(tile.windowTitle(), QStringLiteral("Form"));
        QVERIFY(tile.autoFillBackground());

        // Every object name reaches exactly one widget.
        const QList<QWidget *> data = tile.findChildren<QWidget *>("data");
        // The count is compared before first() is used. QCOMPARE leaves the function on failure,
        // so an empty list is not accessed.
        QCOMPARE(data.size(), 1);
        QCOMPARE(data.first()->parentWidget(), &tile);
        QCOMPARE(data.first()->minimumSize(), dataSize);
        QCOMPARE(data.first()->maximumSize(), dataSize);
        for (const QString &container : containers) {
            const QList<QWidget *> found = tile.findChildren<QWidget *>(container);
            QCOMPARE(found.size(), 1);
            QCOMPARE(found.first()->parentWidget(), data.first());
            QCOMPARE(found.first()->minimumSize(), QSize(120, 58));
            QCOMPARE(found.first()->maximumSize(), QSize(120, 58));
        }
        for (const QString &entry : labels) {
            // The part before the first equals sign is the object name and the rest is the text:
            // "position=123000 mm" gives "position" and "123000 mm".
            const QString object = entry.section('=', 0, 0);
            const QList<QLabel *> found = tile.findChildren<QLabel *>(object);
            QVERIFY2(found.size() == 1, qPrintable(object));
            QLabel *label = found.first();
            QCOMPARE(label->text(), entry.section('=', 1));
            QCOMPARE(label->alignment(), Qt::AlignCenter);
            QWidget *holder = label->parentWidget();
            // The underscore tells where a label belongs. "speed_2" must lie in one of the listed
            // containers, while "status" must be a direct child of "data".
            if (object.contains('_'))
                QVERIFY2(containers.contains(holder->objectName()), qPrintable(object));
            else
                QCOMPARE(holder, data.first());
            if (object == "name" || object == "status") {
                QVERIFY(label->wordWrap());
                QCOMPARE(label->minimumHeight(), 25);
                // The upper limit of 25 is required of the forms with axis containers only. In the
                // single form the name and status labels may be higher, so no maximum is demanded
                // there.
                if (form != 0)
                    QCOMPARE(label->maximumHeight(), 25);
            }
        }
        // Comparing the totals catches a label that exists in the form but is not in the list,
        // which the loop above cannot notice.
        QCOMPARE(tile.findChildren<QLabel *>().size(), labels.size());
    }

    void namedTileKeepsItsName_data()
    {
        QTest::addColumn<int>("form");
        for (int form = 0; form < 5; ++form)
            QTest::addRow("form %d", form) << form;
    }
    // A name given before the set-up has to survive it. Code that looks a tile up by its own name,
    // or a style sheet that selects by it, depends on this.
    void namedTileKeepsItsName()
    {
        QFETCH(int, form);
        QWidget tile;
        tile.setObjectName("deskTile");
        setUpForm(form, &tile);
        QCOMPARE(tile.objectName(), QStringLiteral("deskTile"));
    }

    // --- values ----------------------------------------------------------------
    void deviceValues_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("weight");
        QTest::addColumn<QString>("positionText");
        QTest::addColumn<QString>("speedText");
        QTest::addColumn<QString>("loadText");
        // All three values lie exactly between two integers or end in a half: 1234.5 becomes 1235,
        // 99.5 becomes 100 and 0.5 becomes 1. Rounding halves to the even neighbour would give
        // 1234 and 0 instead.
        QTest::newRow("half rounds up") << 1234.5 << 99.5 << 0.5 << "1235 mm"
                                        << "100 mm/s"
                                        << "1 kg";
        // -0.4 rounds to zero and has to appear as "0 mm", without a minus sign. -0.5 is already
        // far enough to become -1, and 0.49 stays at 0.
        QTest::newRow("small negative is 0") << -0.4 << -0.5 << 0.49 << "0 mm"
                                             << "-1 mm/s"
                                             << "0 kg";
        // Adding a half and rounding down would turn -2.5 into -2, so this row separates that
        // method from the expected -3.
        QTest::newRow("negative half away from zero") << -2.5 << -1234.5 << 250.0 << "-3 mm"
                                                      << "-1235 mm/s"
                                                      << "250 kg";
        QTest::newRow("large") << 123456.4 << 1000.0 << 1999.6 << "123456 mm"
                               << "1000 mm/s"
                               << "2000 kg";
    }
    void deviceValues()
    {
        QFETCH(double, position);
        QFETCH(double, speed);
        QFETCH(double, weight);
        QFETCH(QString, positionText);
        QFETCH(QString, speedText);
        QFETCH(QString, loadText);

        auto show = tileShow({});
        Device *device = show->items()->devices()->first();
        // The tile is built before the status arrives, so the values must reach it as an update
        // and not through its first filling. It has no parent and is not shown, yet the labels are
        // read straight after the call.
        MotionTile tile(device, false);
        QCOMPARE(labelText(&tile, "name"), QStringLiteral("Hoist 1"));
        device->statusFromJson(deviceStatus(position, speed, weight, "Line one\nLine two", "Error"));
        QCOMPARE(labelText(&tile, "position"), positionText);
        QCOMPARE(labelText(&tile, "speed"), speedText);
        QCOMPARE(labelText(&tile, "load"), loadText);
        // A device's status lines are joined with a bar between them. A construct keeps the line
        // break, as constructForms() expects.
        QCOMPARE(labelText(&tile, "status"), QStringLiteral("Line one | Line two"));
    }

    // A group reports under other keys than a device: "delta" ends up in the speed label and
    // "load" in the load label. Line breaks in its status are joined as for a device.
    void groupValues()
    {
        auto show = tileShow({});
        Group *group = show->items()->groups()->first();
        MotionTile tile(group, false);
        group->statusFromJson(QJsonObject{{"position", 2500.0},
                                          {"delta", 12.0},
                                          {"load", 640.0},
                                          {"status", "Overload\nSpread"},
                                          {"info", "Warning"}});
        QCOMPARE(labelText(&tile, "name"), QStringLiteral("Group 1"));
        QCOMPARE(labelText(&tile, "position"), QStringLiteral("2500 mm"));
        QCOMPARE(labelText(&tile, "speed"), QStringLiteral("12 mm/s"));
        QCOMPARE(labelText(&tile, "load"), QStringLiteral("640 kg"));
        QCOMPARE(labelText(&tile, "status"), QStringLiteral("Overload | Spread"));
    }

    void constructForms_data()
    {
        QTest::addColumn<QList<int>>("active");
        QTest::addColumn<QString>("form");      // a container only that form has
        QTest::addColumn<QStringList>("texts"); // label=text; "label=" hidden and empty
        // The numbered labels follow the active axes in type order, so X fills number 1 and Pitch
        // number 2. Pitch is type 3, which gives the speed 10 * (3 + 1) = 40, and its load label
        // is empty and hidden.
        QTest::newRow("x and pitch") << QList<int>{Axis::X, Axis::Pitch} << "data_2"
                                     << QStringList{"position_1=1235 mm",   "speed_1=10 mm/s", "load_1=51 kg",
                                                    "position_2=-900 cdeg", "speed_2=40 cd/s", "load_2="};
        QTest::newRow("circuit only") << QList<int>{Axis::Circuit} << "data_1"
                                      << QStringList{"position_1=700 u", "speed_1=70 u/s", "load_1="};
        // Z is the second active axis and has type 2, so its load is 50.6 + 2 = 52.6, shown as 53
        // kg. Rotate comes third with type 5 and the speed 10 * (5 + 1) = 60.
        QTest::newRow("y, z, rotate")
            << QList<int>{Axis::Y, Axis::Z, Axis::Rotate} << "data_3"
            << QStringList{"position_1=200 mm", "position_2=300 mm", "position_3=600 cdeg", "speed_3=60 cd/s",
                           "load_2=53 kg"};
        // More than three active axes select the multi form, whose labels belong to fixed axes. Z,
        // Pitch and Rotate are inactive in this row and are still expected to show their
        // positions, while the active Circuit has no label of its own there.
        QTest::newRow("four axes: multi")
            << QList<int>{Axis::X, Axis::Y, Axis::Tilt, Axis::Circuit} << "data_x"
            << QStringList{"position_x=1235 mm",  "speed_x=10 mm/s",    "load_x=51 kg",
                           "position_y=200 mm",   "position_z=300 mm",  "position_p=-900 cdeg",
                           "position_t=500 cdeg", "position_r=600 cdeg"};
    }
    void constructForms()
    {
        QFETCH(QList<int>, active);
        QFETCH(QString, form);
        QFETCH(QStringList, texts);

        auto show = tileShow(active);
        Construct *construct = show->items()->constructs()->first();
        QWidget holder;
        // The holder owns the tile, so it is created on the heap and not deleted here. The holder
        // is declared after the show and therefore goes first.
        auto *tile = new MotionTile(construct, false, &holder);
        // Indexed by axis type, with a different number for each. Inactive axes receive values as
        // well, so a tile that numbered its labels by type instead of by active axis would show a
        // wrong position.
        const double positions[7] = {1234.5, 200, 300, -900, 500, 600, 700};
        QJsonArray axes;
        for (int type = Axis::X; type <= Axis::Circuit; ++type)
            axes.append(axisStatus(type, positions[type], 10 * (type + 1), 50.6 + type));
        construct->statusFromJson(
            QJsonObject{{"axis", axes}, {"status", "Line one\nLine two"}, {"info", "OK"}});

        QCOMPARE(tile->activeAxisCount(), active.size());
        QVERIFY(tile->findChild<QWidget *>(form));
        for (const QString other : {"data_1", "data_2", "data_3", "data_x"}) {
            // The numbered forms include the containers of the smaller ones: "data_3" implies
            // "data_1" and "data_2", but "data_x" excludes all numbered containers. Checking the
            // absent ones also proves that no older form was left behind in the tile.
            const bool expected = other == form || (form == "data_2" && other == "data_1") ||
                                  (form == "data_3" && other != "data_x");
            QCOMPARE(tile->findChild<QWidget *>(other) != nullptr, expected);
        }
        QCOMPARE(labelText(tile, "name"), QStringLiteral("Wagon 1"));
        QCOMPARE(labelText(tile, "status"), QStringLiteral("Line one\nLine two"));
        for (const QString &entry : texts) {
            const QString object = entry.section('=', 0, 0);
            QCOMPARE(labelText(tile, qPrintable(object)), entry.section('=', 1));
            // isHidden() reports the label's own state. isVisible() would be false for every label
            // here because the holder is not shown.
            if (entry.endsWith('='))
                QVERIFY(tile->findChild<QLabel *>(object)->isHidden());
        }
    }

    void constructLayoutFollowsActiveAxes()
    {
        auto show = tileShow({Axis::X});
        Construct *construct = show->items()->constructs()->first();
        QWidget holder;
        auto *tile = new MotionTile(construct, false, &holder);
        // A child counts as visible only when its ancestors are shown too, so the holder must be
        // shown before visibility is compared.
        holder.show();
        QVERIFY(tile->isVisible());
        QSignalSpy changes(tile, &MotionTile::motionChanged);

        // The last active axis goes: no form, hidden, while still in the zone.
        construct->getAxis(Axis::X)->setSetting(Axis::Active, false, false);
        QTRY_COMPARE_WITH_TIMEOUT(tile->activeAxisCount(), 0, 10000);
        // The object itself is still in its zone, so the tile's disappearance can only be due to
        // the lack of active axes.
        QVERIFY(construct->isInZone());
        QVERIFY(!tile->isVisible());
        QVERIFY(!tile->findChild<QLabel *>("name"));
        QVERIFY(!changes.isEmpty());

        for (int type : {Axis::X, Axis::Y, Axis::Z, Axis::Pitch})
            construct->getAxis(type)->setSetting(Axis::Active, true, false);
        // The axes are switched on one at a time, so the count may pass through smaller values.
        // The poll waits for the final four before the form is examined.
        QTRY_COMPARE_WITH_TIMEOUT(tile->activeAxisCount(), 4, 10000);
        QVERIFY(tile->findChild<QWidget *>("data_x"));
        QVERIFY(tile->isVisible());
        // The three-axis form has this same minimum size, so the size alone does not identify the
        // multi form. The container "data_x" checked above does.
        QCOMPARE(tile->minimumSize(), QSize(372, 138));

        construct->setInZone(false);
        QTRY_VERIFY_WITH_TIMEOUT(!tile->isVisible(), 10000);
    }

    void hiddenObjects()
    {
        auto show = tileShow({});
        QWidget holder;
        Group *group = show->items()->groups()->first();
        Device *device = show->items()->devices()->first();
        auto *groupTile = new MotionTile(group, false, &holder);
        auto *deviceTile = new MotionTile(device, false, &holder);
        holder.show();
        QVERIFY(groupTile->isVisible());
        QVERIFY(deviceTile->isVisible());

        // A group can disappear because its movement is not allowed, and a device because it left
        // the zone. The device is put back afterwards to show that hiding is reversible.
        group->setAllowMovement(false, false);
        QTRY_VERIFY_WITH_TIMEOUT(!groupTile->isVisible(), 10000);
        device->setInZone(false);
        QTRY_VERIFY_WITH_TIMEOUT(!deviceTile->isVisible(), 10000);
        device->setInZone(true);
        QTRY_VERIFY_WITH_TIMEOUT(deviceTile->isVisible(), 10000);
    }

    void longTextsKeepTheSize()
    {
        auto show = tileShow({Axis::X, Axis::Y});
        Device *device = show->items()->devices()->first();
        Construct *construct = show->items()->constructs()->first();
        // The phrase has 51 characters, so the text is 204 characters long and cannot fit on one
        // line of a tile that is at most 126 or 378 pixels wide.
        const QString longName = QString("Upstage hoist number twelve over the orchestra pit ").repeated(4);
        device->setSetting(Device::Name, longName, false);
        construct->setSetting(Construct::Name, longName, false);
        QWidget holder;
        auto *deviceTile = new MotionTile(device, false, &holder);
        auto *constructTile = new MotionTile(construct, false, &holder);
        // The position is beyond the range of a 32-bit integer and makes a long number as well.
        // Only the sizes are checked afterwards, not how the number is written.
        device->statusFromJson(deviceStatus(12345678901.0, 1, 1, longName + "\n" + longName, "Warning"));
        construct->statusFromJson(QJsonObject{{"status", longName + "\n" + longName}, {"info", "Error"}});
        // Only the beginning is compared, so the test does not depend on whether the label holds
        // the whole name or a shortened one.
        QTRY_VERIFY_WITH_TIMEOUT(labelText(deviceTile, "name").startsWith("Upstage"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(labelText(constructTile, "name").startsWith("Upstage"), 10000);
        holder.show();
        for (MotionTile *tile : {deviceTile, constructTile}) {
            // adjustSize() takes the size the layout asks for, within the tile's limits. A label
            // that demanded room for its long text would show up in the size of "data" below.
            tile->adjustSize();
            QVERIFY(tile->width() >= tile->minimumWidth() && tile->width() <= tile->maximumWidth());
            QVERIFY(tile->height() >= tile->minimumHeight() && tile->height() <= tile->maximumHeight());
            QWidget *data = tile->findChild<QWidget *>("data");
            QCOMPARE(data->size(), data->minimumSize());
            // The height limit applies to the construct's status only. The device tile uses the
            // single form, which sets no such limit, and passes through the second condition.
            QVERIFY(tile->findChild<QLabel *>("status")->height() <= 25 || tile == deviceTile);
        }
        QCOMPARE(deviceTile->minimumSize(), QSize(124, 124));
        QCOMPARE(deviceTile->maximumSize(), QSize(126, 126));
    }

    void statusColours_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        // The dark setting changes the colours only for "OK" among the rows that are run in both
        // modes. The other levels are run in one mode each, with a text colour that contrasts with
        // their background.
        QTest::newRow("ok, light") << "OK" << false << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("ok, dark") << "OK" << true << QColor("#353535") << QColor(Qt::white);
        QTest::newRow("Error") << "Error" << false << QColor("#ff4136") << QColor(Qt::white);
        QTest::newRow("warning") << "Warning" << true << QColor("#ffdc00") << QColor(Qt::black);
        QTest::newRow("active") << "Active" << false << QColor("#2ecc40") << QColor(Qt::black);
    }
    void statusColours()
    {
        QFETCH(QString, level);
        QFETCH(bool, dark);
        QFETCH(QColor, background);
        QFETCH(QColor, text);

        // One axis is made active because a construct without active axes gets no form, and then
        // there would be no status label to examine.
        auto show = tileShow({Axis::Z});
        Device *device = show->items()->devices()->first();
        Construct *construct = show->items()->constructs()->first();
        MotionTile deviceTile(device, dark);
        MotionTile constructTile(construct, dark);
        device->statusFromJson(deviceStatus(1, 1, 1, "text", level));
        construct->statusFromJson(QJsonObject{{"status", "text"}, {"info", level}});
        for (MotionTile *tile : {&deviceTile, &constructTile}) {
            auto *status = tile->findChild<QLabel *>("status");
            // A child widget paints its palette's window colour only with this flag set. Without
            // it the palette could hold the right colour and nothing would be seen.
            QVERIFY(status->autoFillBackground());
            // The three groups are compared separately so that the colour stays the same when the
            // window loses focus or the tile is disabled.
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                QCOMPARE(status->palette().color(group, QPalette::Window), background);
                QCOMPARE(status->palette().color(group, QPalette::WindowText), text);
            }
        }
    }

    // --- selection and keys ------------------------------------------------------
    void selectionLookAndKeys()
    {
        auto show = tileShow({});
        Device *device = show->items()->devices()->first();
        QWidget holder;
        auto *tile = new MotionTile(device, false, &holder);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        QSignalSpy changes(tile, &MotionTile::motionChanged);
        QSignalSpy commands(show.get(), &ShowData::clientRemoteCommand);
        QWidget *data = tile->findChild<QWidget *>("data");
        QVERIFY(data->styleSheet().contains("background-color:none"));

        QTest::mouseClick(tile, Qt::LeftButton);
        QVERIFY(tile->isSelected());
        QVERIFY(data->styleSheet().contains("rgba(42,130,218,127)"));
        QCOMPARE(changes.size(), 1);
        QVERIFY(commands.isEmpty());

        // A settings change rebuilds the form; the selection and its look stay.
        device->setSetting(Device::Name, QStringLiteral("Renamed"), false);
        QTRY_COMPARE_WITH_TIMEOUT(labelText(tile, "name"), QStringLiteral("Renamed"), 10000);
        QVERIFY(tile->isSelected());
        // The data widget is looked up again because the rebuild replaces the form. The pointer
        // taken before the renaming must not be used after it.
        QVERIFY(tile->findChild<QWidget *>("data")->styleSheet().contains("rgba(42,130,218,127)"));

        // Any button toggles; deselecting sends the device's stop.
        commands.clear();
        QTest::mouseClick(tile, Qt::RightButton);
        QVERIFY(!tile->isSelected());
        QTRY_COMPARE_WITH_TIMEOUT(commands.size(), 1, 10000);
        QCOMPARE(commands.first().first().toString(), QStringLiteral("device-stop"));
        // The tile is already deselected, so this call must not send a second stop. A stop belongs
        // to the change from selected to deselected.
        tile->setSelected(false);
        QCOMPARE(commands.size(), 1);

        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_F9, Qt::NoModifier);
            // The event is marked as accepted first, so the final state can only come from the
            // tile. An ignored key goes on to the parent widget, which lets shortcuts work while a
            // tile has the focus.
            key.accept();
            QApplication::sendEvent(tile, &key);
            QVERIFY(!key.isAccepted());
        }
    }

    // A tile scrolled out of view writes its values once it is scrolled in.
    void scrolledOutTileCatchesUp()
    {
        auto show = tileShow({});
        Device *device = show->items()->devices()->first();
        QScrollArea area;
        auto *content = new QWidget;
        content->setFixedSize(200, 2000);
        auto *tile = new MotionTile(device, false, content);
        // The content is 2000 pixels high and the window shows about the first 300, so a tile at
        // 1800 starts well below the visible part.
        tile->move(10, 1800);
        area.setWidget(content);
        area.resize(220, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        device->statusFromJson(deviceStatus(4321.4, 12, 3, "Moving", "Active"));
        // Qt calls a widget visible even when a scroll area clips it completely. The tile
        // therefore cannot rely on isVisible() to find out whether it is in view.
        QTRY_VERIFY_WITH_TIMEOUT(tile->isVisible(), 5000);
        // The end of the scroll range is near 2000 - 300 = 1700, which brings the tile at 1800
        // into view. No new status is sent, so the values must come from what arrived earlier.
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        QTRY_COMPARE_WITH_TIMEOUT(labelText(tile, "position"), QStringLiteral("4321 mm"), 10000);
        QCOMPARE(labelText(tile, "status"), QStringLiteral("Moving"));

        // In view, values follow at once; out of view, visibility still does.
        device->statusFromJson(deviceStatus(17, 12, 3, "Stopped", "OK"));
        QCOMPARE(labelText(tile, "position"), QStringLiteral("17 mm"));
        area.verticalScrollBar()->setValue(0);
        device->setInZone(false);
        QTRY_VERIFY_WITH_TIMEOUT(tile->isHidden(), 10000);
    }

    // --- screenshots ---------------------------------------------------------------
    void screenshots_data()
    {
        QTest::addColumn<QList<int>>("active");
        QTest::addColumn<QString>("file");
        QTest::newRow("device") << QList<int>() << "motiontile-single";
        QTest::newRow("one axis") << QList<int>{Axis::Circuit} << "motiontile-oneaxis";
        QTest::newRow("two axes") << QList<int>{Axis::X, Axis::Pitch} << "motiontile-twoaxis";
        QTest::newRow("three axes") << QList<int>{Axis::X, Axis::Y, Axis::Z} << "motiontile-threeaxis";
        QTest::newRow("multi") << QList<int>{Axis::X, Axis::Y, Axis::Z, Axis::Rotate} << "motiontile-multi";
    }
    void screenshots()
    {
        QFETCH(QList<int>, active);
        QFETCH(QString, file);
        auto show = tileShow(active);
        std::unique_ptr<MotionTile> tile;
        // An empty list selects the device tile, so the rows need no extra column for the kind of
        // object.
        if (active.isEmpty()) {
            Device *device = show->items()->devices()->first();
            tile.reset(new MotionTile(device, true));
            device->statusFromJson(deviceStatus(1234.5, 250, 480, "Moving\nBrake open", "Active"));
        } else {
            Construct *construct = show->items()->constructs()->first();
            tile.reset(new MotionTile(construct, true));
            QJsonArray axes;
            // The positions end in a half to show rounding in the picture: X gets 1000.5, which
            // appears as 1001. Inactive axes are filled too, as the multi form shows them.
            for (int type = Axis::X; type <= Axis::Circuit; ++type)
                axes.append(axisStatus(type, 1000 * (type + 1) + 0.5, 10 * type, 100 + type));
            construct->statusFromJson(QJsonObject{{"axis", axes}, {"status", "OK"}, {"info", "OK"}});
        }
        // The tile is selected before the picture is taken, so the saved images show the selected
        // look.
        tile->setSelected(true);
        QVERIFY(saveScreenshot(tile.get(), file));
    }
};

// Creates the application object that widgets need before they can be constructed. The generated
// file included below must stay, because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(MotionTileTest)
#include "tst_motiontile.moc"
