#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// A library server of the tests' own (library_server.py, Python's
// http.server): serves a folder on 127.0.0.1 at a free port, answers
// scripted statuses or holds a request without an answer per path, and
// records every request. Started by start(), stopped by its pid in the
// destructor (or stop()).
class LibraryServer final
{
public:
    explicit LibraryServer(const QString &root);
    ~LibraryServer();
    LibraryServer(const LibraryServer &) = delete;
    LibraryServer &operator=(const LibraryServer &) = delete;

    // Before start(): answer `path` (e.g. "/library-app/lib.tlib") with
    // `status` and no body, or never answer it.
    void setStatus(const QString &path, int status) { m_statuses.insert(path, status); }
    void stall(const QString &path) { m_stalls.append(path); }
    // Before start(): serve over TLS with a self-signed certificate made
    // now by `openssl req` in `folder`. False (with *error) when it failed.
    bool useTls(const QString &folder, QString *error);

    // Starts the server and waits (bounded) for its port; false with
    // *error when it did not start.
    bool start(QString *error);
    void stop();
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>/" (https with TLS): a library server base URL.
    QString baseUrl() const;
    // The paths requested so far, in order ("GET /library-app/lib.tlib").
    QStringList requests() const;

private:
    QString m_root;
    QString m_log;
    QString m_cert;
    QString m_key;
    QMap<QString, int> m_statuses;
    QStringList m_stalls;
    QProcess m_process;
    int m_port = 0;
};
