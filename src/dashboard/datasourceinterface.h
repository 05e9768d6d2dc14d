#pragma once

#include "dashboard/datasource.h"

#include <QObject>

// The interface of data source plug-ins: a data source that brings its own
// start and stop. A plug-in's class derives from it and names it with
// Q_INTERFACES(DataSourceInterface); qobject_cast finds it by the id below.
// How plug-ins are found and loaded is the loader's business; this system
// builds none.
class DataSourceInterface : public DataSource
{
public:
    using DataSource::DataSource;

protected:
    bool startSource() override = 0;
    bool stopSource() override = 0;
};

Q_DECLARE_INTERFACE(DataSourceInterface, "Vantrel.DataSources")
