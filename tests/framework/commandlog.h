#pragma once

#include <QString>
#include <QStringList>

class WorkerBackEnd;

// The back end's command log as tests compare it: each command by its full
// name ("items-stop-all", "device-move"), a refused one as "BLOCKED <name>".
// Reads the log on the back end's thread (WorkerBackEnd::run).
namespace CommandLog {
// The number the next logged command gets.
quint64 nextMark(WorkerBackEnd &worker);
// The commands of the users whose name starts with user logged since mark,
// oldest first.
QStringList since(WorkerBackEnd &worker, quint64 mark, const QString &user);
// since() once at least n are there (within 30 s), read again settleMs
// later for any extra one.
QStringList settled(WorkerBackEnd &worker, quint64 mark, const QString &user, int n, int settleMs = 700);
} // namespace CommandLog
