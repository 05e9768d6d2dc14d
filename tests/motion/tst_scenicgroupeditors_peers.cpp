// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_motion_ui
#include <QtTest>

#include "core/utils.h"
#include "framework/fakedrive.h"
#include "framework/mirrorpair.h"
#include "framework/testmosquitto.h"
#include "io/io.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/motionmodbus.h"
#include "motion/scenicobject.h"
#include "motion/ui/groupsettings.h"
#include "motion/ui/scenicobjectsettings.h"
#include "show/showdata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <memory>
#include <vector>

// The scenic object and group editors against real peers: a Pozyx IO
// device on a Mosquitto broker moves the back-end scenic object once its
// tag cell is chosen in the editor; a group whose members run on libmodbus
// drive controllers is stopped by the back end after the editor set its
// tolerance and ticked "Group Active".
namespace {

// Both tests drive the editors' widgets on the mirror's objects, then poll the back end's own
// objects until the edit has crossed the link between them. From there the effect is followed
// outwards: one test publishes a tag and reads the object's location on both sides, the other
// changes a drive's position and searches the drives' request logs for a stop. Peers are declared
// before the pair that connects to them, so they are destroyed after it.
QJsonObject peerCell(const QString &name, const QString &format, const QUuid &uuid,
                     const QString &filter = QString())
{
    QJsonObject cell{{"cell-uuid", Utils::uuidToText(uuid)}, {"name", name}, {"format", format}};
    if (!filter.isEmpty())
        cell.insert("filter", filter);
    return cell;
}

} // namespace

class ScenicGroupEditorsPeersTest : public QObject
{
    Q_OBJECT

    static quint16 reg(int parameter) { return quint16(((parameter - 1) & 0xFFFF) | 0x4000); }
    // Drive parameter numbers. reg() turns one into the register address seen in a request: 7204
    // becomes 7203 | 0x4000, which is 23587. setParameter() takes the plain number.
    enum { Position = 2025, Load = 2030, CommandBlock = 7204 };

    // Walks the requests in order of arrival and accepts command 11 only if four zero operands
    // were written before it; the word without them, or ahead of them, does not count.
    static bool receivedQuickStop(const FakeDrive &drive)
    {
        bool operands = false, word = false;
        for (const FakeDrive::Received &r : drive.received()) {
            // A request that wrote nothing has no values to compare.
            if (r.writeQuantity == 0)
                continue;
            if (r.writeAddress == reg(CommandBlock) && r.writeValues() == QVector<qint32>{0, 0, 0, 0})
                operands = true;
            // The emptiness test must come before first(), which is not allowed on an empty
            // vector.
            if (r.writeAddress == reg(CommandBlock + 4) && !r.writeValues().isEmpty() &&
                r.writeValues().first() == 11)
                word = operands;
        }
        return word;
    }

private slots:
    void initTestCase()
    {
        MotionModbus::setConnectPauseForTests(50);
        Engine::setStartDelayForTests(Engine::StepByHand);
    }

    // The editor lists the array cells of the back end's Pozyx device (one
    // item per name, no one-value cell); choosing the tag's cell makes the
    // back-end object follow the tag published with mosquitto_pub, and the
    // mirror shows where it went.
    void pozyxTagMovesChosenObject()
    {
        // Declared before the pair, so the broker is still there when the back end is destroyed.
        TestMosquitto broker;
        QVERIFY2(broker.start(), qPrintable(broker.errorString()));
        MirrorPair pair;
        Items *back = pair.backEnd()->items();
        Items *mirror = pair.mirror()->items();
        ScenicObject *backObject = back->addScenicObject(false);
        const QUuid tag = QUuid::createUuid();
        const QJsonArray cells{peerCell("Tag 17", "array3-32", tag, "17"),
                               peerCell("Rig", "array6-32", QUuid::createUuid(), "18"),
                               peerCell("Rig", "array3-32", QUuid::createUuid(), "19"),
                               peerCell("Level", "int32", QUuid::createUuid())};
        const QJsonObject io{
            {"name", "Pozyx"},
            {"uuid", Utils::uuidToText(QUuid::createUuid())},
            {"ip", "127.0.0.1"},
            {"port", broker.port()},
            {"protocol", "pozyx"},
            {"datablocks", QJsonArray{QJsonObject{{"datablock-uuid", Utils::uuidToText(QUuid::createUuid())},
                                                  {"topic", "tags"},
                                                  {"cells", cells}}}}};
        IO *backIo = back->appendIo(IO::fromJson(io, false, back));
        QVERIFY(backIo);
        pair.connectMirror();
        QTRY_COMPARE_WITH_TIMEOUT(mirror->ios()->size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(mirror->scenicObjects()->size(), 1, 10000);
        ScenicObject *shown = mirror->scenicObjects()->first();

        ScenicObjectSettings editor(mirror, nullptr);
        editor.setScenicObject(shown);
        auto *combo = editor.findChild<QComboBox *>("remoteLocationComboBox");
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        // "Rig" stands in two cells but is listed once, and the int32 cell "Level" is missing. The
        // names come sorted, not in the order of the JSON, where "Tag 17" is first.
        QCOMPARE(texts, (QStringList{"No - Remote Location", "Rig", "Tag 17"}));
        combo->setCurrentIndex(combo->findText("Tag 17"));
        // The choice arrives as the cell's uuid, not as its name or filter. It has to be in place
        // before a tag is published, or the tag would move nothing.
        QTRY_COMPARE_WITH_TIMEOUT(backObject->topic(), Utils::uuidToText(tag), 5000);

        QTRY_COMPARE_WITH_TIMEOUT(backIo->statusLevel(), Utils::StatusOK, 15000);
        const QByteArray tags =
            R"([{"version":"2.0","success":true,"tagId":"17","data":{"coordinates":{"x":1200,"y":-300,"z":450}}}])";
        // The comma expression publishes again at each poll, because a broker drops a message that
        // is not retained when nobody has subscribed yet. One message carries all three
        // coordinates, so y and z need no wait of their own.
        QTRY_VERIFY_WITH_TIMEOUT((broker.publish("tags", tags), backObject->locationX() == 1200.0), 15000);
        QCOMPARE(backObject->locationY(), -300.0);
        QCOMPARE(backObject->locationZ(), 450.0);
        // The mirror learns the location from a later status message, hence the second wait.
        QTRY_COMPARE_WITH_TIMEOUT(shown->locationX(), 1200.0, 10000);
        QCOMPARE(shown->locationZ(), 450.0);

        backIo->shutdown();
    }

    // Tolerance and "Group Active" set in the editor; a spread beyond the
    // tolerance then makes the back end quick-stop every member drive.
    void toleranceStopsMemberDrives()
    {
        std::vector<std::unique_ptr<FakeDrive>> drives;
        QJsonArray devices;
        QJsonArray members;
        for (int i = 0; i < 3; ++i) {
            // A loopback address for each drive lets all three devices use the same port 502.
            const QString ip = QStringLiteral("127.0.39.%1").arg(i + 1);
            drives.push_back(std::make_unique<FakeDrive>(ip));
            QVERIFY(drives.back()->start());
            // Positions 1000, 1010 and 1020 give the spread of 20, and three loads of 100 the sum
            // of 300, awaited below.
            drives.back()->setParameter(Position, 1000 + 10 * i);
            drives.back()->setParameter(Load, 100);
            // Serves only to produce the device JSON and the uuid by which the group names its
            // member; the back end builds its own devices from that.
            Device source(nullptr, QStringLiteral("Hoist %1").arg(i + 1), true, nullptr, ip, 502, QString());
            devices.append(source.toJson());
            members.append(source.toJson().value("uuid"));
        }
        // The tolerance starts at 100 and the group inactive, so the later spread of 80 can only
        // cause a stop if both edits reached the back end.
        const QJsonObject group{{"name", "Line"},    {"uuid", Utils::uuidToText(QUuid::createUuid())},
                                {"tolerance", 100},  {"overload", 9999},
                                {"underload", 0},    {"active", false},
                                {"devices", members}};
        MirrorPair pair;
        pair.backEnd()->fromJson(
            QJsonObject{{"items", QJsonObject{{"devices", devices}, {"groups", QJsonArray{group}}}}});
        pair.connectMirror();
        Group *backGroup = pair.backEnd()->items()->groups()->first();
        QTRY_VERIFY_WITH_TIMEOUT(backGroup->delta() == 20 && backGroup->load() == 300, 15000);
        Items *mirror = pair.mirror()->items();
        QTRY_COMPARE_WITH_TIMEOUT(mirror->groups()->size(), 1, 10000);
        // Lets writes still under way arrive, so that clearing the logs removes them too.
        QTest::qWait(300);
        for (auto &drive : drives)
            drive->clearReceived(); // what the links wrote on connecting

        GroupSettings editor;
        editor.setGroup(mirror->groups()->first(), mirror);
        // click() toggles, so the box must start unticked for the click below to activate the
        // group.
        QVERIFY(!editor.findChild<QCheckBox *>("groupActiveCheckbox")->isChecked());
        QLineEdit *window = editor.findChild<QLineEdit *>("windowEdit");
        // With the old text selected, typing replaces it instead of adding digits to it.
        window->selectAll();
        QTest::keyClicks(window, "50");
        QTest::keyClick(window, Qt::Key_Return);
        editor.findChild<QCheckBox *>("groupActiveCheckbox")->click();
        QTRY_VERIFY_WITH_TIMEOUT(backGroup->isActive() && backGroup->tolerance() == 50.0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(window->text(), QStringLiteral("50"), 5000);
        // A stop that should not happen gives no signal to wait for, so a wrong one gets time to
        // reach the drives.
        QTest::qWait(300);
        for (auto &drive : drives)
            QVERIFY(!receivedQuickStop(*drive)); // spread 20, within 50

        // The middle drive goes from 1010 to 1080 while the lowest stays at 1000: a spread of 80,
        // above the edited 50 but below the original 100.
        drives[1]->setParameter(Position, 1080);
        QTRY_COMPARE_WITH_TIMEOUT(backGroup->delta(), 80.0, 10000);
        for (auto &drive : drives)
            QTRY_VERIFY_WITH_TIMEOUT(receivedQuickStop(*drive), 10000);
    }
};

// The editors are widgets and need the QApplication this macro creates; the guiless variant would
// not do.
QTEST_MAIN(ScenicGroupEditorsPeersTest)
#include "tst_scenicgroupeditors_peers.moc"
