#include "dashboard/dbvparamconfig.h"

#include "core/utils.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {
// Largest magnitude a JSON number (a double) holds exactly as an integer.
constexpr double kParamConfigExactLimit = 9007199254740992.0; // 2^53

QJsonArray paramConfigThresholdArray(const QMap<double, DbvColorSetting> &map)
{
    QJsonArray array;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        array.append(QJsonObject{{QStringLiteral("color"), it.value().color().name()},
                                 {QStringLiteral("mode"), it.value().mode()},
                                 {QStringLiteral("value"), it.key()}});
    return array;
}

// A setting with the start values, then mode, then colour.
DbvColorSetting paramConfigSettingOf(int mode, const QString &colorText)
{
    DbvColorSetting setting;
    setting.setMode(mode);
    QColor color;
    color.setNamedColor(colorText);
    setting.setColor(color);
    return setting;
}

template <typename Add> void paramConfigReadThresholds(const QJsonValue &value, Add add)
{
    if (!value.isArray())
        return;
    for (const QJsonValue entry : value.toArray()) {
        const QJsonObject o = entry.toObject();
        const QJsonValue mode = o.value(QStringLiteral("mode"));
        const QJsonValue color = o.value(QStringLiteral("color"));
        const QJsonValue at = o.value(QStringLiteral("value"));
        if (!entry.isObject() || !mode.isDouble() || !color.isString() || !at.isDouble())
            continue;
        add(at.toDouble(), paramConfigSettingOf(mode.toInt(), color.toString()));
    }
}

void paramConfigTakeString(const QJsonObject &json, const char *key, QString &member)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isString())
        member = v.toString();
}

void paramConfigTakeBool(const QJsonObject &json, const char *key, bool &member)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isBool())
        member = v.toBool();
}

void paramConfigTakeInt(const QJsonObject &json, const char *key, int &member)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isDouble())
        member = v.toInt();
}

void paramConfigTakeColor(const QJsonObject &json, const char *colorKey, const char *modeKey,
                          DbvColorSetting &setting)
{
    const QJsonValue color = json.value(QLatin1String(colorKey));
    if (color.isString()) {
        QColor parsed;
        parsed.setNamedColor(color.toString());
        setting.setColor(parsed);
    }
    const QJsonValue mode = json.value(QLatin1String(modeKey));
    if (mode.isDouble())
        setting.setMode(mode.toInt());
}
} // namespace

QJsonObject DbvParamConfig::toJson(DbvConfigKind kind) const
{
    const DbvConfigSections sections = DbvConfigSections::of(kind);
    QJsonObject json{{QStringLiteral("description"), m_description},
                     {QStringLiteral("label"), m_label},
                     {QStringLiteral("uuid"), Utils::uuidToText(m_uuid)},
                     {QStringLiteral("user-defined-label"), m_userDefinedLabel},
                     {QStringLiteral("user-label-enabled"), m_userLabelEnabled},
                     {QStringLiteral("user-defined-unit"), m_userDefinedUnit},
                     {QStringLiteral("user-unit-enabled"), m_userUnitEnabled},
                     {QStringLiteral("default-color"), m_defaultColor.color().name()},
                     {QStringLiteral("default-color-mode"), m_defaultColor.mode()}};
    if (sections.value) {
        json.insert(QStringLiteral("precision"), m_precision);
        json.insert(QStringLiteral("thresholds-visible"), m_thresholdsVisible);
        json.insert(QStringLiteral("item-color-mode"), m_itemColorMode);
        json.insert(QStringLiteral("item-color"), m_itemColor.name());
        json.insert(QStringLiteral("valid-range"), m_validRange);
        json.insert(QStringLiteral("range-maximum"), m_rangeMaximum);
        json.insert(QStringLiteral("range-minimum"), m_rangeMinimum);
        json.insert(QStringLiteral("out-of-range"), m_outOfRange);
        json.insert(QStringLiteral("out-of-range-color"), m_outOfRangeColor.color().name());
        json.insert(QStringLiteral("out-of-range-color-mode"), m_outOfRangeColor.mode());
    }
    if (sections.plottable) {
        QJsonObject plottable{{QStringLiteral("scatter-shape"), m_scatterShape},
                              {QStringLiteral("scatter-size"), m_scatterSize}};
        if (sections.curve)
            plottable.insert(QStringLiteral("curve"),
                             QJsonObject{{QStringLiteral("line-style"), m_curveLineStyle},
                                         {QStringLiteral("tracer-visible"), m_tracerVisible}});
        if (sections.graph)
            plottable.insert(QStringLiteral("graph"),
                             QJsonObject{{QStringLiteral("brush"), m_brushStyle},
                                         {QStringLiteral("line-style"), m_graphLineStyle}});
        json.insert(QStringLiteral("plottable"), plottable);
    }
    if (sections.thresholds)
        json.insert(
            QStringLiteral("thresholds"),
            QJsonObject{
                {QStringLiteral("low-mapping"), paramConfigThresholdArray(m_thresholds.lowMapping())},
                {QStringLiteral("high-mapping"), paramConfigThresholdArray(m_thresholds.highMapping())}});
    if (sections.states) {
        const QMap<qint64, DbvColorSetting> colors = m_states.colors();
        const QMap<qint64, QString> texts = m_states.texts();
        const QMap<qint64, bool> active = m_states.activeFlags();
        QJsonArray mapping;
        for (auto it = colors.constBegin(); it != colors.constEnd(); ++it)
            mapping.append(QJsonObject{{QStringLiteral("active"), active.value(it.key(), false)},
                                       {QStringLiteral("color"), it.value().color().name()},
                                       {QStringLiteral("mode"), it.value().mode()},
                                       {QStringLiteral("value"), it.key()},
                                       {QStringLiteral("text"), texts.value(it.key())}});
        json.insert(QStringLiteral("states"), QJsonObject{{QStringLiteral("mapping"), mapping}});
    }
    if (sections.bitfields)
        json.insert(QStringLiteral("bitfields"),
                    QJsonObject{{QStringLiteral("mapping"), m_bitfields.mappingJson()}});
    return json;
}

void DbvParamConfig::fromJson(const QJsonObject &json, DbvConfigKind kind)
{
    const DbvConfigSections sections = DbvConfigSections::of(kind);
    paramConfigTakeString(json, "description", m_description);
    paramConfigTakeString(json, "label", m_label);
    const QJsonValue uuid = json.value(QStringLiteral("uuid"));
    if (uuid.isString())
        m_uuid = Utils::textToUuid(uuid.toString());
    paramConfigTakeString(json, "user-defined-label", m_userDefinedLabel);
    paramConfigTakeBool(json, "user-label-enabled", m_userLabelEnabled);
    paramConfigTakeString(json, "user-defined-unit", m_userDefinedUnit);
    paramConfigTakeBool(json, "user-unit-enabled", m_userUnitEnabled);
    paramConfigTakeColor(json, "default-color", "default-color-mode", m_defaultColor);

    if (sections.value) {
        paramConfigTakeInt(json, "precision", m_precision);
        paramConfigTakeBool(json, "thresholds-visible", m_thresholdsVisible);
        paramConfigTakeInt(json, "item-color-mode", m_itemColorMode);
        const QJsonValue item = json.value(QStringLiteral("item-color"));
        if (item.isString())
            m_itemColor.setNamedColor(item.toString());
        paramConfigTakeBool(json, "valid-range", m_validRange);
        const QJsonValue maximum = json.value(QStringLiteral("range-maximum"));
        if (maximum.isDouble())
            m_rangeMaximum = maximum.toDouble();
        const QJsonValue minimum = json.value(QStringLiteral("range-minimum"));
        if (minimum.isDouble())
            m_rangeMinimum = minimum.toDouble();
        paramConfigTakeBool(json, "out-of-range", m_outOfRange);
        paramConfigTakeColor(json, "out-of-range-color", "out-of-range-color-mode", m_outOfRangeColor);
    }
    const QJsonValue plottableValue = json.value(QStringLiteral("plottable"));
    if (sections.plottable && plottableValue.isObject()) {
        const QJsonObject plottable = plottableValue.toObject();
        const QJsonValue shape = plottable.value(QStringLiteral("scatter-shape"));
        if (shape.isDouble())
            setScatterShape(shape.toInt());
        const QJsonValue size = plottable.value(QStringLiteral("scatter-size"));
        if (size.isDouble())
            setScatterSize(size.toInt());
        const QJsonValue curve = plottable.value(QStringLiteral("curve"));
        if (sections.curve && curve.isObject()) {
            paramConfigTakeInt(curve.toObject(), "line-style", m_curveLineStyle);
            paramConfigTakeBool(curve.toObject(), "tracer-visible", m_tracerVisible);
        }
        const QJsonValue graph = plottable.value(QStringLiteral("graph"));
        if (sections.graph && graph.isObject()) {
            paramConfigTakeInt(graph.toObject(), "brush", m_brushStyle);
            paramConfigTakeInt(graph.toObject(), "line-style", m_graphLineStyle);
        }
    }
    const QJsonValue thresholds = json.value(QStringLiteral("thresholds"));
    if (sections.thresholds && thresholds.isObject()) {
        const QJsonObject t = thresholds.toObject();
        m_thresholds.clearLowMapping();
        paramConfigReadThresholds(
            t.value(QStringLiteral("low-mapping")),
            [this](double v, const DbvColorSetting &s) { m_thresholds.addLowThreshold(v, s); });
        m_thresholds.clearHighMapping();
        paramConfigReadThresholds(
            t.value(QStringLiteral("high-mapping")),
            [this](double v, const DbvColorSetting &s) { m_thresholds.addHighThreshold(v, s); });
    }
    const QJsonValue states = json.value(QStringLiteral("states"));
    if (sections.states && states.isObject()) {
        m_states.clear();
        const QJsonValue mapping = states.toObject().value(QStringLiteral("mapping"));
        for (const QJsonValue entry : mapping.toArray()) {
            const QJsonObject o = entry.toObject();
            const QJsonValue mode = o.value(QStringLiteral("mode"));
            const QJsonValue color = o.value(QStringLiteral("color"));
            const QJsonValue active = o.value(QStringLiteral("active"));
            const QJsonValue value = o.value(QStringLiteral("value"));
            const QJsonValue text = o.value(QStringLiteral("text"));
            if (!entry.isObject() || !mode.isDouble() || !color.isString() || !active.isBool() ||
                !value.isDouble() || !text.isString())
                continue;
            // A state value is a 64-bit integer carried as a JSON number
            // (a double): exact up to 2^53.
            const double number = value.toDouble();
            if (!(qAbs(number) <= kParamConfigExactLimit) || number != std::trunc(number)) {
                qWarning() << Prefix << "state value" << number << "refused: not an integer within +-2^53";
                continue;
            }
            m_states.setState(active.toBool(), qint64(number), text.toString(),
                              paramConfigSettingOf(mode.toInt(), color.toString()));
        }
    }
    const QJsonValue bitfields = json.value(QStringLiteral("bitfields"));
    if (sections.bitfields && bitfields.isObject()) {
        const QJsonArray mapping = bitfields.toObject().value(QStringLiteral("mapping")).toArray();
        for (int i = 0; i < mapping.size() && i < DbvBitfields::BitCount; ++i) {
            const QJsonObject o = mapping.at(i).toObject();
            const QJsonValue logic = o.value(QStringLiteral("logic"));
            const QJsonValue description = o.value(QStringLiteral("description"));
            if (!logic.isBool() || !description.isString())
                continue;
            m_bitfields.setBitEnabled(i, logic.toBool());
            m_bitfields.setBitName(i, description.toString());
        }
    }
}
