#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

// Saves what a form shows as "<folder>/<name>.png", shown first. The folder
// is the one the test registration names (build/tests/screenshots, the same
// for every area), else "screenshots" beside the test executable.
inline bool saveScreenshot(QWidget *widget, const QString &name)
{
    QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    if (!QDir().mkpath(folder))
        return false;
    widget->show();
    return widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
