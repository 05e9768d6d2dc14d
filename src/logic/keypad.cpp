/*
 * Keeps an ordered list of buttons and either changes it or asks a peer to do so. With remote true
 * a method emits clientRemoteCommand and leaves the list alone; with remote false it acts here,
 * and additions and removals are announced through serverRemoteCommand. Incoming commands enter
 * through processMessageFromRemote, which runs them with remote false or hands them to the button
 * they name. Signals of listed buttons are passed on, so an owner connects to the keypad alone.
 * Settings and running status travel as separate JSON forms.
 */
#include "logic/keypad.h"

#include "core/utils.h"
#include "logic/button.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>
#include <QStringList>

namespace {

const char *const KeypadPrefix = "Keypad:";

QJsonObject keypadUuidData(const QUuid &uuid)
{
    return QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(uuid)}};
}

} // namespace

Keypad::Keypad(Logic::Models models, int clientMode, QObject *parent)
    : QObject(parent), m_models(models), m_mode(clientMode)
{
}

Button *Keypad::getButton(const QUuid &uuid) const
{
    return Button::findInList(uuid, m_buttons);
}

// Keeps uuids unique within the keypad. Null means the button was refused and still belongs to the
// caller; adopt deletes it in that case.
Button *Keypad::addButton(Button *button)
{
    if (!button)
        return nullptr;
    if (m_buttons.contains(button)) {
        qCWarning(lcLogic) << KeypadPrefix << "button" << Utils::uuidToText(button->getUuid())
                           << "is listed already";
        return nullptr;
    }
    if (getButton(button->getUuid())) {
        qCWarning(lcLogic) << KeypadPrefix << "button" << button->getName()
                           << "refused:" << Utils::uuidToText(button->getUuid())
                           << "names a button of the keypad already";
        return nullptr;
    }
    m_buttons.append(button);
    // Announced before the button's own signals are connected, so a peer gets button-new ahead of
    // any command from that button. Changes made by a buttonAdded handler that runs directly are
    // already contained in the JSON sent next.
    emit buttonAdded(button);
    emit serverRemoteCommand(QStringLiteral("button-new"), button->toJson());
    connect(button, &Button::clientRemoteCommand, this, &Keypad::receiveCommandForClient);
    connect(button, &Button::serverRemoteCommand, this, &Keypad::receiveCommandForServer);
    connect(button, &Button::log, this, &Keypad::processLog);
    return button;
}

// Takes over a freshly built button. It must not be given one that is already listed: the refusal
// would delete it while the list still points to it.
void Keypad::adopt(Button *button)
{
    if (button && !addButton(button))
        delete button;
}

QString Keypad::nextButtonName() const
{
    // The name continues from the last button in the list; a null pointer tells the helper that
    // the keypad is empty.
    const QString last = m_buttons.isEmpty() ? QString() : m_buttons.last()->getNameText();
    return Utils::nextMemberName(m_buttons.isEmpty() ? nullptr : &last, QStringLiteral("Button"),
                                 QStringLiteral("New Button"));
}

// With remote true the result is null, which here means that the request was sent and not that it
// failed.
Button *Keypad::newButton(bool remote)
{
    const QString name = nextButtonName();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("button-add"), QJsonObject{{QStringLiteral("name"), name}});
        return nullptr;
    }
    // A fresh random uuid cannot be a twin, so the add always takes it.
    return addButton(new Button(this, name, m_models, m_mode, QString()));
}

Button *Keypad::copyButton(Button *source, bool remote)
{
    if (!source) {
        qCWarning(lcLogic) << KeypadPrefix << "no source button to copy";
        return nullptr;
    }
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("button-copy"), keypadUuidData(source->getUuid()));
        return nullptr;
    }
    // The copy is added first and gets its settings afterwards. By then its signals are connected,
    // so what it reports while taking the settings is passed on after button-new.
    Button *copy = newButton(false);
    if (copy)
        copy->copySettings(source);
    return copy;
}

void Keypad::removeButton(Button *button, bool remote)
{
    if (!button)
        return;
    const QUuid uuid = button->getUuid();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("button-remove"), keypadUuidData(uuid));
        return;
    }
    // Compares pointers, so a button of another keypad is refused even when its uuid is known
    // here.
    if (!m_buttons.contains(button)) {
        qCWarning(lcLogic) << KeypadPrefix << "button" << Utils::uuidToText(uuid)
                           << "is not in the keypad and is not removed";
        return;
    }
    // Sent while the button is still listed and alive, so a directly connected handler can look it
    // up by uuid one last time.
    emit buttonRemoved(uuid);
    // Deletion waits for the event loop, so the removal may be set off from within one of the
    // button's own signals.
    button->deleteLater();
    m_buttons.removeOne(button);
    emit serverRemoteCommand(QStringLiteral("button-remove"), keypadUuidData(uuid));
}

// Goes through removeButton so that each removal is announced. The loop ends because the last
// button is listed and is therefore taken out.
void Keypad::clear()
{
    while (!m_buttons.isEmpty())
        removeButton(m_buttons.last(), false);
}

void Keypad::checkHotkey(bool active, const QString &hotkey, bool remote)
{
    if (remote) {
        emit clientRemoteCommand(
            QStringLiteral("button-check-hotkey"),
            QJsonObject{{QStringLiteral("hotkey"), hotkey}, {QStringLiteral("active"), active}});
        return;
    }
    // An empty key would match each button that has no hotkey and switch them together.
    if (hotkey.isEmpty())
        return;
    // A snapshot: whatever a switch sets off, every button listed now is
    // visited once.
    const QList<Button *> buttons = m_buttons;
    for (Button *button : buttons) {
        // The membership test must come first: an earlier toggle may have removed this button, and
        // the test compares the pointer without using the object.
        if (m_buttons.contains(button) && button->getHotkey() == hotkey)
            button->toggle(active, false);
    }
}

QJsonObject Keypad::toJson() const
{
    QJsonArray buttons;
    for (const Button *button : m_buttons)
        buttons.append(button->toJson());
    return QJsonObject{{QStringLiteral("buttons"), buttons}};
}

// Adds to the present list and does not clear it. An entry whose uuid is already listed is refused
// and deleted, and each accepted one is announced as button-new.
void Keypad::fromJson(const QJsonObject &json)
{
    const QJsonValue buttons = json.value(QStringLiteral("buttons"));
    if (!buttons.isArray())
        return;
    for (const QJsonValue &element : buttons.toArray()) {
        if (!element.isObject()) {
            qCWarning(lcLogic) << KeypadPrefix << "a button entry that is not an object is skipped";
            continue;
        }
        adopt(Button::fromJson(element.toObject(), m_models, m_mode, this));
    }
}

QJsonObject Keypad::statusToJson(bool full)
{
    QJsonArray statuses;
    for (Button *button : qAsConst(m_buttons)) {
        const QJsonObject status = button->statusToJson(full);
        // Buttons with nothing to report are left out. When that holds for the whole keypad the
        // result is an empty object, which a caller can test for.
        if (!status.isEmpty())
            statuses.append(status);
    }
    if (statuses.isEmpty())
        return QJsonObject();
    return QJsonObject{{QStringLiteral("buttons"), statuses}};
}

void Keypad::statusFromJson(const QJsonObject &status)
{
    const QJsonValue buttons = status.value(QStringLiteral("buttons"));
    if (!buttons.isArray())
        return;
    for (const QJsonValue &element : buttons.toArray()) {
        // toObject gives an empty object for an element of another kind, so such an element has no
        // uuid and is skipped by the next test.
        const QJsonValue uuid = element.toObject().value(QStringLiteral("uuid"));
        if (!uuid.isString())
            continue;
        if (Button *button = getButton(Utils::textToUuid(uuid.toString())))
            button->statusFromJson(element.toObject());
    }
}

// Commands are carried out with remote false; passing true would send the request out again
// instead of acting on it.
void Keypad::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    if (command.split(QLatin1Char('-')).first() != QLatin1String("button"))
        return;
    if (command == QLatin1String("button-check-hotkey")) {
        const QJsonValue hotkey = data.value(QStringLiteral("hotkey"));
        const QJsonValue active = data.value(QStringLiteral("active"));
        if (hotkey.isString() && active.isBool())
            checkHotkey(active.toBool(), hotkey.toString(), false);
    }
    if (command == QLatin1String("button-add"))
        newButton(false);
    if (command == QLatin1String("button-new"))
        adopt(Button::fromJson(data, m_models, m_mode, this));

    // The commands above do not return, so a button-new whose data has a uuid also reaches the
    // handler of the button it names.
    const QJsonValue uuid = data.value(QStringLiteral("uuid"));
    if (!uuid.isString())
        return;
    Button *button = getButton(Utils::textToUuid(uuid.toString()));
    if (!button)
        return;
    // Removing and copying need the list and are done here; other commands concern one button and
    // go to it under their full name.
    if (command == QLatin1String("button-remove"))
        removeButton(button, false);
    else if (command == QLatin1String("button-copy"))
        copyButton(button, false);
    else
        button->processMessageFromRemote(command, data);
}

// A button's request leaves as the keypad's own signal with command and data unchanged; the data
// has to name the button, as processMessageFromRemote finds it by uuid.
void Keypad::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(command, jsonObject);
}

void Keypad::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(command, jsonObject);
}

void Keypad::processLog(QString from, QString to, QString data)
{
    emit log(from, to, data);
}
