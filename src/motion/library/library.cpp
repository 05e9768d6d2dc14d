#include "motion/library/library.h"

#include "core/utils.h"
#include "motion/library/configlib.h"
#include "motion/library/iolib.h"
#include "motion/library/objectlib.h"
#include "motion/library/showlib.h"

#include <QDebug>
#include <QDir>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {
const char *const kPrefix = "Library:";
} // namespace

Library::Library(QObject *parent) : QObject(parent)
{
    // Signal arguments that queued connections and signal spies carry.
    qRegisterMetaType<OneLib::LibType>("OneLib::LibType");
    qRegisterMetaType<OneLib *>("OneLib*");
}

Library::~Library() = default;

QList<OneLib *> Library::libsOfType(int type) const
{
    return OneLib::isLibType(type) ? m_libs[type] : QList<OneLib *>();
}

OneLib *Library::findOneLib(int type, const QUuid &uuid) const
{
    if (!OneLib::isLibType(type) || uuid.isNull())
        return nullptr;
    for (OneLib *entry : m_libs[type]) {
        if (entry->uuid() == uuid)
            return entry;
    }
    return nullptr;
}

OneLib *Library::createOneLib(int type, const QString &uuidText)
{
    if (!OneLib::isLibType(type))
        return nullptr;
    const auto kind = OneLib::LibType(type);
    const QString name =
        OneLib::libTypeLabel(type) + QLatin1Char(' ') + QString::number(m_libs[type].size() + 1);
    OneLib *entry = kind == OneLib::ShowLib     ? new ShowLib(uuidText, name, this)
                    : kind == OneLib::ConfigLib ? new ConfigLib(uuidText, name, this)
                    : kind == OneLib::IOLib     ? new IOLib(uuidText, name, this)
                    : kind == OneLib::ObjectLib ? new ObjectLib(uuidText, name, this)
                                                : new OneLib(kind, uuidText, name, this);
    m_libs[type].append(entry);
    connect(entry, &OneLib::settingsChanged, this, &Library::libChanged);
    emit oneLibAdded(kind, entry);
    emit libChanged();
    return entry;
}

int Library::importJsonArray(const QJsonArray &array)
{
    int merged = 0;
    for (int i = 0; i < array.size(); ++i) {
        auto skip = [&](const char *why) {
            qWarning() << kPrefix << "library entry" << i << why << "; skipped";
        };
        if (!array.at(i).isObject()) {
            skip("is not an object");
            continue;
        }
        const QJsonObject element = array.at(i).toObject();
        const QJsonValue uuidValue = element.value(QStringLiteral("uuid"));
        const QJsonValue typeValue = element.value(QStringLiteral("libtype"));
        const QJsonValue versionValue = element.value(QStringLiteral("version"));
        const QUuid uuid = Utils::textToUuid(uuidValue);
        bool known = false;
        const OneLib::LibType type = OneLib::libTypeFromKey(typeValue.toString(), &known);
        if (!uuidValue.isString() || uuid.isNull()) {
            skip("has no valid \"uuid\"");
            continue;
        }
        if (!typeValue.isString() || !known) {
            skip("has no known \"libtype\"");
            continue;
        }
        if (!versionValue.isDouble()) {
            skip("has no numeric \"version\"");
            continue;
        }
        if (!OneLib::acceptsJson(element)) {
            skip("has no \"name\" text, or a \"version\" or \"id\" outside the integer range");
            continue;
        }
        const int version = int(std::trunc(versionValue.toDouble()));

        OneLib *entry = findOneLib(type, uuid);
        const bool created = !entry;
        if (created)
            entry = createOneLib(type, Utils::uuidToText(uuid));
        if (version != entry->version()) {
            entry->fromJson(element);
            ++merged;
        } else if (created) {
            ++merged;
        }
    }
    return merged;
}

QJsonArray Library::exportJsonArray(QList<QUuid> &uuids) const
{
    QJsonArray array;
    for (const int type : {int(OneLib::MeshLib), int(OneLib::ImageLib), int(OneLib::ConfigLib)}) {
        QList<QUuid> found;
        for (const QUuid &uuid : qAsConst(uuids)) {
            if (const OneLib *entry = findOneLib(type, uuid)) {
                array.append(entry->toJson());
                found.append(uuid);
            }
        }
        for (const QUuid &uuid : qAsConst(found))
            uuids.removeAll(uuid);
    }
    return array;
}

OneLib *Library::findOneLibById(int type, int id) const
{
    if (!OneLib::isLibType(type))
        return nullptr;
    for (OneLib *entry : m_libs[type]) {
        if (entry->id() == id)
            return entry;
    }
    return nullptr;
}

bool Library::removeOneLib(OneLib *entry)
{
    if (!entry || !OneLib::isLibType(entry->libType()) || !m_libs[entry->libType()].removeOne(entry))
        return false;
    disconnect(entry, nullptr, this, nullptr);
    entry->deleteLater();
    emit libChanged();
    return true;
}

QString Library::exportFolder() const
{
    return m_exportPath.isEmpty() ? QDir::homePath() : m_exportPath;
}
