#pragma once

#include "dashboard/dbvbitfields.h"
#include "dashboard/dbvcolorsetting.h"
#include "dashboard/dbvconfigsections.h"
#include "dashboard/dbvstates.h"
#include "dashboard/dbvthresholds.h"

#include <QColor>
#include <QJsonObject>
#include <QSharedData>
#include <QString>
#include <QUuid>

class QSettings;

// How one data parameter is shown on a dashboard: texts, decimals, valid
// range, colours, plot line style, thresholds, states and bit names. Shared
// by the element slots that show it through
// QExplicitlySharedDataPointer<DbvParamConfig>; never copied as a whole.
//
// Setters compare and mark: a real change is stored and sets the modified
// flag (range ends compare fuzzily). The plot builds its scatter style from
// scatterShape and scatterSize (the plot library's shape numbers).
//
// Three forms, each with the sections of a configuration kind
// (DbvConfigSections): JSON, keys of the current group of a settings
// object, and a ".param" INI file (kind 0).
//
// Thread: GUI thread only; the reference count is atomic.
class DbvParamConfig final : public QSharedData
{
public:
    DbvParamConfig();

    int precision() const { return m_precision; }
    void setPrecision(int precision);
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QUuid uuid() const { return m_uuid; }
    void setUuid(const QUuid &uuid);
    // The configuration's name; part of its ".param" file name.
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    QString userDefinedLabel() const { return m_userDefinedLabel; }
    void setUserDefinedLabel(const QString &label);
    bool userLabelEnabled() const { return m_userLabelEnabled; }
    void setUserLabelEnabled(bool enabled);
    QString userDefinedUnit() const { return m_userDefinedUnit; }
    void setUserDefinedUnit(const QString &unit);
    bool userUnitEnabled() const { return m_userUnitEnabled; }
    void setUserUnitEnabled(bool enabled);
    bool validRange() const { return m_validRange; }
    void setValidRange(bool valid);
    // Equal when qFuzzyCompare holds (a stored 0.0 equals only 0.0).
    double rangeMaximum() const { return m_rangeMaximum; }
    void setRangeMaximum(double maximum);
    double rangeMinimum() const { return m_rangeMinimum; }
    void setRangeMinimum(double minimum);
    // Values outside the range take outOfRangeColor. Stored without
    // comparing or marking; false in a new configuration.
    bool outOfRange() const { return m_outOfRange; }
    void setOutOfRange(bool outOfRange) { m_outOfRange = outOfRange; }
    bool thresholdsVisible() const { return m_thresholdsVisible; }
    void setThresholdsVisible(bool visible);
    QColor itemColor() const { return m_itemColor; }
    void setItemColor(const QColor &color);
    // 0 the default colour, 1 the value colour, 2 itemColor.
    int itemColorMode() const { return m_itemColorMode; }
    void setItemColorMode(int mode);
    // The plot's graph line style number (0 none, 1 line, 5 impulse). The
    // setter takes the editor's number (0 none, 1 line, 2 impulse): 2 is
    // stored as 5 with curve line style 1; others as given, with curve line
    // style 0 for 0 and 1 otherwise. Marks on every call with a number that
    // differs from the stored one.
    int graphLineStyle() const { return m_graphLineStyle; }
    void setGraphLineStyle(int style);
    // 0 none, 1 filled, 2 gradient.
    int brushStyle() const { return m_brushStyle; }
    void setBrushStyle(int style);
    // 0 none, 1 line.
    int curveLineStyle() const { return m_curveLineStyle; }
    void setCurveLineStyle(int style);
    // The plot library's scatter shape number (0 none, 1 dot, ...), passed
    // unchanged to the scatter style the plot builds.
    int scatterShape() const { return m_scatterShape; }
    void setScatterShape(int shape);
    // Pixels.
    int scatterSize() const { return m_scatterSize; }
    void setScatterSize(int size);
    bool tracerVisible() const { return m_tracerVisible; }
    void setTracerVisible(bool visible);

    // Changed through their own setters.
    DbvColorSetting &defaultColor() { return m_defaultColor; }
    const DbvColorSetting &defaultColor() const { return m_defaultColor; }
    DbvColorSetting &outOfRangeColor() { return m_outOfRangeColor; }
    const DbvColorSetting &outOfRangeColor() const { return m_outOfRangeColor; }
    DbvThresholds &thresholds() { return m_thresholds; }
    const DbvThresholds &thresholds() const { return m_thresholds; }
    DbvStates &states() { return m_states; }
    const DbvStates &states() const { return m_states; }
    DbvBitfields &bitfields() { return m_bitfields; }
    const DbvBitfields &bitfields() const { return m_bitfields; }

    // True when this configuration's own flag or that of its thresholds,
    // states, bit fields, out-of-range colour or default colour is set; a
    // true result is kept in the own flag.
    bool isModified();
    // Writes the flag into the own flag and all five parts.
    void setModified(bool modified);

    // JSON form. The reader takes a key only with its expected JSON type;
    // a state value must be an integral number within +-2^53 (refused with
    // a diagnostic otherwise).
    QJsonObject toJson(DbvConfigKind kind) const;
    void fromJson(const QJsonObject &json, DbvConfigKind kind);
    // Settings form, relative to the group and array index the caller has
    // opened. The reader reads every key of its sections (a missing one
    // gives the empty value).
    void saveSettings(QSettings *settings, DbvConfigKind kind) const;
    void loadSettings(QSettings *settings, DbvConfigKind kind);

    // The ".param" file name inside a folder: sanitized Base64 uuid text,
    // "_", sanitized description, ".param".
    QString fileName() const;
    // Writes folder/fileName() with kind 0, replacing all of its keys; the
    // path written, empty (with a diagnostic) for an empty folder.
    QString saveToFile(const QString &folder) const;
    void loadFromFile(const QString &path);

    // The diagnostics' prefix.
    static constexpr const char *Prefix = "@DbvParamConfig";

private:
    int m_precision = 2;
    QString m_label;
    QUuid m_uuid;
    QString m_description;
    QString m_userDefinedLabel;
    bool m_userLabelEnabled = false;
    QString m_userDefinedUnit;
    bool m_userUnitEnabled = false;
    bool m_validRange = false;
    double m_rangeMaximum = 1000.0;
    double m_rangeMinimum = -1000.0;
    bool m_outOfRange = false;
    bool m_thresholdsVisible = true;
    QColor m_itemColor;
    int m_itemColorMode = 0;
    int m_graphLineStyle = 1;
    int m_brushStyle = 2;
    int m_curveLineStyle = 1;
    int m_scatterShape = 0;
    int m_scatterSize = 10;
    bool m_tracerVisible = true;
    DbvColorSetting m_outOfRangeColor;
    DbvColorSetting m_defaultColor;
    DbvThresholds m_thresholds;
    DbvStates m_states;
    DbvBitfields m_bitfields;
    bool m_modified = false;
};
