/*
 * Draws the first parameter's state text, in the colours that parameter supplies, on the grid and
 * header inherited from the value display. Loading and saving step past DbvValueDisplay to
 * DbvSingleDisplay and then handle the orientation themselves, so no format is read or written
 * here. They use the same key and group names as the value display, and setOrientation() relabels
 * the element only when the loaded number differs.
 */
#include "dashboard/ui/dbvstatedisplay.h"

#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvstatedisplayeditor.h"

#include "dashboard/ui/dbvadjusttextelement.h"

#include <QSettings>

namespace {

const QString kStateDisplayKindKey = QStringLiteral("spec-display");
const QString kStateOrientation = QStringLiteral("orientation");

} // namespace

DbvStateDisplay::DbvStateDisplay(DbvCanvas *board) : DbvValueDisplay(board)
{
    setConfigKind(2);
}

void DbvStateDisplay::updateValues(int mode)
{
    // Whatever mode the caller asks for, the update runs in mode 2.
    Q_UNUSED(mode)
    DbvDashboardElement::updateValues(2);
}

void DbvStateDisplay::updateDisplay()
{
    if (!m_value)
        return;
    // A missing slot and a slot with a null uuid are treated alike and show an X.
    const ParameterPtr slot = parameter(0);
    if (slot && !slot->uuid().isNull()) {
        m_value->setText(slot->stateText());
        m_value->setTextColor(slot->foregroundColor());
        m_value->setBackgroundBrush(slot->backgroundBrush());
    } else {
        m_value->setText(QStringLiteral("X"));
    }
}

void DbvStateDisplay::checkParameters()
{
    // The units are cleared after the base check, so that any unit it leaves on a slot is gone
    // when this returns.
    DbvValueDisplay::checkParameters();
    for (const ParameterPtr &slot : qAsConst(m_parameters))
        slot->setUnit(QString());
}

void DbvStateDisplay::saveSettingsJson(QJsonObject &json)
{
    DbvSingleDisplay::saveSettingsJson(json);
    json.insert(kStateDisplayKindKey, QJsonObject{{kStateOrientation, m_orientation}});
}

void DbvStateDisplay::loadSettingsJson(const QJsonObject &json)
{
    DbvSingleDisplay::loadSettingsJson(json);
    const QJsonValue kindSettings = json.value(kStateDisplayKindKey);
    // An absent or non-numeric orientation keeps the current one.
    if (kindSettings.isObject() && kindSettings.toObject().value(kStateOrientation).isDouble())
        setOrientation(kindSettings.toObject().value(kStateOrientation).toInt());
}

void DbvStateDisplay::saveSettings(QSettings *settings)
{
    if (!settings)
        return;
    DbvSingleDisplay::saveSettings(settings);
    settings->beginGroup(QStringLiteral("SpecDisplay"));
    settings->setValue(QStringLiteral("Orientation"), m_orientation);
    settings->endGroup();
}

void DbvStateDisplay::loadSettings(QSettings *settings)
{
    if (!settings)
        return;
    DbvSingleDisplay::loadSettings(settings);
    settings->beginGroup(QStringLiteral("SpecDisplay"));
    if (settings->contains(QStringLiteral("Orientation")))
        setOrientation(settings->value(QStringLiteral("Orientation")).toInt());
    settings->endGroup();
}

void DbvStateDisplay::openEditor()
{
    DbvCanvas::ModalGuard guard(board());
    DbvStateDisplayEditor editor(this);
    editor.exec();
}
