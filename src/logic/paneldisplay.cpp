/*
 * Keeps an ordered list of indicators and turns each change to it into either a request or a local
 * edit with an announcement. A call with remote true only emits clientRemoteCommand; when that
 * request arrives in processMessageFromRemote(), the same method runs with remote false, edits the
 * list and emits serverRemoteCommand. New, copied, loaded and announced indicators all pass
 * through addIndicator(), which keeps uuids distinct on entry, because commands and status entries
 * find their indicator by uuid alone.
 */
#include "logic/paneldisplay.h"

#include "core/measurementlog.h"
#include "core/utils.h"
#include "logic/indicator.h"
#include "logic/indicatordatastore.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>

namespace {
// A plain C string because QDebug prints it without quotes, while a QString would appear quoted in
// the log.
const char *const PanelDisplayPrefix = "@PanelDisplay";
// The show file and the status objects share this key, so changing it changes both formats.
const QString kIndicators = QStringLiteral("indicators");
} // namespace

PanelDisplay::PanelDisplay(Logic::Models models, int clientMode, QObject *parent)
    : QObject(parent), m_models(models), m_mode(clientMode), m_dataManager(IndicatorDataStore::create())
{
}

// Members are destroyed after this body but before ~QObject deletes the children, so leaving the
// indicators to their parent would let them outlive m_dataManager. Unlike clear(), this path emits
// no removal signals or commands.
PanelDisplay::~PanelDisplay()
{
    // The indicators give their parameters back before the store may go.
    qDeleteAll(m_indicators);
    m_indicators.clear();
}

Indicator *PanelDisplay::getIndicator(const QUuid &uuid) const
{
    for (Indicator *indicator : m_indicators) {
        if (indicator->getUuid() == uuid)
            return indicator;
    }
    return nullptr;
}

// Only the last indicator is looked at, so names can repeat: after "Indicator 5", "Indicator 4"
// the next is "Indicator 5" again. A null pointer marks the empty list and keeps it apart from a
// last indicator whose name is empty.
QString PanelDisplay::nextName() const
{
    const QString last = m_indicators.isEmpty() ? QString() : m_indicators.last()->getNameText();
    return Utils::nextMemberName(m_indicators.isEmpty() ? nullptr : &last, QStringLiteral("Indicator"),
                                 QStringLiteral("New indicator"));
}

Indicator *PanelDisplay::newIndicator(bool remote)
{
    const QString name = nextName();
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("indicator-add"),
                                 QJsonObject{{QStringLiteral("name"), name}});
        return nullptr;
    }
    return addIndicator(new Indicator(this, name, m_models, m_mode, m_dataManager, QString()));
}

Indicator *PanelDisplay::copyIndicator(Indicator *source, bool remote)
{
    if (!source)
        return nullptr;
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("indicator-copy"),
                                 QJsonObject{{QStringLiteral("uuid"), Utils::uuidToText(source->getUuid())}});
        return nullptr;
    }
    // The copy is announced as "indicator-new" before it has the source's settings. copySettings()
    // runs once the relays are connected, so commands the copy emits for its changes are passed
    // on.
    Indicator *copy = newIndicator(false);
    if (copy)
        copy->copySettings(source);
    return copy;
}

void PanelDisplay::removeIndicator(Indicator *indicator, bool remote)
{
    if (!indicator)
        return;
    const QUuid uuid = indicator->getUuid();
    const QJsonObject data{{QStringLiteral("uuid"), Utils::uuidToText(uuid)}};
    if (remote) {
        emit clientRemoteCommand(QStringLiteral("indicator-remove"), data);
        return;
    }
    if (!m_indicators.contains(indicator))
        return;
    // Listeners hear of the removal while the indicator is still listed and alive, so they can
    // look it up by uuid. deleteLater() keeps the object until control is back in the event loop,
    // which lets a method of the indicator that led here finish first.
    emit indicatorRemoved(uuid);
    indicator->deleteLater();
    m_indicators.removeOne(indicator);
    emit serverRemoteCommand(QStringLiteral("indicator-remove"), data);
}

Indicator *PanelDisplay::addIndicator(Indicator *indicator)
{
    if (!indicator)
        return nullptr;
    if (m_indicators.contains(indicator))
        return nullptr;
    if (getIndicator(indicator->getUuid())) {
        qCWarning(lcLogic) << PanelDisplayPrefix << "indicator" << Utils::uuidToText(indicator->getUuid())
                           << "refused: the uuid is in the show already";
        // An indicator with another parent stays with its caller. After a null return the caller
        // must not use a pointer to a child of this container.
        if (indicator->parent() == this)
            delete indicator;
        return nullptr;
    }
    m_indicators.append(indicator);
    emit indicatorAdded(indicator);
    emit serverRemoteCommand(QStringLiteral("indicator-new"), indicator->toJson());
    // The relays come after "indicator-new", so no command relayed from this indicator goes out
    // before the announcement that creates it elsewhere.
    connect(indicator, &Indicator::clientRemoteCommand, this, &PanelDisplay::receiveCommandForClient);
    connect(indicator, &Indicator::serverRemoteCommand, this, &PanelDisplay::receiveCommandForServer);
    // qOverload is needed because both log and processLog exist in two forms, one for text and one
    // for measurements.
    connect(indicator, qOverload<QString, QString, QString>(&Indicator::log), this,
            qOverload<QString, QString, QString>(&PanelDisplay::processLog));
    connect(indicator, qOverload<MeasurementLog *>(&Indicator::log), this,
            qOverload<MeasurementLog *>(&PanelDisplay::processLog), Qt::DirectConnection);
    return indicator;
}

void PanelDisplay::clear()
{
    // Each pass removes a listed indicator, so the list shrinks by one and the loop ends. Every
    // removal sends its own "indicator-remove".
    while (!m_indicators.isEmpty())
        removeIndicator(m_indicators.last(), false);
}

QJsonObject PanelDisplay::toJson() const
{
    QJsonArray array;
    for (const Indicator *indicator : m_indicators)
        array.append(indicator->toJson());
    return QJsonObject{{kIndicators, array}};
}

void PanelDisplay::addFromJson(const QJsonObject &json, const char *origin)
{
    const QJsonValue uuid = json.value(QStringLiteral("uuid"));
    // Checked before an indicator is built, so the warning can name the origin. An entry without a
    // usable uuid text passes, and addIndicator() tests the uuid the built indicator ends up with.
    if (uuid.isString() && !uuid.toString().isEmpty() && getIndicator(Utils::textToUuid(uuid.toString()))) {
        qCWarning(lcLogic) << PanelDisplayPrefix << origin << "refused: indicator" << uuid.toString()
                           << "is in the show already";
        return;
    }
    addIndicator(Indicator::fromJson(json, m_models, m_mode, m_dataManager, this));
}

void PanelDisplay::fromJson(const QJsonObject &json)
{
    const QJsonValue indicators = json.value(kIndicators);
    if (!indicators.isArray())
        return;
    for (const QJsonValue &element : indicators.toArray())
        addFromJson(element.toObject(), "show file");
}

QJsonObject PanelDisplay::statusToJson(bool full)
{
    QJsonArray array;
    for (Indicator *indicator : m_indicators) {
        const QJsonObject status = indicator->statusToJson(full);
        // Leaving out empty entries shifts nothing for the receiver, which matches entries by uuid
        // and not by position.
        if (!status.isEmpty())
            array.append(status);
    }
    if (array.isEmpty())
        return QJsonObject();
    return QJsonObject{{kIndicators, array}};
}

void PanelDisplay::statusFromJson(const QJsonObject &status)
{
    const QJsonValue indicators = status.value(kIndicators);
    if (!indicators.isArray())
        return;
    for (const QJsonValue &element : indicators.toArray()) {
        const QJsonObject entry = element.toObject();
        const QJsonValue uuid = entry.value(QStringLiteral("uuid"));
        if (!element.isObject() || !uuid.isString())
            continue;
        // An unknown uuid is skipped: status updates listed indicators and does not create one.
        if (Indicator *indicator = getIndicator(Utils::textToUuid(uuid.toString())))
            indicator->statusFromJson(entry);
    }
}

void PanelDisplay::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    // The text before the first dash must be exactly "indicator"; "indicators-add" would not pass.
    if (command.section(QLatin1Char('-'), 0, 0) != QLatin1String("indicator"))
        return;
    // "indicator-add" and "indicator-new" must be handled before the lookup below, which drops
    // commands whose uuid names no listed indicator: the first carries only a name, the second a
    // uuid that is not listed yet.
    if (command == QLatin1String("indicator-add")) {
        newIndicator(false); // the proposed name is not used
        return;
    }
    if (command == QLatin1String("indicator-new")) {
        addFromJson(data, "indicator-new");
        return;
    }
    const QJsonValue uuid = data.value(QStringLiteral("uuid"));
    if (!uuid.isString())
        return;
    Indicator *indicator = getIndicator(Utils::textToUuid(uuid.toString()));
    if (!indicator)
        return;
    if (command == QLatin1String("indicator-remove"))
        removeIndicator(indicator, false);
    else if (command == QLatin1String("indicator-copy"))
        copyIndicator(indicator, false);
    else
        indicator->processMessageFromRemote(command, data);
}

void PanelDisplay::receiveCommandForClient(QString command, QJsonObject jsonObject)
{
    emit clientRemoteCommand(command, jsonObject);
}

void PanelDisplay::receiveCommandForServer(QString command, QJsonObject jsonObject)
{
    emit serverRemoteCommand(command, jsonObject);
}

void PanelDisplay::processLog(QString from, QString to, QString data)
{
    emit log(from, to, data);
}

// The pointer is handed on within the call and neither stored nor deleted here.
void PanelDisplay::processLog(MeasurementLog *measurement)
{
    emit log(measurement);
}
