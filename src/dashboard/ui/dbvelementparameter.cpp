/*
 * Reads the newest sample of one data parameter and turns it into text, a number, a state and
 * colours as the active configuration directs. That configuration is the connected or the
 * exclusive one, and the methods that switch between them move the active pointer and the
 * connected flag together. updateValue stores the sample and the colours, and the reading methods
 * work from that stored copy, so they are only as recent as its last call. On saving, a connected
 * slot writes just the label and description of its configuration, which connectByName looks up
 * again in the project on loading.
 */
#include "dashboard/ui/dbvelementparameter.h"

#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvcanvas.h"
#include "platform/logcategories.h"

#include <QSettings>

#include <cmath>

namespace {

DbvElementParameter::ConfigPtr dbvParamNewConfig()
{
    return DbvElementParameter::ConfigPtr(new DbvParamConfig);
}

// A private copy of a shared configuration, through its complete JSON form.
DbvElementParameter::ConfigPtr dbvParamCopyOf(const DbvElementParameter::ConfigPtr &shared)
{
    DbvElementParameter::ConfigPtr copy = dbvParamNewConfig();
    if (shared) {
        copy->fromJson(shared->toJson(0), 0);
        // Set separately so that the copy agrees with the shared one whatever the JSON step did
        // with this switch.
        copy->setOutOfRange(shared->outOfRange());
        // The copy starts unmodified even if filling it raised the flag, so a new slot does not
        // report an edit nobody made.
        copy->setModified(false);
    }
    return copy;
}

// The digit count is a minimum width, not a limit: 0x1F with 4 digits gives "001F", but a longer
// number keeps its extra digits, so callers mask or shift first.
QString dbvParamHex(quint32 bits, int digits)
{
    return QStringLiteral("%1").arg(bits, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Until a reader fills the slot, the active configuration is an object of its own, neither the
// connected nor the exclusive one.
DbvElementParameter::DbvElementParameter(DbvCanvas *board)
    : m_board(board), m_connectedConfig(dbvParamNewConfig()), m_exclusiveConfig(dbvParamNewConfig()),
      m_activeConfig(dbvParamNewConfig())
{
}

DbvElementParameter::DbvElementParameter(const ConfigPtr &shared, DbvCanvas *board) : m_board(board)
{
    // The copy is taken even though the shared configuration becomes active: it is what the slot
    // falls back to, with the settings as they were at this moment, when disconnected.
    m_exclusiveConfig = dbvParamCopyOf(shared);
    if (shared) {
        connectTo(shared);
    } else {
        m_activeConfig = m_exclusiveConfig;
    }
}

DbvElementParameter::DbvElementParameter(const QSharedPointer<DataParameter> &parameter, DbvCanvas *board)
    : m_board(board), m_exclusiveConfig(dbvParamNewConfig())
{
    if (parameter) {
        m_uuid = parameter->uuid();
        m_label = parameter->label();
        m_unit = parameter->unit();
        // The label is stored in the configuration too, because displayLabel reads it from there
        // and uses m_label only when no configuration is active.
        m_exclusiveConfig->setLabel(m_label);
        m_exclusiveConfig->setUuid(m_uuid);
        if (board)
            m_exclusiveConfig->defaultColor().setColor(board->nextColor());
    }
    m_activeConfig = m_exclusiveConfig;
}

DbvElementParameter::DbvElementParameter(const QUuid &uuid, DbvCanvas *board)
    : m_uuid(uuid), m_board(board), m_exclusiveConfig(dbvParamNewConfig())
{
    if (!uuid.isNull()) {
        m_exclusiveConfig->setUuid(uuid);
        if (board)
            m_exclusiveConfig->defaultColor().setColor(board->nextColor());
    }
    m_activeConfig = m_exclusiveConfig;
}

// The configuration must not be null, as it is dereferenced here; both callers check first. The
// unit is not set: it comes from the data parameter, through the element's checkParameters.
void DbvElementParameter::connectTo(const ConfigPtr &shared)
{
    m_connectedConfig = shared;
    m_activeConfig = shared;
    m_label = shared->label();
    m_uuid = shared->uuid();
    m_connected = true;
}

void DbvElementParameter::disconnectConfig()
{
    // The uuid and label stay, so the slot goes on reading the same parameter and only its
    // appearance changes. The shared configuration is released, not altered.
    m_connected = false;
    m_connectedConfig.reset();
    if (!m_exclusiveConfig)
        m_exclusiveConfig = dbvParamNewConfig();
    m_activeConfig = m_exclusiveConfig;
}

QString DbvElementParameter::displayLabel() const
{
    if (!m_activeConfig)
        return m_label;
    return m_activeConfig->userLabelEnabled() ? m_activeConfig->userDefinedLabel() : m_activeConfig->label();
}

QString DbvElementParameter::displayUnit() const
{
    if (m_activeConfig && m_activeConfig->userUnitEnabled())
        return m_activeConfig->userDefinedUnit();
    return m_unit;
}

// Cuts the raw bits to the width of the type and reads them with its sign: raw 0xFF gives -1 as
// Int8 but 255 as UInt8, and 0xFFFFFFFF gives -1 as Int32 but 4294967295 as UInt32. The 64-bit
// result has room for both readings. A float of -2.7 gives -2.
qint64 DbvElementParameter::stateKey(const DbvSampleValue &value)
{
    const quint32 raw = value.raw();
    switch (value.type()) {
    case DbvSampleValue::Int8:
        return qint8(raw & 0xFF);
    case DbvSampleValue::UInt8:
        return quint8(raw & 0xFF);
    case DbvSampleValue::Int16:
        return qint16(raw & 0xFFFF);
    case DbvSampleValue::UInt16:
        return quint16(raw & 0xFFFF);
    case DbvSampleValue::Int32:
        return qint32(raw);
    case DbvSampleValue::UInt32:
        return qint64(raw);
    case DbvSampleValue::Float: {
        const double v = value.toDouble();
        // Beyond what a 64-bit key holds (and NaN): no state.
        if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
            return 0;
        return qint64(std::trunc(v));
    }
    default:
        return 0;
    }
}

QString DbvElementParameter::valueText(int format) const
{
    // The last sample outlives a cleared uuid, so this check keeps an old value from being shown
    // as current.
    if (m_uuid.isNull())
        return QStringLiteral("X");
    const DbvSampleValue &v = m_lastSample.value;
    switch (format) {
    case Decimal:
        if (v.type() == DbvSampleValue::Float) {
            // A negative precision counts as 0 decimals, as does a missing configuration.
            const int precision = m_activeConfig ? std::max(0, m_activeConfig->precision()) : 0;
            return QString::number(v.toDouble(), 'f', precision);
        }
        // stateKey answers 0 for an invalid kind, which would read as a real zero, so the text is
        // left empty instead.
        if (!v.isValid())
            return QString();
        return QString::number(stateKey(v));
    // The hex formats show the raw bits whatever the value's type: for raw 0x1234ABCD they give
    // "1234ABCD", "ABCD" for the low half and "1234" for the high half.
    case Hex32:
        return dbvParamHex(v.raw(), 8);
    case HexLow16:
        return dbvParamHex(v.raw() & 0xFFFF, 4);
    case HexHigh16:
        return dbvParamHex(v.raw() >> 16, 4);
    default:
        return QStringLiteral("X");
    }
}

double DbvElementParameter::value() const
{
    if (m_uuid.isNull())
        return std::nan("");
    return m_lastSample.value.toDouble();
}

QString DbvElementParameter::stateText() const
{
    if (m_uuid.isNull() || !m_activeConfig || !m_activeConfig->states().hasStates())
        return QString();
    // Uses the same key as the state colours in updateValue, so text and colour describe the same
    // state.
    return m_activeConfig->states().stateText(stateKey(m_lastSample.value));
}

double DbvElementParameter::secondsOfDay() const
{
    if (m_uuid.isNull())
        return 0.0;
    // Drops whole days of 86400 seconds: a sample time of 90061 gives 3661, which is 01:01:01.
    return std::fmod(m_lastSample.time, 86400.0);
}

bool DbvElementParameter::isModified() const
{
    return m_activeConfig && m_activeConfig->isModified();
}

void DbvElementParameter::clearModified()
{
    if (m_activeConfig)
        m_activeConfig->setModified(false);
}

void DbvElementParameter::takeColors(const DbvColorSetting &setting)
{
    m_color = setting.color();
    m_foregroundColor = setting.foregroundColor();
    m_backgroundBrush = setting.backgroundBrush();
}

// Works in layers: the default colours are set first, then a matching range, threshold or state
// replaces them. Starting from the default each time keeps a colour from an earlier value from
// lingering.
void DbvElementParameter::updateValue(int mode)
{
    if (m_uuid.isNull()) {
        // Fully transparent colours and an empty brush, so a slot without a parameter paints
        // nothing visible with them.
        m_color = QColor(0, 0, 0, 0);
        m_foregroundColor = QColor(0, 0, 0, 0);
        m_backgroundBrush = QBrush();
        return;
    }
    // Without a board or data manager the previous sample is kept and the colours are worked out
    // from it again.
    if (m_board && m_board->dataManager())
        m_lastSample = m_board->dataManager()->lastSample(m_uuid);
    if (mode == 0 || !m_activeConfig)
        return;
    const DbvParamConfig &config = *m_activeConfig;
    takeColors(config.defaultColor());
    if (mode == 1) {
        const double v = m_lastSample.value.toDouble();
        // NaN compares false either way: never out of range.
        if (config.validRange() && config.outOfRange() &&
            (v < config.rangeMinimum() || v > config.rangeMaximum())) {
            takeColors(config.outOfRangeColor());
            return;
        }
        if (config.thresholds().hasThresholds()) {
            bool found = false;
            const DbvColorSetting setting = config.thresholds().thresholdColor(v, &found);
            // The found flag tells a match from no match; without one the default colours stay.
            if (found)
                takeColors(setting);
        }
        return;
    }
    if (config.states().hasStates()) {
        bool found = false;
        const DbvColorSetting setting = config.states().stateColor(stateKey(m_lastSample.value), &found);
        if (found)
            takeColors(setting);
    }
}

QJsonObject DbvElementParameter::toJson(DbvConfigKind kind) const
{
    QJsonObject json;
    json.insert(QStringLiteral("connected"), m_connected);
    // Only the name pair is written for a connected slot, so after loading it shows the project's
    // configuration as it is then, not a stored copy.
    if (m_connected && m_connectedConfig) {
        json.insert(QStringLiteral("con-param-label"), m_connectedConfig->label());
        json.insert(QStringLiteral("con-properties"), m_connectedConfig->description());
    } else if (m_exclusiveConfig) {
        json.insert(QStringLiteral("excl-config"), m_exclusiveConfig->toJson(kind));
    }
    return json;
}

void DbvElementParameter::fromJson(const QJsonObject &json)
{
    const QJsonValue connected = json.value(QStringLiteral("connected"));
    // A record without a boolean "connected" is ignored and leaves the slot as it was.
    if (!connected.isBool())
        return;
    if (!connected.toBool()) {
        if (!m_exclusiveConfig)
            m_exclusiveConfig = dbvParamNewConfig();
        const QJsonValue exclusive = json.value(QStringLiteral("excl-config"));
        // Tested before any field is assigned, so the label, uuid and active configuration keep
        // their values when the record has no configuration.
        if (!exclusive.isObject())
            return;
        m_exclusiveConfig->fromJson(exclusive.toObject(), 0);
        m_label = m_exclusiveConfig->label();
        m_uuid = m_exclusiveConfig->uuid();
        m_connected = false;
        m_activeConfig = m_exclusiveConfig;
        return;
    }
    connectByName(json.value(QStringLiteral("con-param-label")).toString(),
                  json.value(QStringLiteral("con-properties")).toString());
}

// Label and description together identify a shared configuration in the project. If the lookup
// fails, or there is no board or project, the slot stays unconnected under the saved label, so its
// place in the element is not lost. No uuid is set in that case: a freshly made slot keeps a null
// one and shows "X".
void DbvElementParameter::connectByName(const QString &label, const QString &description)
{
    ConfigPtr shared;
    if (m_board && m_board->project())
        shared = m_board->project()->paramConfig(label, description);
    if (shared) {
        m_exclusiveConfig = dbvParamCopyOf(shared);
        connectTo(shared);
        return;
    }
    qCDebug(lcDashboard) << "Cant find Param Config";
    m_connected = false;
    m_connectedConfig.reset();
    m_label = label;
    if (!m_exclusiveConfig)
        m_exclusiveConfig = dbvParamNewConfig();
    // The active configuration supplies the displayed label, so the saved name has to be put there
    // as well as in m_label.
    m_exclusiveConfig->setLabel(label);
    m_activeConfig = m_exclusiveConfig;
    if (m_board)
        m_exclusiveConfig->defaultColor().setColor(m_board->nextColor());
}

void DbvElementParameter::saveSettings(QSettings *settings, DbvConfigKind kind) const
{
    if (!settings)
        return;
    // Keys go into the current group of the settings; the element selects one array entry per slot
    // beforehand, which keeps the slots from overwriting each other.
    settings->setValue(QStringLiteral("Connected"), m_connected);
    if (m_connected && m_connectedConfig) {
        settings->setValue(QStringLiteral("ConnectedParamLabel"), m_connectedConfig->label());
        settings->setValue(QStringLiteral("ConnectedProperties"), m_connectedConfig->description());
    } else if (m_exclusiveConfig) {
        m_exclusiveConfig->saveSettings(settings, kind);
    }
}

void DbvElementParameter::loadSettings(QSettings *settings, DbvConfigKind kind)
{
    if (!settings)
        return;
    // A missing key reads as false, so the slot is then loaded as an exclusive one.
    if (settings->value(QStringLiteral("Connected")).toBool()) {
        connectByName(settings->value(QStringLiteral("ConnectedParamLabel")).toString(),
                      settings->value(QStringLiteral("ConnectedProperties")).toString());
        return;
    }
    m_connected = false;
    // Drops any earlier shared configuration, so connectedConfig returns null and the slot offers
    // nothing to reconnect to.
    m_connectedConfig.reset();
    if (!m_exclusiveConfig)
        m_exclusiveConfig = dbvParamNewConfig();
    m_exclusiveConfig->loadSettings(settings, kind);
    m_label = m_exclusiveConfig->label();
    m_uuid = m_exclusiveConfig->uuid();
    m_activeConfig = m_exclusiveConfig;
}
