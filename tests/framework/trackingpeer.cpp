/*
 * Drives a Python script in two roles: a writer that runs to its end within one call, and a reader
 * that stays alive in m_reader between calls. For the reader the order matters: startReader()
 * first, then the traffic, then readerResults(). startReader() consumes the "ready" line, so the
 * remaining output holds just the results, one JSON object per line.
 */
#include "framework/trackingpeer.h"

#include "framework/testenv.h"

#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {

QString python()
{
    return TestEnv::python3();
}

} // namespace

TrackingPeer::~TrackingPeer()
{
    // kill() only sends the signal; the wait lets the process be gone before m_reader is
    // destroyed.
    if (m_reader.state() != QProcess::NotRunning) {
        m_reader.kill();
        m_reader.waitForFinished(5000);
    }
}

QString TrackingPeer::script()
{
    return TestEnv::sourceDir() + QStringLiteral("/tests/framework/tracking_peer.py");
}

bool TrackingPeer::write(const QJsonArray &scenario, QString *error)
{
    QProcess process;
    // The whole scenario travels as a single command line argument, in compact JSON.
    process.start(python(), {script(), QStringLiteral("write"),
                             QString::fromUtf8(QJsonDocument(scenario).toJson(QJsonDocument::Compact))});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = QStringLiteral("writer failed: ") + QString::fromLocal8Bit(process.readAllStandardError()) +
                 process.errorString();
        return false;
    }
    return true;
}

bool TrackingPeer::startReader(const QString &group, quint16 port, int count, int timeoutSeconds,
                               QString *error)
{
    m_reader.start(python(),
                   {script(), QStringLiteral("read"), QStringLiteral("--group"), group,
                    QStringLiteral("--port"), QString::number(port), QStringLiteral("--count"),
                    QString::number(count), QStringLiteral("--timeout"), QString::number(timeoutSeconds)});
    if (!m_reader.waitForStarted(30000)) {
        *error = m_reader.errorString();
        return false;
    }
    // Output may arrive in pieces, so one readyRead does not mean a full line. The 30 s start
    // again with each piece.
    while (!m_reader.canReadLine()) {
        if (!m_reader.waitForReadyRead(30000)) {
            *error = QStringLiteral("reader not ready: ") +
                     QString::fromLocal8Bit(m_reader.readAllStandardError());
            return false;
        }
    }
    const QByteArray line = m_reader.readLine().trimmed();
    if (line != "ready") {
        *error = QStringLiteral("reader said ") + QString::fromUtf8(line);
        return false;
    }
    return true;
}

QList<QJsonObject> TrackingPeer::readerResults(QString *error)
{
    QList<QJsonObject> results;
    // The wait keeps taking in output, so a reader with many results does not block on a full
    // pipe.
    if (!m_reader.waitForFinished(60000) || m_reader.exitCode() != 0) {
        *error = QStringLiteral("reader failed: ") + QString::fromLocal8Bit(m_reader.readAllStandardError());
        return results;
    }
    const QList<QByteArray> lines = m_reader.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        // The newline at the end leaves an empty last piece, which would otherwise count as a
        // datagram. A line that is not a JSON object still adds an empty object.
        if (!line.trimmed().isEmpty())
            results.append(QJsonDocument::fromJson(line).object());
    }
    return results;
}
