// Linked into every test executable (tests/CMakeLists.txt), like the other
// start-up functions here: the system's debug traces, off by default in the
// programs, are on in every test, so that a test waits for or counts a trace
// without turning its category on itself. The programs a test starts get
// the same rule from the test's environment (QT_LOGGING_RULES, set where
// the tests are registered), which also wins over this one.
#include <QCoreApplication>
#include <QLoggingCategory>

namespace {

void enableSystemTraces()
{
    QLoggingCategory::setFilterRules(QStringLiteral("tarvel.*.debug=true"));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(enableSystemTraces)
