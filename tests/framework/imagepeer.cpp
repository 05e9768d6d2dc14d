/*
 * Runs a Python script as a child process for each call and turns its result into Qt types. Both
 * public operations build an argument list and hand it to run(), which returns the standard output
 * on success or a text in the error argument on failure. Probing then parses that output as JSON.
 */
#include "framework/imagepeer.h"

#include "framework/testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

QString ImagePeer::script()
{
    return TestEnv::sourceDir() + QStringLiteral("/tests/framework/image_peer.py");
}

QString ImagePeer::python()
{
    return TestEnv::python3();
}

bool ImagePeer::run(const QStringList &arguments, QByteArray *output, QString *error)
{
    QProcess process;
    process.start(python(), QStringList{script()} + arguments);
    if (!process.waitForStarted(30000)) {
        *error = QStringLiteral("image peer did not start: ") + process.errorString();
        return false;
    }
    // Closes the child's standard input, so a read there meets end of file instead of waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        // The second wait collects the killed child, so the QProcess is not destroyed while it
        // still runs.
        process.kill();
        process.waitForFinished(5000);
        *error = QStringLiteral("image peer did not finish");
        return false;
    }
    *output = process.readAllStandardOutput();
    // A crash has no meaningful exit code and is reported as -1; otherwise the text carries the
    // script's own code and its error output.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("image peer exit %1: %2")
                     .arg(process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1)
                     .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

bool ImagePeer::writeGif(const QString &path, int frames, const QSize &size, QString *error)
{
    QByteArray output;
    return run({QStringLiteral("gif"), path, QString::number(frames), QString::number(size.width()),
                QString::number(size.height())},
               &output, error);
}

bool ImagePeer::probe(const QString &path, const QList<QPoint> &points, Facts *facts, QString *error)
{
    // Each point becomes one argument: (3, 5) is passed as "3,5".
    QStringList arguments{QStringLiteral("probe"), path};
    for (const QPoint &point : points)
        arguments << QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
    QByteArray output;
    if (!run(arguments, &output, error))
        return false;
    // Checked apart from the exit code, because a script that ends normally could still print
    // something unparsable. On either failure the facts keep their former values.
    QJsonParseError parseError;
    const QJsonObject object = QJsonDocument::fromJson(output, &parseError).object();
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("image peer wrote no JSON: ") + QString::fromUtf8(output);
        return false;
    }
    facts->format = object.value(QStringLiteral("format")).toString();
    facts->size =
        QSize(object.value(QStringLiteral("width")).toInt(), object.value(QStringLiteral("height")).toInt());
    facts->frames = object.value(QStringLiteral("frames")).toInt();
    // Cleared so that a Facts object used again does not keep the colours of an earlier probe.
    facts->pixels.clear();
    for (const QJsonValue &pixel : object.value(QStringLiteral("pixels")).toArray()) {
        const QJsonArray rgb = pixel.toArray();
        facts->pixels << QColor(rgb.at(0).toInt(), rgb.at(1).toInt(), rgb.at(2).toInt());
    }
    return true;
}
