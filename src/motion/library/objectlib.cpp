#include "motion/library/objectlib.h"

#include "motion/library/axislib.h"
#include "motion/library/linklib.h"

#include <QJsonValue>

#include <cmath>

namespace {
const char *const kObjectLibDelayKeys[2] = {"premove", "postmove"};
} // namespace

ObjectLib::ObjectLib(const QString &uuidText, const QString &name, QObject *parent)
    : OneLib(OneLib::ObjectLib, uuidText, name, parent)
{
}

ObjectLib::~ObjectLib() = default;

QVariant ObjectLib::getSetting(int index) const
{
    return index == 0 || index == 1 ? QVariant(m_delays[index]) : QVariant();
}

bool ObjectLib::setSetting(int index, const QVariant &value)
{
    if (index != 0 && index != 1)
        return false;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    if (number != m_delays[index]) {
        m_delays[index] = number;
        reportChange();
    }
    return true;
}

void ObjectLib::copyFrom(const OneLib *source)
{
    OneLib::copyFrom(source);
    if (const auto *object = qobject_cast<const ObjectLib *>(source)) {
        setSetting(0, object->m_delays[0]);
        setSetting(1, object->m_delays[1]);
    }
}

AxisLib *ObjectLib::findAxisLib(int axisType) const
{
    for (AxisLib *axisLib : m_axisLibs) {
        if (axisLib->axisType() == axisType)
            return axisLib;
    }
    return nullptr;
}

AxisLib *ObjectLib::addAxisLib(int axisType)
{
    auto *axisLib = new AxisLib(axisType, this);
    m_axisLibs.append(axisLib);
    return axisLib;
}

LinkLib *ObjectLib::addLinkLib()
{
    auto *linkLib = new LinkLib(this);
    m_linkLibs.append(linkLib);
    return linkLib;
}

QJsonObject ObjectLib::toJson() const
{
    QJsonObject json = OneLib::toJson();
    for (int i = 0; i < 2; ++i)
        json.insert(QLatin1String(kObjectLibDelayKeys[i]), m_delays[i]);
    return json;
}

bool ObjectLib::fromJson(const QJsonObject &json)
{
    if (!OneLib::fromJson(json))
        return false;
    for (int i = 0; i < 2; ++i) {
        const QJsonValue value = json.value(QLatin1String(kObjectLibDelayKeys[i]));
        if (value.isDouble() && std::isfinite(value.toDouble()))
            m_delays[i] = value.toDouble();
    }
    return true;
}
