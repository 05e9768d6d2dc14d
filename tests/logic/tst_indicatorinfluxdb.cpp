// test-labels: integration
// test-timeout: 180
#include <QtTest>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/appproperties.h"
#include "core/showsettings.h"
#include "framework/influxdbserver.h"
#include "logic/indicator.h"
#include "logic/paneldisplay.h"
#include "show/logger.h"
#include "show/showdata.h"

// Indicator measurements through the show document and the logger to a real
// InfluxDB 1.x server, read back by query.
class IndicatorInfluxDbTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The server has to run before the database can be created in it. A failure here makes
        // QtTest skip the test functions, and the message carries the server's own error text.
        QVERIFY2(m_influx.start(), qPrintable(m_influx.errorString()));
        QVERIFY2(m_influx.createDatabase("mine"), qPrintable(m_influx.errorString()));
        QVERIFY(m_dir.isValid());
    }
    void cleanupTestCase() { m_influx.stop(); }

    // A display name with a comma, a blank and "=" arrives as one
    // measurement with that Name tag; "TARVEL" goes to the user's server.
    void measurementsReachTheServer()
    {
        AppProperties props;
        // The user's URL carries the write path and the database name itself, while the default
        // upload is only told a port through the options below.
        props.setCustomLoggingUrl(m_influx.url().toString() + "/write?db=mine");
        ShowData show(ShowData::BackEnd, QUuid::createUuid());
        show.showSettings()->setLogicModule(true, false);
        Logger::Options options;
        options.dataFolder = m_dir.path();
        options.defaultServerPort = m_influx.httpPort();
        // With the timers off, the two upload ticks called by hand below account for the two
        // replies that are counted.
        options.startTimers = false;
        options.requestTimeoutMs = 10000;
        Logger logger(&show, &props, nullptr, options);

        const QString name = QStringLiteral("Tank, level=1 north");
        Indicator *indicator = show.panelDisplay()->newIndicator(false);
        indicator->setDisplayName(name, false);
        indicator->setEnableDisplayName(true, false);
        indicator->setUnit("m3", false);
        indicator->setEnableUnit(true, false);
        indicator->setEnableRemoteLogging(true, false);
        indicator->setEnableCustomCloudLogging(true, false);

        indicator->inputNewValue(0); // the first value: no change
        indicator->logTick();
        indicator->inputNewValue(17);
        // 42 replaces 17 before the tick, so the tick logs one measurement with 42 and 17 never
        // reaches a server.
        indicator->inputNewValue(42);
        indicator->logTick();
        indicator->logTick(); // no change: nothing

        // The spy has to exist before the upload ticks, or a reply could be missed.
        QSignalSpy handled(&logger, &Logger::measurementReplyHandled);
        logger.defaultUploadTick();
        logger.customUploadTick();
        QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 2, 15000);
        // InfluxDB 1.x answers a successful write with 204, No Content.
        for (const QList<QVariant> &reply : handled)
            QCOMPARE(reply.at(1).toInt(), 204);

        const QList<QJsonObject> rows = m_influx.rows("SELECT * FROM \"Indicator\"");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).value("Name").toString(), name);
        QCOMPARE(rows.at(0).value("Unit").toString(), QStringLiteral("m3"));
        QCOMPARE(rows.at(0).value("value").toDouble(), 42.0);
        QCOMPARE(rows.at(0).value("App ID").toString(), props.appIdText());
        // In the line protocol a comma, a blank and "=" are separators, so an unescaped name would
        // be cut into pieces. Finding the row by the whole text shows that the tag was stored in
        // one piece.
        const QList<QJsonObject> byName =
            m_influx.rows("SELECT * FROM \"Indicator\" WHERE \"Name\" = 'Tank, level=1 north'");
        QCOMPARE(byName.size(), 1);

        const QList<QJsonObject> mine = m_influx.rows("SELECT * FROM \"TARVEL\"", "mine");
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine.at(0).value("Name").toString(), name);
        QCOMPARE(mine.at(0).value("value").toDouble(), 42.0);
        // Without a database name the query reads the default one, where the user's measurement
        // must not appear.
        QVERIFY(m_influx.rows("SELECT * FROM \"TARVEL\"").isEmpty());
    }

private:
    InfluxDbServer m_influx;
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(IndicatorInfluxDbTest)
#include "tst_indicatorinfluxdb.moc"
