/*
 * Runs influxd as a child process and talks to it over HTTP with blocking calls. Starting picks
 * ports, writes a configuration into a new temporary folder, launches the server, polls it until
 * it answers and then creates the default database. Writes, queries and the start-up checks all
 * pass through request(), which spins a local event loop until the reply is finished or time is
 * up. The ports and the folder chosen at start are shared state: the URL and the log are derived
 * from them, so the helpers need a successful start first.
 */
#include "framework/influxdbserver.h"

#include "framework/testenv.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

QByteArray configText(const QString &root, quint16 httpPort, quint16 rpcPort)
{
    const QByteArray dir = root.toUtf8();
    const QByteArray http = QByteArray::number(httpPort);
    const QByteArray rpc = QByteArray::number(rpcPort);
    return "reporting-enabled = false\n"
           "bind-address = \"127.0.0.1:" +
           rpc +
           "\"\n"
           "[meta]\n"
           "  dir = \"" +
           dir +
           "/meta\"\n"
           "  logging-enabled = false\n"
           "[data]\n"
           "  dir = \"" +
           dir +
           "/data\"\n"
           "  wal-dir = \"" +
           dir +
           "/wal\"\n"
           "  query-log-enabled = false\n"
           "[monitor]\n"
           "  store-enabled = false\n"
           "[subscriber]\n"
           "  enabled = false\n"
           "[continuous_queries]\n"
           "  enabled = false\n"
           "[http]\n"
           "  enabled = true\n"
           "  bind-address = \"127.0.0.1:" +
           http +
           "\"\n"
           "  auth-enabled = false\n"
           "  log-enabled = false\n"
           "  pprof-enabled = false\n"
           "[ifql]\n"
           "  enabled = false\n"
           "[[graphite]]\n"
           "  enabled = false\n"
           "[[collectd]]\n"
           "  enabled = false\n"
           "[[opentsdb]]\n"
           "  enabled = false\n"
           "[[udp]]\n"
           "  enabled = false\n";
}

} // namespace

InfluxDbServer::InfluxDbServer()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

// Stops the server before the members are destroyed, so the temporary folder is removed only after
// the wait for the process.
InfluxDbServer::~InfluxDbServer()
{
    stop();
}

bool InfluxDbServer::start(int timeoutMs)
{
    if (isRunning())
        return true;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("influxd"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("influxd is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    // A restart gets a new folder, and replacing the old object deletes the old one, so data from
    // an earlier run does not carry over.
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    m_httpPort = TestEnv::freeTcpPort();
    // The HTTP and RPC listeners cannot share a port, so the second is drawn again while it equals
    // the first.
    do {
        m_rpcPort = TestEnv::freeTcpPort();
    } while (m_rpcPort == m_httpPort);
    if (m_httpPort == 0 || m_rpcPort == 0) {
        m_error = QStringLiteral("no free port on 127.0.0.1");
        return false;
    }
    const QString configPath = m_dir->filePath(QStringLiteral("influxdb.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(configText(m_dir->path(), m_httpPort, m_rpcPort)) < 0) {
        m_error = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    // Closing flushes the buffered text to disk before influxd reads the file.
    config.close();

    // The output goes to a file: a pipe nobody reads would stall the server.
    m_process.setStandardOutputFile(m_dir->filePath(QStringLiteral("influxd.log")));
    m_process.start(program, {QStringLiteral("run"), QStringLiteral("-config"), configPath});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("influxd did not start: ") + m_process.errorString();
        return false;
    }

    const QDeadlineTimer deadline(timeoutMs);
    QUrl ping = url();
    ping.setPath(QStringLiteral("/ping"));
    while (true) {
        // Checked on each round so that a server that exits early, for example over its
        // configuration, is reported with the end of its log instead of using up the timeout. The
        // event loop inside request() is what lets QProcess notice the exit.
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("influxd stopped: ") + QString::fromUtf8(log().right(2000));
            return false;
        }
        // InfluxDB answers /ping with 204 and no body. The short limit of 1000 ms keeps one stuck
        // attempt from taking the whole waiting time.
        if (request("GET", ping, QByteArray(), nullptr, 1000) == 204)
            break;
        // Tested after the attempt, so even a timeout of 0 allows one ping.
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("influxd did not answer /ping in time: ") +
                      QString::fromUtf8(log().right(2000));
            stop();
            return false;
        }
        QThread::msleep(50);
    }

    // The error text comes from createDatabase(); stop() leaves it untouched.
    if (!createDatabase(QStringLiteral("brx"))) {
        stop();
        return false;
    }
    return true;
}

bool InfluxDbServer::createDatabase(const QString &name)
{
    QUrl create = url();
    create.setPath(QStringLiteral("/query"));
    // Encoded because the statement travels as a form field: for brx the body is
    // q=CREATE%20DATABASE%20%22brx%22.
    const QByteArray form =
        "q=" + QUrl::toPercentEncoding(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
    QByteArray answer;
    // InfluxDB can report a failed statement inside a 200 answer, so the body is searched as well
    // as the status.
    if (request("POST", create, form, &answer) != 200 || answer.contains("\"error\"")) {
        m_error = QStringLiteral("CREATE DATABASE %1 failed: ").arg(name) + QString::fromUtf8(answer);
        return false;
    }
    return true;
}

void InfluxDbServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // QProcess signals exactly the process it started (by its id).
    m_process.terminate();
    // The server gets ten seconds to end by itself before it is killed; the second wait collects
    // the killed process.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool InfluxDbServer::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QUrl InfluxDbServer::url() const
{
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(m_httpPort);
    return u;
}

QByteArray InfluxDbServer::log()
{
    // There is no folder before the first start, and so no log.
    if (!m_dir)
        return QByteArray();
    QFile file(m_dir->filePath(QStringLiteral("influxd.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int InfluxDbServer::write(const QByteArray &lineProtocol, QByteArray *body)
{
    QUrl u = url();
    u.setPath(QStringLiteral("/write"));
    u.setQuery(QStringLiteral("db=brx"));
    return request("POST", u, lineProtocol, body);
}

QJsonObject InfluxDbServer::query(const QString &statement, const QString &db)
{
    QUrl u = url();
    u.setPath(QStringLiteral("/query"));
    // Both values are percent-encoded so that characters such as & or + in a statement do not
    // split or alter the query string.
    u.setQuery(QStringLiteral("db=") + QString::fromLatin1(QUrl::toPercentEncoding(db)) +
               QStringLiteral("&q=") + QString::fromLatin1(QUrl::toPercentEncoding(statement)));
    QByteArray answer;
    if (request("GET", u, QByteArray(), &answer) != 200)
        return QJsonObject();
    return QJsonDocument::fromJson(answer).object();
}

QList<QJsonObject> InfluxDbServer::rows(const QString &statement, const QString &db)
{
    const QJsonObject answer = query(statement, db);
    // Missing steps are harmless here: at(0) of an empty array is undefined and converts to an
    // empty object, so an answer without results or series ends as an empty list.
    const QJsonObject series =
        answer.value("results").toArray().at(0).toObject().value("series").toArray().at(0).toObject();
    const QJsonArray columns = series.value("columns").toArray();
    QList<QJsonObject> out;
    for (const QJsonValue &row : series.value("values").toArray()) {
        QJsonObject object;
        const QJsonArray values = row.toArray();
        // Pairs names with values by position: columns time and value with the row [0, 5] give
        // {"time": 0, "value": 5}. The shorter of the two sets the end.
        for (int i = 0; i < columns.size() && i < values.size(); ++i)
            object.insert(columns.at(i).toString(), values.at(i));
        out.append(object);
    }
    return out;
}

// Uses a manager of its own for each exchange and returns the HTTP status. The body is sent only
// when the method is not GET.
int InfluxDbServer::request(const QByteArray &method, const QUrl &url, const QByteArray &body,
                            QByteArray *answer, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    req.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = method == "GET" ? manager.get(req) : manager.post(req, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A fallback one second after the transfer timeout, so the loop ends even if finished is not
    // emitted: with 1000 ms it quits at 2000 ms.
    QTimer::singleShot(timeoutMs + 1000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // The attribute is missing when no HTTP answer arrived, and toInt() then gives 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (answer)
        *answer = reply->readAll();
    reply->abort();
    // The reply belongs to the manager, so it is deleted here, before the manager goes out of
    // scope.
    delete reply;
    return status;
}
