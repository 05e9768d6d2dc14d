// test-labels: integration
// test-timeout: 180
#include <QtTest>

#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/appproperties.h"
#include "core/measurementlog.h"
#include "core/systemconfig.h"
#include "framework/influxdbserver.h"
#include "show/logger.h"

// The logger and the line protocol against a real InfluxDB 1.x server.
namespace {

// QSettings cannot be copied, so the object has to be built in the return statement itself, where
// C++17 needs no copy.
QSettings appSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, SystemConfig::organisationName(),
                     SystemConfig::applicationName());
}

// One text pair for the round trip. The two tag members differ only where the format cannot carry
// the value: a trailing backslash or a line break.
struct EdgeCase
{
    QString tag;         // written as a tag value
    QString expectedTag; // as the server reads it back
    QString text;        // written as a string field (read back unchanged)
};

} // namespace

class LoggerInfluxDbTest : public QObject
{
    Q_OBJECT
private slots:
    // One server process serves the whole class, and its data stays from test to test. A failure
    // here makes QtTest skip the tests. The database mine plays the user's own.
    void initTestCase()
    {
        QVERIFY2(m_influx.start(), qPrintable(m_influx.errorString()));
        QVERIFY2(m_influx.createDatabase("mine"), qPrintable(m_influx.errorString()));
    }

    void cleanupTestCase() { m_influx.stop(); }

    // The stored settings are emptied before a test creates its AppProperties, so a logging
    // address or name set earlier cannot carry over.
    void init()
    {
        appSettings().clear();
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void uptimeAndAppReachTheServer()
    {
        AppProperties props;
        // Blank, comma and equals sign all have a meaning in the line protocol, so this name
        // arrives whole only if the tag value is escaped.
        props.setAppName("Stage Left, Desk=1");
        Logger logger(nullptr, &props, nullptr, options());
        QCOMPARE(logger.defaultServerUrl().toString(),
                 QString("http://127.0.0.1:%1/write?db=brx").arg(m_influx.httpPort()));
        QTRY_COMPARE(logger.defaultPendingCount(), 2); // "App" and the first "Uptime"

        QSignalSpy handled(&logger, &Logger::measurementReplyHandled);
        logger.defaultUploadTick();
        QVERIFY(handled.wait(10000));
        // The second argument of the signal is the HTTP status. 204 means the server took the
        // batch, and only then may the queue be empty.
        QCOMPARE(handled.at(0).at(1).toInt(), 204);
        QCOMPARE(logger.defaultPendingCount(), 0);

        const QList<QJsonObject> uptime = m_influx.rows("SELECT * FROM \"Uptime\"");
        // The count of one needs this test to run before the others that upload, since they add
        // "Uptime" rows to the same database. QtTest keeps the order of declaration.
        QCOMPARE(uptime.size(), 1);
        QCOMPARE(uptime.at(0).value("Name").toString(), QStringLiteral("Stage Left, Desk=1"));
        QCOMPARE(uptime.at(0).value("App ID").toString(), props.appIdText());
        QVERIFY(uptime.at(0).value("Total").isDouble());
        QVERIFY(uptime.at(0).value("Session").isDouble());

        const QList<QJsonObject> app = m_influx.rows("SELECT * FROM \"App\"");
        QCOMPARE(app.size(), 1);
        QCOMPARE(app.at(0).value("Name").toString(), QStringLiteral("TARVEL"));
        QCOMPARE(app.at(0).value("Version").toString(), QStringLiteral("1.5.25"));
        QCOMPARE(app.at(0).value("Major").toDouble(), 1.0);
        QCOMPARE(app.at(0).value("Patch").toDouble(), 25.0);
    }

    void tarvelOnlyToTheUsersServer()
    {
        AppProperties props;
        // The database is part of the address, so the user's server is told apart from the default
        // one by its query, though both are the same process here.
        props.setCustomLoggingUrl(m_influx.url().toString() + "/write?db=mine");
        Logger logger(nullptr, &props, nullptr, options());
        QTRY_COMPARE(logger.defaultPendingCount(), 2);
        MeasurementLog own;
        own.measurement("TARVEL").tag("Name", "Pressure").tag("Unit", "bar").value(2.5);
        logger.processLog(&own);
        MeasurementLog indicator;
        indicator.measurement("Indicator").tag("Name", "Load").tag("Unit", "kg").value(0.5);
        logger.processLog(&indicator);

        QSignalSpy handled(&logger, &Logger::measurementReplyHandled);
        logger.defaultUploadTick();
        logger.customUploadTick();
        // One reply for each of the two ticks. Rows may be queried only after both, or a late
        // batch would pass for a missing one.
        QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 2, 10000);

        const QList<QJsonObject> mine = m_influx.rows("SELECT * FROM \"TARVEL\"", "mine");
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine.at(0).value("Name").toString(), QStringLiteral("Pressure"));
        QCOMPARE(mine.at(0).value("value").toDouble(), 2.5);
        // The App ID tag is added for the default server alone; the user's own rows stay as they
        // were made.
        QVERIFY(!mine.at(0).contains("App ID"));
        QVERIFY(m_influx.rows("SELECT * FROM \"Indicator\"", "mine").isEmpty());

        QVERIFY(m_influx.rows("SELECT * FROM \"TARVEL\"").isEmpty());
        const QList<QJsonObject> brx = m_influx.rows("SELECT * FROM \"Indicator\"");
        QCOMPARE(brx.size(), 1);
        QCOMPARE(brx.at(0).value("App ID").toString(), props.appIdText());
    }

    // Our writing of the format must agree with the server's reading.
    void lineProtocolEdgeCases()
    {
        // The position in this list goes out as the tag "Case" and finds the expected texts again
        // when the rows come back.
        const QList<EdgeCase> cases{
            {"plain", "plain", "plain"},
            {"a b,c=d", "a b,c=d", "a b,c=d"},
            {"say \"hi\"", "say \"hi\"", "say \"hi\""},
            {"\"quoted\"", "\"quoted\"", "\"quoted\""},
            {"C:\\shows\\a", "C:\\shows\\a", "C:\\shows\\a"},
            {"a\\ b", "a\\ b", "a\\ b"},
            {"a\\,b\\=c", "a\\,b\\=c", "a\\,b\\=c"},
            {"two\\\\,b", "two\\\\,b", "two\\\\,b"},
            // No tag value can end in a backslash: the run is left out.
            {"dir\\", "dir", "dir\\"},
            {"x\\\\", "x", "\\"},
            // Nor hold a line break: it is spelt out.
            {"line\nbreak", "line\\nbreak", "line\nbreak"},
            {"cr\r\nlf", "cr\\r\\nlf", "cr\r\nlf\r\n"},
            {"back\\\"quote", "back\\\"quote", "back\\\"quote"},
            {"Bühne ☂", "Bühne ☂", "Bühne ☂"},
            {"empty string", "empty string", ""},
        };
        MeasurementLog log;
        for (int i = 0; i < cases.size(); ++i) {
            log.measurement("Edge")
                .tag("Case", QString::number(i))
                .tag("T", cases.at(i).tag)
                .field("S", cases.at(i).text)
                .setTime(1000 + i);
        }
        // The same characters in the places of a measurement name, a tag key and field keys, each
        // of which has its own escaping.
        log.measurement("Edge Name, \"x\"=1")
            .tag("k=v \"t\"", "w")
            .field("a b,c=d\"e", 1)
            .field("f\\", 2)
            .setTime(5000);

        const QByteArray text = log.toLineProtocol(false);
        // Some string fields hold line feeds. A split at every line feed would give more than the
        // 15 cases and this extra line.
        QCOMPARE(Logger::splitLineProtocol(text).size(), cases.size() + 1);
        QByteArray answer;
        const int status = m_influx.write(text, &answer);
        QVERIFY2(status == 204, (QByteArray::number(status) + " " + answer).constData());

        const QList<QJsonObject> rows = m_influx.rows("SELECT * FROM \"Edge\"");
        QCOMPARE(rows.size(), cases.size());
        for (const QJsonObject &row : rows) {
            const int i = row.value("Case").toString().toInt();
            // The index comes from the server's answer, so its range is checked before it is used
            // on the list.
            QVERIFY(i >= 0 && i < cases.size());
            QCOMPARE(row.value("T").toString(), cases.at(i).expectedTag);
            QCOMPARE(row.value("S").toString(), cases.at(i).text);
        }

        // In the query the name is a quoted identifier, so its inner quotes are escaped with a
        // backslash.
        const QList<QJsonObject> named = m_influx.rows("SELECT * FROM \"Edge Name, \\\"x\\\"=1\"");
        QCOMPARE(named.size(), 1);
        QCOMPARE(named.at(0).value("k=v \"t\"").toString(), QStringLiteral("w"));
        QCOMPARE(named.at(0).value("a b,c=d\"e").toDouble(), 1.0);
        // A field key cannot end in a backslash either.
        QCOMPARE(named.at(0).value("f").toDouble(), 2.0);
    }

private:
    // The port is that of the running test server, which start() must have brought up before.
    // Timers stay off, so a batch leaves only on an upload tick.
    Logger::Options options() const
    {
        Logger::Options o;
        o.dataFolder = m_dir->path();
        o.defaultServerPort = m_influx.httpPort();
        o.startTimers = false;
        o.requestTimeoutMs = 10000;
        return o;
    }

    // Lives as long as the test object, while the folder below is renewed for each test.
    InfluxDbServer m_influx;
    QScopedPointer<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(LoggerInfluxDbTest)
#include "tst_logger_influxdb.moc"
