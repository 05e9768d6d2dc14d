#pragma once

#include "logic/logic.h"

#include <QJsonObject>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTime>
#include <QUuid>

class IndicatorDataStore;
class Input;
class MeasurementLog;
class PanelDisplay;
class QTimer;

// One live value of the show, shown to the operators and recorded. Owns an
// Input (condition) that names the source and its variable.
//
// Back-end instance (mode 0): follows its input, marks its status changed
// for the next status delta, and every logging interval writes the
// measurements "Indicator" (remote logging) and "TARVEL" (custom cloud
// logging), only for intervals in which the value changed.
// Mirror (mode 1): takes the status from the back end and publishes the
// value to the dashboards through the shared data store (a parameter with
// the indicator's uuid, kind-4 samples at the UTC seconds of the day). A
// program without dashboards hands no store: nothing is published.
//
// Setters take remote: true only asks the back end (clientRemoteCommand);
// false applies, emits settingsChanged and then serverRemoteCommand, also
// for an unchanged value.
//
// Thread: lives in its show document's thread (the log timer, the input's
// signals and the commands run there); takes no lock of its own. The store
// guards itself.
class Indicator final : public QObject
{
    Q_OBJECT
public:
    // Shortest logging interval accepted (ms); shorter ones are refused.
    static constexpr int MinLoggingIntervalMs = 100;
    static constexpr int DefaultLoggingIntervalMs = 500;

    // An empty uuidText gives a new uuid. dataManager may be null.
    Indicator(QObject *parent, const QString &name, Logic::Models models, int mode,
              QSharedPointer<IndicatorDataStore> dataManager, const QString &uuidText);
    // Takes the parameter out of the store.
    ~Indicator() override;

    // Null when "name" or "uuid" is not a string, or the uuid text does not
    // read as a uuid. Ill-typed optional keys are skipped.
    static Indicator *fromJson(const QJsonObject &json, Logic::Models models, int mode,
                               QSharedPointer<IndicatorDataStore> dataManager, PanelDisplay *parent);
    QJsonObject toJson() const;
    // Back end: the status when it changed since the last delta (which
    // lowers the flag) or when full is asked for; {} otherwise.
    QJsonObject statusToJson(bool full);
    // Mirror: applies a status object of the back end.
    void statusFromJson(const QJsonObject &json);
    // Display name text, unit text, the three enable flags and remote logging
    // of source, then its input; all with remote false.
    void copySettings(const Indicator *source);

    QUuid getUuid() const { return m_uuid; }
    Input *getInput() const { return m_input; }
    int getMode() const { return m_mode; }
    QString getName() const { return m_name; }
    QString getDisplayName() const { return m_displayName; }
    QString getUnit() const { return m_unit; }
    bool getEnableName() const { return m_enableName; }
    bool getEnableDisplayName() const { return m_enableDisplay; }
    bool getEnableUnit() const { return m_enableUnit; }
    bool getEnableRemoteLogging() const { return m_remoteLogging; }
    bool getEnableCustomCloudLogging() const { return m_cloudLogging; }
    int getLoggingInterval() const { return m_loggingInterval; }
    // Name when enable-name is set, else the automatic name when not empty,
    // else the name.
    QString getNameText() const;
    // Display name when enable-display is set, else the name text.
    QString getDisplayNameText() const;
    // Unit when enable-unit is set, else the automatic unit.
    QString getUnitText() const;
    // The input's description with each double blank made one (one pass).
    QString getDescription() const;
    bool isActive() const { return m_isActive; }
    bool isActiveTriggered() const { return m_activeTriggered; }
    QTime getActiveTime() const { return m_activeTime; }
    bool isDeactiveTriggered() const { return m_deactiveTriggered; }
    QTime getDeactiveTime() const { return m_deactiveTime; }
    int getInputValue() const { return m_inputValue; }
    // Mirror: whether the store took the parameter (false without a store).
    bool hasDataParameter() const { return m_parameterRegistered; }

    void setName(const QString &name, bool remote);
    void setEnableName(bool enable, bool remote);
    void setDisplayName(const QString &displayName, bool remote);
    void setEnableDisplayName(bool enable, bool remote);
    void setUnit(const QString &unit, bool remote);
    void setEnableUnit(bool enable, bool remote);
    void setEnableRemoteLogging(bool enable, bool remote);
    void setEnableCustomCloudLogging(bool enable, bool remote);
    // Refused with a diagnostic (nothing sent or changed) below
    // MinLoggingIntervalMs. Back end: restarts the log timer.
    void setLoggingInterval(int interval, bool remote);

    // One tick of the log timer (back end); public so tests step it.
    void logTick();

signals:
    void statusUpdate(Indicator *indicator);
    void newValue(int value);
    void settingsChanged(Indicator *indicator);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);
    // Connect directly only: the measurement lives for the emit alone.
    void log(MeasurementLog *measurement);

public slots:
    void processMessageFromRemote(QString command, QJsonObject dataObject);
    void receiveSettingsChanged();
    void createConnection();
    void inputToggle(bool active);
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    void processLog(QString from, QString to, QString data);
    void inputNewValue(int value);

private:
    // Mirror with a store: the parameter's texts from the settings.
    void updateDataParameter();
    void emitMeasurement(const QString &name);

    QTime m_activeTime;
    bool m_activeTriggered = false;
    QTime m_deactiveTime;
    bool m_deactiveTriggered = false;
    bool m_isActive = false;
    int m_inputValue = 0;
    bool m_valueChanged = false; // back end; cleared by every log tick

    QUuid m_uuid;
    const int m_mode;
    QString m_name;
    bool m_enableName = false;
    QString m_displayName;
    bool m_enableDisplay = false;
    QString m_unit;
    bool m_enableUnit = false;
    bool m_remoteLogging = false;
    bool m_cloudLogging = false;
    int m_loggingInterval = DefaultLoggingIntervalMs;

    Input *m_input = nullptr;
    QString m_automaticUnit;
    QString m_automaticName;
    QSharedPointer<IndicatorDataStore> m_dataManager; // null in a program without dashboards
    bool m_parameterRegistered = false;
    QTimer *m_logTimer = nullptr; // back end only
    bool m_statusChanged = false;
};
