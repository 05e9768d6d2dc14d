/*
 * Applies edits to one configuration, tracks whether it has changed, and moves it to and from its
 * INI file. Most setters go through one compare-and-store helper that raises m_modified and never
 * lowers it; the range ends and the graph line style compare for themselves. isModified() folds in
 * the flags of the nested parts, and setModified() spreads one value over them. saveToFile() is
 * const and leaves the flags alone, so a caller that wants a clean state after saving has to call
 * setModified(false).
 */
#include "dashboard/dbvparamconfig.h"

#include "core/utils.h"
#include "dashboard/sanitizefilename.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QSettings>

namespace {
// Leaves modified untouched when the values are equal, so an earlier change stays recorded even if
// a later call repeats the stored value.
template <typename T> void paramConfigCompareAndMark(T &member, const T &value, bool &modified)
{
    if (member == value)
        return;
    member = value;
    modified = true;
}
} // namespace

DbvParamConfig::DbvParamConfig() : m_itemColor(QStringLiteral("#8AB8FF"))
{
    // Each colour setting is filled first and unmarked last: isModified() also asks these parts,
    // and a new configuration must not count as changed.
    m_outOfRangeColor.setColor(QColor(Qt::darkRed));
    m_outOfRangeColor.setMode(DbvColorSetting::Background);
    m_outOfRangeColor.setModified(false);
    m_defaultColor.setColor(QColor(QStringLiteral("#8AB8FF")));
    m_defaultColor.setMode(DbvColorSetting::Auto);
    m_defaultColor.setModified(false);
}

void DbvParamConfig::setPrecision(int precision)
{
    paramConfigCompareAndMark(m_precision, precision, m_modified);
}
void DbvParamConfig::setLabel(const QString &label)
{
    paramConfigCompareAndMark(m_label, label, m_modified);
}
void DbvParamConfig::setUuid(const QUuid &uuid)
{
    paramConfigCompareAndMark(m_uuid, uuid, m_modified);
}
void DbvParamConfig::setDescription(const QString &description)
{
    paramConfigCompareAndMark(m_description, description, m_modified);
}
void DbvParamConfig::setUserDefinedLabel(const QString &label)
{
    paramConfigCompareAndMark(m_userDefinedLabel, label, m_modified);
}
void DbvParamConfig::setUserLabelEnabled(bool enabled)
{
    paramConfigCompareAndMark(m_userLabelEnabled, enabled, m_modified);
}
void DbvParamConfig::setUserDefinedUnit(const QString &unit)
{
    paramConfigCompareAndMark(m_userDefinedUnit, unit, m_modified);
}
void DbvParamConfig::setUserUnitEnabled(bool enabled)
{
    paramConfigCompareAndMark(m_userUnitEnabled, enabled, m_modified);
}
void DbvParamConfig::setValidRange(bool valid)
{
    paramConfigCompareAndMark(m_validRange, valid, m_modified);
}
void DbvParamConfig::setRangeMaximum(double maximum)
{
    // The comparison is relative: with 1000.0 stored, 1000.0000000001 counts as equal, so the old
    // number stays and nothing is marked.
    if (qFuzzyCompare(maximum, m_rangeMaximum))
        return;
    m_rangeMaximum = maximum;
    m_modified = true;
}
void DbvParamConfig::setRangeMinimum(double minimum)
{
    if (qFuzzyCompare(minimum, m_rangeMinimum))
        return;
    m_rangeMinimum = minimum;
    m_modified = true;
}
void DbvParamConfig::setThresholdsVisible(bool visible)
{
    paramConfigCompareAndMark(m_thresholdsVisible, visible, m_modified);
}
void DbvParamConfig::setItemColor(const QColor &color)
{
    paramConfigCompareAndMark(m_itemColor, color, m_modified);
}
void DbvParamConfig::setItemColorMode(int mode)
{
    paramConfigCompareAndMark(m_itemColorMode, mode, m_modified);
}

// Also overwrites the curve line style, so a caller that wants another one must call
// setCurveLineStyle() afterwards. With 1 stored, passing 0 sets both styles to 0. The early return
// leaves the curve style as it is.
void DbvParamConfig::setGraphLineStyle(int style)
{
    if (style == m_graphLineStyle)
        return;
    if (style == 2) {
        m_graphLineStyle = 5; // the plot's impulse style
        m_curveLineStyle = 1;
    } else {
        m_graphLineStyle = style;
        m_curveLineStyle = style == 0 ? 0 : 1;
    }
    m_modified = true;
}

void DbvParamConfig::setBrushStyle(int style)
{
    paramConfigCompareAndMark(m_brushStyle, style, m_modified);
}
void DbvParamConfig::setCurveLineStyle(int style)
{
    paramConfigCompareAndMark(m_curveLineStyle, style, m_modified);
}
void DbvParamConfig::setScatterShape(int shape)
{
    paramConfigCompareAndMark(m_scatterShape, shape, m_modified);
}
void DbvParamConfig::setScatterSize(int size)
{
    paramConfigCompareAndMark(m_scatterSize, size, m_modified);
}
void DbvParamConfig::setTracerVisible(bool visible)
{
    paramConfigCompareAndMark(m_tracerVisible, visible, m_modified);
}

// Not const because the result is latched: once a part has reported a change, clearing only that
// part's flag no longer helps, and setModified(false) is needed here.
bool DbvParamConfig::isModified()
{
    m_modified = m_modified || m_thresholds.isModified() || m_states.isModified() ||
                 m_bitfields.isModified() || m_outOfRangeColor.isModified() || m_defaultColor.isModified();
    return m_modified;
}

void DbvParamConfig::setModified(bool modified)
{
    m_modified = modified;
    m_thresholds.setModified(modified);
    m_states.setModified(modified);
    m_bitfields.setModified(modified);
    m_outOfRangeColor.setModified(modified);
    m_defaultColor.setModified(modified);
}

// Uuid and description both enter the name, so after a change to either, saveToFile() writes to a
// different path and leaves the earlier file in place.
QString DbvParamConfig::fileName() const
{
    return sanitizeFileName(Utils::uuidToText(m_uuid)) + QLatin1Char('_') + sanitizeFileName(m_description) +
           QStringLiteral(".param");
}

QString DbvParamConfig::saveToFile(const QString &folder) const
{
    if (folder.isEmpty()) {
        qCWarning(lcDashboard) << Prefix << "no folder: configuration" << m_description << "not written";
        return QString();
    }
    const QString path = folder + QLatin1Char('/') + fileName();
    QSettings settings(path, QSettings::IniFormat);
    // Emptying the file first keeps keys of the previous save, such as entries of a list that has
    // since become shorter, from surviving beside the new ones.
    settings.clear();
    settings.sync();
    saveSettings(&settings, 0);
    settings.sync();
    return path;
}

void DbvParamConfig::loadFromFile(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    loadSettings(&settings, 0);
}
