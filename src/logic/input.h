#pragma once

#include "logic/logic.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUuid>

// A condition on one value of the show: the trigger half of an action and
// the value source of an indicator. The engine instance (back end) connects
// to its source and evaluates on every status signal; a mirror only holds
// the settings and sends edits as commands.
// Thread rules: lives and works in its show document's thread; takes no
// locks. Source connections are of the automatic kind.
class Input final : public QObject
{
    Q_OBJECT
public:
    enum InputType {
        TypeDigitalInput = 0,
        TypeDevice = 1,
        TypeConstruct = 2,
        TypePlayback = 3,
        TypeTimer = 4,
        TypeTimeStore = 5,
        TypeNotSet = 6
    };
    enum InputVariable {
        Position = 0,
        Status = 1,
        Speed = 2,
        Weight = 3,
        Parameter = 4,
        DiagnosticsRuntime = 5,
        DiagnosticsBrake1Cycle = 6,
        DiagnosticsBrake2Cycle = 7,
        DiagnosticsPtcResistor = 8,
        DiagnosticsWatchdog = 9,
        DiagnosticsLoadUa = 10,
        State = 11,
        VariableNotSet = 12
    };
    enum ActiveWhen { Equal = 0, Greater = 1, Lower = 2, Different = 3, ActiveWhenNotSet = 4 };
    enum InputState {
        Off = 0,
        On = 1,
        Ok = 2,
        Active = 3,
        Warning = 4,
        Error = 5,
        Offline = 6,
        Loaded = 7,
        Released = 8,
        Playing = 9,
        Paused = 10,
        Stopped = 11,
        AtStart = 12,
        StateNotSet = -1
    };

    Input(Logic::Models models, const QUuid &ownerUuid, QObject *parent);
    ~Input() override;

    // Keys as used in JSON and commands; "not-set" outside the tables. The
    // readers compare exactly and give not-set (-1 for states) otherwise.
    static QString typeToString(int type);
    static int typeFromString(const QString &text);
    static QString variableToString(int variable);
    static int variableFromString(const QString &text);
    static QString activeWhenToString(int activeWhen);
    static int activeWhenFromString(const QString &text);
    static QString stateToString(int state);
    static int stateFromString(const QString &text);

    int getType() const { return m_type; }
    Logic::TargetId getId() const { return m_id; }
    int getVariable() const { return m_variable; }
    int getValue() const { return m_value; }
    int getActiveWhen() const { return m_activeWhen; }
    // value when it is a state number 0-12, else -1.
    int getStateValue() const { return m_value >= Off && m_value <= AtStart ? m_value : StateNotSet; }
    QUuid getOwnerUuid() const { return m_ownerUuid; }
    Logic *getLogic() const { return m_logic; }
    QObject *getSource() const { return m_source; }

    // remote true: only emits clientRemoteCommand. remote false: applies,
    // then emits settingsChanged and serverRemoteCommand (also unchanged).
    void setActiveWhen(int activeWhen, bool remote);
    void setType(int type, bool remote);
    void setId(const Logic::TargetId &id, bool remote);
    void setVariable(int variable, bool remote);
    void setValue(int value, bool remote);

    QJsonObject toJson() const;
    // Applies comparator, type, target, variable and value in this order so
    // that the setters' resets keep what was read.
    void fromJson(const QJsonObject &json);
    void copySettings(const Input *other);

    // Rebuilds the source wiring; connecting does not evaluate.
    void createConnection();
    // Emits toggle with the comparison's result, then newValue(current).
    void compare(int current);

    // --- texts and option lists (input_texts.cpp) ---
    // (label, data) pairs in display order; data is a key, or a target's
    // text form for the source list.
    using Options = Logic::Options;

    static QString typeLabel(int type);
    static QString variableLabel(int variable);
    static QString activeWhenLabel(int activeWhen);
    static QString stateLabel(int state);
    // Lower-case words of the own settings, for descriptions.
    QString typeText() const;
    QString variableText() const;
    QString activeWhenText() const;
    QString valueText() const;
    QString getSourceName() const;
    QString getDescription() const;
    QString getAutomaticName() const;
    QString getAutomaticUnit() const;
    Options getActiveWhenOptions() const;
    Options getTypeOptions() const;
    Options getIdOptions() const;
    Options getVariableOptions() const;
    Options getValueOptions() const;
    static void appendActiveWhenOption(Options *options, int activeWhen);
    static void appendTypeOption(Options *options, int type);
    static void appendVariableOption(Options *options, int variable);
    static void appendStateOption(Options *options, int state);

signals:
    void settingsChanged(Input *input);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void toggle(bool status);
    void newValue(int value);

public slots:
    void refreshSettings();
    void checkValue();
    void checkDeleted(QUuid uuid);
    void checkSettingsChanged();
    // Commands routed by the owner, its prefix already removed.
    void processMessageFromRemote(QString command, QJsonObject dataObject);

private:
    enum Field { FieldActiveWhen, FieldType, FieldId, FieldVariable, FieldValue };
    // Reads one field as the show file and the commands carry it; a value of
    // the wrong kind changes nothing.
    void applyField(Field field, const QJsonValue &value);

    void send(bool remote, const QString &command, const QString &key, const QJsonValue &value);
    void disconnectSource();
    // Reads the watched variable; false when it gives no integer.
    bool readCurrent(int *current) const;

    QObject *m_source = nullptr;
    QMetaObject::Connection m_statusConnection;
    QMetaObject::Connection m_removedConnection;
    QMetaObject::Connection m_settingsConnection;
    Logic *m_logic;
    int m_type = TypeNotSet;
    Logic::TargetId m_id;
    int m_variable = VariableNotSet;
    int m_value = -1;
    int m_activeWhen = ActiveWhenNotSet;
    const QUuid m_ownerUuid;
};
