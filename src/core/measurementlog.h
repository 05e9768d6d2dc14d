#pragma once

#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

// An ordered list of measurements (name, ordered tags, ordered fields, time)
// built with a fluent builder and written as InfluxDB line protocol.
//
// Producers build a log on the stack, emit it through log(MeasurementLog*)
// and destroy it when the emit returns; receivers copy it during the call
// (append), so those connections must be direct. A log is used by one thread
// at a time.
class MeasurementLog : public QObject
{
    Q_OBJECT
public:
    struct Measurement
    {
        QString name;
        QVector<QPair<QString, QString>> tags;    // insertion order, keys may repeat
        QVector<QPair<QString, QVariant>> fields; // insertion order, keys may repeat
        qint64 time = 0;                          // ns since the Unix epoch
        // True while the measurement stands in a line-protocol text that has
        // not yet been confirmed.
        bool sent = false;
    };

    // A text stops taking measurements once it is longer than this (bytes);
    // it exceeds it by at most one line.
    static constexpr int MaxTextBytes = 1000000;

    explicit MeasurementLog(QObject *parent = nullptr);
    ~MeasurementLog() override;

    // Builder: each call acts on the last measurement and returns the log.
    // Appends an unsent measurement stamped with the current time.
    MeasurementLog &measurement(const QString &name);
    // Ignored when the log is empty, or key or value is empty.
    MeasurementLog &tag(const QString &key, const QString &value);
    // Ignored when the log is empty or key is empty; any value is stored.
    MeasurementLog &field(const QString &key, const QVariant &value);
    // field("value", value)
    MeasurementLog &value(double value);
    MeasurementLog &setTime(qint64 nanoseconds);
    // Current time in ms since the epoch, times 1,000,000.
    MeasurementLog &timeNow();

    int count() const;
    bool isEmpty() const { return count() == 0; }
    // Name of the last measurement, "" when empty.
    QString lastName() const;
    // Read access; index in [0, count()).
    const Measurement &at(int index) const;

    // Appends unsent copies of other's measurements in order; other is left
    // unchanged.
    void append(const MeasurementLog &other);

    // Marks the measurements written as sent and returns their line-protocol
    // text (UTF-8, one line per measurement ending in "\n"). Measurements
    // after the text passed MaxTextBytes are left unmarked for the next call.
    // Measurements that cannot form a valid line (empty name, no writable
    // field) are left out with a warning and marked sent, so they leave with
    // the batch. With removeWritten, removeSent() runs at the end.
    QByteArray toLineProtocol(bool removeWritten);

    // Removes every measurement marked sent; the others keep their order.
    void removeSent();

    // Escapes a measurement name, tag key, tag value or field key as
    // InfluxDB 1.x reads them: blank, comma and equals sign get a backslash;
    // double quotes and other backslashes stay as they are; line breaks are
    // written as "\n" / "\r" (they cannot stand there); backslashes that end
    // the text are left out (no spelling reads back as one). A part that
    // escapes to nothing leaves its tag or field (or, for a name, its
    // measurement) out of the line.
    static QString escape(const QString &text);
    // Text of a field value; empty when the field cannot be written (types
    // without a text, invalid values, non-finite doubles).
    static QString fieldValueText(const QVariant &value);

private:
    QVector<Measurement> m_measurements; // owner thread only
};
