/*
 * Opens the notes window's INI file, derives the database path from its location, and writes the
 * window state at start-up and at close. The caller passes the same settings object to each step.
 */
#include "desktop/notes/notesettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QWidget>

QSettings *NoteSettings::open(QObject *parent)
{
    auto *settings = new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lumenfold"),
                                   QStringLiteral("Settings"), parent);
    // With fallbacks on, contains() in writeDefaults() could find a key in a system-wide file and
    // leave it out of this one.
    settings->setFallbacksEnabled(false);
    return settings;
}

QString NoteSettings::folder(const QSettings &settings)
{
    return QFileInfo(settings.fileName()).absolutePath();
}

QString NoteSettings::databasePath(const QSettings &settings)
{
    return folder(settings) + QDir::separator() + QStringLiteral("notes.db");
}

void NoteSettings::writeDefaults(QSettings &settings, const QString &version, const QByteArray &geometry,
                                 const QByteArray &splitterState)
{
    // Each key is tested alone, so a file with only some of them keeps those and gains the rest.
    if (!settings.contains(QStringLiteral("version")))
        settings.setValue(QStringLiteral("version"), version);
    if (!settings.contains(QStringLiteral("windowGeometry")))
        settings.setValue(QStringLiteral("windowGeometry"), geometry);
    if (!settings.contains(QStringLiteral("splitterSizes")))
        settings.setValue(QStringLiteral("splitterSizes"), splitterState);
}

void NoteSettings::writeOnClose(QSettings &settings, const QWidget &window, const QByteArray &splitterState)
{
    // When skipped, the value of an earlier close or of writeDefaults() remains.
    if (!window.isMaximized() && !window.isFullScreen())
        settings.setValue(QStringLiteral("windowGeometry"), window.saveGeometry());
    settings.setValue(QStringLiteral("splitterSizes"), splitterState);
    settings.setValue(QStringLiteral("dontShowUpdateWindow"), false);
}
