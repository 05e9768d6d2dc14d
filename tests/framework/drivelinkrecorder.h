#pragma once

#include "motion/motionmodbus.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Collects the signals of one drive link in the test's thread (the link
// emits on its own thread, so every connection here is queued and the
// lists are touched by the test's thread only).
class DriveLinkRecorder final : public QObject
{
public:
    struct Report
    {
        QString command;
        QJsonObject data;
    };
    struct LogLine
    {
        QString from, to, data;
    };

    explicit DriveLinkRecorder(MotionModbus *link, QObject *parent = nullptr);

    // Log data texts in order, optionally only those starting with a prefix.
    QStringList logData(const QString &prefix = QString()) const;
    int logCount(const QString &data) const;
    // Reports of one command, in order.
    QVector<QJsonObject> reports(const QString &command) const;

    QVector<MotionModbus::StatusData> statuses;
    QVector<Report> allReports;
    QVector<LogLine> logs;
    QVector<QPair<uint, uint>> connectionChanges;
    int offline = 0;
};
