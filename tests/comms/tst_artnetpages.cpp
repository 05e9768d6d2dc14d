// test-labels: gui
#include <QtTest>

#include "comms/artdmxcommand.h"
#include "comms/artnetserver.h"
#include "comms/ui/artdmxcombowidget.h"
#include "comms/ui/artdmxcommandwidget.h"
#include "comms/ui/artdmxwidget.h"
#include "core/showsettings.h"
#include "framework/artnetpackets.h"
#include "motion/device.h"
#include "motion/items.h"

#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>

#include <atomic>

// The Art-Net pages in the GUI thread showing a receiver and command object
// that live in a worker thread, as in the back end: the form, the cells a
// channel or slot change rewrites, the go and stop texts, the rate label,
// and a screenshot of the page.
using ArtNetPackets::artDmx;

// The test body runs in the GUI thread, while the four heap objects belong to m_worker from the
// end of initTestCase() until cleanupTestCase() deletes them there. Packets therefore go in
// through send(), and results are read from the widgets' cells and labels, not from the objects.
class ArtNetPagesTest : public QObject
{
    Q_OBJECT

    QThread m_worker;
    // Atomic because the test writes it in the GUI thread while the receiver's clock reads it in
    // the worker.
    std::atomic<qint64> m_now{0};
    ArtNetServer *m_server = nullptr;
    ArtDMXCommand *m_command = nullptr;
    Items *m_items = nullptr;
    ShowSettings *m_settings = nullptr;

    // Runs fn in the worker thread and waits for it.
    template <typename Fn> void inWorker(Fn fn)
    {
        // The call is queued to the thread m_server lives in and blocks until fn returns. It needs
        // the worker's event loop running, and calling it from the worker itself would deadlock.
        // The GUI thread handles no events while it waits.
        QMetaObject::invokeMethod(m_server, fn, Qt::BlockingQueuedConnection);
    }
    void send(const QByteArray &datagram)
    {
        inWorker([this, datagram] { m_server->handleDatagram(datagram); });
    }
    static QString cell(QTableWidget *table, int row, int column)
    {
        // A cell without an item gives a null pointer; the marker text turns that into a readable
        // comparison failure.
        QTableWidgetItem *item = table->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }

private slots:
    void initTestCase()
    {
        // Set before the device is constructed; the factory answers with a default-constructed
        // Drivers for whichever device asks.
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
        m_settings = new ShowSettings;
        m_items = new Items(false, m_settings, nullptr);
        auto *device = new Device(m_items, "Hoist", false, m_settings, "127.0.19.250", 502, QString());
        // With limits 0 and 10000, the slot's 32-bit position scales over that range, which is
        // where the 5000 mm expected in pages() comes from.
        device->setSetting(Device::MinPosition, 0, false);
        device->setSetting(Device::MaxPosition, 10000, false);
        device->setSetting(Device::ArtDmxSlot, 1, false);
        m_items->appendDevice(device);
        // Port 0 is enough because the packets of this test go straight to handleDatagram().
        m_server = new ArtNetServer(nullptr, 0);
        m_server->setClock([this] { return m_now.load(); });
        m_command = new ArtDMXCommand(m_server, m_items);
        // Moved while the creating thread still owns them, since a QObject can only be pushed away
        // from its current thread. The casts give the initializer list one common element type.
        for (QObject *object : {static_cast<QObject *>(m_settings), static_cast<QObject *>(m_items),
                                static_cast<QObject *>(m_server), static_cast<QObject *>(m_command)})
            object->moveToThread(&m_worker);
        // The default run() of QThread enters an event loop, which inWorker() depends on.
        m_worker.start();
    }

    void cleanupTestCase()
    {
        // Deleted in the thread they live in, while its event loop still runs, and in reverse
        // order of construction: the command was built on the server and the items, and the items
        // on the settings.
        inWorker([this] {
            delete m_command;
            delete m_server;
            delete m_items;
            delete m_settings;
        });
        // A QThread must not be destroyed while it is running, so the loop is ended and the thread
        // waited for before the test object goes away.
        m_worker.quit();
        m_worker.wait();
    }

    void pages()
    {
        // A local, so the widgets are gone before cleanupTestCase() deletes the objects they show.
        ArtDMXComboWidget combo;
        combo.setArtNet(m_server, m_command);
        combo.resize(900, 500);
        QCOMPARE(combo.objectName(), QStringLiteral("ArtDMXComboWidget"));
        QCOMPARE(combo.windowTitle(), QStringLiteral("DMX Artnet"));
        auto *tabs = combo.findChild<QTabWidget *>("tabWidget");
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->tabText(0), QStringLiteral("DMX Incomming Values"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("DMX Commands"));
        auto *values = combo.findChild<ArtDMXWidget *>("receiver");
        auto *commands = combo.findChild<ArtDMXCommandWidget *>("commands");
        QVERIFY(values && commands);
        QCOMPARE(values->windowTitle(), QStringLiteral("ArtNet DMX Server"));
        QCOMPARE(commands->windowTitle(), QStringLiteral("ArtNet DMX Commands"));
        auto *valueTable = values->findChild<QTableWidget *>("tableWidget");
        auto *slotTable = commands->findChild<QTableWidget *>("tableWidget");
        auto *valueLabel = values->findChild<QLabel *>("label");
        auto *slotLabel = commands->findChild<QLabel *>("label");
        QVERIFY(valueTable && slotTable && valueLabel && slotLabel);
        QCOMPARE(valueTable->rowCount(), 512);
        QCOMPARE(valueTable->columnCount(), 16);
        // Headers count from 1 and the packet's Net field from 0, so column 3 is titled "Net 4"
        // and shows Net 3.
        QCOMPARE(valueTable->horizontalHeaderItem(3)->text(), QStringLiteral("Net 4"));
        QCOMPARE(cell(valueTable, 511, 15), QStringLiteral("0"));
        QCOMPARE(slotTable->rowCount(), 512);
        QCOMPARE(slotTable->columnCount(), 5);
        QCOMPARE(slotTable->horizontalHeaderItem(4)->text(), QStringLiteral("Command"));
        QCOMPARE(cell(slotTable, 0, 0), QStringLiteral("(0)"));
        QVERIFY(!(valueTable->item(0, 0)->flags() & (Qt::ItemIsEditable | Qt::ItemIsSelectable)));
        QCOMPARE(valueLabel->text(), QString());

        // Channel 1536 is Net 3, channel 0: first row, fourth column.
        send(artDmx(3, QByteArray(1, char(200))));
        // Polled with events running, because send() returns once the receiver has handled the
        // packet, which may be before the table is updated in this thread.
        QTRY_COMPARE_WITH_TIMEOUT(cell(valueTable, 0, 3), QStringLiteral("200"), 10000);
        QCOMPARE(cell(valueTable, 0, 2), QStringLiteral("0"));

        // Slot 1 moves the hoist; slot 2 is bound to nothing.
        const QByteArray move = QByteArray::fromHex("80000000"
                                                    "0000"
                                                    "0000"
                                                    "0000"
                                                    "FF"
                                                    "0000000000");
        // A slot takes 16 bytes, so this block fills channels 16 to 31 of the same packet and
        // appears in row 1.
        const QByteArray unbound = QByteArray::fromHex("00001388"
                                                       "0000"
                                                       "0000"
                                                       "0000"
                                                       "7F"
                                                       "0000000000");
        send(artDmx(0, move + unbound));
        QTRY_COMPARE_WITH_TIMEOUT(cell(slotTable, 0, 4), QStringLiteral("GO (255)"), 10000);
        // 0x80000000 is 2147483648, half of the 32-bit range, hence half of 10000 mm. The raw
        // value stands in brackets.
        QCOMPARE(cell(slotTable, 0, 0), QStringLiteral("5000 mm (2147483648)"));
        QCOMPARE(cell(slotTable, 0, 1), QStringLiteral("0 mm/s (0)"));
        QTRY_COMPARE_WITH_TIMEOUT(cell(slotTable, 1, 4), QStringLiteral("STOP (127)"), 10000);
        // The raw value is 0x1388, which is 5000, but with no device bound to the slot there is no
        // range to scale it to and the position reads 0 mm.
        QCOMPARE(cell(slotTable, 1, 0), QStringLiteral("0 mm (5000)"));

        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        const QString shot =
            QCoreApplication::applicationDirPath() + QStringLiteral("/artdmxcombowidget.png");
        QVERIFY(combo.grab().save(shot));

        // The watchdog stops the slot 1.4-1.5 s after the packet.
        QTRY_COMPARE_WITH_TIMEOUT(cell(slotTable, 0, 4), QStringLiteral("STOP (255)"), 10000);

        // The rate, on the receiver's clock: 40 packets at once, none a
        // second on (the earlier packets lie far behind).
        m_now = 10000;
        // All 40 packets carry the time 10000, and the clock then stands still, so the rate holds
        // at 40.0 until the label is read.
        for (int i = 0; i < 40; ++i)
            send(artDmx(5, QByteArray(1, char(i))));
        QTRY_COMPARE_WITH_TIMEOUT(valueLabel->text(), QStringLiteral("Receving: 40.0 pkg/s"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(slotLabel->text(), QStringLiteral("Receving: 40.0 pkg/s"), 10000);
        // The packets are now 10 s old, far outside the one-second window. The number is padded to
        // four characters, hence the two spaces before 0.0.
        m_now = 20000;
        QTRY_COMPARE_WITH_TIMEOUT(valueLabel->text(), QStringLiteral("Receving:  0.0 pkg/s"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(slotLabel->text(), QStringLiteral("Receving:  0.0 pkg/s"), 10000);
    }
};

// Widgets need a QApplication, which the guiless variant of this macro does not create.
QTEST_MAIN(ArtNetPagesTest)
#include "tst_artnetpages.moc"
