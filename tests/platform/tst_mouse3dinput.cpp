/*
 * Checks how raw 3D mouse reports become motion and key signals. Bytes written by send() cross a
 * socket pair to the HidRawFeeder, which passes them to the current Mouse3DInput; the signals of
 * that reader are collected in m_motions, m_keysDown and m_keysUp. init() builds a fresh reader
 * and feeder for each test and cleanup() removes them. Delivery needs the event loop, so tests
 * wait with QTRY_ macros or settle(), while elapsed time comes from m_now alone and stays exact.
 * timeToLive() also calls the reader directly, to act as a second device.
 */
#include "platform/mouse3d/hidrawfeeder.h"
#include "platform/mouse3d/mouse3dinput.h"

#include <QtTest>

#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// 3D mouse reports fed through the hidraw feeder from a datagram socket
// pair (one report per read, as a hidraw node delivers them), decoded by
// the current reader with its clock stepped by hand.
class TestMouse3DInput : public QObject
{
    Q_OBJECT

    int m_peer = -1;
    std::unique_ptr<HidRawFeeder> m_feeder;
    // Parent of the reader: resetting it deletes the reader, after which m_reader must not be used
    // until it is assigned again.
    std::unique_ptr<QObject> m_widget;
    Mouse3DInput *m_reader = nullptr;
    // Clock value in ms. It starts above 0 because lastInputTime() returns 0 once no device is
    // moving.
    quint32 m_now = 1000;
    QList<std::vector<float>> m_motions;
    QList<int> m_keysDown;
    QList<int> m_keysUp;

    // Builds a report as the id byte followed by 16-bit values, low byte first: -200 is 0xFF38 and
    // goes out as 38 FF. Three values give 7 bytes, six give 13.
    static QByteArray report(int id, std::initializer_list<qint16> values)
    {
        QByteArray r(1, char(id));
        for (qint16 v : values) {
            r.append(char(v & 0xff));
            r.append(char((v >> 8) & 0xff));
        }
        return r;
    }
    // Builds report 3: the id byte, then 32 button bits, low byte first, with button n in bit n-1.
    // Button 16 is 0x8000 and gives the bytes 03 00 80 00 00.
    static QByteArray buttons(quint32 set)
    {
        QByteArray r(1, char(3));
        for (int i = 0; i < 4; ++i)
            r.append(char((set >> (8 * i)) & 0xff));
        return r;
    }
    void send(const QByteArray &bytes)
    {
        QCOMPARE(::write(m_peer, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
    // Lets the feeder's notifier fire and read whatever was sent.
    void settle() { QTest::qWait(100); }
    // Constructing a reader also makes it the current one, so the order of construction decides
    // which reader the feeder serves. The clock lambda reads m_now at each call, so a test can
    // step time after the reader exists.
    Mouse3DInput *makeReader(QObject *owner)
    {
        auto *reader = new Mouse3DInput(owner);
        reader->setClock([this] { return m_now; });
        connect(reader, &Mouse3DInput::mouse3DMoving, this,
                [this](std::vector<float> &m) { m_motions << m; });
        connect(reader, &Mouse3DInput::On3dmouseKeyDown, this, [this](int key) { m_keysDown << key; });
        connect(reader, &Mouse3DInput::On3dmouseKeyUp, this, [this](int key) { m_keysUp << key; });
        return reader;
    }
    void startFeeder(quint16 vendor, quint16 product)
    {
        int fds[2];
        // SOCK_SEQPACKET keeps message boundaries. With a stream socket, two quick reports could
        // arrive merged in one read.
        QCOMPARE(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        // Overwrites the old descriptor, so a test that starts a second feeder closes m_peer
        // first.
        m_peer = fds[1];
        m_feeder.reset(new HidRawFeeder(fds[0], vendor, product, true));
    }

private slots:
    void init()
    {
        m_now = 1000;
        m_motions.clear();
        m_keysDown.clear();
        m_keysUp.clear();
        m_widget.reset(new QObject);
        m_reader = makeReader(m_widget.get());
        startFeeder(0x046D, 0xC627);
    }
    void cleanup()
    {
        // The feeder goes before its peer is closed, so it does not meet the hang-up as input.
        m_feeder.reset();
        if (m_peer >= 0)
            ::close(m_peer);
        m_peer = -1;
        m_widget.reset();
        // Deleting the owner must also clear the static current reader, or the next test would
        // begin with a stale pointer.
        QVERIFY(Mouse3DInput::current() == nullptr);
    }

    void longReportMovesAtOnce();
    void separateReportsMoveAfterRotation();
    void releaseSendsOneZeroMotion();
    void elapsedTime_data();
    void elapsedTime();
    void scaledExample();
    void buttonTables_data();
    void buttonTables();
    void buttonEvents();
    void shortReportIgnored_data();
    void shortReportIgnored();
    void otherVendorIgnored();
    void inactiveApplicationZeroes();
    void timeToLive();
    void lastCreatedReaderGetsMotion();
};

void TestMouse3DInput::longReportMovesAtOnce()
{
    send(report(1, {100, -200, 300, 10, 20, -30}));
    QTRY_COMPARE_WITH_TIMEOUT(m_motions.size(), 1, 10000);
    // First sample: 10 ms at low speed (2e-6 per count and ms).
    const std::vector<float> expected{100 * 2e-5f, -200 * 2e-5f, 300 * 2e-5f,
                                      10 * 2e-5f,  20 * 2e-5f,   -30 * 2e-5f};
    for (int i = 0; i < 6; ++i)
        QVERIFY(qAbs(m_motions.at(0)[i] - expected[i]) < 1e-7f);
    QCOMPARE(m_reader->lastInputTime(), 1000u);
    QCOMPARE(int(m_reader->devices().size()), 1);
}

void TestMouse3DInput::separateReportsMoveAfterRotation()
{
    send(report(1, {100, 0, 0}));
    settle();
    // Translation alone is held back; the rotation report that follows completes the sample.
    QCOMPARE(m_motions.size(), 0);
    m_now += 16;
    send(report(2, {0, 0, 50}));
    QTRY_COMPARE_WITH_TIMEOUT(m_motions.size(), 1, 10000);
    // The 16 ms between the two reports do not count, since no motion came before: 100 * 2e-6 * 10
    // = 0.002, not 0.0032.
    QVERIFY(qAbs(m_motions.at(0)[0] - 100 * 2e-5f) < 1e-7f); // first motion: 10 ms
    QVERIFY(qAbs(m_motions.at(0)[5] - 50 * 2e-5f) < 1e-7f);
}

void TestMouse3DInput::releaseSendsOneZeroMotion()
{
    send(report(1, {100, 0, 0, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(m_motions.size(), 1, 10000);
    m_now += 20;
    send(report(1, {0, 0, 0, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(m_motions.size(), 2, 10000);
    QCOMPARE(m_motions.at(1), std::vector<float>(6, 0.0f));
    QVERIFY(m_reader->devices().empty());
    QCOMPARE(m_reader->lastInputTime(), 0u);
    // Gives a second zero motion time to show up; the count below must stay at 2.
    settle();
    QCOMPARE(m_motions.size(), 2);
    // The next motion after a long pause uses 10 ms.
    m_now += 5000;
    send(report(1, {100, 0, 0, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(m_motions.size(), 3, 10000);
    QVERIFY(qAbs(m_motions.at(2)[0] - 100 * 2e-5f) < 1e-7f);
}

// Each row gives the clock at two samples and the ms that the second one must be scaled by.
void TestMouse3DInput::elapsedTime_data()
{
    QTest::addColumn<quint32>("first");
    QTest::addColumn<quint32>("second");
    QTest::addColumn<float>("elapsed");
    QTest::newRow("16 ms") << 1000u << 1016u << 16.f;
    QTest::newRow("same tick gives 1") << 1000u << 1000u << 1.f;
    QTest::newRow("500 ms kept") << 1000u << 1500u << 500.f;
    QTest::newRow("above 500 gives 10") << 1000u << 1501u << 10.f;
    // The distance counts, not the direction. A plain unsigned 980 - 1000 would wrap to
    // 4294967276, land above 500 and give 10 instead of 20.
    QTest::newRow("clock went back") << 1000u << 980u << 20.f;
}

void TestMouse3DInput::elapsedTime()
{
    QFETCH(quint32, first);
    QFETCH(quint32, second);
    QFETCH(float, elapsed);
    m_now = first;
    send(report(1, {1000, 0, 0, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(m_motions.size(), 1, 10000);
    m_now = second;
    send(report(1, {1000, 0, 0, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(m_motions.size(), 2, 10000);
    // For 16 ms this is 1000 * 2e-6 * 16 = 0.032. One ms is worth 0.002 here, far above the
    // tolerance, so an error of a single ms fails.
    QVERIFY(qAbs(m_motions.at(1)[0] - 1000 * 2e-6f * elapsed) < 1e-6f);
}

void TestMouse3DInput::scaledExample()
{
    send(report(1, {350, 0, 0, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(m_motions.size(), 1, 10000);
    m_now += 16;
    send(report(1, {350, 0, 0, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(m_motions.size(), 2, 10000);
    // 350 * 2e-6 * 16 = 0.0112.
    QVERIFY(qAbs(m_motions.at(1)[0] - 0.0112f) < 1e-6f);

    // Medium and high speed, and disabled rotation.
    Mouse3DParameters p;
    // High speed uses 3.2e-5 per count and ms, 16 times the low speed, so the same 350 counts over
    // 16 ms now give 0.1792.
    p.speed = Mouse3DParameters::High;
    p.rotationEnabled = false;
    m_reader->setParameters(p);
    m_now += 16;
    // The fourth value, 40, is a rotation and must come out as exactly 0 while the translation
    // still passes.
    send(report(1, {350, 0, 0, 40, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(m_motions.size(), 3, 10000);
    QVERIFY(qAbs(m_motions.at(2)[0] - 350 * 3.2e-5f * 16) < 1e-5f);
    QCOMPARE(m_motions.at(2)[3], 0.0f);
}

// The mapping depends on the product. On C625 button 3 gives 15 but button 20 gives 27, so it is
// not a fixed offset. A button past the end of a table gives 0, and a product without a table
// keeps the button number.
void TestMouse3DInput::buttonTables_data()
{
    QTest::addColumn<int>("product");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("C627 button 1") << 0xC627 << 1 << 13;
    QTest::newRow("C627 button 15") << 0xC627 << 15 << 27;
    QTest::newRow("C627 button 16 past end") << 0xC627 << 16 << 0;
    QTest::newRow("C625 button 3") << 0xC625 << 3 << 15;
    QTest::newRow("C625 button 20") << 0xC625 << 20 << 27;
    QTest::newRow("C625 button 21 past end") << 0xC625 << 21 << 0;
    QTest::newRow("other product button 5") << 0xC626 << 5 << 5;
}

void TestMouse3DInput::buttonTables()
{
    QFETCH(int, product);
    QFETCH(int, button);
    QFETCH(int, key);
    QCOMPARE(Mouse3DInput::hidToVirtualKey(quint16(product), button), key);
}

void TestMouse3DInput::buttonEvents()
{
    // Button 16 lies past the end of the C627 table and maps to 0, so only button 1 sends a key.
    send(buttons(0x1 | 0x8000)); // buttons 1 and 16
    QTRY_COMPARE_WITH_TIMEOUT(m_keysDown, (QList<int>{13}), 10000);
    send(buttons(0x8000)); // button 1 released
    QTRY_COMPARE_WITH_TIMEOUT(m_keysUp, (QList<int>{13}), 10000);
    // Button 16 is still held and keeps an entry here, although it never sent a key.
    QCOMPARE(int(m_reader->buttons().size()), 1);
    send(buttons(0));
    settle();
    QVERIFY(m_reader->buttons().empty());
    QCOMPARE(m_keysDown.size(), 1);
    QCOMPARE(m_motions.size(), 0);

    m_feeder.reset();
    ::close(m_peer);
    // A second accepted vendor, with a product that has no table: button 5 arrives as key 5. The
    // key list still holds the 13 from the first feeder.
    startFeeder(0x256F, 0x1234);
    send(buttons(0x10)); // button 5
    QTRY_COMPARE_WITH_TIMEOUT(m_keysDown, (QList<int>{13, 5}), 10000);
}

void TestMouse3DInput::shortReportIgnored_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // One id byte and two values already make 5 bytes. The other rows are cut short in the same
    // way: one value after the id, and a button report without its last byte.
    QTest::newRow("report 1, 5 bytes") << report(1, {100, 200}).left(5);
    QTest::newRow("report 2, 3 bytes") << report(2, {100});
    QTest::newRow("report 3, 4 bytes") << buttons(1).left(4);
}

void TestMouse3DInput::shortReportIgnored()
{
    QFETCH(QByteArray, bytes);
    // Must be set before the report is read. It also requires the warning: the test fails if the
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("shorter than its layout")));
    send(bytes);
    settle();
    QCOMPARE(m_motions.size(), 0);
    QCOMPARE(m_keysDown.size(), 0);
    QVERIFY(m_reader->devices().empty());
    QVERIFY(m_reader->buttons().empty());
    // The feeder goes on reading.
    send(report(1, {7, 0, 0, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(m_motions.size(), 1, 10000);
}

void TestMouse3DInput::otherVendorIgnored()
{
    m_feeder.reset();
    ::close(m_peer);
    // The product number is one the reader has a table for, so only the vendor can be the reason
    // for dropping these reports.
    startFeeder(0x1234, 0xC627);
    send(report(1, {100, 0, 0, 0, 0, 0}));
    send(buttons(1));
    // A signal that must not come cannot be waited for, hence the fixed pause before the counts
    // are checked.
    settle();
    QCOMPARE(m_motions.size(), 0);
    QCOMPARE(m_keysDown.size(), 0);
}

void TestMouse3DInput::inactiveApplicationZeroes()
{
    m_reader->setActiveCheck([] { return false; });
    send(report(1, {100, 50, 0, 0, 0, 0}));
    // The motion is not suppressed: one sample of zeros goes out, so a receiver stops moving, and
    // the device is forgotten as after a release.
    QTRY_COMPARE_WITH_TIMEOUT(m_motions.size(), 1, 10000);
    QCOMPARE(m_motions.at(0), std::vector<float>(6, 0.0f));
    QVERIFY(m_reader->devices().empty());
}

void TestMouse3DInput::timeToLive()
{
    // Device A (the feeder's) moves once; device B then sends samples:
    // A's entry lives five motion rounds (its own included), then sends
    // zeros once and leaves.
    send(report(1, {100, 0, 0, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(m_motions.size(), 1, 10000);
    const QByteArray b = report(1, {0, 9, 0, 0, 0, 0});
    for (int round = 1; round <= 3; ++round) {
        // Device 77 exists only through these direct calls, so processMotion() has to be called by
        // hand; on the feeder's path it is not. m_now stands still throughout, which shows that
        // the lifetime counts rounds and not ms.
        QVERIFY(m_reader->translateReport(false, 77, 0x046D, 0xC627, b));
        m_reader->processMotion();
    }
    // One motion from A and three from B. A is still listed but sends nothing in these rounds.
    QCOMPARE(m_motions.size(), 4); // B only
    QCOMPARE(int(m_reader->devices().size()), 2);
    QVERIFY(m_reader->translateReport(false, 77, 0x046D, 0xC627, b));
    m_reader->processMotion();
    QCOMPARE(int(m_reader->devices().size()), 1);
    QCOMPARE(m_motions.size(), 6);
    // The fifth round adds two motions, A's zeros and B's sample. Their order is left open, so the
    // zeros are counted over both.
    int zeros = 0;
    for (int i = 4; i < 6; ++i)
        zeros += m_motions.at(i) == std::vector<float>(6, 0.0f) ? 1 : 0;
    QCOMPARE(zeros, 1);
}

void TestMouse3DInput::lastCreatedReaderGetsMotion()
{
    QCOMPARE(Mouse3DInput::current(), m_reader);
    auto second = std::make_unique<QObject>();
    QList<std::vector<float>> secondMotions;
    auto *reader2 = new Mouse3DInput(second.get());
    reader2->setClock([this] { return m_now; });
    connect(reader2, &Mouse3DInput::mouse3DMoving, this, [&](std::vector<float> &m) { secondMotions << m; });
    QCOMPARE(Mouse3DInput::current(), reader2);
    send(report(1, {100, 0, 0, 0, 0, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(secondMotions.size(), 1, 10000);
    QCOMPARE(m_motions.size(), 0);
    second.reset();
    // The role does not fall back to m_reader, which is still alive; there is no current reader,
    // and the next report is dropped.
    QVERIFY(Mouse3DInput::current() == nullptr);
    send(report(1, {100, 0, 0, 0, 0, 0}));
    settle();
    QCOMPARE(m_motions.size(), 0);
    // The next construction makes its reader current again.
    m_widget.reset(new QObject);
    // Resetting m_widget deleted the old reader, so m_reader has to be assigned again.
    m_reader = makeReader(m_widget.get());
    QCOMPARE(Mouse3DInput::current(), m_reader);
}

QTEST_GUILESS_MAIN(TestMouse3DInput)
#include "tst_mouse3dinput.moc"
