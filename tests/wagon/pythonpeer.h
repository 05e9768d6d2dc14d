#pragma once

// Runs a Python peer script of tests/wagon with Debian's python3 (which
// sees Debian's python3-protobuf in its pure-Python runtime) and the
// modules generated from our schema files on its path.

#include "framework/testenv.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace PythonPeer {

// The peer's standard output, or a null array when it failed to start,
// timed out or exited with a status other than 0 (its standard error is
// then shown as a warning).
inline QByteArray run(const QString &script, const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"),
                       QCoreApplication::applicationDirPath() + QStringLiteral("/wagon/python"));
    environment.insert(QStringLiteral("PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION"), QStringLiteral("python"));
    process.setProcessEnvironment(environment);
    const QString interpreter = TestEnv::python3();
    process.start(interpreter, QStringList{qEnvironmentVariable("TARVEL_SOURCE_DIR") +
                                           QStringLiteral("/tests/wagon/") + script} +
                                   args);
    if (!process.waitForStarted(30000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s: %s", qPrintable(script), process.readAllStandardError().constData());
        return {};
    }
    QByteArray out = process.readAllStandardOutput();
    if (out.isNull())
        out = QByteArray("");
    return out;
}

} // namespace PythonPeer
