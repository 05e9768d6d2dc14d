#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class QTimer;

// The column widths of every named table, kept as one JSON object in the
// user's settings file ({"device-table": {"column-width": [120, 80]}, ...}).
// Reports are saved 5000 ms after the last one; a report still waiting when
// the program ends is saved by flush(), which the settings call at their
// destruction.
//
// Thread: GUI thread only.
class WindowConfig final : public QObject
{
    Q_OBJECT
public:
    static constexpr int SaveDelayMs = 5000;

    explicit WindowConfig(QObject *parent = nullptr);
    ~WindowConfig() override;

    QJsonObject tableProperties() const { return m_properties; }
    // Replaces the whole object and hands it to every table.
    void setTableProperties(const QJsonObject &properties);
    bool isSavePending() const;
    // Emits the pending save now (nothing when none is pending).
    void flush();

signals:
    void tablePropertiesUpdate(QJsonObject jsonObject);
    void saveTableProperty(QJsonObject jsonObject);

public slots:
    void tablePropertyUpdate(QString tableName, QJsonObject jsonObject);

private:
    QJsonObject m_properties;
    QTimer *m_timer = nullptr; // owned, no parent
};
