#pragma once

#include "dashboard/dbvconfigsections.h"
#include "dashboard/dbvparamconfig.h"
#include "dashboard/dbvsample.h"

#include <QBrush>
#include <QColor>
#include <QExplicitlySharedDataPointer>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>
#include <QUuid>

class DataParameter;
class DbvCanvas;
class QSettings;

// One parameter slot of a dashboard element: the data parameter whose
// newest sample it reads (by uuid; null for none) and the display
// configuration that decides how it is shown, either an exclusive one of
// its own or one connected (shared) from the project.
//
// Thread: GUI thread only; reads samples through the data manager, which
// takes its own lock per call.
class DbvElementParameter
{
public:
    using ConfigPtr = QExplicitlySharedDataPointer<DbvParamConfig>;

    // Value formats of valueText.
    enum Format { Decimal = 0, Hex32 = 1, HexLow16 = 2, HexHigh16 = 3 };

    // Not connected; fresh configurations (a reader then fills the slot).
    explicit DbvElementParameter(DbvCanvas *board);
    // Connected to a shared configuration; the exclusive one is a detached
    // copy of it.
    DbvElementParameter(const ConfigPtr &shared, DbvCanvas *board);
    // For a data parameter: its uuid, label and unit; the exclusive
    // configuration takes its label and uuid and the board's next colour.
    DbvElementParameter(const QSharedPointer<DataParameter> &parameter, DbvCanvas *board);
    // For a uuid; a non-null one names the configuration and takes the
    // board's next colour.
    DbvElementParameter(const QUuid &uuid, DbvCanvas *board);

    QUuid uuid() const { return m_uuid; }
    void setUuid(const QUuid &uuid) { m_uuid = uuid; }
    QString label() const { return m_label; }
    QString unit() const { return m_unit; }
    void setUnit(const QString &unit) { m_unit = unit; }

    bool isConnected() const { return m_connected; }
    ConfigPtr connectedConfig() const { return m_connectedConfig; }
    ConfigPtr exclusiveConfig() const { return m_exclusiveConfig; }
    // The active configuration: every display decision reads it.
    ConfigPtr config() const { return m_activeConfig; }
    void disconnectConfig();

    QString displayLabel() const;
    QString displayUnit() const;

    // "X" without a live parameter or for a format outside 0..3.
    QString valueText(int format) const;
    // NaN without a live parameter or for an invalid value kind.
    double value() const;
    QString stateText() const;
    double secondsOfDay() const;
    DbvSample lastSample() const { return m_lastSample; }

    QColor color() const { return m_color; }
    QColor foregroundColor() const { return m_foregroundColor; }
    QBrush backgroundBrush() const { return m_backgroundBrush; }

    bool isModified() const;
    void clearModified();

    // Mode 0: the sample only; 1: value colours (range, thresholds);
    // others: state colours.
    void updateValue(int mode);

    QJsonObject toJson(DbvConfigKind kind) const;
    void fromJson(const QJsonObject &json);
    void saveSettings(QSettings *settings, DbvConfigKind kind) const;
    void loadSettings(QSettings *settings, DbvConfigKind kind);

    // The state key of a value: integer kinds by their reading, floats
    // truncated toward zero, 0 for an invalid kind.
    static qint64 stateKey(const DbvSampleValue &value);

private:
    void connectTo(const ConfigPtr &shared);
    void connectByName(const QString &label, const QString &description);
    void takeColors(const DbvColorSetting &setting);

    QUuid m_uuid;
    QString m_label;
    QString m_unit;
    DbvSample m_lastSample{0, 0, DbvSampleValue(0, DbvSampleValue::UInt32)};
    QColor m_color;
    QColor m_foregroundColor;
    QBrush m_backgroundBrush;
    DbvCanvas *m_board;
    bool m_connected = false;
    ConfigPtr m_connectedConfig;
    ConfigPtr m_exclusiveConfig;
    ConfigPtr m_activeConfig;
};
