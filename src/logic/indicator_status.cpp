// The indicator's live side: input reports, status transfer, the dashboard
// parameter and the measurements.
#include "logic/indicator.h"

#include "core/measurementlog.h"
#include "core/utils.h"
#include "logic/indicatordatastore.h"
#include "logic/input.h"

#include <QDateTime>
#include <QDebug>

namespace {
const char *const IndicatorStatusPrefix = "@Indicator";

// Reads a flag and a "HH:mm:ss" time that travel together; false when
// either is missing or of another type.
bool readTimedFlag(const QJsonObject &json, const QString &flagKey, const QString &timeKey, bool *flag,
                   QTime *time)
{
    const QJsonValue f = json.value(flagKey);
    const QJsonValue t = json.value(timeKey);
    // Both values are tested before either is written, so a half pair leaves flag and time as they
    // were. A text that does not read as a time is still accepted: fromString then gives an
    // invalid QTime.
    if (!f.isBool() || !t.isString())
        return false;
    *flag = f.toBool();
    *time = QTime::fromString(t.toString(), Qt::TextDate);
    return true;
}
} // namespace

// Records the report in the fields of its own side and leaves the other side's flag and time
// alone, so both flags can be true at once; m_isActive tells which report came last. A repeated
// report of the same state still moves the time and emits statusUpdate.
void Indicator::inputToggle(bool active)
{
    if (active) {
        m_activeTriggered = true;
        m_activeTime = QTime::currentTime();
        m_isActive = true;
    } else {
        m_deactiveTriggered = true;
        m_deactiveTime = QTime::currentTime();
        m_isActive = false;
    }
    emit statusUpdate(this);
}

void Indicator::inputNewValue(int value)
{
    // The flag remembers that the value moved, not that it differs from the last logged one: 5, 6,
    // 5 within one interval still gets logged, as 5.
    if (value != m_inputValue) {
        m_inputValue = value;
        m_valueChanged = true;
    }
}

QJsonObject Indicator::statusToJson(bool full)
{
    if (!m_statusChanged && !full)
        return QJsonObject();
    // A full status leaves the flag raised, so the change still goes out with the next delta.
    if (!full)
        m_statusChanged = false;
    QJsonObject json;
    json.insert(QStringLiteral("uuid"), Utils::uuidToText(m_uuid));
    json.insert(QStringLiteral("is-active"), m_isActive);
    json.insert(QStringLiteral("active-triggered"), m_activeTriggered);
    // TextDate writes whole seconds, so 12:00:05.730 arrives at the mirror as 12:00:05.
    json.insert(QStringLiteral("active-time"), m_activeTime.toString(Qt::TextDate));
    json.insert(QStringLiteral("deactive-triggered"), m_deactiveTriggered);
    json.insert(QStringLiteral("deactive-time"), m_deactiveTime.toString(Qt::TextDate));
    json.insert(QStringLiteral("input-value"), m_inputValue);
    return json;
}

void Indicator::statusFromJson(const QJsonObject &json)
{
    bool changed = false;
    const QJsonValue active = json.value(QStringLiteral("is-active"));
    if (active.isBool() && active.toBool() != m_isActive) {
        m_isActive = active.toBool();
        changed = true;
    }
    bool flag = false;
    QTime time;
    if (readTimedFlag(json, QStringLiteral("active-triggered"), QStringLiteral("active-time"), &flag,
                      &time)) {
        Utils::setIfChanged(flag, m_activeTriggered, changed);
        if (time != m_activeTime) {
            m_activeTime = time;
            changed = true;
        }
    }
    if (readTimedFlag(json, QStringLiteral("deactive-triggered"), QStringLiteral("deactive-time"), &flag,
                      &time)) {
        Utils::setIfChanged(flag, m_deactiveTriggered, changed);
        if (time != m_deactiveTime) {
            m_deactiveTime = time;
            changed = true;
        }
    }
    const QJsonValue number = json.value(QStringLiteral("input-value"));
    int value = 0;
    if (number.isDouble() && Logic::numberToInt(number.toDouble(), &value, IndicatorStatusPrefix)) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // 01:02:03.500 UTC gives 3723.5; the count starts again from 0 at midnight.
        const double seconds = now.isValid() ? now.time().msecsSinceStartOfDay() / 1000.0 : 0.0;
        // A changed value is reported through newValue alone; it does not set changed, so
        // statusUpdate stays quiet unless another field moved.
        if (value != m_inputValue) {
            m_inputValue = value;
            emit newValue(value);
        }
        // Outside the test above: an unchanged value adds a sample too, so a steady value still
        // gives points over time.
        if (m_mode == 1 && m_dataManager)
            m_dataManager->addSample(m_uuid, seconds, IndicatorDataStore::int32Value(value));
    }
    if (changed)
        emit statusUpdate(this);
}

void Indicator::updateDataParameter()
{
    if (m_mode != 1 || !m_dataManager || !m_parameterRegistered)
        return;
    const QString description = Input::variableLabel(m_input->getVariable()) + QLatin1Char('/') +
                                Input::typeLabel(m_input->getType());
    // The new texts must be in the store before the announcement, which makes the dashboards read
    // them again.
    m_dataManager->updateParameter(m_uuid, getDisplayNameText(), getUnitText(), description);
    m_dataManager->announceSettingChange();
}

void Indicator::logTick()
{
    if (m_valueChanged) {
        if (m_remoteLogging)
            emitMeasurement(QStringLiteral("Indicator"));
        if (m_cloudLogging)
            emitMeasurement(QStringLiteral("TARVEL"));
    }
    // Cleared even with both loggings off, so switching one on later does not write a change from
    // an earlier interval.
    m_valueChanged = false;
}

void Indicator::emitMeasurement(const QString &name)
{
    MeasurementLog measurement;
    measurement.measurement(name)
        .tag(QStringLiteral("Name"), getDisplayNameText())
        .tag(QStringLiteral("Unit"), getUnitText())
        .value(double(m_inputValue))
        .timeNow();
    emit log(&measurement);
}
