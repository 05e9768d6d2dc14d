/*
 * Feeds tracker samples straight into a TrackingHandler, with no network receiver, and checks
 * which IO device each sample is reported for. Every test gets a new back end and a handler
 * working on that back end's items. A spy on trackingSample shows the outcome, and the device list
 * shows whether a sample added a device. One test covers matching against an existing device, the
 * other covers discovery.
 */
#include <QtTest>

#include "app/trackinghandler.h"
#include "framework/backendshow.h"
#include "framework/testenv.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QTemporaryDir>

// Lets the tests read the device pointer back out of the QVariants that QSignalSpy stores.
Q_DECLARE_METATYPE(IO *)

// Samples of the position tracking receiver find their IO device.
class TrackingHandlerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }

    void init()
    {
        // QSignalSpy can record these argument types only once they are registered, so this comes
        // before any spy is made.
        qRegisterMetaType<IO *>();
        qRegisterMetaType<IO::TrackingData>();
        m_backEnd.reset(new BackEndShow(0, m_data.path()));
        // The handler is given the items of the back end, which therefore has to exist first;
        // cleanup() releases the two in the opposite order.
        m_handler.reset(new TrackingHandler(items(), nullptr));
    }
    void cleanup()
    {
        m_handler.reset();
        m_backEnd.reset();
    }

    void matchesAddressAndProtocol_data()
    {
        QTest::addColumn<QString>("deviceProtocol");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("mediaType");
        QTest::addColumn<bool>("matches");
        QTest::newRow("psn") << "mpr-psn"
                             << "127.0.23.9" << 0 << true;
        QTest::newRow("kinesys to a psn device") << "mpr-psn"
                                                 << "127.0.23.9" << 1 << false;
        QTest::newRow("kinesys") << "mpr-k"
                                 << "127.0.23.9" << 1 << true;
        QTest::newRow("wagon") << "mpr-dk"
                               << "127.0.23.9" << 2 << true;
        QTest::newRow("other address") << "mpr-psn"
                                       << "127.0.23.8" << 0 << false;
        // The address fits here, so only the media type, which has no protocol, can cause the
        // rejection.
        QTest::newRow("type out of range") << "mpr-psn"
                                           << "127.0.23.9" << 3 << false;
    }
    void matchesAddressAndProtocol()
    {
        QFETCH(QString, deviceProtocol);
        QFETCH(QString, sender);
        QFETCH(int, mediaType);
        QFETCH(bool, matches);
        IO *device = new IO(items(), "Tracker", false, "127.0.23.9", 0, QString());
        device->setInformation(IO::ColProtocol, deviceProtocol, false);
        items()->appendIo(device);
        QSignalSpy samples(m_handler.get(), &TrackingHandler::trackingSample);
        MediaClient::TrackerData data;
        // Fractions are cut toward zero: 1234.9 gives 1234 and -20.7 gives -20, where rounding
        // would give 1235 and -21. r lands in the last of the six values, and the two before it
        // stay 0.
        data.x = 1234.9f;
        data.y = -20.7f;
        data.z = 0.2f;
        data.r = -9000.5f;
        m_handler->newData(sender, 7, "desk", &data, MediaType(mediaType));
        QCOMPARE(samples.count(), matches ? 1 : 0);
        // Outside discovery an unmatched sample must not add a device, and a matched one must not
        // add a second.
        QCOMPARE(items()->ios()->size(), 1);
        if (!matches)
            return;
        QCOMPARE(samples.at(0).at(0).value<IO *>(), device);
        QCOMPARE(samples.at(0).at(1).toString(), QString("7"));
        QCOMPARE(samples.at(0).at(2).toInt(), 16);
        QCOMPARE(samples.at(0).at(3).value<IO::TrackingData>(),
                 (IO::TrackingData{{1234, -20, 0, 0, 0, -9000}}));
    }

    void discoveryCreatesOneDevicePerSender()
    {
        items()->discoverAll(false);
        QVERIFY(items()->isDiscovering());
        QSignalSpy samples(m_handler.get(), &TrackingHandler::trackingSample);
        MediaClient::TrackerData data;
        // Converting NaN to an integer is undefined in C++, so the handler has to catch it; the
        // sample is expected to carry 0.
        data.x = std::numeric_limits<float>::quiet_NaN(); // never trusted as a number
        m_handler->newData("127.0.0.1", 1, "desk", &data, MediaType(0));
        // A different tracker id from the same address has to reuse the device that the first
        // sample created.
        m_handler->newData("127.0.0.1", 2, "desk", &data, MediaType(0));
        QCOMPARE(items()->ios()->size(), 1);
        IO *found = items()->ios()->first();
        QCOMPARE(found->getInformation(IO::ColName).toString(), QString("Discovered - 127.0.0.1"));
        QCOMPARE(found->getInformation(IO::ColPort).toInt(), 0);
        QCOMPARE(found->getInformation(IO::ColProtocol).toString(), QString("mpr-psn"));
        // The sample that creates the device is reported too, not just the later one.
        QCOMPARE(samples.count(), 2);
        QCOMPARE(samples.at(1).at(0).value<IO *>(), found);
        QCOMPARE(samples.at(1).at(3).value<IO::TrackingData>()[0], 0);
    }

private:
    Items *items() const { return m_backEnd->show()->items(); }

    QTemporaryDir m_data;
    std::unique_ptr<BackEndShow> m_backEnd;
    std::unique_ptr<TrackingHandler> m_handler;
};

QTEST_GUILESS_MAIN(TrackingHandlerTest)
#include "tst_trackinghandler.moc"
