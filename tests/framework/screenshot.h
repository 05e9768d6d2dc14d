#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

// The folder of the screenshots: the one the test registration names
// (build/tests/screenshots, the same for every area), else "screenshots"
// beside the test executable. Made when missing; empty when it cannot be.
inline QString screenshotFolder()
{
    QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    return QDir().mkpath(folder) ? folder : QString();
}

// Saves what a form shows as "<folder>/<name>.png", shown first.
inline bool saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = screenshotFolder();
    if (folder.isEmpty())
        return false;
    widget->show();
    // Layouts settle through posted requests: grab what a user would see.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
