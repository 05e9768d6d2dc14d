#include "motion/library/onelib.h"

#include "core/utils.h"
#include "motion/meshcluster.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

struct KindName
{
    const char *key;
    const char *label;
};

// Indexed by OneLib::LibType.
const KindName kKinds[OneLib::LibTypeCount] = {{"configlib", "Config"},   {"objectlib", "Object"},
                                               {"machinelib", "Machine"}, {"controllerlib", "Controller"},
                                               {"safetylib", "Safety"},   {"iolib", "IO"},
                                               {"meshlib", "Mesh"},       {"imagelib", "Image"},
                                               {"showlib", "Show"}};

} // namespace

QString OneLib::libTypeKey(int type)
{
    return QString::fromLatin1(kKinds[isLibType(type) ? type : ImageLib].key);
}

QString OneLib::libTypeLabel(int type)
{
    return QString::fromLatin1(kKinds[isLibType(type) ? type : ImageLib].label);
}

OneLib::LibType OneLib::libTypeFromKey(const QString &key, bool *ok)
{
    for (int type = 0; type < LibTypeCount; ++type) {
        if (key == QLatin1String(kKinds[type].key)) {
            if (ok)
                *ok = true;
            return LibType(type);
        }
    }
    if (ok)
        *ok = false;
    return ConfigLib;
}

QList<QPair<QString, QString>> OneLib::nameUuidList(const QList<OneLib *> &entries)
{
    QList<QPair<QString, QString>> list;
    list.reserve(entries.size() + 1);
    list.append({QStringLiteral("Not Set - No match"), QString()});
    for (const OneLib *entry : entries) {
        if (entry)
            list.append({entry->name(), Utils::uuidToText(entry->uuid())});
    }
    return list;
}

OneLib::OneLib(LibType libType, const QString &uuidText, const QString &name, QObject *parent)
    : QObject(parent), m_libType(libType), m_name(name)
{
    m_uuid = uuidText.isEmpty() ? QUuid() : Utils::textToUuid(uuidText);
    if (m_uuid.isNull())
        m_uuid = QUuid::createUuid();
    if (libType == ObjectLib)
        m_meshCluster = new MeshCluster(this, false, QStringLiteral("objectlib"));
}

OneLib::~OneLib() = default;

void OneLib::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit settingsChanged(this);
}

void OneLib::setId(int id)
{
    if (id == m_id)
        return;
    m_id = id;
    emit settingsChanged(this);
}

QJsonObject OneLib::toJson() const
{
    QJsonObject json = m_json;
    json.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    json.insert(QStringLiteral("name"), m_name);
    json.insert(QStringLiteral("libtype"), libTypeKey());
    json.insert(QStringLiteral("id"), m_id);
    json.insert(QStringLiteral("locked"), m_locked);
    json.insert(QStringLiteral("version"), m_version);
    return json;
}

bool OneLib::acceptsJson(const QJsonObject &json)
{
    if (!json.value(QStringLiteral("name")).isString() || !json.value(QStringLiteral("uuid")).isString())
        return false;
    auto intOrAbsent = [&](const QString &key) {
        const QJsonValue value = json.value(key);
        if (!value.isDouble())
            return true;
        const double whole = std::trunc(value.toDouble());
        return std::isfinite(whole) && whole >= double(std::numeric_limits<int>::min()) &&
               whole <= double(std::numeric_limits<int>::max());
    };
    return intOrAbsent(QStringLiteral("version")) && intOrAbsent(QStringLiteral("id"));
}

bool OneLib::fromJson(const QJsonObject &json)
{
    if (!acceptsJson(json))
        return false;
    const QJsonValue version = json.value(QStringLiteral("version"));
    const QJsonValue id = json.value(QStringLiteral("id"));

    m_json = json;
    if (version.isDouble())
        m_version = int(std::trunc(version.toDouble()));
    const QJsonValue locked = json.value(QStringLiteral("locked"));
    if (locked.isBool())
        m_locked = locked.toBool();
    setName(json.value(QStringLiteral("name")).toString());
    if (id.isDouble())
        setId(int(std::trunc(id.toDouble())));
    if (m_version == NoVersion)
        m_version = 1;
    return true;
}
