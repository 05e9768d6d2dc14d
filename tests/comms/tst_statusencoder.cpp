// test-labels: unit
#include <QtTest>

#include "comms/statusencoder.h"
#include "core/utils.h"

#include <QJsonArray>

namespace {
// A status of `devices` entries, every value different from the last call's.
QJsonObject deviceStatus(int devices, int round)
{
    QJsonArray array;
    for (int i = 0; i < devices; ++i) {
        array.append(QJsonObject{{"uuid", QString("{%1}").arg(i, 8, 10, QChar('0'))},
                                 {"position", round * 1000.25 + i / 3.0},
                                 {"speed", -i},
                                 {"status", "text with {_} in it"},
                                 {"info", QString::fromUtf8("\xc3\xa9t\xc3\xa9")}});
    }
    return QJsonObject{{"items", QJsonObject{{"devices", array}}}};
}
} // namespace

class StatusEncoderTest : public QObject
{
    Q_OBJECT
private slots:
    // The packets come back in the order of the calls, each the bytes the
    // synchronous framing gives for {"data": status}, from another thread.
    void packetsInOrderAndAsFramedInPlace()
    {
        StatusEncoder encoder;
        QList<QPair<quint64, QByteArray>> got;
        QList<QThread *> threads;
        connect(&encoder, &StatusEncoder::encoded, this, [&](quint64 build, const QByteArray &packet) {
            got.append({build, packet});
            threads.append(QThread::currentThread());
        });
        QList<QByteArray> expected;
        for (int round = 0; round < 40; ++round) {
            // Large and small ones mixed: a small one must not overtake.
            const QJsonObject status = deviceStatus(round % 2 ? 1 : 300, round);
            expected.append(Utils::jsonToPacket(QJsonObject{{"data", status}}));
            encoder.encode(quint64(round + 1), status);
        }
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), expected.size(), 30000);
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(got.at(i).first, quint64(i + 1));
            QCOMPARE(got.at(i).second, expected.at(i));
            QCOMPARE(threads.at(i), QThread::currentThread()); // delivered queued
        }
        // The separator inside a value is escaped, so each packet is one.
        QCOMPARE(got.first().second.count("{_} "), 1);
        QVERIFY(got.first().second.endsWith("{_} "));
    }

    // Deleted with work queued: the encoder's thread is stopped, so nothing
    // is emitted afterwards.
    void deletedWithWorkQueued()
    {
        QAtomicInt emitted;
        {
            StatusEncoder encoder;
            connect(
                &encoder, &StatusEncoder::encoded, this, [&] { emitted.ref(); }, Qt::DirectConnection);
            for (int round = 0; round < 20; ++round)
                encoder.encode(quint64(round + 1), deviceStatus(500, round));
        }
        const int atDeletion = emitted.loadAcquire();
        QTest::qWait(200);
        QCOMPARE(emitted.loadAcquire(), atDeletion);
    }
};

QTEST_GUILESS_MAIN(StatusEncoderTest)
#include "tst_statusencoder.moc"
