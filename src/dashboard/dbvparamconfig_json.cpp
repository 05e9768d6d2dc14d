/*
 * Turns a configuration into a JSON object and back, limited to the sections its kind has. Writing
 * gathers the pairs in a fixed order and drops the values into a ready-made object by position, so
 * the order of keys and the order of values must agree everywhere. Reading looks each key up by
 * name and leaves a member as it was when its key is missing or has another type; thresholds and
 * states are instead replaced as a whole once their object is present. Reading mostly assigns
 * members directly, without raising the configuration's own modified flag.
 */
#include "dashboard/dbvparamconfig.h"

#include "core/utils.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <QVarLengthArray>

#include <array>
#include <initializer_list>

#include <cmath>

namespace {
// Largest magnitude a JSON number (a double) holds exactly as an integer.
constexpr double kParamConfigExactLimit = 9007199254740992.0; // 2^53

// An object of fixed keys, filled in place. A QJsonObject keeps its keys
// sorted, so building one key by key searches and moves the keys already in
// it at every insert; a copy of an object made once with every key (null
// values) takes the values at positions found once instead. The same keys
// and values make the same object, and so the same text.
//
// Made once (function statics) and only read afterwards: copies share the
// prototype through an atomic count, so any thread may fill one.
class ParamConfigJsonForm
{
public:
    ParamConfigJsonForm() = default;
    // The positions are looked up in a second pass because every insert can shift the keys already
    // there. For the keys low-mapping, high-mapping the object sorts high-mapping first, so
    // m_positions becomes {1, 0}: the first value given goes to index 1.
    template <typename Keys> explicit ParamConfigJsonForm(const Keys &keys)
    {
        for (const QLatin1String &key : keys)
            m_prototype.insert(key, QJsonValue(QJsonValue::Null));
        Q_ASSERT(m_prototype.size() == int(keys.size())); // no key twice
        for (const QLatin1String &key : keys)
            m_positions.append(int(m_prototype.constFind(key) - m_prototype.constBegin()));
    }

    // values: one per key, in the order of the keys the form was made with.
    template <typename Values> QJsonObject fill(const Values &values) const
    {
        // The count has to match exactly: with one value too few, the last key would keep the
        // prototype's null.
        Q_ASSERT(int(values.size()) == m_positions.size());
        QJsonObject object = m_prototype;
        // The non-const begin() detaches the copy from the prototype, which keeps its nulls for
        // the next call. Afterwards only values are replaced and no key is added, so the stored
        // positions stay right throughout the loop.
        const QJsonObject::iterator first = object.begin(); // the one copy
        int i = 0;
        for (const QJsonValue &value : values)
            (first + m_positions.at(i++)).value() = value;
        return object;
    }

private:
    QJsonObject m_prototype;
    // Index i holds the place of the i-th constructor key in the sorted object.
    QVarLengthArray<int, 32> m_positions;
};

// The keys and values of one object, gathered in one order.
struct ParamConfigJsonPairs
{
    // keys and values run in parallel: entry i of one belongs to entry i of the other, which is
    // why both grow only through add().
    QVarLengthArray<QLatin1String, 32> keys;
    QVarLengthArray<QJsonValue, 32> values;

    // QLatin1String keeps the pointer and does not copy the characters, so key must outlive the
    // pairs; the callers pass string literals.
    void add(const char *key, const QJsonValue &value)
    {
        keys.append(QLatin1String(key));
        values.append(value);
    }
};

// Lets callers write the values as a braced list, from which the template parameter of fill()
// could not be deduced.
QJsonObject paramConfigFill(const ParamConfigJsonForm &form, std::initializer_list<QJsonValue> values)
{
    return form.fill(values);
}

// What QColor::name() gives ("#rrggbb", lower case, from rgba(), so an
// invalid colour gives "#000000"), without its number formatting.
QString paramConfigColorName(const QColor &color)
{
    static const char digits[] = "0123456789abcdef";
    // The red, green and blue digits are taken from bit 20 downwards, four bits at a time. For
    // 0xff8ab8ff the shifts 20, 16, 12, 8, 4, 0 give 8, a, b, 8, f, f, so the text is "#8ab8ff".
    // The alpha byte in the top bits is never read, so transparency is not written.
    const QRgb rgb = color.rgba();
    QChar text[7];
    text[0] = QLatin1Char('#');
    for (int i = 0; i < 6; ++i)
        text[1 + i] = QLatin1Char(digits[(rgb >> (20 - 4 * i)) & 0xf]);
    return QString(text, 7);
}

// Writes one object per threshold in ascending order of its value, since QMap iterates by key; an
// empty map gives an empty array. The values passed for each entry must follow the order color,
// mode, value of the static form.
QJsonArray paramConfigThresholdArray(const QMap<double, DbvColorSetting> &map)
{
    static const ParamConfigJsonForm entry(std::initializer_list<QLatin1String>{
        QLatin1String("color"), QLatin1String("mode"), QLatin1String("value")});
    QJsonArray array;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        array.append(
            paramConfigFill(entry, {paramConfigColorName(it.value().color()), it.value().mode(), it.key()}));
    return array;
}

// A setting with the start values, then mode, then colour.
DbvColorSetting paramConfigSettingOf(int mode, const QString &colorText)
{
    DbvColorSetting setting;
    setting.setMode(mode);
    QColor color;
    // A text that Qt cannot parse as a colour makes this colour invalid; the entry is still built
    // and is not dropped for it.
    color.setNamedColor(colorText);
    setting.setColor(color);
    return setting;
}

// Passes each complete entry to add, which lets one reader serve both the low and the high
// mapping. A value that is not an array yields no entries, and because fromJson() has already
// cleared the mapping, it then ends up empty.
template <typename Add> void paramConfigReadThresholds(const QJsonValue &value, Add add)
{
    if (!value.isArray())
        return;
    for (const QJsonValue entry : value.toArray()) {
        const QJsonObject o = entry.toObject();
        const QJsonValue mode = o.value(QStringLiteral("mode"));
        const QJsonValue color = o.value(QStringLiteral("color"));
        const QJsonValue at = o.value(QStringLiteral("value"));
        // One unusable entry is skipped and the rest are still read. Fields that are absent come
        // back as undefined values, which fail these type tests too.
        if (!entry.isObject() || !mode.isDouble() || !color.isString() || !at.isDouble())
            continue;
        add(at.toDouble(), paramConfigSettingOf(mode.toInt(), color.toString()));
    }
}

// A missing key gives an undefined value, for which isString() is false, so the member keeps what
// it had. An empty string is a string and does replace the member. The bool and int readers below
// keep the member on a missing key in the same way.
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

// JSON has a single number type, so isDouble() is the test for integers as well. toInt() gives 0
// for a number that is not a whole int: 2.0 stores 2, while 2.5 stores 0.
void paramConfigTakeInt(const QJsonObject &json, const char *key, int &member)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isDouble())
        member = v.toInt();
}

// Colour and mode are taken independently, so an object carrying just one of the two keys changes
// that one and leaves the other.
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

// The forms are function statics, built on the first call and shared by all later ones. The order
// of keys in each is the order in which the values are listed where it is filled, so a key added
// here needs its value at the same place there.
QJsonObject DbvParamConfig::toJson(DbvConfigKind kind) const
{
    using Keys = std::initializer_list<QLatin1String>;
    static const ParamConfigJsonForm curveForm(
        Keys{QLatin1String("line-style"), QLatin1String("tracer-visible")});
    static const ParamConfigJsonForm graphForm(Keys{QLatin1String("brush"), QLatin1String("line-style")});
    static const ParamConfigJsonForm thresholdsForm(
        Keys{QLatin1String("low-mapping"), QLatin1String("high-mapping")});
    static const ParamConfigJsonForm mappingForm(Keys{QLatin1String("mapping")});
    // Filled in the order active, color, mode, value, text. The object sorts text before value,
    // which makes the positions {0, 1, 2, 4, 3}.
    static const ParamConfigJsonForm stateForm(Keys{QLatin1String("active"), QLatin1String("color"),
                                                    QLatin1String("mode"), QLatin1String("value"),
                                                    QLatin1String("text")});

    // The pairs of the object, nested objects made whole.
    const auto pairsOf = [&](const DbvParamConfig &c, const DbvConfigSections &sections) {
        // Which keys are added, and in what order, may depend on the sections alone and never on
        // the contents of c. The forms for the kinds are made from the keys of a blank
        // configuration, and real values are later matched to them purely by position. A key added
        // only when, say, a label is non-empty would shift every value after it to the wrong key.
        ParamConfigJsonPairs top;
        top.add("description", c.m_description);
        top.add("label", c.m_label);
        top.add("uuid", Utils::uuidToText(c.m_uuid));
        top.add("user-defined-label", c.m_userDefinedLabel);
        top.add("user-label-enabled", c.m_userLabelEnabled);
        top.add("user-defined-unit", c.m_userDefinedUnit);
        top.add("user-unit-enabled", c.m_userUnitEnabled);
        top.add("default-color", paramConfigColorName(c.m_defaultColor.color()));
        top.add("default-color-mode", c.m_defaultColor.mode());
        if (sections.value) {
            top.add("precision", c.m_precision);
            top.add("thresholds-visible", c.m_thresholdsVisible);
            top.add("item-color-mode", c.m_itemColorMode);
            top.add("item-color", paramConfigColorName(c.m_itemColor));
            top.add("valid-range", c.m_validRange);
            top.add("range-maximum", c.m_rangeMaximum);
            top.add("range-minimum", c.m_rangeMinimum);
            top.add("out-of-range", c.m_outOfRange);
            top.add("out-of-range-color", paramConfigColorName(c.m_outOfRangeColor.color()));
            top.add("out-of-range-color-mode", c.m_outOfRangeColor.mode());
        }
        if (sections.plottable) {
            // One form per choice of the curve and graph sections.
            static const std::array<ParamConfigJsonForm, 4> plottableForms = [] {
                std::array<ParamConfigJsonForm, 4> forms;
                // Bit 0 of the variant stands for the curve section and bit 1 for the graph
                // section. Variant 2 therefore has the keys scatter-shape, scatter-size, graph,
                // and variant 3 has all four. Curve has to come before graph, as it does when the
                // values are appended below.
                for (int variant = 0; variant < 4; ++variant) {
                    QVarLengthArray<QLatin1String, 4> keys{QLatin1String("scatter-shape"),
                                                           QLatin1String("scatter-size")};
                    if (variant & 1)
                        keys.append(QLatin1String("curve"));
                    if (variant & 2)
                        keys.append(QLatin1String("graph"));
                    forms[size_t(variant)] = ParamConfigJsonForm(keys);
                }
                return forms;
            }();
            QVarLengthArray<QJsonValue, 4> plottable{c.m_scatterShape, c.m_scatterSize};
            if (sections.curve)
                plottable.append(paramConfigFill(curveForm, {c.m_curveLineStyle, c.m_tracerVisible}));
            if (sections.graph)
                plottable.append(paramConfigFill(graphForm, {c.m_brushStyle, c.m_graphLineStyle}));
            // The index uses the same bits as the variants above, so the form has exactly as many
            // keys as values were appended: graph without curve gives 0 | 2 = 2 and three values.
            top.add(
                "plottable",
                plottableForms[size_t((sections.curve ? 1 : 0) | (sections.graph ? 2 : 0))].fill(plottable));
        }
        if (sections.thresholds)
            top.add("thresholds", paramConfigFill(thresholdsForm,
                                                  {paramConfigThresholdArray(c.m_thresholds.lowMapping()),
                                                   paramConfigThresholdArray(c.m_thresholds.highMapping())}));
        if (sections.states) {
            // The colour map decides which states are written. A value without an active flag is
            // written as inactive and one without a text gets an empty text, while a flag or text
            // that has no colour is not written at all.
            const QMap<qint64, DbvColorSetting> colors = c.m_states.colors();
            const QMap<qint64, QString> texts = c.m_states.texts();
            const QMap<qint64, bool> active = c.m_states.activeFlags();
            QJsonArray mapping;
            for (auto it = colors.constBegin(); it != colors.constEnd(); ++it)
                mapping.append(paramConfigFill(
                    stateForm, {active.value(it.key(), false), paramConfigColorName(it.value().color()),
                                it.value().mode(), it.key(), texts.value(it.key())}));
            top.add("states", paramConfigFill(mappingForm, {mapping}));
        }
        if (sections.bitfields)
            top.add("bitfields", paramConfigFill(mappingForm, {c.m_bitfields.mappingJson()}));
        return top;
    };

    // The kinds 0 to 6 have forms of their own; any other is written as 1.
    static const std::array<ParamConfigJsonForm, 7> kindForms = [&] {
        std::array<ParamConfigJsonForm, 7> forms;
        // Only the keys of this configuration are used and its values are thrown away, so any
        // configuration would give the same forms.
        const DbvParamConfig blank;
        for (int k = 0; k < 7; ++k)
            forms[size_t(k)] = ParamConfigJsonForm(pairsOf(blank, DbvConfigSections::of(k)).keys);
        return forms;
    }();
    // The cast to unsigned turns a negative kind into a huge number, so a single comparison
    // catches both ends: -1 and 7 both become 1. The sections and the form must be chosen with the
    // same formKind, otherwise the number of values would not fit the form.
    const int formKind = unsigned(kind) < 7 ? kind : 1;
    const ParamConfigJsonPairs pairs = pairsOf(*this, DbvConfigSections::of(formKind));
    return kindForms[size_t(formKind)].fill(pairs.values);
}

// Can be used with a partial object, which then changes just what it names. Sections that the kind
// lacks are ignored even when the JSON holds their keys.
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
        // The range ends are assigned directly and not through their setters, whose fuzzy
        // comparison would drop a very small difference, so the number read is the number stored.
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
        // Unlike the direct assignments around them, the two scatter values go through their
        // setters, so a value that differs from the stored one raises the modified flag.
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
            // This is the stored plot number (5 for impulse), not the editor's number that
            // setGraphLineStyle() takes. Using that setter would also overwrite the curve style
            // read just above: with graph style 1 in place, reading curve style 0 and then graph
            // style 5 would turn the curve style back to 1.
            paramConfigTakeInt(graph.toObject(), "line-style", m_graphLineStyle);
        }
    }
    const QJsonValue thresholds = json.value(QStringLiteral("thresholds"));
    if (sections.thresholds && thresholds.isObject()) {
        const QJsonObject t = thresholds.toObject();
        // Both mappings are cleared before they are filled, so the JSON replaces the thresholds
        // and does not merge with them. An object without low-mapping leaves the low side empty,
        // while JSON without a thresholds object keeps both sides.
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
        // Clearing happens only after the object has been found, so JSON without states keeps the
        // present ones. An object whose mapping is missing or not an array removes them all,
        // because toArray() is then empty.
        m_states.clear();
        const QJsonValue mapping = states.toObject().value(QStringLiteral("mapping"));
        for (const QJsonValue entry : mapping.toArray()) {
            const QJsonObject o = entry.toObject();
            const QJsonValue mode = o.value(QStringLiteral("mode"));
            const QJsonValue color = o.value(QStringLiteral("color"));
            const QJsonValue active = o.value(QStringLiteral("active"));
            const QJsonValue value = o.value(QStringLiteral("value"));
            const QJsonValue text = o.value(QStringLiteral("text"));
            // All five fields are required with their types; an entry lacking one is left out
            // without a message.
            if (!entry.isObject() || !mode.isDouble() || !color.isString() || !active.isBool() ||
                !value.isDouble() || !text.isString())
                continue;
            // A state value is a 64-bit integer carried as a JSON number
            // (a double): exact up to 2^53.
            const double number = value.toDouble();
            // Written as a negated <= so that NaN, for which every comparison is false, is refused
            // as well. 3.0 passes, 2.5 fails because trunc gives 2, and 9007199254740994 fails the
            // limit. The test has to come before the cast to qint64 below, which is undefined for
            // a double outside the 64-bit range.
            if (!(qAbs(number) <= kParamConfigExactLimit) || number != std::trunc(number)) {
                qCWarning(lcDashboard)
                    << Prefix << "state value" << number << "refused: not an integer within +-2^53";
                continue;
            }
            m_states.setState(active.toBool(), qint64(number), text.toString(),
                              paramConfigSettingOf(mode.toInt(), color.toString()));
        }
    }
    const QJsonValue bitfields = json.value(QStringLiteral("bitfields"));
    if (sections.bitfields && bitfields.isObject()) {
        const QJsonArray mapping = bitfields.toObject().value(QStringLiteral("mapping")).toArray();
        // The position in the array is the bit number, and entries from BitCount on are ignored.
        // Nothing is cleared beforehand, so with a mapping of 4 entries only bits 0 to 3 can
        // change and the others keep their settings.
        for (int i = 0; i < mapping.size() && i < DbvBitfields::BitCount; ++i) {
            const QJsonObject o = mapping.at(i).toObject();
            const QJsonValue logic = o.value(QStringLiteral("logic"));
            const QJsonValue description = o.value(QStringLiteral("description"));
            // A skipped entry still uses up its index, so the entries after it stay on their own
            // bits. Requiring both fields means that a bit's flag and its name are set together or
            // not at all.
            if (!logic.isBool() || !description.isString())
                continue;
            m_bitfields.setBitEnabled(i, logic.toBool());
            m_bitfields.setBitName(i, description.toString());
        }
    }
}
