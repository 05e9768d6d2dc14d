// test-labels: integration
#include <QtTest>

#include "core/utils.h"
#include "framework/blackholelistener.h"
#include "framework/fakeiodevice.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "io/iomodbus.h"
#include "motion/items.h"

#include <QPointer>
#include <QThread>

#include <memory>

// End of life of back-end IO devices: removal never waits for the link.
class IOLifecycleTest : public QObject
{
    Q_OBJECT

    static IO *addDevice(Items &items, const QString &ip, quint16 port)
    {
        return items.appendIo(IO::fromJson(QJsonObject{{"name", "Rack"},
                                                       {"uuid", Utils::uuidToText(QUuid::createUuid())},
                                                       {"ip", ip},
                                                       {"port", port},
                                                       {"protocol", "modbus"}},
                                           false, &items));
    }

    // Waits until the link is inside its connection wait.
    static bool connecting(IOModbus *link)
    {
        QSignalSpy lines(link, &IOModbus::log);
        return lines.wait(5000);
    }

private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }

    void removeWhileConnecting()
    {
        BlackHoleListener hole(QStringLiteral("127.0.14.50"));
        QVERIFY(hole.isValid());
        Items items(false, nullptr, nullptr);
        IO *io = addDevice(items, hole.address(), hole.port());
        QPointer<IOModbus> link = io->modbusLink();
        QPointer<IO> device = io;
        QVERIFY(connecting(link));

        QElapsedTimer timer;
        timer.start();
        items.removeIo(io, false);
        QVERIFY2(timer.elapsed() < 100, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(items.ios()->isEmpty());
        // The link goes once its thread has finished, then the device.
        QTRY_VERIFY_WITH_TIMEOUT(link.isNull() && device.isNull(), 5000);
    }

    void clearWithUnreachableDevices()
    {
        BlackHoleListener hole(QStringLiteral("127.0.14.51"));
        QVERIFY(hole.isValid());
        Items items(false, nullptr, nullptr);
        QList<QPointer<IOModbus>> links;
        for (int i = 0; i < 5; ++i)
            links.append(addDevice(items, hole.address(), hole.port())->modbusLink());
        QVERIFY(connecting(links.last()));

        QElapsedTimer timer;
        timer.start();
        items.clear();
        QVERIFY2(timer.elapsed() < 100, qPrintable(QString::number(timer.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(links.begin(), links.end(), [](const QPointer<IOModbus> &l) { return l.isNull(); }),
            5000);
    }

    // A link released by a thread that ends at once (as the core worker
    // does after it deleted the back end) is still deleted, in the main
    // thread, once its own thread has finished.
    void releasedByAnEndingThread()
    {
        BlackHoleListener hole(QStringLiteral("127.0.14.53"));
        QVERIFY(hole.isValid());
        QPointer<IOModbus> link;
        std::unique_ptr<QThread> owner(QThread::create([&link, &hole] {
            auto *created = new IOModbus(nullptr, hole.address(), hole.port(), 1, 20);
            created->setActive(true);
            link = created;
            created->release(); // the owner ends without another event
        }));
        owner->start();
        QVERIFY(owner->wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(link.isNull(), 10000);
    }

    // The link's lines reach the show's internal log through the container.
    void linkLogReachesContainer()
    {
        FakeIoDevice fake(QStringLiteral("127.0.14.52"));
        QVERIFY(fake.start());
        Items items(false, nullptr, nullptr);
        QSignalSpy logs(&items, qOverload<QString, QString, QString>(&Items::log));
        addDevice(items, fake.address(), fake.port());
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(logs.begin(), logs.end(),
                                             [](const QList<QVariant> &line) {
                                                 return line.at(0) == "KX-NET" &&
                                                        line.at(1) == "IOModbus: 127.0.14.52" &&
                                                        line.at(2) == "Connected";
                                             }),
                                 10000);
    }
};

QTEST_GUILESS_MAIN(IOLifecycleTest)
#include "tst_iolifecycle.moc"
