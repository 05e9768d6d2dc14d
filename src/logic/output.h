#pragma once

#include "logic/logic.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUuid>

// An effect on the show: what a rule or a button does when switched on and
// off. On the back end a switch executes at once on the target, looked up
// at that moment; a latch makes a repeated switch in one direction a no-op.
// A mirror holds settings only.
// Thread rules: lives in its show document's thread; on/off call their
// targets directly; takes no locks.
class Output final : public QObject
{
    Q_OBJECT
public:
    enum OutputType {
        TypeTimer = 0,
        TypePlayback = 1,
        TypeTreeCue = 2,
        TypeDigitalOutput = 3,
        TypeTimeCue = 4,
        TypeTimeStore = 5,
        TypeNotSet = 6
    };
    enum OutputAction {
        PlayAndPause = 0,
        PlayAndStop = 1,
        PlayOnly = 2,
        PauseOnly = 3,
        StopOnly = 4,
        Reload = 5,
        SetAndClear = 6,
        Set = 7,
        Clear = 8,
        LoadAndRelease = 9,
        Load = 10,
        Release = 11,
        ActionNotSet = 12
    };
    using Options = Logic::Options;

    Output(Logic::Models models, const QUuid &ownerUuid, QObject *parent);
    ~Output() override;

    static QString typeToString(int type);
    static int typeFromString(const QString &text);
    static QString typeLabel(int type);
    static QString typeText(int type);
    static QString typeShortName(int type);
    static QString actionToString(int action);
    static int actionFromString(const QString &text);
    static QString actionLabel(int action);
    static QString actionOnOffLabel(int action);

    int getType() const { return m_type; }
    Logic::TargetId getId() const { return m_id; }
    int getVariable() const { return m_variable; }
    int getValue() const { return m_value; }
    QUuid getOwnerUuid() const { return m_ownerUuid; }

    // remote true: only emits clientRemoteCommand. remote false: applies
    // (resets set the value to 0), then emits settingsChanged and
    // serverRemoteCommand, also for an unchanged value.
    void setType(int type, bool remote);
    void setId(const Logic::TargetId &id, bool remote);
    void setVariable(int action, bool remote);
    void setValue(int value, bool remote);

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);
    void copySettings(const Output *source);

    // Switch; false when the latch already stands in that direction. A
    // missing target still moves the latch and returns true.
    bool on();
    bool off();
    void resetState();

    QString getDescription() const;
    QString getAutomaticName() const;
    QString getTargetName() const;
    QString getValueText() const;
    bool isCueLoadAction() const;
    Options getTypeOptions() const;
    Options getVariableOptions() const;
    Options getIdOptions() const;

signals:
    void settingsChanged(Output *output);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);

public slots:
    // Commands routed by the owner, its prefix already removed.
    void processMessageFromRemote(QString command, QJsonObject dataObject);

private:
    enum Field { FieldType, FieldId, FieldVariable, FieldValue };
    // Reads one field as the show file and the commands carry it; a value of
    // the wrong kind changes nothing.
    void applyField(Field field, const QJsonValue &value);

    void send(bool remote, const QString &command, const QString &key, const QJsonValue &value);
    // Runs the action for one direction; false when the target is missing.
    bool execute(bool switchOn);

    Logic *m_logic;
    int m_type = TypeNotSet;
    Logic::TargetId m_id;
    int m_variable = ActionNotSet;
    int m_value = -1;
    bool m_onState = false;
    bool m_offState = false;
    const QUuid m_ownerUuid;
};
