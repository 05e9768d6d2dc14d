// test-timeout: 180
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/appproperties.h"
#include "core/systemconfig.h"
#include "framework/httpstub.h"
#include "framework/testenv.h"
#include "show/logger.h"

#include <memory>

// Measurement routing, uploads and measurement files, against the local
// HTTP stub.
namespace {

// Built in the return statement because a QSettings cannot be copied.
QSettings appSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, SystemConfig::organisationName(),
                     SystemConfig::applicationName());
}

// An unreadable file gives empty bytes, which then hold no line.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as a failure too. The file is closed on return, so a logger started
// afterwards finds it complete.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The name decides the route: "TARVEL" waits for the user's server, other names for the default
// one. The value also shifts the time, so probes of one name and different values stay distinct.
void addProbe(Logger &logger, const QString &name, int value)
{
    MeasurementLog probe;
    probe.measurement(name).tag("Name", "Probe").field("value", value).setTime(1000 + value);
    logger.processLog(&probe);
}

// A delay keeps the request open long enough for a test to add measurements while the batch is on
// its way.
HttpStub::Response answer(int status, const QByteArray &body = QByteArray(), int delayMs = 0)
{
    HttpStub::Response r;
    r.status = status;
    r.body = body;
    r.delayMs = delayMs;
    return r;
}

// Line-protocol lines of size bytes in all, each with a string value that
// holds a line break; numbered so that each is unique.
QByteArray storedText(qint64 size)
{
    // Without this return the padded first line would be written even for size 0.
    if (size == 0)
        return QByteArray();
    // The number has a fixed width of 8 digits, so lines of equal padding have equal length and
    // the size can be worked out beforehand.
    const auto line = [](int i, int pad) {
        return "Big,Line=" + QByteArray::number(i).rightJustified(8, '0') + ",Pad=" + QByteArray(pad, 'p') +
               " value=1i,text=\"a\nb\" 1000\n";
    };
    // A line with 60 letters of padding has 108 bytes. For 10,000,000 bytes that makes 92,592
    // lines with 64 bytes over, which the first line takes as extra padding. A size other than 0
    // must be at least 108, as one line is written in any case.
    const int length = line(0, 60).size();
    const qint64 count = size / length;
    QByteArray text;
    text.reserve(int(size));
    text += line(0, 60 + int(size % length));
    for (int i = 1; i < count; ++i)
        text += line(i, 60);
    return text;
}

// The server error traces of the test's thread, with their message type.
QList<QPair<QtMsgType, QString>> g_serverErrors;
// The handler that was active before a test put in its own. It gets the messages passed on and is
// installed again at the end.
QtMessageHandler g_previousHandler = nullptr;

// Keeps only messages with one of the two phrases, in the order they come, and hands each message
// on so that the normal test output stays complete.
void recordServerErrors(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("Influx Server error")) ||
        message.contains(QLatin1String("log server")))
        g_serverErrors.append({type, message});
    g_previousHandler(type, context, message);
}

} // namespace

class LoggerUploadTest : public QObject
{
    Q_OBJECT
private slots:
    // The settings are cleared before AppProperties is created, and the stub listens before a test
    // builds a logger, as a logger may send stored files as soon as it starts.
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        appSettings().clear();
        m_props.reset(new AppProperties);
        m_props->setAppName("Stage Left");
        m_stub.reset(new HttpStub);
        QVERIFY(m_stub->listen());
    }

    // The loggers are local to the tests and are gone by now. That matters because they work with
    // a plain pointer to m_props.
    void cleanup()
    {
        m_stub.reset();
        m_props.reset();
    }

    void routingAndRequestForm()
    {
        // A second stub plays the user's server, so each side can be checked for what it must not
        // receive.
        HttpStub custom;
        QVERIFY(custom.listen());
        m_props->setCustomLoggingUrl(custom.url().toString() + "/write?db=mine&precision=ns");
        auto logger = makeLogger(m_stub->port());
        QCOMPARE(logger->defaultUploadInterval(), 30000);
        QCOMPARE(logger->customUploadInterval(), 5000);
        QTRY_COMPARE(logger->defaultPendingCount(), 2); // "App" and the first "Uptime"

        MeasurementLog indicator;
        indicator.measurement("Indicator").tag("Name", "Load").tag("Unit", "kg").value(0.5).setTime(1000);
        logger->processLog(&indicator);
        MeasurementLog own;
        own.measurement("TARVEL").tag("Name", "Pressure").tag("Unit", "bar").value(2.5).setTime(2000);
        logger->processLog(&own);
        // "App", "Uptime" and the indicator wait for the default server, the "TARVEL" measurement
        // for the user's.
        QCOMPARE(logger->defaultPendingCount(), 3);
        QCOMPARE(logger->customPendingCount(), 1);

        // Answers are queued before the ticks, so each request finds its own waiting.
        m_stub->enqueue(204, QByteArray());
        custom.enqueue(204, QByteArray());
        QSignalSpy handled(logger.get(), &Logger::measurementReplyHandled);
        logger->defaultUploadTick();
        logger->customUploadTick();
        QTRY_COMPARE(handled.count(), 2);

        const HttpStub::Request request = m_stub->requests().at(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/write?db=brx"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(!request.headers.contains("authorization"));
        const QByteArray id = m_props->appIdText().toUtf8();
        // The App ID goes behind the measurement's own tags, with the blank in its key escaped,
        // and the given time is sent unchanged.
        QVERIFY(request.body.contains("Indicator,Name=Load,Unit=kg,App\\ ID=" + id + " value=0.5 1000\n"));
        // "App" was queued first and leads the body: a batch keeps the order of arrival.
        QVERIFY(request.body.startsWith("App,Name=TARVEL,App\\ ID=" + id +
                                        " Major=1,Minor=5,Patch=25,Version=\"1.5.25\" "));
        QVERIFY(request.body.contains("\nUptime,Name=Stage\\ Left,App\\ ID=" + id + " Total="));
        QVERIFY(!request.body.contains("Pressure"));

        const HttpStub::Request mine = custom.requests().at(0);
        QCOMPARE(mine.path, QByteArray("/write?db=mine&precision=ns"));
        // Compared as a whole, which also shows that no App ID was added for the user's server.
        QCOMPARE(mine.body, QByteArray("TARVEL,Name=Pressure,Unit=bar value=2.5 2000\n"));

        // Nothing waiting: the ticks send nothing.
        QCOMPARE(logger->defaultPendingCount(), 0);
        QCOMPARE(logger->customPendingCount(), 0);
        logger->defaultUploadTick();
        logger->customUploadTick();
        QCOMPARE(m_stub->requestCount(), 1);
        QCOMPARE(custom.requestCount(), 1);
    }

    void customWithoutServerDropped_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("none") << "";
        QTest::newRow("not http") << "ftp://127.0.0.1:%1/write";
        QTest::newRow("no host") << "http://:%1/write";
    }

    void customWithoutServerDropped()
    {
        QFETCH(QString, url);
        // The stub's port is put into the unusable addresses, so a request sent in spite of them
        // would arrive where the spy looks. arg() is called only with a placeholder present, since
        // Qt warns otherwise.
        m_props->setCustomLoggingUrl(url.contains("%1") ? url.arg(m_stub->port()) : url);
        auto logger = makeLogger(TestEnv::freeTcpPort());
        addProbe(*logger, "TARVEL", 1);
        QCOMPARE(logger->customPendingCount(), 1);
        QSignalSpy received(m_stub.get(), &HttpStub::requestReceived);
        logger->customUploadTick();
        // With no usable address the batch is dropped at the tick and does not pile up.
        QCOMPARE(logger->customPendingCount(), 0);
        QVERIFY(!received.wait(300)); // nothing may arrive
    }

    void retryIntervals()
    {
        auto logger = makeLogger(m_stub->port());
        QTRY_COMPARE(logger->defaultPendingCount(), 2);
        QSignalSpy handled(logger.get(), &Logger::measurementReplyHandled);
        QSignalSpy received(m_stub.get(), &HttpStub::requestReceived);

        // Eleven arrive while the batch is on its way: they stay, and the
        // backlog makes the next tick come after 3 s.
        m_stub->enqueue(answer(204, QByteArray(), 300));
        logger->defaultUploadTick();
        // Waiting until the stub has the request makes sure that the batch is closed, so the
        // probes below are not part of it.
        QVERIFY(received.wait(5000));
        for (int i = 0; i < 11; ++i)
            addProbe(*logger, "Probe", i);
        QVERIFY(handled.wait(5000));
        // The two lines that were sent are removed, the eleven later ones are not.
        QCOMPARE(logger->defaultPendingCount(), 11);
        QCOMPARE(logger->defaultUploadInterval(), 3000);

        // An error keeps everything, stores it and waits 300 s.
        m_stub->enqueue(500, "{\"error\":\"overloaded\"}");
        logger->defaultUploadTick();
        QVERIFY(handled.wait(5000));
        QCOMPARE(logger->defaultPendingCount(), 11);
        QCOMPARE(logger->defaultUploadInterval(), 300000);
        QStringList stored = storedFiles();
        QCOMPARE(stored.size(), 1);
        // The file holds what waits in memory, line for line, as a copy and not as a move: the
        // pending count is still 11.
        QCOMPARE(Logger::splitLineProtocol(readAll(stored.at(0))).size(), 11);

        // A success with a body removes nothing.
        m_stub->enqueue(200, "{\"results\":[]}");
        logger->defaultUploadTick();
        QVERIFY(handled.wait(5000));
        QCOMPARE(logger->defaultPendingCount(), 11);
        // The server did answer, so the long pause ends; the eleven still waiting call for the
        // short interval.
        QCOMPARE(logger->defaultUploadInterval(), 3000);

        // Taken: nothing left in memory, and the stored copy goes too.
        m_stub->enqueue(204, QByteArray());
        logger->defaultUploadTick();
        QVERIFY(handled.wait(5000));
        QCOMPARE(logger->defaultPendingCount(), 0);
        QCOMPARE(logger->defaultUploadInterval(), 30000);
        QVERIFY(storedFiles().isEmpty());

        // Ten waiting after a success: 30 s.
        for (int i = 0; i < 10; ++i)
            addProbe(*logger, "Probe", i);
        m_stub->enqueue(answer(204, QByteArray(), 300));
        logger->defaultUploadTick();
        QVERIFY(received.wait(5000));
        for (int i = 0; i < 10; ++i)
            addProbe(*logger, "Late", i);
        QVERIFY(handled.wait(5000));
        // Ten is the edge: the short interval needs more than ten waiting, as the eleven above
        // had.
        QCOMPARE(logger->defaultPendingCount(), 10);
        QCOMPARE(logger->defaultUploadInterval(), 30000);

        // The user's server: 30 s after a failure, 5 s after a success.
        HttpStub custom;
        QVERIFY(custom.listen());
        m_props->setCustomLoggingUrl(custom.url().toString() + "/write");
        HttpStub::Response drop;
        // The connection is closed without an answer, which counts as a failure like an error
        // status.
        drop.action = HttpStub::Action::Close;
        custom.enqueue(drop);
        addProbe(*logger, "TARVEL", 1);
        logger->customUploadTick();
        QVERIFY(handled.wait(5000));
        QCOMPARE(logger->customUploadInterval(), 30000);
        QCOMPARE(logger->customPendingCount(), 0); // a failed batch is not sent again
        custom.enqueue(204, QByteArray());
        addProbe(*logger, "TARVEL", 2);
        logger->customUploadTick();
        QVERIFY(handled.wait(5000));
        QCOMPARE(logger->customUploadInterval(), 5000);
    }

    // A server that stays down is written once, not at every retry, as
    // what it means for the measurements; a new error, or one after the
    // server took a batch again, is written again. Every error keeps its
    // debug trace.
    void serverErrorWrittenOnceUntilItChanges()
    {
        auto logger = makeLogger(m_stub->port());
        QTRY_COMPARE(logger->defaultPendingCount(), 2);
        QSignalSpy handled(logger.get(), &Logger::measurementReplyHandled);
        g_serverErrors.clear();
        // Installed only after the start measurements are in, so the list holds nothing but the
        // traces of the replies below.
        g_previousHandler = qInstallMessageHandler(recordServerErrors);
        // One full exchange: queue the answer, tick, wait for the reply to be handled. It gives
        // false on a timeout and leaves the judgement to the caller, because a failed check here
        // would leave the handler installed.
        const auto reply = [&](int status) {
            m_stub->enqueue(status, status == 204 ? QByteArray() : QByteArray("{}"));
            logger->defaultUploadTick();
            return handled.wait(5000);
        };
        // The && chain stops at the first exchange that times out, so later ones do not add their
        // waits.
        const bool replied = reply(500) && reply(500) && reply(503) && reply(503) && reply(204);
        // The 204 emptied the queue, and an empty queue sends nothing; this probe gives the last
        // 500 something to refuse.
        addProbe(*logger, "Probe", 1);
        const bool repliedAgain = replied && reply(500);
        // Put back before the first check, as a failing QVERIFY returns at once.
        qInstallMessageHandler(g_previousHandler);
        QVERIFY(repliedAgain);

        // The number in the debug trace is Qt's error code, not the HTTP status; the status stands
        // in the info text.
        const QString internal =
            QStringLiteral("TARVEL Influx Server error: %1").arg(int(QNetworkReply::InternalServerError));
        const QString unavailable =
            QStringLiteral("TARVEL Influx Server error: %1").arg(int(QNetworkReply::ServiceUnavailableError));
        const QString kept = "; measurements are kept in " +
                             QDir::toNativeSeparators(m_dir->path() + "/measurements") +
                             " and sent when it answers";
        const QString where = QString("Logger: the log server at 127.0.0.1:%1 ").arg(m_stub->port());
        const QString refuses500 = where + "refuses the measurements (HTTP 500)" + kept;
        const QString refuses503 = where + "refuses the measurements (HTTP 503)" + kept;
        // In step with the replies: 500 gives trace and info, the second 500 a trace only, 503
        // again both, the second 503 a trace, 204 nothing, and the 500 after it both once more.
        const QList<QPair<QtMsgType, QString>> expected{{QtDebugMsg, internal},  {QtInfoMsg, refuses500},
                                                        {QtDebugMsg, internal},  {QtDebugMsg, unavailable},
                                                        {QtInfoMsg, refuses503}, {QtDebugMsg, unavailable},
                                                        {QtDebugMsg, internal},  {QtInfoMsg, refuses500}};
        QCOMPARE(g_serverErrors, expected);
    }

    // A log server that is not there (nothing listens at its port): the
    // trace of the error code, and once what it means.
    void serverThatDoesNotAnswerIsExplainedOnce()
    {
        // The port was free a moment ago and no one listens there, so the connection is refused at
        // once instead of running into the timeout.
        const quint16 port = TestEnv::freeTcpPort(QHostAddress::LocalHost);
        auto logger = makeLogger(port);
        QTRY_COMPARE(logger->defaultPendingCount(), 2);
        QSignalSpy handled(logger.get(), &Logger::measurementReplyHandled);
        g_serverErrors.clear();
        g_previousHandler = qInstallMessageHandler(recordServerErrors);
        logger->defaultUploadTick();
        bool replied = handled.wait(10000);
        logger->defaultUploadTick();
        // Both ticks must have been answered before the traces are compared; the first result is
        // carried along in replied.
        replied = replied && handled.wait(10000);
        qInstallMessageHandler(g_previousHandler);
        QVERIFY(replied);
        const QString refused =
            QStringLiteral("TARVEL Influx Server error: %1").arg(int(QNetworkReply::ConnectionRefusedError));
        const QString meaning =
            QString("Logger: the log server at 127.0.0.1:%1 does not answer; measurements "
                    "are kept in %2 and sent when it answers")
                .arg(port)
                .arg(QDir::toNativeSeparators(m_dir->path() + "/measurements"));
        // Two failures of the same kind: each leaves its trace, only the first explains it.
        const QList<QPair<QtMsgType, QString>> expected{
            {QtDebugMsg, refused}, {QtInfoMsg, meaning}, {QtDebugMsg, refused}};
        QCOMPARE(g_serverErrors, expected);
    }

    // No log server configured: nothing is sent and nothing is said; the
    // measurements are stored (at the latest when the logger goes).
    void noLogServerConfiguredSendsAndSaysNothing()
    {
        // The configuration is shared by the whole process, so it is saved here and set back
        // below, or later tests would run without a log server.
        const SystemConfig delivered = SystemConfig::global();
        SystemConfig none = delivered;
        QVERIFY(none.applyJson(R"({"log-server-host": ""})", "test"));
        SystemConfig::setGlobal(none);
        g_serverErrors.clear();
        g_previousHandler = qInstallMessageHandler(recordServerErrors);
        {
            // The logger is created after the changed configuration is in force and destroyed
            // before the old one returns, so it sees only the changed one.
            auto logger = makeLogger(m_stub->port());
            QTRY_COMPARE(logger->defaultPendingCount(), 2);
            QVERIFY(logger->defaultServerUrl().isEmpty());
            logger->defaultUploadTick();
            logger->uploadMeasurementFiles();
            // Gives the event loop time to deliver a request, should one have been sent after all.
            QTest::qWait(200);
        }
        qInstallMessageHandler(g_previousHandler);
        SystemConfig::setGlobal(delivered);
        QCOMPARE(m_stub->requestCount(), 0);
        QCOMPARE(g_serverErrors, (QList<QPair<QtMsgType, QString>>{}));
        QCOMPARE(storedFiles().size(), 1);
    }

    void malformedBatchSetAside()
    {
        auto logger = makeLogger(m_stub->port());
        QTRY_COMPARE(logger->defaultPendingCount(), 2);
        QSignalSpy handled(logger.get(), &Logger::measurementReplyHandled);
        m_stub->enqueue(400, "{\"error\":\"unable to parse\"}");
        logger->defaultUploadTick();
        QVERIFY(handled.wait(5000));
        // A 400 means that the server cannot read these lines, and the same bytes would fail
        // again. The batch leaves the queue, and the interval stays at 30 s because the server
        // itself is working.
        QCOMPARE(logger->defaultPendingCount(), 0);
        QCOMPARE(logger->defaultUploadInterval(), 30000);
        const QStringList rejected = QDir(logger->rejectedFolder()).entryList({"*.kxlog"}, QDir::Files);
        QCOMPARE(rejected.size(), 1);
        // The set-aside file holds exactly the bytes that were refused.
        QCOMPARE(readAll(logger->rejectedFolder() + "/" + rejected.at(0)), m_stub->requests().at(0).body);

        // Not retried; the next batch holds only what came after.
        logger->defaultUploadTick();
        QCOMPARE(m_stub->requestCount(), 1);
        addProbe(*logger, "Probe", 7);
        m_stub->enqueue(204, QByteArray());
        logger->defaultUploadTick();
        QVERIFY(handled.wait(5000));
        // One line feed is one line: the refused batch is not mixed into the new one.
        QCOMPARE(m_stub->requests().at(1).body.count('\n'), 1);
        QVERIFY(m_stub->requests().at(1).body.startsWith("Probe,"));
    }

    void storedWhenUnreachableAndSentAtNextStart()
    {
        // The first logger gets a port where nothing listens; the stub is kept for the second.
        const quint16 closed = TestEnv::freeTcpPort();
        {
            auto logger = makeLogger(closed);
            QTRY_COMPARE(logger->defaultPendingCount(), 2);
            addProbe(*logger, "Probe", 1);
            QSignalSpy handled(logger.get(), &Logger::measurementReplyHandled);
            logger->defaultUploadTick();
            QVERIFY(handled.wait(5000));
            // Status 0 stands for no HTTP answer at all.
            QCOMPARE(handled.at(0).at(1).toInt(), 0);
            QCOMPARE(logger->defaultUploadInterval(), 300000);
            QCOMPARE(logger->defaultPendingCount(), 3);
            QCOMPARE(storedFiles().size(), 1);
        } // stopping adds a last "Uptime" and stores everything

        const QStringList stored = storedFiles();
        // Still one file: storing at the end replaced the earlier copy, otherwise the first three
        // lines would be on disk twice.
        QCOMPARE(stored.size(), 1);
        const QByteArray text = readAll(stored.at(0));
        const QList<QByteArray> lines = Logger::splitLineProtocol(text);
        // "App", the first "Uptime", the probe and the last "Uptime".
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.last().startsWith("Uptime,Name=Stage\\ Left,"));

        // The next start sends the file; the periodic upload waits for it.
        m_stub->enqueue(answer(204, QByteArray(), 300));
        QSignalSpy received(m_stub.get(), &HttpStub::requestReceived);
        auto next = makeLogger(m_stub->port());
        QSignalSpy handled(next.get(), &Logger::measurementReplyHandled);
        // The file is already on its way when the constructor returns, before the event loop has
        // run.
        QCOMPARE(next->uploadingFile(), stored.at(0));
        QVERIFY(received.wait(5000));
        next->defaultUploadTick();
        QVERIFY(handled.wait(5000));
        // The file is sent byte for byte and deleted only after the 204. This tick sent no batch
        // of its own, which the request count below confirms.
        QCOMPARE(m_stub->requests().at(0).body, text);
        QVERIFY(!QFile::exists(stored.at(0)));
        QVERIFY(next->uploadingFile().isEmpty());
        QCOMPARE(m_stub->requestCount(), 1);
    }

    void failedFileDoesNotStopLaterUploads()
    {
        const QString folder = m_dir->path() + "/measurements";
        QVERIFY(QDir().mkpath(folder));
        // The name carries the time, and files are taken in name order, so a goes before b.
        const QString a = folder + "/2020-01-01_00-00-00.kxlog";
        const QString b = folder + "/2020-01-01_00-00-01.kxlog";
        QVERIFY(writeFile(a, "A,k=v f=1 1\n"));
        QVERIFY(writeFile(b, "B,k=v f=1 2\n"));
        m_stub->enqueue(500, QByteArray());                      // a, first attempt
        m_stub->enqueue(204, QByteArray());                      // the periodic batch
        m_stub->enqueue(400, "{\"error\":\"unable to parse\"}"); // a again: set aside
        m_stub->enqueue(204, QByteArray());                      // b

        auto logger = makeLogger(m_stub->port());
        QSignalSpy handled(logger.get(), &Logger::measurementReplyHandled);
        QTRY_COMPARE(logger->defaultPendingCount(), 2);
        // One reply and then a pause: the error on a ends this round, and b is not tried.
        QTRY_COMPARE(handled.count(), 1);
        QVERIFY(logger->uploadingFile().isEmpty());
        QVERIFY(QFile::exists(a));
        logger->defaultUploadTick();
        // The one tick leads to three more replies. Once its batch is taken, the stored files get
        // their turn again, and the refused a no longer holds up b.
        QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 4, 10000);

        QStringList bodies;
        for (const HttpStub::Request &r : m_stub->requests())
            bodies.append(QString::fromUtf8(r.body.left(2)));
        // The first two bytes tell the requests apart: "A," and "B," are the files, "Ap" is the
        // batch that begins with "App".
        QCOMPARE(bodies, (QStringList{"A,", "Ap", "A,", "B,"}));
        QVERIFY(storedFiles().isEmpty());
        QCOMPARE(QDir(logger->rejectedFolder()).entryList({"*.kxlog"}, QDir::Files),
                 QStringList{"2020-01-01_00-00-00.kxlog"});
        QCOMPARE(m_stub->requestCount(), 4);
    }

    void storedFileSizes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        // This size and the next lie on either side of the limit for sending a file whole.
        QTest::newRow("10,000,000 bytes") << qint64(10000000);
        QTest::newRow("10,000,001 bytes") << qint64(10000001);
    }

    void storedFileSizes()
    {
        QFETCH(qint64, size);
        const QString folder = m_dir->path() + "/measurements";
        QVERIFY(QDir().mkpath(folder));
        const QString name = "2020-01-01_00-00-00.kxlog";
        const QByteArray text = storedText(size);
        QCOMPARE(qint64(text.size()), size);
        QVERIFY(writeFile(folder + "/" + name, text));
        // Raised above the largest body of this test, so that the stub does not turn it down.
        m_stub->setMaxRequestBytes(12000000);
        m_stub->setDefaultResponse(answer(204));

        auto logger = makeLogger(m_stub->port());
        QSignalSpy handled(logger.get(), &Logger::measurementReplyHandled);
        if (size == 0) {
            // An empty file is removed during construction and leads to no request.
            QVERIFY(storedFiles().isEmpty());
            QVERIFY(logger->uploadingFile().isEmpty());
            QSignalSpy received(m_stub.get(), &HttpStub::requestReceived);
            QVERIFY(!received.wait(300));
            return;
        }
        if (size <= Logger::MaxWholeFileBytes) {
            QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 1, 20000);
            QCOMPARE(m_stub->requests().at(0).body, text);
            QVERIFY(storedFiles().isEmpty());
            return;
        }
        // Split: one part of a little over 5,000,000 bytes kept as a file,
        // the rest sent now; the lines run from the last to the first.
        const QString part = folder + "/1-" + name;
        // The split has already happened when the constructor returns. The part keeps the old name
        // behind the prefix 1-.
        QVERIFY(QFile::exists(part));
        const QByteArray partText = readAll(part);
        QVERIFY(partText.size() > Logger::PartBytes);
        // Parts are cut only at line ends, so a part passes PartBytes by less than one line. The
        // longest line here has 173 bytes.
        QVERIFY(partText.size() < Logger::PartBytes + 200);
        const QList<QByteArray> original = Logger::splitLineProtocol(text);
        // Taking the lines from the end makes the last line of the file the first of the part.
        QCOMPARE(Logger::splitLineProtocol(partText).first(), original.last());

        QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 2, 20000); // the rest, then the part
        QVERIFY(storedFiles().isEmpty());
        QList<QByteArray> sent;
        for (const HttpStub::Request &r : m_stub->requests())
            sent += Logger::splitLineProtocol(r.body);
        QCOMPARE(sent.size(), original.size());
        // The order was reversed and spread over two requests. Sorted lists compare equal only if
        // no line was lost, doubled or cut at the line break inside its text.
        std::sort(sent.begin(), sent.end());
        QList<QByteArray> expected = original;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(sent, expected);
    }

    void backlogBoundedInMemory()
    {
        Logger::Options options = optionsFor(TestEnv::freeTcpPort());
        options.maxPendingMeasurements = 5;
        auto logger = std::make_unique<Logger>(nullptr, m_props.get(), nullptr, options);
        QTRY_COMPARE(logger->defaultPendingCount(), 2);
        // Each round adds one measurement to each queue, so both pass the limit of 5 on the way,
        // and the limit is checked after every step.
        for (int i = 0; i < 8; ++i) {
            addProbe(*logger, "Probe", i);
            addProbe(*logger, "TARVEL", i);
            QVERIFY(logger->defaultPendingCount() <= 5);
            QVERIFY(logger->customPendingCount() <= 5);
        }
        // Moved to files, not lost.
        int onDisk = 0;
        for (const QString &file : storedFiles())
            onDisk += Logger::splitLineProtocol(readAll(file)).size();
        // "App", "Uptime" and the eight probes for the default server. The "TARVEL" probes are in
        // neither number, so they are not stored.
        QCOMPARE(onDisk + logger->defaultPendingCount(), 10);
    }

    void storedFilesBoundedOnDisk()
    {
        Logger::Options options = optionsFor(TestEnv::freeTcpPort());
        options.maxStoredBytes = 4000;
        auto logger = std::make_unique<Logger>(nullptr, m_props.get(), nullptr, options);
        QTRY_COMPARE(logger->defaultPendingCount(), 2);
        // The old files are written after the logger has started, so its first look for stored
        // files does not find them.
        const QString folder = logger->measurementsFolder();
        QVERIFY(QDir().mkpath(folder));
        QStringList old;
        for (int day = 1; day <= 3; ++day) {
            const QString path = folder + QString("/2020-01-0%1_00-00-00.kxlog").arg(day);
            QVERIFY(writeFile(path, QByteArray(1500, 'x')));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The modification times follow the dates in the names, so the oldest file is the same
            // by either measure.
            QVERIFY(file.setFileTime(QDateTime(QDate(2020, 1, day), QTime(0, 0)),
                                     QFileDevice::FileModificationTime));
            old.append(path);
        }
        // Three files of 1,500 bytes and the new one are over the limit of 4,000. Without the
        // oldest, 3,000 bytes and two short lines are left, which fits.
        logger->writeMeasurements();
        QVERIFY(!QFile::exists(old.at(0)));
        QVERIFY(QFile::exists(old.at(1)));
        QVERIFY(QFile::exists(old.at(2)));
        QCOMPARE(storedFiles().size(), 3); // two old ones and this session's backlog
    }

    void stopWritesEveryPendingLine()
    {
        {
            auto logger = makeLogger(TestEnv::freeTcpPort());
            QTRY_COMPARE(logger->defaultPendingCount(), 2);
            // Each line has well over 100 bytes, so the 12,000 together make more than a megabyte.
            MeasurementLog many;
            for (int i = 0; i < 12000; ++i)
                many.measurement("Bulk")
                    .tag("Name", "Line " + QString::number(i) + QString(80, 'x'))
                    .field("value", i)
                    .setTime(i);
            logger->processLog(&many);
        }
        qint64 bytes = 0;
        int lines = 0;
        for (const QString &file : storedFiles()) {
            const QByteArray text = readAll(file);
            bytes += text.size();
            lines += Logger::splitLineProtocol(text).size();
        }
        // Makes sure the backlog is larger than one text may be; below that size the test would
        // not show that storing goes on past the limit.
        QVERIFY(bytes > MeasurementLog::MaxTextBytes);
        QCOMPARE(lines, 12000 + 3); // with "App" and two "Uptime"
    }

    void slowServerTimesOut()
    {
        Logger::Options options = optionsFor(m_stub->port());
        // Far shorter than the waits below, so the logger's timeout comes first and not the
        // test's.
        options.requestTimeoutMs = 500;
        auto logger = std::make_unique<Logger>(nullptr, m_props.get(), nullptr, options);
        QTRY_COMPARE(logger->defaultPendingCount(), 2);
        HttpStub::Response hold;
        // The stub takes the request and never answers, so only the logger's own timeout can end
        // it.
        hold.action = HttpStub::Action::Hold;
        m_stub->enqueue(hold);
        QSignalSpy received(m_stub.get(), &HttpStub::requestReceived);
        QSignalSpy handled(logger.get(), &Logger::measurementReplyHandled);
        logger->defaultUploadTick();
        QVERIFY(received.wait(5000));
        logger->defaultUploadTick(); // one batch at a time
        QVERIFY(handled.wait(5000));
        QCOMPARE(m_stub->requestCount(), 1);
        // The batch goes back to waiting, and a timeout brings the same pause of 300 s as an error
        // from the server.
        QCOMPARE(logger->defaultPendingCount(), 2);
        QCOMPARE(logger->defaultUploadInterval(), 300000);
    }

private:
    // The base for each logger here: files in the temporary folder, and no timers, so uploads
    // happen at start or at a tick. Tests that need a limit change the result before use.
    Logger::Options optionsFor(quint16 port) const
    {
        Logger::Options options;
        options.dataFolder = m_dir->path();
        options.defaultServerPort = port;
        options.startTimers = false;
        options.requestTimeoutMs = 5000;
        return options;
    }

    // The logger gets a plain pointer to m_props and must not outlive it, so a test keeps it in a
    // local variable.
    std::unique_ptr<Logger> makeLogger(quint16 port)
    {
        return std::make_unique<Logger>(nullptr, m_props.get(), nullptr, optionsFor(port));
    }

    // Full paths of the waiting files in name order. The search does not go into subfolders, and
    // files that were set aside as rejected are not among the results.
    QStringList storedFiles() const
    {
        const QString folder = m_dir->path() + "/measurements";
        QStringList out;
        for (const QString &name : QDir(folder).entryList({"*.kxlog"}, QDir::Files, QDir::Name))
            out.append(folder + "/" + name);
        return out;
    }

    QScopedPointer<QTemporaryDir> m_dir;
    std::unique_ptr<AppProperties> m_props;
    std::unique_ptr<HttpStub> m_stub;
};

// Runs on a QCoreApplication: sockets and spies need an event loop but no display.
QTEST_GUILESS_MAIN(LoggerUploadTest)
#include "tst_logger_upload.moc"
