#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class ViewpointPresets;

// What one visualiser remembers between program runs: label, number of
// views, the viewpoint (preset id) of each view per number of views, the
// light values, background and light colours and four display flags. They
// live in the application's default settings store (QSettings made with the
// default constructor, so under the organisation and application names set
// at start-up) in the group "3d/visualisersettings/<id>/"; two visualisers
// with the same id share them.
//
// Change flags tell the visualiser what the last change was: every setter
// clears all flags before it sets its own, and the visualiser only reads
// them. Right after construction all flags are set. The selected view and
// the camera mode are held here but never stored.
//
// Thread: GUI thread.
class VisualiserSettings : public QObject
{
    Q_OBJECT
public:
    VisualiserSettings(int id, ViewpointPresets *presets, QObject *parent = nullptr);

    void save();
    void load();
    void loadViewpoints();
    void writeDefaultViewpoints();
    // The viewpoint id of a view, or -1 for an index outside 0..maxViewCount-1.
    int viewpointFor(int view) const;
    void setAllChanged(bool value);

    void setLabel(const QString &label);
    void setTopLightsEnabled(bool enabled);
    void setSideLightsEnabled(bool enabled);
    void setTopLightsIntensity(float intensity);
    void setSideLightsIntensity(float intensity);
    void setTopLightsHeight(float height);
    void setSideLightsHeight(float height);
    void setBackgroundColor(const QColor &color);
    void setLightColor(const QColor &color);
    void setWireframeEnabled(bool enabled);
    void setBoundingBoxEnabled(bool enabled);
    void setMoveViewCenterEnabled(bool enabled);
    void setGroundPlaneEnabled(bool enabled);

    void setSelectedView(int index);
    void setCameraMode(int mode);
    void setViewpoint(int view, int viewpointId);
    void setNumberOfViewports(int count);
    void resetViewpoints();

    int id() const { return m_id; }
    QList<int> allowedViewCounts() const { return m_allowedViewCounts; }
    int maxViewCount() const { return m_maxViewCount; }
    QString group() const { return m_group; }
    QHash<int, QList<int>> defaultViewpoints() const { return m_defaultViewpoints; }
    int selectedView() const { return m_selectedView; }
    int cameraMode() const { return m_cameraMode; }
    QString label() const { return m_label; }
    int numberOfViewports() const { return m_numberOfViewports; }
    QList<int> viewpointIds() const { return m_viewpointIds; }
    ViewpointPresets *presets() const { return m_presets; }
    bool topLightsEnabled() const { return m_topLightsEnabled; }
    bool sideLightsEnabled() const { return m_sideLightsEnabled; }
    float topLightsIntensity() const { return m_topLightsIntensity; }
    float sideLightsIntensity() const { return m_sideLightsIntensity; }
    float topLightsHeight() const { return m_topLightsHeight; }
    float sideLightsHeight() const { return m_sideLightsHeight; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor lightColor() const { return m_lightColor; }
    bool wireframeEnabled() const { return m_wireframeEnabled; }
    bool boundingBoxEnabled() const { return m_boundingBoxEnabled; }
    bool moveViewCenterEnabled() const { return m_moveViewCenterEnabled; }
    bool groundPlaneEnabled() const { return m_groundPlaneEnabled; }

    bool selectedViewChanged() const { return m_selectedViewChanged; }
    bool cameraModeChanged() const { return m_cameraModeChanged; }
    bool labelChanged() const { return m_labelChanged; }
    bool numberOfViewportsChanged() const { return m_numberOfViewportsChanged; }
    QList<bool> viewpointChanged() const { return m_viewpointChanged; }
    bool topLightsEnabledChanged() const { return m_topLightsEnabledChanged; }
    bool sideLightsEnabledChanged() const { return m_sideLightsEnabledChanged; }
    bool topLightsIntensityChanged() const { return m_topLightsIntensityChanged; }
    bool sideLightsIntensityChanged() const { return m_sideLightsIntensityChanged; }
    bool topLightsHeightChanged() const { return m_topLightsHeightChanged; }
    bool sideLightsHeightChanged() const { return m_sideLightsHeightChanged; }
    bool backgroundColorChanged() const { return m_backgroundColorChanged; }
    bool lightColorChanged() const { return m_lightColorChanged; }
    bool wireframeEnabledChanged() const { return m_wireframeEnabledChanged; }
    bool boundingBoxEnabledChanged() const { return m_boundingBoxEnabledChanged; }
    bool moveViewCenterEnabledChanged() const { return m_moveViewCenterEnabledChanged; }
    bool groundPlaneEnabledChanged() const { return m_groundPlaneEnabledChanged; }

signals:
    void settingsChanged();
    void selectedViewpointChanged();

private:
    QString viewpointKey(int count, int view) const;
    bool readColor(const QString &name, QColor *color) const;

    int m_id = 0;
    QList<int> m_allowedViewCounts;
    int m_maxViewCount = 0;
    QString m_group;
    QHash<int, QList<int>> m_defaultViewpoints;
    int m_selectedView = 0;
    int m_cameraMode = 0;
    QString m_label;
    int m_numberOfViewports = 1;
    QList<int> m_viewpointIds;
    ViewpointPresets *m_presets = nullptr;
    bool m_topLightsEnabled = true;
    bool m_sideLightsEnabled = true;
    float m_topLightsIntensity = 0.35f;
    float m_sideLightsIntensity = 0.5f;
    float m_topLightsHeight = 300.0f;
    float m_sideLightsHeight = 0.0f;
    QColor m_backgroundColor = QColor(53, 53, 53);
    QColor m_lightColor = QColor(255, 255, 255);
    bool m_wireframeEnabled = false;
    bool m_boundingBoxEnabled = false;
    bool m_moveViewCenterEnabled = false;
    bool m_groundPlaneEnabled = true;

    bool m_selectedViewChanged = false;
    bool m_cameraModeChanged = false;
    bool m_labelChanged = false;
    bool m_numberOfViewportsChanged = false;
    QList<bool> m_viewpointChanged;
    bool m_topLightsEnabledChanged = false;
    bool m_sideLightsEnabledChanged = false;
    bool m_topLightsIntensityChanged = false;
    bool m_sideLightsIntensityChanged = false;
    bool m_topLightsHeightChanged = false;
    bool m_sideLightsHeightChanged = false;
    bool m_backgroundColorChanged = false;
    bool m_lightColorChanged = false;
    bool m_wireframeEnabledChanged = false;
    bool m_boundingBoxEnabledChanged = false;
    bool m_moveViewCenterEnabledChanged = false;
    bool m_groundPlaneEnabledChanged = false;
};
