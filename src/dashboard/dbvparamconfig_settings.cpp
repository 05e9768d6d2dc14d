/*
 * Writes one parameter's display configuration to QSettings and reads it back under the same keys,
 * groups and arrays. The kind is turned into section flags, which decide what is touched beyond
 * the common keys at the start. All keys are relative to the group the caller has open, and each
 * group or array opened here is closed again. The helpers at the top handle colours and threshold
 * arrays within whatever group or entry is current. A key renamed on one side has to change on the
 * other too, or its value is lost on loading.
 */
#include "dashboard/dbvparamconfig.h"

#include "core/utils.h"

#include <QSettings>

namespace {
// The map's size is stored with the array, so an empty map writes size 0 and a shorter map hides
// entries left by an earlier, longer one. Entries follow ascending key order: thresholds 10 and 20
// become entries 1 and 2, as QSettings numbers stored entries from 1 while setArrayIndex counts
// from 0.
void paramSettingsWriteThresholds(QSettings *settings, const QString &name,
                                  const QMap<double, DbvColorSetting> &map)
{
    settings->beginWriteArray(name, map.size());
    int index = 0;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        settings->setArrayIndex(index++);
        // name() gives #rrggbb, so the alpha channel is not stored.
        settings->setValue(QStringLiteral("Color"), it.value().color().name());
        settings->setValue(QStringLiteral("Mode"), it.value().mode());
        settings->setValue(QStringLiteral("Value"), it.key());
    }
    settings->endArray();
}

// Reads Mode and Color of the array entry that is current, so setArrayIndex has to come first.
// Thresholds and states share it because both use these two key names.
DbvColorSetting paramSettingsColorSetting(QSettings *settings)
{
    DbvColorSetting setting;
    setting.setMode(settings->value(QStringLiteral("Mode")).toInt());
    QColor color;
    color.setNamedColor(settings->value(QStringLiteral("Color")).toString());
    setting.setColor(color);
    return setting;
}

// Hands each entry to add in stored order. Dropping old thresholds is left to the caller; a
// missing array has a count of 0, so add is then not called.
template <typename Add> void paramSettingsReadThresholds(QSettings *settings, const QString &name, Add add)
{
    const int count = settings->beginReadArray(name);
    for (int i = 0; i < count; ++i) {
        settings->setArrayIndex(i);
        add(settings->value(QStringLiteral("Value")).toDouble(), paramSettingsColorSetting(settings));
    }
    settings->endArray();
}

// A missing key reads as an empty string, which makes the colour invalid.
QColor paramSettingsColor(QSettings *settings, const QString &key)
{
    QColor color;
    color.setNamedColor(settings->value(key).toString());
    return color;
}
} // namespace

// Keys of sections the kind lacks are neither written nor removed, so the settings may still hold
// them from an earlier save with another kind.
void DbvParamConfig::saveSettings(QSettings *settings, DbvConfigKind kind) const
{
    const DbvConfigSections sections = DbvConfigSections::of(kind);
    settings->setValue(QStringLiteral("Description"), m_description);
    settings->setValue(QStringLiteral("Label"), m_label);
    settings->setValue(QStringLiteral("Uuid"), Utils::uuidToText(m_uuid));
    settings->setValue(QStringLiteral("UserDefinedLabel"), m_userDefinedLabel);
    settings->setValue(QStringLiteral("UserLabelEnabled"), m_userLabelEnabled);
    settings->setValue(QStringLiteral("UserDefinedUnit"), m_userDefinedUnit);
    settings->setValue(QStringLiteral("UserUnitEnabled"), m_userUnitEnabled);
    settings->setValue(QStringLiteral("DefaultColor"), m_defaultColor.color().name());
    settings->setValue(QStringLiteral("DefaultColorMode"), m_defaultColor.mode());
    if (sections.value) {
        settings->setValue(QStringLiteral("Precision"), m_precision);
        settings->setValue(QStringLiteral("ThresholdsVisible"), m_thresholdsVisible);
        settings->setValue(QStringLiteral("ItemColorMode"), m_itemColorMode);
        settings->setValue(QStringLiteral("ItemColor"), m_itemColor.name());
        settings->setValue(QStringLiteral("ValidRange"), m_validRange);
        settings->setValue(QStringLiteral("RangeMaximum"), m_rangeMaximum);
        settings->setValue(QStringLiteral("RangeMinimum"), m_rangeMinimum);
        settings->setValue(QStringLiteral("OutOfRange"), m_outOfRange);
        settings->setValue(QStringLiteral("OutOfRangeColor"), m_outOfRangeColor.color().name());
        settings->setValue(QStringLiteral("OutOfRangeColorMode"), m_outOfRangeColor.mode());
    }
    if (sections.plottable) {
        settings->beginGroup(QStringLiteral("Plottable"));
        settings->setValue(QStringLiteral("ScatterShape"), m_scatterShape);
        settings->setValue(QStringLiteral("ScatterSize"), m_scatterSize);
        // Curve and Graph nest inside Plottable, which lets both use LineStyle: the keys become
        // Plottable/Curve/LineStyle and Plottable/Graph/LineStyle. Their flags have no effect
        // unless plottable is set too.
        if (sections.curve) {
            settings->beginGroup(QStringLiteral("Curve"));
            settings->setValue(QStringLiteral("LineStyle"), m_curveLineStyle);
            settings->setValue(QStringLiteral("TracerVisible"), m_tracerVisible);
            settings->endGroup();
        }
        if (sections.graph) {
            settings->beginGroup(QStringLiteral("Graph"));
            settings->setValue(QStringLiteral("Brush"), m_brushStyle);
            settings->setValue(QStringLiteral("LineStyle"), m_graphLineStyle);
            settings->endGroup();
        }
        settings->endGroup();
    }
    if (sections.thresholds) {
        settings->beginGroup(QStringLiteral("Thresholds"));
        paramSettingsWriteThresholds(settings, QStringLiteral("LowMapping"), m_thresholds.lowMapping());
        paramSettingsWriteThresholds(settings, QStringLiteral("HighMapping"), m_thresholds.highMapping());
        settings->endGroup();
    }
    if (sections.states) {
        // The getters return copies, so one copy is held for the whole loop: its begin and end
        // iterators have to come from the same map object.
        const QMap<qint64, DbvColorSetting> colors = m_states.colors();
        const QMap<qint64, QString> texts = m_states.texts();
        const QMap<qint64, bool> active = m_states.activeFlags();
        settings->beginGroup(QStringLiteral("States"));
        settings->beginWriteArray(QStringLiteral("Mapping"), colors.size());
        int index = 0;
        for (auto it = colors.constBegin(); it != colors.constEnd(); ++it) {
            settings->setArrayIndex(index++);
            // The colour map decides which states are written; a value without a flag is saved as
            // inactive, one without a text with an empty text.
            settings->setValue(QStringLiteral("Active"), active.value(it.key(), false));
            settings->setValue(QStringLiteral("Color"), it.value().color().name());
            settings->setValue(QStringLiteral("Mode"), it.value().mode());
            settings->setValue(QStringLiteral("Value"), it.key());
            settings->setValue(QStringLiteral("Text"), texts.value(it.key()));
        }
        settings->endArray();
        settings->endGroup();
    }
    if (sections.bitfields) {
        settings->beginGroup(QStringLiteral("Bitfields"));
        // Each bit is written, enabled or not, because the entry's position is the only record of
        // the bit number: bit 0 becomes entry 1.
        settings->beginWriteArray(QStringLiteral("Mapping"), DbvBitfields::BitCount);
        for (int bit = 0; bit < DbvBitfields::BitCount; ++bit) {
            settings->setArrayIndex(bit);
            settings->setValue(QStringLiteral("Logic"), m_bitfields.enabledFlags().at(bit));
            settings->setValue(QStringLiteral("Description"), m_bitfields.names().at(bit));
        }
        settings->endArray();
        settings->endGroup();
    }
}

// The kind should match the one used for saving. A missing plain key does not keep the old value
// but loads as 0, false, an empty text or an invalid colour; a value section that was never saved
// sets the precision to 0, for example. Members of sections the kind lacks stay as they were.
void DbvParamConfig::loadSettings(QSettings *settings, DbvConfigKind kind)
{
    const DbvConfigSections sections = DbvConfigSections::of(kind);
    m_description = settings->value(QStringLiteral("Description")).toString();
    m_label = settings->value(QStringLiteral("Label")).toString();
    m_uuid = Utils::textToUuid(settings->value(QStringLiteral("Uuid")).toString());
    m_userDefinedLabel = settings->value(QStringLiteral("UserDefinedLabel")).toString();
    m_userLabelEnabled = settings->value(QStringLiteral("UserLabelEnabled")).toBool();
    m_userDefinedUnit = settings->value(QStringLiteral("UserDefinedUnit")).toString();
    m_userUnitEnabled = settings->value(QStringLiteral("UserUnitEnabled")).toBool();
    m_defaultColor.setColor(paramSettingsColor(settings, QStringLiteral("DefaultColor")));
    m_defaultColor.setMode(settings->value(QStringLiteral("DefaultColorMode")).toInt());
    if (sections.value) {
        m_precision = settings->value(QStringLiteral("Precision")).toInt();
        m_thresholdsVisible = settings->value(QStringLiteral("ThresholdsVisible")).toBool();
        m_itemColorMode = settings->value(QStringLiteral("ItemColorMode")).toInt();
        m_itemColor = paramSettingsColor(settings, QStringLiteral("ItemColor"));
        m_validRange = settings->value(QStringLiteral("ValidRange")).toBool();
        m_rangeMaximum = settings->value(QStringLiteral("RangeMaximum")).toDouble();
        m_rangeMinimum = settings->value(QStringLiteral("RangeMinimum")).toDouble();
        m_outOfRange = settings->value(QStringLiteral("OutOfRange")).toBool();
        m_outOfRangeColor.setColor(paramSettingsColor(settings, QStringLiteral("OutOfRangeColor")));
        m_outOfRangeColor.setMode(settings->value(QStringLiteral("OutOfRangeColorMode")).toInt());
    }
    if (sections.plottable) {
        settings->beginGroup(QStringLiteral("Plottable"));
        setScatterShape(settings->value(QStringLiteral("ScatterShape")).toInt());
        setScatterSize(settings->value(QStringLiteral("ScatterSize")).toInt());
        if (sections.curve) {
            settings->beginGroup(QStringLiteral("Curve"));
            m_curveLineStyle = settings->value(QStringLiteral("LineStyle")).toInt();
            m_tracerVisible = settings->value(QStringLiteral("TracerVisible")).toBool();
            settings->endGroup();
        }
        if (sections.graph) {
            settings->beginGroup(QStringLiteral("Graph"));
            m_brushStyle = settings->value(QStringLiteral("Brush")).toInt();
            m_graphLineStyle = settings->value(QStringLiteral("LineStyle")).toInt();
            settings->endGroup();
        }
        settings->endGroup();
    }
    if (sections.thresholds) {
        settings->beginGroup(QStringLiteral("Thresholds"));
        // Adding replaces only an entry of equal value, so old thresholds have to go first.
        m_thresholds.clearLowMapping();
        paramSettingsReadThresholds(
            settings, QStringLiteral("LowMapping"),
            [this](double v, const DbvColorSetting &s) { m_thresholds.addLowThreshold(v, s); });
        // This clear also marks the thresholds modified, so the flag is set after loading even
        // when both arrays are empty.
        m_thresholds.clearHighMapping();
        paramSettingsReadThresholds(
            settings, QStringLiteral("HighMapping"),
            [this](double v, const DbvColorSetting &s) { m_thresholds.addHighThreshold(v, s); });
        settings->endGroup();
    }
    if (sections.states) {
        // setState replaces single values only; without this clear, states absent from the
        // settings would survive the load. The modified flag is set even when no entry follows.
        m_states.clear();
        settings->beginGroup(QStringLiteral("States"));
        const int count = settings->beginReadArray(QStringLiteral("Mapping"));
        for (int i = 0; i < count; ++i) {
            settings->setArrayIndex(i);
            m_states.setState(settings->value(QStringLiteral("Active")).toBool(),
                              settings->value(QStringLiteral("Value")).toLongLong(),
                              settings->value(QStringLiteral("Text")).toString(),
                              paramSettingsColorSetting(settings));
        }
        settings->endArray();
        settings->endGroup();
    }
    if (sections.bitfields) {
        settings->beginGroup(QStringLiteral("Bitfields"));
        const int count = settings->beginReadArray(QStringLiteral("Mapping"));
        // The second bound keeps a longer stored array from addressing bits past the last one.
        // With a shorter array the remaining bits keep their current flag and name, since nothing
        // is cleared beforehand.
        for (int i = 0; i < count && i < DbvBitfields::BitCount; ++i) {
            settings->setArrayIndex(i);
            m_bitfields.setBitEnabled(i, settings->value(QStringLiteral("Logic")).toBool());
            m_bitfields.setBitName(i, settings->value(QStringLiteral("Description")).toString());
        }
        settings->endArray();
        settings->endGroup();
    }
}
