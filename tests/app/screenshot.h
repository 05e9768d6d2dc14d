/*
 * Renders a widget into a PNG in a folder beside the test executable, returning false when the
 * folder or the image cannot be written.
 */
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

// Saves what a form shows as "<build folder>/screenshots/<name>.png".
inline bool saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    if (!QDir().mkpath(folder))
        return false;
    widget->show();
    return widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
