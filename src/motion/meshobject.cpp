#include "motion/meshobject.h"

#include "core/utils.h"

#include <QTimer>

namespace {

enum Property {
    Name = 0,
    MeshPositionZ = 6,
    Mesh = 10,
    MaterialType = 13,
    MaterialTexture = 14,
    LightColour = 31,
    LightIntensity = 32
};

const int HeldProperties[] = {Name,        MeshPositionZ, Mesh, MaterialType, MaterialTexture,
                              LightColour, LightIntensity};

} // namespace

MeshObject::MeshObject(QObject *parent, const QString &name, bool clientMode, const QString &uuidText)
    : QObject(parent), m_uuid(uuidText.isEmpty() ? QUuid::createUuid() : Utils::textToUuid(uuidText))
{
    Q_UNUSED(clientMode)
    m_values.insert(Name, name);
    m_values.insert(MeshPositionZ, 0.0);
    m_values.insert(Mesh, QUuid());
    m_values.insert(MaterialType, materialTypeKey(0));
    m_values.insert(MaterialTexture, QUuid());
    m_values.insert(LightColour, QStringLiteral("#ffffff"));
    m_values.insert(LightIntensity, 0.0);
    m_settingsTimer = new QTimer(this);
    m_settingsTimer->setSingleShot(true);
}

QString MeshObject::keyOf(int index)
{
    switch (index) {
    case Name:
        return QStringLiteral("name");
    case MeshPositionZ:
        return QStringLiteral("mesh-positionz");
    case Mesh:
        return QStringLiteral("mesh");
    case MaterialType:
        return QStringLiteral("material-type");
    case MaterialTexture:
        return QStringLiteral("material-texture");
    case LightColour:
        return QStringLiteral("light-colour");
    case LightIntensity:
        return QStringLiteral("light-intensity");
    default:
        return QString();
    }
}

QVariant MeshObject::value(int index) const
{
    return m_values.value(index, QVariant(0));
}

void MeshObject::setValue(int index, const QVariant &value, bool remote)
{
    if (!m_values.contains(index))
        return;
    bool changed = false;
    switch (index) {
    case MeshPositionZ:
    case LightIntensity: {
        double stored = m_values.value(index).toDouble();
        Utils::setIfChanged(value.toDouble(), stored, changed);
        m_values.insert(index, stored);
        break;
    }
    case Mesh:
    case MaterialTexture: {
        QUuid stored = m_values.value(index).toUuid();
        Utils::setIfChanged(value.toUuid(), stored, changed);
        m_values.insert(index, stored);
        break;
    }
    default: {
        QString stored = m_values.value(index).toString();
        Utils::setIfChanged(value.toString(), stored, changed);
        m_values.insert(index, stored);
        break;
    }
    }
    if (!changed)
        return;
    m_settingsTimer->stop();
    disconnect(m_settingsConnection);
    m_settingsConnection = connect(m_settingsTimer, &QTimer::timeout, this,
                                   remote ? &MeshObject::sendRemoteSettings : &MeshObject::sendLocalSettings);
    m_settingsTimer->start(250);
}

QJsonObject MeshObject::toJson(bool noUuid) const
{
    QJsonObject json;
    if (!noUuid)
        json.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    for (int index : HeldProperties) {
        const QVariant v = m_values.value(index);
        if (index == Mesh || index == MaterialTexture)
            json.insert(keyOf(index), Utils::uuidToText(v.toUuid()));
        else if (index == MeshPositionZ || index == LightIntensity)
            json.insert(keyOf(index), v.toDouble());
        else
            json.insert(keyOf(index), v.toString());
    }
    return json;
}

QString MeshObject::materialTypeKey(int type)
{
    static const char *const Keys[] = {"phong", "transparent-phong", "wireframe", "texture", "metal-rought",
                                       "gooch", "diffuse-map"};
    if (type < 0 || type > 6)
        return QStringLiteral("gooch");
    return QString::fromLatin1(Keys[type]);
}

void MeshObject::sendLocalSettings()
{
    emit settingsChanged(this);
    emit serverRemoteCommand(QStringLiteral("meshobject-set-settings"), toJson());
}

void MeshObject::sendRemoteSettings()
{
    emit settingsChanged(this);
    emit clientRemoteCommand(QStringLiteral("meshobject-set-settings"), toJson());
}
