#pragma once

#include <QLoggingCategory>
#include <QtGlobal>

// The logging category of the wagon client library's traces, "tarvel.wagon"
// (the wagon manager's own is "tarvel.wagon.manager"). Debug traces are off
// unless a rule turns them on ("tarvel.wagon.debug=true" in
// QT_LOGGING_RULES). What Q_DECLARE_LOGGING_CATEGORY declares, but not
// exported: the library's interface stays as it is.
Q_DECL_HIDDEN const QLoggingCategory &lcWagon();
