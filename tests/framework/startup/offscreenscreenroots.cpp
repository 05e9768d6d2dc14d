// Linked into every test executable (tests/CMakeLists.txt), not into the
// framework library: it only registers a start-up function of the
// application object, which nothing refers to.
#include "core/unreportedallocations.h"

#include <QCoreApplication>

namespace {

// The offscreen platform's screens, which Qt never frees, are not reported
// by the leak check of the sanitized tests.
void keepOffscreenScreensOfTests()
{
    UnreportedAllocations::keepOffscreenScreens();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepOffscreenScreensOfTests)
