/*
 * Keeps the settings of one visualiser in memory and mirrors them in QSettings under a group made
 * from its id. Construction sets built-in defaults, writes any missing viewpoint keys and then
 * loads what is stored over the defaults. The stored setters share one path: change the member,
 * leave only the matching change flags set, then call save(), which writes the values and emits
 * settingsChanged. Slots run inside that emit and read the flags, so flags must be right before
 * save() is called. Viewpoints are stored separately for each number of views, so each layout
 * keeps its own choice.
 */
#include "motion/visualiser/visualisersettings.h"

#include <QSettings>

#include <algorithm>

VisualiserSettings::VisualiserSettings(int id, ViewpointPresets *presets, QObject *parent)
    : QObject(parent), m_id(id), m_presets(presets)
{
    // The list position is the view and the value its viewpoint id: with 4 views, view 0 starts
    // with id 4 and view 3 with id 0. Each list needs as many entries as its key, and the keys
    // double as the permitted numbers of views.
    m_defaultViewpoints.insert(1, {0});
    m_defaultViewpoints.insert(2, {5, 0});
    m_defaultViewpoints.insert(4, {4, 6, 5, 0});
    m_defaultViewpoints.insert(6, {6, 4, 7, 1, 0, 2});
    m_defaultViewpoints.insert(9, {6, 5, 7, 1, 0, 2, 4, 8, 3});
    m_allowedViewCounts = m_defaultViewpoints.keys();
    // QHash returns its keys in no fixed order, so last() gives the largest count, 9, only after
    // this sort.
    std::sort(m_allowedViewCounts.begin(), m_allowedViewCounts.end());
    m_maxViewCount = m_allowedViewCounts.last();

    // The group ends in a slash because key names are appended to it directly. It must be set
    // before the first store access below.
    m_group = QStringLiteral("3d/visualisersettings/") + QString::number(id) + QLatin1Char('/');
    m_selectedView = 0;
    m_cameraMode = 0;

    // These counts are only starting values; load() replaces them when a permitted count is
    // stored.
    if (id == 1) {
        m_label = QStringLiteral("Visualizer");
        m_numberOfViewports = 1;
    } else if (id == 2) {
        m_label = QStringLiteral("Visualizer");
        m_numberOfViewports = 4;
    } else {
        m_label = QStringLiteral("Visualizer ") + QString::number(id);
        m_numberOfViewports = 6;
    }

    // Every possible view gets a slot whatever the current count, because later code assigns by
    // index and never appends.
    for (int i = 0; i < m_maxViewCount; ++i) {
        m_viewpointIds << 0;
        m_viewpointChanged << false;
    }
    // Must run before load(), so that loadViewpoints() finds a key for each view instead of
    // leaving the zeros put in above.
    writeDefaultViewpoints();
    // The light, colour and flag defaults are the member initialisers.
    load();
    setAllChanged(true);
}

// For id 2, count 4 and view 0 the key is "3d/visualisersettings/2/viewpoints/4viewports/0".
QString VisualiserSettings::viewpointKey(int count, int view) const
{
    return m_group + QStringLiteral("viewpoints/") + QString::number(count) + QStringLiteral("viewports/") +
           QString::number(view);
}

void VisualiserSettings::writeDefaultViewpoints()
{
    QSettings store;
    for (int count : qAsConst(m_allowedViewCounts)) {
        const QList<int> defaults = m_defaultViewpoints.value(count);
        for (int i = 0; i < count && i < defaults.size(); ++i) {
            const QString key = viewpointKey(count, i);
            // Only absent keys are written, so a viewpoint chosen in an earlier run survives.
            if (!store.contains(key))
                store.setValue(key, defaults.at(i));
        }
    }
}

// Reads the slots of the current count only. A missing key leaves its slot as it was, and slots
// beyond the count keep their old ids.
void VisualiserSettings::loadViewpoints()
{
    QSettings store;
    for (int i = 0; i < m_numberOfViewports && i < m_maxViewCount; ++i) {
        const QString key = viewpointKey(m_numberOfViewports, i);
        if (store.contains(key))
            m_viewpointIds[i] = store.value(key).toInt();
    }
}

// A colour is taken only when all three components are stored; a component
// outside 0..255 gives an invalid colour.
bool VisualiserSettings::readColor(const QString &name, QColor *color) const
{
    QSettings store;
    const QString red = m_group + name + QStringLiteral("/red");
    const QString green = m_group + name + QStringLiteral("/green");
    const QString blue = m_group + name + QStringLiteral("/blue");
    // On this path *color is untouched, so load() keeps the colour the member already had.
    if (!store.contains(red) || !store.contains(green) || !store.contains(blue))
        return false;
    const int r = store.value(red).toInt();
    const int g = store.value(green).toInt();
    const int b = store.value(blue).toInt();
    auto inRange = [](int c) { return c >= 0 && c <= 255; };
    if (!inRange(r) || !inRange(g) || !inRange(b))
        *color = QColor();
    else
        *color = QColor(r, g, b);
    return true;
}

// A missing key leaves the member alone, which is how the defaults survive a first run. No signal
// is emitted.
void VisualiserSettings::load()
{
    {
        QSettings store;
        const QString countKey = m_group + QStringLiteral("numberofviewports");
        if (store.contains(countKey)) {
            const int count = store.value(countKey).toInt();
            // A stored count such as 3 is ignored and the earlier count stays.
            if (m_allowedViewCounts.contains(count))
                m_numberOfViewports = count;
        }
    }
    // Has to follow the count, which is part of the viewpoint keys.
    loadViewpoints();

    QSettings store;
    auto readBool = [&](const char *key, bool *member) {
        const QString k = m_group + QLatin1String(key);
        if (store.contains(k))
            *member = store.value(k).toBool();
    };
    auto readFloat = [&](const char *key, float *member) {
        const QString k = m_group + QLatin1String(key);
        if (store.contains(k))
            *member = store.value(k).toFloat();
    };
    readBool("toplightsenabled", &m_topLightsEnabled);
    readBool("sidelightsenabled", &m_sideLightsEnabled);
    readFloat("toplightsintensity", &m_topLightsIntensity);
    readFloat("sidelightsintensity", &m_sideLightsIntensity);
    readFloat("toplightsheight", &m_topLightsHeight);
    readFloat("sidelightsheight", &m_sideLightsHeight);
    readColor(QStringLiteral("backgroundcolor"), &m_backgroundColor);
    readColor(QStringLiteral("lightcolor"), &m_lightColor);
    readBool("wireframeenabled", &m_wireframeEnabled);
    readBool("boundingboxenabled", &m_boundingBoxEnabled);
    readBool("moveviewcenterenabled", &m_moveViewCenterEnabled);
    readBool("groundplaneenabled", &m_groundPlaneEnabled);
}

// Writes all stored values, not just the changed one, then signals. The inner block destroys the
// store object before any slot runs.
void VisualiserSettings::save()
{
    {
        QSettings store;
        auto put = [&](const char *key, const QVariant &value) {
            store.setValue(m_group + QLatin1String(key), value);
        };
        put("label", m_label);
        put("numberofviewports", m_numberOfViewports);
        // Only the current layout's keys are written; those of the other counts stay as they are.
        for (int i = 0; i < m_numberOfViewports && i < m_maxViewCount; ++i)
            store.setValue(viewpointKey(m_numberOfViewports, i), m_viewpointIds.at(i));
        put("toplightsenabled", m_topLightsEnabled);
        put("sidelightsenabled", m_sideLightsEnabled);
        // Qt's INI store writes a float variant as opaque binary; the
        // shortest decimal of the float as a double reads as plain text.
        auto real = [](float value) { return QString::number(double(value), 'g', 7).toDouble(); };
        // For example 0.35f widened to double is 0.3499999940395355; seven significant digits turn
        // it back into 0.35.
        put("toplightsintensity", real(m_topLightsIntensity));
        put("sidelightsintensity", real(m_sideLightsIntensity));
        put("toplightsheight", real(m_topLightsHeight));
        put("sidelightsheight", real(m_sideLightsHeight));
        put("backgroundcolor/red", QString::number(m_backgroundColor.red()));
        put("backgroundcolor/green", QString::number(m_backgroundColor.green()));
        put("backgroundcolor/blue", QString::number(m_backgroundColor.blue()));
        put("lightcolor/red", QString::number(m_lightColor.red()));
        put("lightcolor/green", QString::number(m_lightColor.green()));
        put("lightcolor/blue", QString::number(m_lightColor.blue()));
        put("wireframeenabled", m_wireframeEnabled);
        put("boundingboxenabled", m_boundingBoxEnabled);
        put("moveviewcenterenabled", m_moveViewCenterEnabled);
        put("groundplaneenabled", m_groundPlaneEnabled);
    }
    emit settingsChanged();
}

// The limit is the number of slots, not of views shown: with 4 views, view 7 still returns the id
// held in its slot.
int VisualiserSettings::viewpointFor(int view) const
{
    if (view < 0 || view >= m_maxViewCount)
        return -1;
    return m_viewpointIds.at(view);
}

// Rebuilds the viewpoint flags with one entry per slot, so setters can index them straight after
// the call.
void VisualiserSettings::setAllChanged(bool value)
{
    m_selectedViewChanged = value;
    m_cameraModeChanged = value;
    m_labelChanged = value;
    m_numberOfViewportsChanged = value;
    m_viewpointChanged.clear();
    for (int i = 0; i < m_maxViewCount; ++i)
        m_viewpointChanged << value;
    m_topLightsEnabledChanged = value;
    m_sideLightsEnabledChanged = value;
    m_topLightsIntensityChanged = value;
    m_sideLightsIntensityChanged = value;
    m_topLightsHeightChanged = value;
    m_sideLightsHeightChanged = value;
    m_backgroundColorChanged = value;
    m_lightColorChanged = value;
    m_wireframeEnabledChanged = value;
    m_boundingBoxEnabledChanged = value;
    m_moveViewCenterEnabledChanged = value;
    m_groundPlaneEnabledChanged = value;
}

// The flag is set after the clearing, which would wipe it, and before save(), whose signal makes
// the visualiser read it. Values are neither range-checked nor compared with the old one, so
// setting an equal value also writes and signals. A background colour change makes the visualiser
// rebuild and reselect its view, which clears this flag before the setter returns.
#define TARVEL_SETTING_SETTER(Setter, Type, member, flag)                                                    \
    void VisualiserSettings::Setter(Type value)                                                              \
    {                                                                                                        \
        member = value;                                                                                      \
        setAllChanged(false);                                                                                \
        flag = true;                                                                                         \
        save();                                                                                              \
    }

TARVEL_SETTING_SETTER(setLabel, const QString &, m_label, m_labelChanged)
TARVEL_SETTING_SETTER(setTopLightsEnabled, bool, m_topLightsEnabled, m_topLightsEnabledChanged)
TARVEL_SETTING_SETTER(setSideLightsEnabled, bool, m_sideLightsEnabled, m_sideLightsEnabledChanged)
TARVEL_SETTING_SETTER(setTopLightsIntensity, float, m_topLightsIntensity, m_topLightsIntensityChanged)
TARVEL_SETTING_SETTER(setSideLightsIntensity, float, m_sideLightsIntensity, m_sideLightsIntensityChanged)
TARVEL_SETTING_SETTER(setTopLightsHeight, float, m_topLightsHeight, m_topLightsHeightChanged)
TARVEL_SETTING_SETTER(setSideLightsHeight, float, m_sideLightsHeight, m_sideLightsHeightChanged)
TARVEL_SETTING_SETTER(setBackgroundColor, const QColor &, m_backgroundColor, m_backgroundColorChanged)
TARVEL_SETTING_SETTER(setLightColor, const QColor &, m_lightColor, m_lightColorChanged)
TARVEL_SETTING_SETTER(setWireframeEnabled, bool, m_wireframeEnabled, m_wireframeEnabledChanged)
TARVEL_SETTING_SETTER(setBoundingBoxEnabled, bool, m_boundingBoxEnabled, m_boundingBoxEnabledChanged)
TARVEL_SETTING_SETTER(setMoveViewCenterEnabled, bool, m_moveViewCenterEnabled, m_moveViewCenterEnabledChanged)
TARVEL_SETTING_SETTER(setGroundPlaneEnabled, bool, m_groundPlaneEnabled, m_groundPlaneEnabledChanged)

#undef TARVEL_SETTING_SETTER

void VisualiserSettings::setSelectedView(int index)
{
    // Emits nothing because Visualiser::selectView() calls this from within loadSettings(), which
    // a signal would enter again. The index is stored unchecked; the visualiser compares it with
    // its controller list before use.
    m_selectedView = index;
    setAllChanged(false);
    m_selectedViewChanged = true;
}

void VisualiserSettings::setCameraMode(int mode)
{
    m_cameraMode = mode;
    setAllChanged(false);
    m_cameraModeChanged = true;
    // Signals directly instead of through save(), as there is nothing to write.
    emit settingsChanged();
}

void VisualiserSettings::setViewpoint(int view, int viewpointId)
{
    if (view < 0 || view >= m_maxViewCount)
        return;
    m_viewpointIds[view] = viewpointId;
    setAllChanged(false);
    m_viewpointChanged[view] = true;
    // The visualiser connects both this signal and the one from save() to loadSettings(), so it
    // applies the viewpoint twice; the flag is still set the second time.
    emit selectedViewpointChanged();
    save();
}

void VisualiserSettings::setNumberOfViewports(int count)
{
    if (!m_allowedViewCounts.contains(count))
        return;
    m_numberOfViewports = count;
    setAllChanged(false);
    m_numberOfViewportsChanged = true;
    // Must come before save(), which writes the slots under the new count's keys. Going from 4 to
    // 6 views without it would overwrite the six stored viewpoints with ids left from the old
    // layout.
    loadViewpoints();
    for (int i = 0; i < m_maxViewCount; ++i)
        m_viewpointChanged[i] = true;
    save();
}

// Resets the current layout only: with 2 views the ids become 5 and 0, while the choices stored
// for other counts remain.
void VisualiserSettings::resetViewpoints()
{
    setAllChanged(false);
    const QList<int> defaults = m_defaultViewpoints.value(m_numberOfViewports);
    for (int i = 0; i < m_numberOfViewports && i < defaults.size(); ++i) {
        m_viewpointIds[i] = defaults.at(i);
        m_viewpointChanged[i] = true;
    }
    save();
}
