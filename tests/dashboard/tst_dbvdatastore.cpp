/*
 * Feeds tagged raw words and integers into the sample store and checks what comes back as doubles,
 * windows and last samples. A parameter must be registered before its values count, and
 * registering it again starts it over. Sequence numbers run from 1024 and tie a sample to its
 * place in the order of appends, which lets the window tests predict the contents by arithmetic.
 * Each test that needs a store builds its own, so the tests share no state and can run in any
 * order.
 */
#include <QtTest>

#include "dashboard/dbvdatastore.h"
#include "dashboard/dbvsamplevalue.h"
#include "logic/indicatordatastore.h"

// The sample store: per-parameter windows of the newest 1024 samples, the
// two empty samples, and how a tagged value reads.
class DbvDataStoreTest : public QObject
{
    Q_OBJECT
private slots:
    void reading_data()
    {
        QTest::addColumn<quint32>("raw");
        QTest::addColumn<quint32>("tag");
        QTest::addColumn<double>("value"); // NaN: no valid value
        QTest::newRow("int8 0xFF") << 0xFFu << 0u << -1.0;
        QTest::newRow("uint8 0xFF") << 0xFFu << 1u << 255.0;
        // Tag 0 reads the low 8 bits alone: 0x1234567F is cut to 0x7F, which is 127.
        QTest::newRow("int8 high bits ignored") << 0x1234567Fu << 0u << 127.0;
        QTest::newRow("int16 0x8000") << 0x8000u << 2u << -32768.0;
        QTest::newRow("uint16 0xFFFF") << 0xFFFFFFFFu << 3u << 65535.0;
        QTest::newRow("int32 0xFFFFFFF9") << 0xFFFFFFF9u << 4u << -7.0;
        QTest::newRow("uint32 0xFFFFFFFF") << 0xFFFFFFFFu << 5u << 4294967295.0;
        QTest::newRow("float 0x40200000") << 0x40200000u << 6u << 2.5;
        // The expected value is the float widened to double. Pi written as a double differs from
        // it by about 9e-8, which is too much for QCOMPARE.
        QTest::newRow("float 0xC0490FDB") << 0xC0490FDBu << 6u << double(-3.14159274101257324f);
        QTest::newRow("tag 7") << 0x1u << 7u << qQNaN();
        QTest::newRow("tag 0xFFFFFFFF") << 0x0u << 0xFFFFFFFFu << qQNaN();
    }
    void reading()
    {
        QFETCH(quint32, raw);
        QFETCH(quint32, tag);
        QFETCH(double, value);
        const DbvSampleValue sample(raw, tag);
        QCOMPARE(sample.isValid(), !qIsNaN(value));
        if (qIsNaN(value))
            QVERIFY(qIsNaN(sample.toDouble()));
        else
            QCOMPARE(sample.toDouble(), value);
        // The indicators' 64-bit word is the same layout.
        QCOMPARE(DbvSampleValue::fromTagged(IndicatorDataStore::taggedValue(raw, tag)), sample);
        QCOMPARE(sample.tagged(), IndicatorDataStore::taggedValue(raw, tag));
    }

    void emptySamples()
    {
        DbvDataStore store;
        const QUuid known = store.addParameter(QUuid::createUuid());
        // The two empty samples differ in their type tag: an unknown parameter gives a UInt32
        // zero, a registered one without samples an Int8 zero. Sequence 0 marks both, as real
        // samples start at 1024.
        const DbvSample unknown = store.lastSample(QUuid::createUuid());
        QCOMPARE(unknown.sequence, 0.0);
        QCOMPARE(unknown.time, 0.0);
        QCOMPARE(unknown.value, DbvSampleValue(0, DbvSampleValue::UInt32));
        const DbvSample none = store.lastSample(known);
        QCOMPARE(none.sequence, 0.0);
        QCOMPARE(none.value, DbvSampleValue(0, DbvSampleValue::Int8));
        QVERIFY(store.history(QUuid::createUuid()).isEmpty());
        QCOMPARE(store.history(QUuid::createUuid()).nextSequence(), DbvDataBuffer::FirstSequence);
        QVERIFY(store.history(known).isEmpty());
    }

    void unregisteredStoresNothing()
    {
        DbvDataStore store;
        const QUuid uuid = QUuid::createUuid();
        store.addValue(uuid, 1, DbvSampleValue::fromInt32(1));
        QVERIFY(!store.contains(uuid));
        store.addParameter(uuid);
        store.addValue(uuid, 2, DbvSampleValue::fromInt32(2));
        store.removeParameter(uuid);
        store.removeParameter(uuid); // unknown: ignored
        store.addValue(uuid, 3, DbvSampleValue::fromInt32(3));
        store.addParameter(uuid);
        // The second value was stored while the parameter was registered, so an empty window here
        // shows that it did not outlive the removal.
        QVERIFY(store.history(uuid).isEmpty());
    }

    void window_data()
    {
        QTest::addColumn<int>("appends");
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("first");
        QTest::newRow("1") << 1 << 1 << 1024.0;
        QTest::newRow("1024") << 1024 << 1024 << 1024.0;
        // One sample too many pushes out the oldest: sequences 1024 to 2048 were given, 1025 to
        // 2048 remain. With 5000 appends the last sequence is 6023, so the window starts at 6023 -
        // 1023 = 5000.
        QTest::newRow("1025") << 1025 << 1024 << 1025.0;
        QTest::newRow("5000") << 5000 << 1024 << 5000.0;
    }
    void window()
    {
        QFETCH(int, appends);
        QFETCH(int, size);
        QFETCH(double, first);
        DbvDataStore store;
        const QUuid uuid = store.addParameter(QUuid::createUuid());
        // With 5000 appends the copy ends at sequence 3524, which the store has long dropped by
        // the end. The later check of its last sample therefore fails if the copy shares storage
        // that further appends overwrite.
        DbvDataBuffer held; // a reader's copy taken half-way
        for (int i = 0; i < appends; ++i) {
            store.addValue(uuid, i * 0.1, DbvSampleValue::fromInt32(i));
            if (i == appends / 2)
                held = store.history(uuid);
        }
        const DbvDataBuffer history = store.history(uuid);
        QCOMPARE(history.size(), size);
        QCOMPARE(history.at(0).sequence, first);
        QCOMPARE(history.nextSequence(), quint32(1024 + appends));
        QCOMPARE(store.lastSample(uuid).sequence, double(1024 + appends - 1));
        QCOMPARE(store.lastSample(uuid).value.toDouble(), double(appends - 1));
        double expected = first;
        for (const DbvSample &sample : history) {
            QCOMPARE(sample.sequence, expected);
            // Append number i gets sequence 1024 + i and value i, so this catches a window whose
            // sequences are right but whose values have slipped.
            QCOMPARE(sample.value.toDouble(), expected - 1024);
            expected += 1;
        }
        // The copy kept its samples.
        QCOMPARE(held.last().sequence, double(1024 + appends / 2));

        // Registered again: empty, sequence from 1024.
        store.addParameter(uuid);
        QVERIFY(store.history(uuid).isEmpty());
        store.addValue(uuid, 0, DbvSampleValue::fromInt32(9));
        QCOMPARE(store.lastSample(uuid).sequence, 1024.0);
    }

    void sortKey()
    {
        // A sample made from a key carries nothing but that key: its time is 0 and its value an
        // Int32 zero, unlike both empty samples above.
        const DbvSample sample = DbvSample::fromSortKey(7);
        QCOMPARE(sample.sortKey(), 7.0);
        QCOMPARE(sample.time, 0.0);
        QCOMPARE(sample.value, DbvSampleValue(0, DbvSampleValue::Int32));
    }
};

QTEST_GUILESS_MAIN(DbvDataStoreTest)
#include "tst_dbvdatastore.moc"
