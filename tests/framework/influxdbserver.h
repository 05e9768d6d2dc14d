#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// A real InfluxDB 1.x server (Debian's influxd) for tests: started on
// 127.0.0.1 with free ports and a throw-away configuration (data, meta and
// wal in a temporary folder; reporting, usage statistics and every listener
// but HTTP switched off), with the database "brx" created. Stopped by its
// process id when stop() is called or the object goes.
//
// Blocking helpers with bounded waits; use from the test's thread.
class InfluxDbServer
{
public:
    InfluxDbServer();
    ~InfluxDbServer();
    InfluxDbServer(const InfluxDbServer &) = delete;
    InfluxDbServer &operator=(const InfluxDbServer &) = delete;

    // Starts influxd and waits (at most timeoutMs) until /ping answers and
    // "brx" exists. False, with errorString() set, on any failure.
    bool start(int timeoutMs = 30000);
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    quint16 httpPort() const { return m_httpPort; }
    // "http://127.0.0.1:<port>"
    QUrl url() const;

    // POSTs line protocol to /write?db=brx. Returns the HTTP status (0 when
    // none arrived); body receives the answer.
    int write(const QByteArray &lineProtocol, QByteArray *body = nullptr);
    // Creates a further database; false on failure.
    bool createDatabase(const QString &name);
    // GET /query?db=<db>&q=<statement>; the parsed answer, empty on failure.
    QJsonObject query(const QString &statement, const QString &db = QStringLiteral("brx"));
    // The rows of the first series of a query's first result, each row an
    // object of column name to value; empty when there is none.
    QList<QJsonObject> rows(const QString &statement, const QString &db = QStringLiteral("brx"));

    // The server's output so far (for failure messages).
    QByteArray log();

private:
    // One HTTP exchange on 127.0.0.1, waited for at most timeoutMs.
    int request(const QByteArray &method, const QUrl &url, const QByteArray &body, QByteArray *answer,
                int timeoutMs = 10000);

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
    quint16 m_httpPort = 0;
    quint16 m_rpcPort = 0;
    QString m_error;
};
