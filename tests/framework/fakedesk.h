#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

// The desk driver's stand-in (framework/programs/fakelabjackud.cpp), built
// beside the tests: its path for the real loader, and its scripting entry.
// Both handles of one path share the library's state, so what a FakeDesk
// scripts is what a LabJack loaded from the same path reads.
class FakeDesk
{
public:
    // The stand-in with all eight exports, or the build without eDO; in the
    // running program's folder, or in folder when given.
    static QString path(bool withEdo = true, const QString &folder = QString());

    // Loads the stand-in and resets it (device present, every input 2.5 V,
    // nothing pressed, empty log).
    explicit FakeDesk(bool withEdo = true, const QString &folder = QString());

    bool isLoaded() const { return m_script != nullptr; }
    QString errorString() const { return m_library.errorString(); }
    // One scripting command (see the stand-in's header comment); the reply.
    QString script(const QString &command);
    // The call log, one call per entry.
    QStringList log();
    // How many calls of that name the log holds.
    int count(const QString &call);
    void clearLog() { script(QStringLiteral("clear-log")); }

private:
    using ScriptFn = const char *(*)(const char *);
    QLibrary m_library;
    ScriptFn m_script = nullptr;
};
