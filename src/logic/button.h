#pragma once

#include "logic/logic.h"
#include "logic/switchstatus.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <QUuid>

class Output;

// A logic object the operator switches by hand: on when pressed (or when
// its hotkey goes down), off when released. Switching runs the on or off
// side of its own effect; the effect's latch makes a repeated switch in one
// direction a no-op.
//
// Back-end copy (mode 0): executes its effect on "button-toggle" and on a
// matching hotkey, records the switch in its status and raises its status
// changed flag for the next status delta. Front-end mirror (mode 1): holds
// the same settings, takes its status from the back end and turns the
// operator's actions into commands (remote true); it never executes.
//
// Hotkey form: one key without modifiers, as QKeySequence writes it in its
// portable text form, in lower case ("a", "7", "f5", "space"); Ctrl+Shift
// are implied and never stored. Hotkeys compare as exact texts.
//
// Thread rules: lives in its show document's thread (the core worker for
// the back end, the GUI thread for a mirror); every slot runs there; takes
// no lock.
class Button final : public QObject
{
    Q_OBJECT
public:
    // uuidText: Base64 uuid text; empty gives a new random uuid. The display
    // name starts as the name.
    Button(QObject *parent, const QString &name, Logic::Models models, int mode, const QString &uuidText);

    // A new button from its show-file object, or null (with a diagnostic)
    // unless "name" and "uuid" are strings and a non-empty "uuid" decodes.
    static Button *fromJson(const QJsonObject &json, Logic::Models models, int mode, QObject *parent);
    // The first button of the list with that uuid, or null.
    static Button *findInList(const QUuid &uuid, const QList<Button *> &list);
    // A Qt key code (modifier bits are dropped) in the hotkey form: the
    // key's portable key-sequence text in lower case ("a", "f5", "space"),
    // and "shift", "ctrl", "alt", "altgr", "meta" for the modifier keys;
    // empty for no key.
    static QString hotkeyForKey(int qtKey);

    QUuid getUuid() const { return m_uuid; }
    Output *getOutput() const { return m_output; }
    QString getName() const { return m_name; }
    QString getDisplayName() const { return m_displayName; }
    QString getAutomaticName() const { return m_automaticName; }
    QString getHotkey() const { return m_hotkey; }
    bool getEnableName() const { return m_enableName; }
    bool getEnableDisplayName() const { return m_enableDisplay; }
    bool isActive() const { return m_status.isActive(); }
    bool isActiveTriggered() const { return m_status.isActiveTriggered(); }
    QTime getActiveTime() const { return m_status.getActiveTime(); }
    bool isDeactiveTriggered() const { return m_status.isDeactiveTriggered(); }
    QTime getDeactiveTime() const { return m_status.getDeactiveTime(); }

    // The name when enable name is set, else the automatic name (the name
    // while that is empty).
    QString getNameText() const;
    // The display name when enable display is set, else the name text.
    QString getDisplayNameText() const;
    // "Ctrl+Shift+F5"; "Ctrl+Shift+[KEY]" without a hotkey.
    QString getHotkeyText() const;
    // The effect's description, double blanks made single.
    QString getDescription() const;

    // remote true: only emits clientRemoteCommand with {"uuid", value}.
    // remote false: stores, emits settingsChanged and then
    // serverRemoteCommand, also for an unchanged value. setName announces
    // the display name first while that is empty.
    void setName(const QString &name, bool remote);
    void setEnableName(bool enable, bool remote);
    void setDisplayName(const QString &displayName, bool remote);
    void setEnableDisplayName(bool enable, bool remote);
    void setHotkey(const QString &hotkey, bool remote);

    // Display name := other's display text; then the effect's settings. Name,
    // hotkey and the enable flags stay.
    void copySettings(const Button *other);

    // "name", "display-name", "hotkey", "enable-name", "enable-display",
    // "uuid", "output". No status.
    QJsonObject toJson() const;
    // The six status keys, or {} when full is false and nothing changed
    // since the last changed-only call (which lowers the flag).
    QJsonObject statusToJson(bool full);
    // Mirror: takes the status the back end sent; times to the second. A
    // flag and time pair whose text is not a time of day is refused whole.
    void statusFromJson(const QJsonObject &json);

signals:
    void statusUpdate(Button *button);
    void settingsChanged(Button *button);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);

public slots:
    // remote true: asks the back end ("button-toggle"). remote false on the
    // back end: switches the effect; an executed switch updates the status.
    void toggle(bool active, bool remote = false);
    // Setting commands, "button-toggle" and "button-output-..."; anything
    // else, or a value of the wrong JSON type, is ignored.
    void processMessageFromRemote(QString command, QJsonObject dataObject);
    void receiveSettingsChanged();
    // Clears the effect's latch: the next switch in either direction acts.
    void createConnection();
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    void processLog(QString from, QString to, QString data);

private:
    QUuid m_uuid;
    const int m_mode;
    // Changed only by executed switches (back end) or status objects
    // (mirror); never stored in the show file. Back end: its changed flag is
    // raised by statusUpdate, lowered by a delta.
    SwitchStatus m_status;
    QString m_name;
    QString m_automaticName;
    Output *m_output = nullptr; // child; lives and dies with the button
    QString m_displayName;
    QString m_hotkey;
    bool m_enableName = false;
    bool m_enableDisplay = false;
};
