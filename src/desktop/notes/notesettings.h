#pragma once

#include <QByteArray>
#include <QString>

class QObject;
class QSettings;
class QWidget;

// The notes window's settings: an INI file in user scope, organisation
// "Lumenfold", application "Settings", fallbacks off, with the keys
// version, windowGeometry, splitterSizes and dontShowUpdateWindow. The
// notes store's file "notes.db" lies in the same folder. GUI thread.
class NoteSettings
{
public:
    // A new settings object, child of `parent`.
    static QSettings *open(QObject *parent);
    // The folder holding the settings file.
    static QString folder(const QSettings &settings);
    static QString databasePath(const QSettings &settings);

    // At start-up: each key written only when it is missing.
    static void writeDefaults(QSettings &settings, const QString &version, const QByteArray &geometry,
                              const QByteArray &splitterState);
    // At close: the window's geometry unless it is maximised or full
    // screen (the earlier geometry stays), the splitter's state and
    // dontShowUpdateWindow false.
    static void writeOnClose(QSettings &settings, const QWidget &window, const QByteArray &splitterState);
};
