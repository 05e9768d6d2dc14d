#include "motion/axis.h"

#include <QStringList>

void Axis::processMessageFromRemote(const QString &command, const QJsonObject &data)
{
    Q_UNUSED(command)
    Q_UNUSED(data)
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
