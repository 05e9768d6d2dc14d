// test-labels: integration
// test-timeout: 180
#include <QtTest>

#include "comms/mediaserver.h"
#include "core/appproperties.h"
#include "core/realtimescheduling.h"
#include "framework/trackingpeer.h"
#include "framework/trackingshow.h"
#include "motion/device.h"
#include "motion/items.h"

#include <QMutex>
#include <QNetworkDatagram>
#include <QPointer>
#include <QSettings>
#include <QUdpSocket>

#include <atomic>

#include <pthread.h>
#include <sched.h>

// The tracking sender: its settings, its emitter rule, its pace and INFO
// rhythm, its stop, and its packets as the independent Python reader sees
// them.
namespace {

// A loopback address, so that infoRhythm can bind its own receiver to it.
const QString Destination = QStringLiteral("127.0.18.20");

// Collects the sender thread's send reports.
struct SendLog
{
    // The observer appends on the sender's thread while the test reads on its own, so each access
    // to times takes this lock.
    QMutex mutex;
    QList<qint64> times;

    // The returned function keeps a pointer to this log. Declare the log before the server, so
    // that it is destroyed after it.
    MediaServer::SendObserver observer()
    {
        return [this](qint64 time, int) {
            QMutexLocker locker(&mutex);
            times.append(time);
        };
    }
    int count()
    {
        QMutexLocker locker(&mutex);
        return times.size();
    }
    // Returns a copy, so the caller can walk through the times while the sender goes on adding to
    // them.
    QList<qint64> snapshot()
    {
        QMutexLocker locker(&mutex);
        return times;
    }
};

// Call it before constructing a MediaServer, which takes its destination from the settings. No
// emitter is stored, so the sender starts switched off.
void storeDestination(quint16 port)
{
    QSettings settings = AppProperties::appSettings();
    settings.setValue(QStringLiteral("mediaserver/ipaddress"), Destination);
    settings.setValue(QStringLiteral("mediaserver/port"), port);
}

} // namespace

// Most tests store settings, construct a MediaServer, which runs its own thread, and then call
// setEmitter to start the sending. As the emitter is off after init(), there is time to install an
// observer or bind a receiver before the first packet. Settings and send counter are shared by the
// whole process.
class MediaServerTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Both would otherwise carry over from one test to the next: stored keys would hide the
        // defaults, and a leftover counter would shift the place of the INFO packet.
        AppProperties::appSettings().clear();
        MediaServer::setSendCounter(0);
    }

    void freshSettings()
    {
        SendLog log;
        MediaServer server(nullptr, false, nullptr);
        server.setSendObserver(log.observer());
        QCOMPARE(server.protocol(), 1);
        QCOMPARE(server.emitter(), 0);
        QCOMPARE(server.ipAddress(), QStringLiteral("236.10.10.10"));
        QCOMPARE(server.port(), 56565);
        // The constructor writes the default address and port back to the settings, but leaves the
        // emitter key absent.
        QSettings settings = AppProperties::appSettings();
        QCOMPARE(settings.value(QStringLiteral("mediaserver/ipaddress")).toString(),
                 QStringLiteral("236.10.10.10"));
        QCOMPARE(settings.value(QStringLiteral("mediaserver/port")).toInt(), 56565);
        QVERIFY(!settings.contains(QStringLiteral("mediaserver/emitter")));
        // With the emitter off there must be no send at all, so a fixed wait is needed here and
        // not a wait for a condition.
        QTest::qWait(200);
        QCOMPARE(log.count(), 0);
    }

    void storedKeys_data()
    {
        // Whatever protocol is stored, the sender starts on PosiStageNet. An emitter text it does
        // not know counts as off.
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("emitter");
        QTest::addColumn<int>("expectedEmitter");
        QTest::newRow("kinesys stored: still PosiStageNet") << "kinesys"
                                                            << "no-emitter" << 0;
        QTest::newRow("unknown emitter") << "posistagenet"
                                         << "everyone" << 0;
        QTest::newRow("server-app") << "none"
                                    << "server-app" << 1;
        QTest::newRow("client-app") << "none"
                                    << "client-app" << 2;
    }

    void storedKeys()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, emitter);
        QFETCH(int, expectedEmitter);
        storeDestination(51890);
        {
            // The block ends the life of this QSettings object, which writes its keys out, before
            // the sender is constructed.
            QSettings settings = AppProperties::appSettings();
            settings.setValue(QStringLiteral("mediaserver/protocol"), protocol);
            settings.setValue(QStringLiteral("mediaserver/emitter"), emitter);
        }
        MediaServer server(nullptr, true, nullptr); // a client sender: server-app leaves it idle
        QCOMPARE(server.protocol(), int(MediaServer::ProtocolPosiStageNet));
        QCOMPARE(server.emitter(), expectedEmitter);
        QCOMPARE(server.ipAddress(), Destination);
        QCOMPARE(server.port(), 51890);

        QSignalSpy changed(&server, &MediaServer::settingsChanged);
        // Protocol 0 is "none": setDefaults then leaves address and port as they were.
        server.setProtocol(0);
        server.setDefaults(); // none has no defaults
        QCOMPARE(server.ipAddress(), Destination);
        QCOMPARE(server.port(), 51890);
        // Protocol 2 is Kinesys, stored as "kinesys", with an address and port of its own as
        // defaults.
        server.setProtocol(2);
        server.setDefaults();
        QCOMPARE(server.ipAddress(), QStringLiteral("239.195.0.1"));
        QCOMPARE(server.port(), 6061);
        QCOMPARE(changed.size(), 4);
        QCOMPARE(changed.first().first().value<MediaServer *>(), &server);
        QCOMPARE(AppProperties::appSettings().value(QStringLiteral("mediaserver/protocol")).toString(),
                 QStringLiteral("kinesys"));
    }

    // Only the process the emitter names sends; a sender leaves its idle
    // sleep for a new emitter, and sends are more than 49 ms apart.
    void emitterDecidesWhoSends_data()
    {
        // A sender is active in two cases only: emitter 1 in the back end and emitter 2 in the
        // client program.
        QTest::addColumn<int>("emitter");
        QTest::addColumn<bool>("client");
        QTest::addColumn<bool>("sends");
        QTest::newRow("server-app, back end") << 1 << false << true;
        QTest::newRow("client-app, back end") << 2 << false << false;
        QTest::newRow("client-app, client program") << 2 << true << true;
        QTest::newRow("server-app, client program") << 1 << true << false;
        QTest::newRow("off") << 0 << false << false;
    }

    void emitterDecidesWhoSends()
    {
        QFETCH(int, emitter);
        QFETCH(bool, client);
        QFETCH(bool, sends);
        storeDestination(51890);
        TrackingShow show;
        show.addDevice(true);
        SendLog log;
        MediaServer server(show.items(), client, nullptr);
        server.setSendObserver(log.observer());
        // setEmitter must then wake a sleeping thread, which is the harder case.
        QTest::qWait(50); // let the loop reach its idle sleep
        server.setEmitter(emitter);
        if (!sends) {
            // Long enough for several sends at a spacing of about 50 ms, had the sender been
            // active.
            QTest::qWait(300);
            QCOMPARE(log.count(), 0);
            return;
        }
        // Four sends give three gaps to measure.
        QTRY_VERIFY_WITH_TIMEOUT(log.count() >= 4, 6000);
        const QList<qint64> times = log.snapshot();
        for (int i = 1; i < times.size(); ++i)
            QVERIFY2(times.at(i) - times.at(i - 1) > 49,
                     qPrintable(QString::number(times.at(i) - times.at(i - 1))));
    }

    // The sender holds the engine mutex for every copy: it runs with the
    // tracking sender's real-time priority where the process may have it,
    // and at normal priority otherwise.
    void sendsInRealTimeWherePermitted()
    {
        storeDestination(51890);
        TrackingShow show;
        show.addDevice(true);
        // No policy has the value -1, so it stands for "nothing reported yet".
        std::atomic_int policy{-1};
        std::atomic_int priority{-1};
        MediaServer server(show.items(), false, nullptr);
        // The observer runs on the sender's thread, so pthread_self() names that thread and not
        // the test's.
        server.setSendObserver([&](qint64, int) {
            int ownPolicy = -1;
            sched_param param = {};
            pthread_getschedparam(pthread_self(), &ownPolicy, &param);
            // The priority is stored before the policy because the test waits for the policy to
            // change. Once it sees a new policy, the priority is there too. In the other order it
            // could still read -1.
            priority = param.sched_priority;
            policy = ownPolicy;
        });
        server.setEmitter(MediaServer::ServerApp);
        QTRY_VERIFY_WITH_TIMEOUT(policy != -1, 6000);
        // The expected priority comes from the same plan the program uses, for what this process
        // is permitted. Zero means no real-time scheduling; the normal policy is still checked
        // before the test is skipped.
        const int expected = RealtimeScheduling::plan(RealtimeScheduling::ceiling()).trackingSender;
        if (expected == 0) {
            QCOMPARE(int(policy), SCHED_OTHER);
            QSKIP("this process may not use real-time scheduling");
        }
        QCOMPARE(int(policy), SCHED_FIFO);
        QCOMPARE(int(priority), expected);
        QVERIFY(RealtimeScheduling::granted(RealtimeScheduling::TrackingSender));
    }

    // INFO leads the 1001st send and then every 1001st, with the names as
    // they were shortly before; frame ids step by one across INFO and DATA;
    // a sender always starts on PosiStageNet.
    void infoRhythm()
    {
        storeDestination(51891);
        // A stored Kinesys choice does not outlive a start.
        AppProperties::appSettings().setValue(QStringLiteral("mediaserver/protocol"),
                                              QStringLiteral("kinesys"));
        QUdpSocket receiver;
        // Bound before the sender starts, so that the first datagram is caught and the positions
        // in the list are exact.
        QVERIFY(receiver.bind(QHostAddress(Destination), 51891));
        TrackingShow show;
        Device *device = show.addDevice(true);
        AppProperties props;
        props.setAppName(QStringLiteral("Desk 18"));
        const int before = MediaServer::NameLead;
        // Starts the counter NameLead sends short of the INFO, which saves waiting through about a
        // thousand sends.
        MediaServer::setSendCounter(MediaServer::InfoEvery - before);
        MediaServer server(show.items(), false, &props);
        // Renamed after the sender was constructed but before it is switched on, so the INFO
        // packet must carry the new name.
        device->setSetting(Device::Name, QStringLiteral("Renamed"), false);
        server.setEmitter(MediaServer::ServerApp);

        // The DATA packets before the INFO, then the INFO itself, the DATA of the same send and
        // one more DATA.
        const int expected = before + 3;
        QList<QByteArray> datagrams;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Takes everything pending on each try, since several datagrams may have come in
                // between two tries.
                while (receiver.hasPendingDatagrams())
                    datagrams.append(receiver.receiveDatagram().data());
                return datagrams.size() >= expected;
            }(),
            20000);
        server.setEmitter(MediaServer::NoEmitter);
        QString kinds;
        for (int i = 0; i < expected; ++i) {
            const char id = datagrams.at(i).at(0);
            kinds += id == 0x56 ? QLatin1Char('I') : id == 0x55 ? QLatin1Char('D') : QLatin1Char('?');
            // Byte 18 holds the frame id. It is 1 in the first datagram and goes up by one in
            // each, whether INFO or DATA.
            QCOMPARE(uchar(datagrams.at(i).at(18)), uchar(i + 1));
        }
        QCOMPARE(kinds, QString(before, QLatin1Char('D')) + QStringLiteral("IDD"));
        const QByteArray &info = datagrams.at(before);
        QVERIFY(info.contains("Desk 18"));
        QVERIFY(info.contains("Renamed"));
        // The counter has started again after the INFO.
        QVERIFY(MediaServer::sendCounter() < MediaServer::InfoEvery);
    }

    void pythonReaderAcceptsEveryDatagram()
    {
        {
            QSettings settings = AppProperties::appSettings();
            settings.setValue(QStringLiteral("mediaserver/ipaddress"), QStringLiteral("236.10.10.10"));
            settings.setValue(QStringLiteral("mediaserver/port"), 51892);
        }
        TrackingShow show;
        for (int i = 1; i <= 20; ++i)
            TrackingShow::setValues(show.addDevice(true), 100.0 * i, i, 0);
        // Replaces the first device's values with 2500 and 300, which must arrive as position 2.5
        // and speed 0.3, both divided by 1000.
        TrackingShow::setValues(show.items()->devices()->at(0), 2500, 300, 0);
        AppProperties props;
        // The name has a letter outside ASCII, so the comparison below also covers the text
        // encoding.
        props.setAppName(QStringLiteral("Bühne 18"));
        TrackingPeer reader;
        QString error;
        // The reader has to be listening before the sender starts, as the INFO comes with the very
        // first send.
        QVERIFY2(reader.startReader(QStringLiteral("236.10.10.10"), 51892, 6, 30, &error), qPrintable(error));
        // Makes the first send the 1001st, the one that INFO leads.
        MediaServer::setSendCounter(1000);
        MediaServer server(show.items(), false, &props);
        server.setEmitter(MediaServer::ServerApp);
        const QList<QJsonObject> results = reader.readerResults(&error);
        server.stop();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(results.size(), 6);

        QStringList kinds;
        for (int i = 0; i < results.size(); ++i) {
            const QJsonObject &r = results.at(i);
            QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
            kinds << r.value("type").toString();
            QCOMPARE(r.value("version").toArray(), (QJsonArray{2, 2}));
            // Each datagram has its own frame id, also the two parts of a split packet. The id is
            // one byte, so 255 is followed by 0.
            QCOMPARE(r.value("frame").toInt(), (results.first().value("frame").toInt() + i) % 256);
        }
        // Twenty trackers need two datagrams, 17 in the first and 3 in the second. Six datagrams
        // are therefore one INFO pair and two DATA pairs.
        QCOMPARE(kinds, (QStringList{"info", "info", "data", "data", "data", "data"}));
        QCOMPARE(results.at(0).value("system").toString(), QStringLiteral("Bühne 18"));
        QCOMPARE(results.at(0).value("trackers").toArray().size(), 17);
        QCOMPARE(results.at(1).value("trackers").toArray().at(2).toObject().value("name").toString(),
                 QStringLiteral("Device 20"));
        // The sizes fit 24 bytes plus 68 for each tracker: 24 + 17 * 68 = 1180 and 24 + 3 * 68 =
        // 228. A change to the fields of a tracker changes both numbers.
        QCOMPARE(results.at(2).value("size").toInt(), 1180);
        QCOMPARE(results.at(3).value("size").toInt(), 228);
        const QJsonObject first = results.at(2).value("trackers").toArray().at(0).toObject();
        QCOMPARE(first.value("id").toInt(), 1);
        QCOMPARE(first.value("pos").toArray(), (QJsonArray{0, 2.5, 0}));
        QCOMPARE(first.value("order").toArray(), (QJsonArray{"pos", "speed", "accel", "target"}));
        // Compared as float because 0.3f widened to double is not equal to the double 0.3.
        QCOMPARE(float(first.value("speed").toArray().at(1).toDouble()), 0.3f);
        QCOMPARE(results.at(3).value("trackers").toArray().at(2).toObject().value("id").toInt(), 20);
    }

    // stop() ends the idle loop at once, and the sender deletes itself.
    void stopReturnsAtOnce()
    {
        // Allocated without a matching delete, since the sender deletes itself after stop(). The
        // QPointer turns null when that happens.
        QPointer<MediaServer> server = new MediaServer(nullptr, false, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(server->isRunning(), 5000);
        QTest::qWait(100); // in its 5 s idle sleep by now
        // Has to be set up before stop(). The test also fails if this message never comes.
        QTest::ignoreMessage(QtDebugMsg, "@Media Bye");
        server->stop();
        // The limit of 3 s is shorter than the 5 s sleep, so a sender that slept to the end would
        // fail here.
        QTRY_VERIFY_WITH_TIMEOUT(server.isNull(), 3000);
    }
};

QTEST_GUILESS_MAIN(MediaServerTest)
#include "tst_mediaserver.moc"
