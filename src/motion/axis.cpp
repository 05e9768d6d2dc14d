#include "motion/axis.h"

#include <QStringList>

Axis::Axis(bool clientMode, int type, int &constructLevel, ShowSettings *showSettings, const QUuid &uuid,
           QList<Device *> *devices, QObject *parent)
    : QObject(parent), m_type(type), m_uuid(uuid), m_constructLevel(constructLevel)
{
    Q_UNUSED(clientMode)
    Q_UNUSED(showSettings)
    Q_UNUSED(devices)
}

QVariant Axis::getSetting(int index) const
{
    return index == 0 ? QVariant(m_active) : QVariant();
}

void Axis::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    if (command != QLatin1String("construct-axis-set-settings"))
        return;
    const QJsonValue active = data.value(QStringLiteral("active"));
    if (!active.isBool() || active.toBool() == m_active)
        return;
    m_active = active.toBool();
    emit settingsChanged(this);
}

void Axis::stepSimulation(int period)
{
    Q_UNUSED(period)
}

void Axis::updateUniversalTime(qint64 universalMs)
{
    Q_UNUSED(universalMs)
}

int Axis::typeFromText(const QString &text)
{
    static const QStringList names{QStringLiteral("x"),      QStringLiteral("y"),    QStringLiteral("z"),
                                   QStringLiteral("pitch"),  QStringLiteral("tilt"), QStringLiteral("rotate"),
                                   QStringLiteral("circuit")};
    return names.indexOf(text);
}

QString Axis::typeToText(int type)
{
    static const QStringList names{QStringLiteral("x"),      QStringLiteral("y"),    QStringLiteral("z"),
                                   QStringLiteral("pitch"),  QStringLiteral("tilt"), QStringLiteral("rotate"),
                                   QStringLiteral("circuit")};
    return type >= 0 && type < names.size() ? names.at(type) : QStringLiteral("notset");
}
