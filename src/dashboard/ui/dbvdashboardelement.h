#pragma once

#include "dashboard/dbvconfigsections.h"
#include "dashboard/ui/dbvelementparameter.h"
#include "dashboard/ui/dbvlayoutreactiveelement.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QUuid>

class DataParameter;
class DbvParamConfig;
class QSettings;

// The base of every kind of dashboard element: its parameter slots (at most
// maximumParameters; a full list replaces its last slot) with the uuid each
// was added under, and the operations through which the board, the page
// reader and writer, the layout and the editors drive every element:
// persistence, parameter handling, the refresh on every layout pass of the
// board, and editing.
//
// Every kind sets its configuration kind (DbvConfigKind) in its
// constructor: value displays and gauges 1, state display 2, time plot 6.
//
// Thread: GUI thread only.
class DbvDashboardElement : public DbvLayoutReactiveElement
{
    Q_OBJECT
public:
    using ParameterPtr = QSharedPointer<DbvElementParameter>;
    using ConfigPtr = DbvElementParameter::ConfigPtr;

    // The element type the registry keeps for each kind: kinds that show
    // one parameter, and kinds that show several over time.
    enum ElementType { etSingleValue = 2, etMultiValue = 3 };

    explicit DbvDashboardElement(DbvCanvas *board);
    ~DbvDashboardElement() override;

    // Runs the layout element's update, then, in the preparation phase,
    // refreshElement.
    void update(UpdatePhase phase) override;

    void initializeElement(DbvCanvas *board) override;

    // The element kind's editor (run modally); nothing here.
    virtual void openEditor() {}
    // The element registry name; empty here.
    virtual QString elementName() const { return QString(); }
    virtual void loadSettings(QSettings *settings) { Q_UNUSED(settings) }
    virtual void saveSettings(QSettings *settings) { Q_UNUSED(settings) }
    virtual void saveSettingsJson(QJsonObject &json) { Q_UNUSED(json) }
    virtual void loadSettingsJson(const QJsonObject &json) { Q_UNUSED(json) }
    virtual void addParameter(const ConfigPtr &config);
    virtual void addParameter(const QSharedPointer<DataParameter> &parameter);
    // The slot added under that key, else a new slot (returned even when
    // the list did not take it).
    virtual ParameterPtr parameterFor(const ConfigPtr &config);
    virtual ParameterPtr parameterFor(const QUuid &uuid);
    virtual ParameterPtr parameterFor(const QSharedPointer<DataParameter> &parameter);
    virtual void addElementParameter(const ParameterPtr &parameter);
    virtual void updateValues(int mode);
    virtual void updateDisplay() {}
    virtual void reloadData() {}
    virtual void updateLabels() {}
    // Resolves every slot's uuid and unit through the board's data manager;
    // a slot whose parameter is unknown loses its uuid (no live value until
    // its record is read again).
    virtual void checkParameters();
    virtual void saveParameters(QSettings *settings);
    virtual void loadParameters(QSettings *settings);
    virtual void saveParametersJson(QJsonArray &json);
    virtual void loadParametersJson(const QJsonArray &json);
    virtual void removeParameter(int index);
    // Labels when a configuration changed, values, and the display while
    // the board is live.
    virtual void refreshElement();
    virtual void clearModified();

    ParameterPtr parameter(int index) const { return m_parameters.value(index); }
    int parameterCount() const { return m_parameters.size(); }
    QList<QUuid> parameterKeys() const { return m_parameterKeys; }
    int maximumParameters() const { return m_maximumParameters; }
    void setMaximumParameters(int maximum) { m_maximumParameters = maximum; }
    DbvConfigKind configKind() const { return m_configKind; }
    void setConfigKind(DbvConfigKind kind) { m_configKind = kind; }

protected:
    int m_maximumParameters = 1;
    QList<ParameterPtr> m_parameters;
    QList<QUuid> m_parameterKeys;
    DbvConfigKind m_configKind = 0;

private:
    ParameterPtr findByKey(const QUuid &key) const;
};
