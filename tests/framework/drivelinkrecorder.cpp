/*
 * Turns the signals of a drive link into lists and a counter that a test can inspect. The
 * constructor makes the connections, the lambdas append in order of arrival, and the query methods
 * filter the lists without changing them. Queued signals are delivered only while the recorder's
 * thread runs its event loop, so a test has to wait there before it looks.
 */
#include "framework/drivelinkrecorder.h"

DriveLinkRecorder::DriveLinkRecorder(MotionModbus *link, QObject *parent) : QObject(parent)
{
    // `this` as the context object puts the lambda on the recorder's thread and ends the
    // connection when the recorder is destroyed.
    connect(link, &MotionModbus::messageReceived, this,
            [this](MotionModbus::StatusData status) { statuses.append(status); });
    connect(link, &MotionModbus::procesExternalRegister, this,
            [this](const QString &command, const QJsonObject &data) {
                allReports.append({command, data});
            });
    connect(link, &MotionModbus::deviceIsOffline, this, [this] { ++offline; });
    connect(link, &MotionModbus::connectionChanged, this, [this](uint address, uint port) {
        connectionChanges.append({address, port});
    });
    connect(link, &MotionModbus::log, this,
            [this](const QString &from, const QString &to, const QString &data) {
                logs.append({from, to, data});
            });
}

QStringList DriveLinkRecorder::logData(const QString &prefix) const
{
    // Every text starts with the empty default prefix, so without an argument all lines are
    // returned.
    QStringList lines;
    for (const LogLine &line : logs) {
        if (line.data.startsWith(prefix))
            lines << line.data;
    }
    return lines;
}

// Compares the whole text, unlike the prefix match in logData.
int DriveLinkRecorder::logCount(const QString &data) const
{
    int count = 0;
    for (const LogLine &line : logs)
        count += line.data == data ? 1 : 0;
    return count;
}

QVector<QJsonObject> DriveLinkRecorder::reports(const QString &command) const
{
    QVector<QJsonObject> found;
    for (const Report &report : allReports) {
        if (report.command == command)
            found.append(report.data);
    }
    return found;
}
