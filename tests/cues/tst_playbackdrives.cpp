// test-labels: integration
#include <QtTest>

#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "framework/fakedrive.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/motionmodbus.h"
#include "show/showdata.h"

#include <memory>
#include <vector>

// A tree playback over two drives on libmodbus drive controllers
// (127.0.20.1 and .2): PLAY reaches the first drive as move registers,
// its reported arrival completes the cue and autorun plays the child on the
// second drive; an alarm there fails the cue and stops the playback.
class PlaybackDrivesTest : public QObject
{
    Q_OBJECT

    static quint16 reg(int parameter) { return FakeDrive::parameterRegister(parameter); }
    // Map 1 (port 502): status parameters and the command block.
    enum { Position = 2025, Alarm = 2028, CommandBlock = 7204 };
    // Written to the second drive's alarm parameter at the end of the test; being non-zero, it
    // differs from the cleared state.
    static constexpr qint32 kWarningAlarm = 0x10;

    // Searches every recorded write to the command block, so the move is found even when other
    // writes follow it. An empty write is skipped because last() needs at least one value.
    static bool movedTo(const FakeDrive &drive, int position)
    {
        for (const QVector<qint32> &w : drive.writesAt(reg(CommandBlock))) {
            if (!w.isEmpty() && w.last() == position) // decel, accel, speed, position
                return true;
        }
        return false;
    }

    // Held by pointer, so growth of the vector moves the pointers and leaves each running
    // FakeDrive at its address.
    std::vector<std::unique_ptr<FakeDrive>> m_drives;
    // Declared after m_drives, so when a failed check ends the test early the show is still
    // destroyed before the drives.
    std::unique_ptr<ShowData> m_show;

private slots:
    void initTestCase()
    {
        // Both settings are made before the test function runs, so they are in place before the
        // first Device exists.
        MotionModbus::setConnectPauseForTests(50);
        Engine::setStartDelayForTests(Engine::StepByHand);
    }

    void autorunAndAlarm()
    {
        QJsonArray devices;
        for (int i = 0; i < 2; ++i) {
            const QString ip = QStringLiteral("127.0.20.%1").arg(i + 1);
            m_drives.push_back(std::make_unique<FakeDrive>(ip));
            QVERIFY(m_drives.back()->start());
            // Both drives start at 0 and both targets are checked to be non-zero, so neither move
            // can count as arrived before the test writes the position.
            m_drives.back()->setParameter(Position, 0);
            // A temporary device that only supplies JSON; the devices that connect are the ones
            // the show builds from it in fromJson().
            Device source(nullptr, QStringLiteral("Hoist %1").arg(i + 1), true, nullptr, ip, 502, QString());
            devices.append(source.toJson());
        }
        m_show = std::make_unique<ShowData>(ShowData::BackEnd, QUuid::createUuid());
        m_show->fromJson(QJsonObject{{"items", QJsonObject{{"devices", devices}}}});
        const QList<Device *> list = *m_show->items()->devices();
        QCOMPARE(list.size(), 2);
        for (Device *device : list)
            QTRY_COMPARE_WITH_TIMEOUT(device->status(), int(Utils::StatusOK), 10000);

        SimpleCue *tree = m_show->simpleCue();
        Cue *a = tree->addCue(false, nullptr);
        Cue *b = tree->addCue(false, a);
        a->setAutorun(true, false);
        a->setDeviceTargetValue(list.at(0), Target::Position, 400, false);
        b->setDeviceTargetValue(list.at(1), Target::Position, 700, false);
        // Taken from the cue's target after setting it, so the comparison uses the value meant for
        // the drive and need not assume it equals 400.
        const int first = int(a->deviceTarget(list.at(0))->parameter(Target::Position));
        const int second = int(b->deviceTarget(list.at(1))->parameter(Target::Position));
        QVERIFY(first != 0 && second != 0);

        // Index 3 is the playback the messages call 4: the list counts from 0, the messages from
        // 1.
        Playback *pb = m_show->pbHolder()->playbacks().at(3);
        m_show->processMessageFromRemote("playback-set-master-cue",
                                         {{"playback", 4}, {"cueuuid", a->uuidText()}}, "operator");
        m_show->processMessageFromRemote("playback-play", {{"playback", 4}}, "operator");
        // Read without waiting: the play message must have taken effect before
        // processMessageFromRemote() returns.
        QCOMPARE(pb->status(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(movedTo(*m_drives[0], first), 10000);
        // The child must wait for its parent to complete, and the first drive still reports 0.
        QVERIFY(!movedTo(*m_drives[1], second));

        // The fake drive does not arrive by itself here; the test reports the target position in
        // its place.
        m_drives[0]->setParameter(Position, first);
        QTRY_COMPARE_WITH_TIMEOUT(a->status(), int(Cue::Completed), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(movedTo(*m_drives[1], second), 10000);
        QCOMPARE(b->status(), int(Cue::Triggered));
        QVERIFY(pb->history().join('\n').contains("Playing " + b->name()));

        m_drives[1]->setParameter(Alarm, kWarningAlarm);
        QTRY_COMPARE_WITH_TIMEOUT(b->status(), int(Cue::Interrupted), 10000);
        QCOMPARE(pb->status(), 2);
        // The interruption is the last entry but one, as one more entry follows it when the
        // playback stops.
        QCOMPARE(pb->history().value(pb->history().size() - 2), b->name() + " is interrupted");

        // The show goes first, so its devices are gone before the drives they talk to.
        m_show.reset();
        m_drives.clear();
    }
};

QTEST_GUILESS_MAIN(PlaybackDrivesTest)
#include "tst_playbackdrives.moc"
