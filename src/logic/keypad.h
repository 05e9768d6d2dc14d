#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include "logic/logic.h"

class Button;

// The container of the show's buttons: creates, copies, removes and reads
// them, keeps the lists of the back end and its mirrors equal through its
// container commands, relays the buttons' commands and log entries, routes
// "button-..." commands to the right button and checks hotkeys.
//
// Container commands:
//   "button-add"          {"name"}            back end: newButton(false); the
//                                             name is chosen here, not read
//   "button-new"          show-file object    adds the button; refused when
//                                             its uuid names a member already
//   "button-copy"         {"uuid"}            copyButton(source, false)
//   "button-remove"       {"uuid"}            removeButton(button, false)
//   "button-check-hotkey" {"hotkey", "active"} checkHotkey(active, hotkey, false)
//
// Thread rules: lives in its show document's thread with its buttons; takes
// no lock. Removed buttons are deleted through the event loop, so a button
// stays valid until control returns there.
class Keypad final : public QObject
{
    Q_OBJECT
public:
    Keypad(Logic::Models models, int clientMode, QObject *parent);

    const QList<Button *> &getButtons() const { return m_buttons; }
    Button *getButton(const QUuid &uuid) const;

    // Appends the button (a child of this keypad) and announces it with
    // "button-new". Null for a null button and, with a diagnostic, for one
    // whose uuid names a member already; a refused button stays the
    // caller's.
    Button *addButton(Button *button);
    // remote true: asks the back end ("button-add") and returns null.
    // remote false: a new button named after the last one in the list.
    Button *newButton(bool remote);
    // remote true: asks ("button-copy") and returns null. remote false: a
    // new button with the source's display text and effect.
    Button *copyButton(Button *source, bool remote);
    // remote true: asks ("button-remove"). remote false: removes and
    // announces it.
    void removeButton(Button *button, bool remote);
    // Removes every button, the last first, each announced.
    void clear();
    // remote true: asks the back end. remote false: switches every button
    // whose hotkey equals the text exactly, in list order; an empty text
    // matches nothing.
    void checkHotkey(bool active, const QString &hotkey, bool remote);

    // The name a new button gets after the current last one.
    QString nextButtonName() const;

    // {"buttons": [...]}, the array also when empty.
    QJsonObject toJson() const;
    // Adds each readable entry of "buttons"; does not clear first.
    void fromJson(const QJsonObject &json);
    // {"buttons": [non-empty button statuses]}, or {} when none contributes.
    QJsonObject statusToJson(bool full);
    void statusFromJson(const QJsonObject &status);

    // Commands whose first word is "button" (table above, then the
    // button's own commands for the button named by "uuid").
    void processMessageFromRemote(const QString &command, const QJsonObject &data);

signals:
    void buttonAdded(Button *button);
    void buttonRemoved(QUuid buttonUuid);
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);

public slots:
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    void processLog(QString from, QString to, QString data);

private:
    // fromJson and "button-new": adds a button read from its object; a
    // refused one is deleted here.
    void adopt(Button *button);

    QList<Button *> m_buttons; // in the order added; each a child of this keypad
    const Logic::Models m_models;
    const int m_mode; // 0 back-end copy, 1 front-end mirror
};
