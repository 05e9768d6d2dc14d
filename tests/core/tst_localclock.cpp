#include <QtTest>

#include "core/localclock.h"

#include <QDateTime>

#include <time.h>

namespace {

// Switches the process's zone; restores the one it found at destruction.
class ZoneScope
{
public:
    explicit ZoneScope(const QByteArray &zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
        // A minute none of the cases uses: the cache holds nothing of them.
        LocalClock::offsetAt(0);
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
        LocalClock::offsetAt(0);
    }

private:
    bool m_had;
    QByteArray m_old;
};

qint64 utcMs(const QString &isoUtc)
{
    const QDateTime at = QDateTime::fromString(isoUtc, Qt::ISODate);
    return at.isValid() ? at.toMSecsSinceEpoch() : 0;
}

} // namespace

// The cached local time of day against the C library's own reading of the
// zone, the one QTime::currentTime() gives.
class LocalClockTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists("/usr/share/zoneinfo/Europe/Berlin"))
            QSKIP("no zone files (tzdata)");
    }

    // Every few seconds, and off the whole second, from two minutes before
    // a change of the zone's offset to two minutes after it.
    void matchesAroundOffsetChanges_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("change"); // UTC
        QTest::newRow("Berlin, summer time begins") << QByteArray("Europe/Berlin") << "2026-03-29T01:00:00Z";
        QTest::newRow("Berlin, summer time ends") << QByteArray("Europe/Berlin") << "2026-10-25T01:00:00Z";
        QTest::newRow("New York, summer time ends")
            << QByteArray("America/New_York") << "2026-11-01T06:00:00Z";
        QTest::newRow("Lord Howe, half an hour back")
            << QByteArray("Australia/Lord_Howe") << "2026-04-04T15:00:00Z";
        QTest::newRow("Kathmandu, +05:45, over midnight")
            << QByteArray("Asia/Kathmandu") << "2026-06-30T18:15:00Z";
        QTest::newRow("Monrovia, a change off the minute")
            << QByteArray("Africa/Monrovia") << "1972-01-07T00:44:30Z";
        QTest::newRow("before the epoch") << QByteArray("Europe/Berlin") << "1969-12-31T22:59:00Z";
    }

    void matchesAroundOffsetChanges()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, change);
        ZoneScope scope(zone);
        const qint64 at = utcMs(change);
        QVERIFY(at != 0);
        for (qint64 ms = at - 120000; ms <= at + 120000; ms += 2999) {
            const QTime expected = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).time();
            QVERIFY2(LocalClock::timeAt(ms) == expected,
                     qPrintable(QString("%1 at %2 UTC ms: %3, not %4")
                                    .arg(QString(zone))
                                    .arg(ms)
                                    .arg(LocalClock::timeAt(ms).toString("HH:mm:ss.zzz"),
                                         expected.toString("HH:mm:ss.zzz"))));
        }
        // Each side again, now from a cache filled by the other side.
        for (qint64 ms : {at - 1, at, at - 1, at + 59999, at - 60000}) {
            QCOMPARE(LocalClock::timeAt(ms), QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).time());
            QCOMPARE(LocalClock::offsetAt(ms),
                     QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc());
        }
    }

    // A new zone is taken at the next minute; within the cached minute the
    // old offset stands.
    void newZoneFromTheNextMinute()
    {
        ZoneScope berlin("Europe/Berlin");
        const qint64 minute = utcMs("2026-07-01T10:00:00Z");
        QCOMPARE(LocalClock::timeAt(minute + 1000), QTime(12, 0, 1));
        qputenv("TZ", "Asia/Tokyo"); // undone by the scope
        tzset();
        QCOMPARE(LocalClock::timeAt(minute + 2000), QTime(12, 0, 2));
        QCOMPARE(LocalClock::timeAt(minute + 60000), QTime(19, 1, 0));
    }

    // Now, between two readings of QTime::currentTime().
    void currentTimeBetweenTwoReadings()
    {
        for (int i = 0; i < 100; ++i) {
            const QTime before = QTime::currentTime();
            const QTime now = LocalClock::currentTime();
            const QTime after = QTime::currentTime();
            if (after < before)
                continue; // midnight passed
            QVERIFY2(before <= now && now <= after,
                     qPrintable(before.toString("HH:mm:ss.zzz") + " " + now.toString("HH:mm:ss.zzz") + " " +
                                after.toString("HH:mm:ss.zzz")));
        }
    }
};

QTEST_GUILESS_MAIN(LocalClockTest)
#include "tst_localclock.moc"
