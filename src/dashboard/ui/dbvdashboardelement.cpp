/*
 * Manages an element's parameter slots in two parallel lists, the slots and the uuid each was
 * added under, which must grow and shrink at the same index. A new parameter passes through a
 * lookup by key, then addElementParameter, which stores it, resolves it against the data manager
 * and refreshes the labels. The loaders fill both lists themselves and do the resolving and label
 * refresh once at the end. On each layout pass, update leads to refreshElement, which pulls new
 * samples into the slots before the display is drawn from them.
 */
#include "dashboard/ui/dbvdashboardelement.h"

#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/ui/dbvcanvas.h"

#include <QSettings>

DbvDashboardElement::DbvDashboardElement(DbvCanvas *board) : DbvLayoutReactiveElement(board) {}

DbvDashboardElement::~DbvDashboardElement()
{
    m_parameters.clear();
    m_parameterKeys.clear();
}

void DbvDashboardElement::update(UpdatePhase phase)
{
    DbvLayoutReactiveElement::update(phase);
    // Preparation comes before margins and layout are calculated, so new label texts already count
    // in the sizes of the same pass.
    if (phase == upPreparation)
        refreshElement();
}

void DbvDashboardElement::initializeElement(DbvCanvas *board)
{
    DbvLayoutReactiveElement::initializeElement(board);
}

void DbvDashboardElement::addParameter(const ConfigPtr &config)
{
    parameterFor(config);
}

void DbvDashboardElement::addParameter(const QSharedPointer<DataParameter> &parameter)
{
    parameterFor(parameter);
}

DbvDashboardElement::ParameterPtr DbvDashboardElement::findByKey(const QUuid &key) const
{
    // Searches the stored keys, not the slots' present uuids: a slot whose uuid checkParameters
    // has cleared is still found and not added twice. A null key matches a slot added without a
    // uuid.
    const int index = m_parameterKeys.indexOf(key);
    return index >= 0 ? m_parameters.value(index) : ParameterPtr();
}

DbvDashboardElement::ParameterPtr DbvDashboardElement::parameterFor(const ConfigPtr &config)
{
    if (ParameterPtr found = findByKey(config ? config->uuid() : QUuid()))
        return found;
    ParameterPtr made(new DbvElementParameter(config, m_board));
    addElementParameter(made);
    return made;
}

DbvDashboardElement::ParameterPtr DbvDashboardElement::parameterFor(const QUuid &uuid)
{
    if (ParameterPtr found = findByKey(uuid))
        return found;
    ParameterPtr made(new DbvElementParameter(uuid, m_board));
    addElementParameter(made);
    return made;
}

DbvDashboardElement::ParameterPtr
DbvDashboardElement::parameterFor(const QSharedPointer<DataParameter> &parameter)
{
    // The lookup comes before construction because a new slot asks the board for its next colour;
    // a parameter already present must not do so.
    if (ParameterPtr found = findByKey(parameter ? parameter->uuid() : QUuid()))
        return found;
    ParameterPtr made(new DbvElementParameter(parameter, m_board));
    addElementParameter(made);
    return made;
}

void DbvDashboardElement::addElementParameter(const ParameterPtr &parameter)
{
    // Compares pointers, so this rejects the same slot object, not a second slot with an equal
    // uuid; parameterFor does that check by key.
    if (!parameter || m_parameters.contains(parameter))
        return;
    // With a maximum of 2, the first two slots are appended and a third replaces the second. With
    // a maximum of 0, or a list already longer than the maximum, the slot is not taken.
    if (m_parameters.size() < m_maximumParameters) {
        m_parameters.append(parameter);
        m_parameterKeys.append(parameter->uuid());
    } else if (m_parameters.size() == m_maximumParameters && m_maximumParameters > 0) {
        // The last slot goes with its own key (same index), even when
        // its uuid was cleared since it was added.
        m_parameters.removeLast();
        m_parameterKeys.removeLast();
        m_parameters.append(parameter);
        m_parameterKeys.append(parameter->uuid());
    }
    // Runs after the key is stored, since it may clear the uuid of a slot the data manager does
    // not know.
    checkParameters();
    updateLabels();
}

void DbvDashboardElement::updateValues(int mode)
{
    for (const ParameterPtr &parameter : qAsConst(m_parameters))
        parameter->updateValue(mode);
}

void DbvDashboardElement::checkParameters()
{
    const QSharedPointer<DbvDataManager> manager = m_board ? m_board->dataManager() : nullptr;
    for (const ParameterPtr &parameter : qAsConst(m_parameters)) {
        // Without a board or data manager each lookup gives null, so all slots lose their unit and
        // uuid. The key list is left alone, which keeps findByKey working.
        const QSharedPointer<DataParameter> data =
            manager && !parameter->uuid().isNull() ? manager->parameter(parameter->uuid()) : nullptr;
        if (data) {
            parameter->setUnit(data->unit());
            parameter->setUuid(data->uuid());
        } else {
            parameter->setUnit(QString());
            parameter->setUuid(QUuid());
        }
    }
}

void DbvDashboardElement::saveParameters(QSettings *settings)
{
    if (!settings)
        return;
    // No size is passed, so QSettings derives it from the indices written, and beginReadArray
    // returns it on loading.
    settings->beginWriteArray(QStringLiteral("Parameters"));
    for (int i = 0; i < m_parameters.size(); ++i) {
        settings->setArrayIndex(i);
        m_parameters.at(i)->saveSettings(settings, m_configKind);
    }
    settings->endArray();
}

void DbvDashboardElement::loadParameters(QSettings *settings)
{
    if (!settings)
        return;
    const int count = settings->beginReadArray(QStringLiteral("Parameters"));
    for (int i = 0; i < count; ++i) {
        settings->setArrayIndex(i);
        ParameterPtr slot(new DbvElementParameter(m_board));
        m_parameters.append(slot);
        slot->loadSettings(settings, m_configKind);
        // The uuid is known only once the slot has been read, so its key is added afterwards; the
        // two lists differ in length until then.
        m_parameterKeys.append(slot->uuid());
    }
    settings->endArray();
    checkParameters();
    updateLabels();
}

void DbvDashboardElement::saveParametersJson(QJsonArray &json)
{
    for (const ParameterPtr &parameter : qAsConst(m_parameters))
        json.append(parameter->toJson(m_configKind));
}

void DbvDashboardElement::loadParametersJson(const QJsonArray &json)
{
    if (json.isEmpty())
        return;
    for (const QJsonValue &entry : json) {
        ParameterPtr slot(new DbvElementParameter(m_board));
        m_parameters.append(slot);
        // An entry that is no object still yields an empty slot with a null key, so the slots
        // after it keep their positions.
        if (entry.isObject())
            slot->fromJson(entry.toObject());
        m_parameterKeys.append(slot->uuid());
    }
    checkParameters();
    updateLabels();
}

void DbvDashboardElement::removeParameter(int index)
{
    if (index < 0 || index >= m_parameters.size())
        return;
    // Keys and slots share their index: the slot's own key goes with it.
    m_parameters.removeAt(index);
    if (index < m_parameterKeys.size())
        m_parameterKeys.removeAt(index);
    updateLabels();
}

void DbvDashboardElement::refreshElement()
{
    bool modified = false;
    // The flags are only read here. A shared configuration can serve slots in several elements,
    // and clearing it now would hide the change from those refreshed later; clearModified does
    // that as a separate step.
    for (const ParameterPtr &parameter : qAsConst(m_parameters))
        modified = parameter->isModified() || modified;
    if (modified)
        updateLabels();
    // Values come before the display, which would otherwise show the samples of the previous pass.
    updateValues(1);
    if (m_board && m_board->isLive())
        updateDisplay();
}

void DbvDashboardElement::clearModified()
{
    // For a connected slot this resets the flag of the shared configuration, so it belongs after
    // the elements using that configuration have refreshed.
    for (const ParameterPtr &parameter : qAsConst(m_parameters))
        parameter->clearModified();
}
