#pragma once

// Status confirmations built by Debian's python3-protobuf (pure-Python
// runtime, no code shared with the C++ library) with modules generated from
// our schema files: tests/wagon/statuspeer.py, whose samples say which
// fields they set.

#include "ClientWagonMessages.pb.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtGlobal>

namespace StatusPeer {

// The bytes of sample `name`, or a null array when the peer failed.
inline QByteArray bytes(const QString &name)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"),
                       QCoreApplication::applicationDirPath() + QStringLiteral("/wagon/python"));
    environment.insert(QStringLiteral("PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION"), QStringLiteral("python"));
    process.setProcessEnvironment(environment);
    // The system interpreter, which sees Debian's python3-protobuf.
    const QString interpreter = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                                    ? QStringLiteral("/usr/bin/python3")
                                    : QStandardPaths::findExecutable(QStringLiteral("python3"));
    process.start(
        interpreter,
        {qEnvironmentVariable("TARVEL_SOURCE_DIR") + QStringLiteral("/tests/wagon/statuspeer.py"), name});
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("statuspeer %s: %s", qPrintable(name), process.readAllStandardError().constData());
        return {};
    }
    QByteArray out = process.readAllStandardOutput();
    if (out.isNull())
        out = QByteArray("");
    return out;
}

// Sample `name` parsed by our classes; `ok` tells whether the peer ran and
// its bytes parsed.
inline kd::dornbeck::client_server_messages::WagonStatusCnf confirmation(const QString &name, bool *ok)
{
    kd::dornbeck::client_server_messages::WagonStatusCnf status;
    const QByteArray data = bytes(name);
    *ok = !data.isNull() && status.ParseFromArray(data.constData(), data.size());
    return status;
}

} // namespace StatusPeer
