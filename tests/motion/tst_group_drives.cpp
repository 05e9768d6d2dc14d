// test-labels: integration
#include <QtTest>

#include "core/utils.h"
#include "framework/fakedrive.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/motionmodbus.h"
#include "show/showdata.h"

#include <memory>
#include <vector>

// An active back-end group over three drives on libmodbus drive controllers
// (127.0.13.1 to .3): when the positions the drives report spread beyond the
// tolerance, or their summed load rises above the overload, every drive
// receives the quick stop, in member order.
class GroupDrivesTest : public QObject
{
    Q_OBJECT

    static quint16 reg(int parameter) { return quint16(((parameter - 1) & 0xFFFF) | 0x4000); }
    // Map 1 (port 502): status parameters and the command block.
    enum { Position = 2025, Load = 2030, CommandBlock = 7204 };

    // Walks the recorded requests in order and remembers whether the four zero operands
    // (parameters 7204 to 7207) were written. A stop word at 7208 counts only after them: zeros
    // and then 11 give true, 11 without earlier zeros gives false.
    static bool receivedQuickStop(const FakeDrive &drive)
    {
        bool operands = false, word = false;
        for (const FakeDrive::Received &r : drive.received()) {
            if (r.writeQuantity == 0)
                continue;
            if (r.writeAddress == reg(CommandBlock) && r.writeValues() == QVector<qint32>{0, 0, 0, 0})
                operands = true;
            if (r.writeAddress == reg(CommandBlock + 4) && !r.writeValues().isEmpty() &&
                r.writeValues().first() == 11)
                word = operands; // the stop word after the zero deceleration
        }
        return word;
    }

    // Index i belongs to Hoist i + 1. The group orders its members differently: its first member
    // is m_drives[2].
    std::vector<std::unique_ptr<FakeDrive>> m_drives;
    std::unique_ptr<ShowData> m_show;
    QList<Device *> m_devices;
    // Borrowed from m_show, like the entries of m_devices; valid only until cleanupTestCase()
    // resets the show.
    Group *m_group = nullptr;
    QStringList m_log; // "<from>: <data>" of the stop lines, in order

private slots:
    // Starts the drives, loads a show whose group is inactive, waits until the group's figures
    // cover all three drives and only then activates it, so that the tests begin with an active
    // group within its limits.
    void initTestCase()
    {
        MotionModbus::setConnectPauseForTests(50);
        Engine::setStartDelayForTests(Engine::StepByHand);
        QJsonArray devices;
        for (int i = 0; i < 3; ++i) {
            const QString ip = QStringLiteral("127.0.13.%1").arg(i + 1);
            m_drives.push_back(std::make_unique<FakeDrive>(ip));
            QVERIFY(m_drives.back()->start());
            // Positions 1000, 1020 and 1040 give a spread of 40, within the tolerance of 100; the
            // loads add up to 300.
            m_drives.back()->setParameter(Position, 1000 + 20 * i);
            m_drives.back()->setParameter(Load, 100);
            // A mirror builds no drivers, so the template opens nothing.
            Device source(nullptr, QStringLiteral("Hoist %1").arg(i + 1), true, nullptr, ip, 502, QString());
            devices.append(source.toJson());
        }
        const auto uuidAt = [&devices](int i) { return devices.at(i).toObject().value("uuid").toString(); };
        // Members in another order than the show's device list; inactive
        // while the drives come online one by one.
        const QJsonObject group{{"name", "Line"},
                                {"uuid", Utils::uuidToText(QUuid::createUuid())},
                                {"tolerance", 100},
                                {"overload", 9999},
                                {"underload", 0},
                                {"active", false},
                                {"devices", QJsonArray{uuidAt(2), uuidAt(0), uuidAt(1)}}};
        m_show = std::make_unique<ShowData>(ShowData::BackEnd, QUuid::createUuid());
        connect(m_show.get(), qOverload<QString, QString, QString>(&ShowData::log), this,
                [this](const QString &from, const QString &, const QString &data) {
                    // Everything else the show logs is left out, so that the tests can compare the
                    // whole list.
                    if (data == QLatin1String("Send Quick Stop Command") || from.startsWith("Group:"))
                        m_log << from + QStringLiteral(": ") + data;
                });
        m_show->fromJson(
            QJsonObject{{"items", QJsonObject{{"devices", devices}, {"groups", QJsonArray{group}}}}});
        QCOMPARE(m_show->items()->groups()->size(), 1);
        m_group = m_show->items()->groups()->first();
        m_devices = m_group->devices();
        QCOMPARE(m_devices.size(), 3);

        // A load of 300 needs the reports of all three drives (3 x 100), a spread of 40 those of
        // the outer two (1040 - 1000).
        QTRY_VERIFY_WITH_TIMEOUT(m_group->load() == 300 && m_group->delta() == 40 &&
                                     m_group->statusLevel() == Utils::StatusOK,
                                 10000);
        QCOMPARE(m_group->position(), 1020.0);
        // Sent the way a remote operator's command arrives. It takes effect within the call, so
        // isActive() is checked without waiting.
        m_show->processMessageFromRemote(
            "group-set-active", QJsonObject{{"uuid", Utils::uuidToText(m_group->uuid())}, {"active", true}},
            "operator");
        QVERIFY(m_group->isActive());
    }
    void cleanupTestCase()
    {
        m_show.reset(); // the devices with their links first
        m_drives.clear();
    }
    void init()
    {
        // Qt Test runs init() before each test function. Without this, receivedQuickStop() would
        // still find the stop of the test before. The drives' parameters are not reset.
        for (auto &drive : m_drives)
            drive->clearReceived();
        m_log.clear();
    }

    void spreadStopsEveryDrive()
    {
        // Hoist 2 moves from 1020 to 1500 while Hoist 1 stays at 1000: the spread becomes 500.
        m_drives[1]->setParameter(Position, 1500);
        QTRY_COMPARE_WITH_TIMEOUT(m_group->delta(), 500.0, 10000);
        for (auto &drive : m_drives)
            QTRY_VERIFY_WITH_TIMEOUT(receivedQuickStop(*drive), 10000);
        // The order 3, 1, 2 comes from the group's device list. The group logs its own line after
        // the stops of its members, and the exact comparison also rules out a second round.
        QCOMPARE(m_log, (QStringList{"Device: Hoist 3: Send Quick Stop Command",
                                     "Device: Hoist 1: Send Quick Stop Command",
                                     "Device: Hoist 2: Send Quick Stop Command",
                                     "Group: Line: Supervision Stop: spread 500 over tolerance 100"}));
    }

    // Hoist 2 still stands at 1500 when the spread test ran before, with the spread above the
    // tolerance. That adds no lines here, since the spread does not change.
    void overloadStopsEveryDrive()
    {
        // The summed load is 300, so the new limit of 500 is not exceeded yet.
        m_show->processMessageFromRemote(
            "group-set-overload",
            QJsonObject{{"uuid", Utils::uuidToText(m_group->uuid())}, {"overload", 500}}, "operator");
        QTest::qWait(200);
        QVERIFY(m_log.isEmpty()); // the load did not change
        // 100 + 100 + 400 = 600, above the overload of 500.
        m_drives[2]->setParameter(Load, 400);
        QTRY_COMPARE_WITH_TIMEOUT(m_group->load(), 600.0, 10000);
        for (auto &drive : m_drives)
            QTRY_VERIFY_WITH_TIMEOUT(receivedQuickStop(*drive), 10000);
        QCOMPARE(m_log.size(), 4);
        QCOMPARE(m_log.last(), QStringLiteral("Group: Line: Supervision Stop: load 600 over overload 500"));
    }
};

QTEST_GUILESS_MAIN(GroupDrivesTest)
#include "tst_group_drives.moc"
