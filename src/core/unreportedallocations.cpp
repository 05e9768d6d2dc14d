/*
 * Walks the application's screens and marks each QScreen and its platform screen for LeakSanitizer
 * to ignore, but only on the offscreen platform; without the sanitizer the body is empty.
 */
#include "core/unreportedallocations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

void UnreportedAllocations::keepOffscreenScreens()
{
#ifdef TARVEL_UNREPORTED_ALLOCATIONS
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        __lsan_ignore_object(screen);
        __lsan_ignore_object(screen->handle());
    }
#endif
}
