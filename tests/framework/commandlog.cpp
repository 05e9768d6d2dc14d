/*
 * Reads records from the back end's logger and rebuilds full command names from them. A test takes
 * nextMark before it acts and hands that number to since or settled, which leave out older
 * records. The lambdas write to locals of the calling thread, so this relies on run() returning
 * only once the lambda is done.
 */
#include "framework/commandlog.h"

#include "framework/backendshow.h"
#include "framework/loopbackshowserver.h"
#include "show/logger.h"

#include <QtTest>

namespace CommandLog {

quint64 nextMark(WorkerBackEnd &worker)
{
    quint64 number = 0;
    worker.run([&] {
        const auto records = worker.backEnd()->logger()->newestCommandRecords(1);
        // With 41 as the newest number the mark is 42; an empty log gives 0, which lets every
        // record pass.
        number = records.isEmpty() ? 0 : records.last().number + 1;
    });
    return number;
}

QStringList since(WorkerBackEnd &worker, quint64 mark, const QString &user)
{
    QStringList names;
    worker.run([&] {
        for (const Logger::CommandLogRecord &record :
             worker.backEnd()->logger()->newestCommandRecords(2000)) {
            if (record.number < mark || !record.user.startsWith(user))
                continue;
            // The log keeps the name's first word as the group and the rest
            // with blanks for dashes.
            QString command = record.command;
            // Group "items" with command "stop all" becomes "stop-all" and then "items-stop-all";
            // a command that already starts with "items-" gets no second prefix.
            command.replace(QLatin1Char(' '), QLatin1Char('-'));
            if (!record.group.isEmpty() && !command.startsWith(record.group + QLatin1Char('-')))
                command = record.group + QLatin1Char('-') + command;
            names << (record.user.contains(QLatin1String("BLOCKED")) ? QStringLiteral("BLOCKED ")
                                                                     : QString()) +
                         command;
        }
    });
    return names;
}

QStringList settled(WorkerBackEnd &worker, quint64 mark, const QString &user, int n, int settleMs)
{
    // A timeout only warns; the caller still gets the shorter list to compare.
    if (!QTest::qWaitFor([&] { return since(worker, mark, user).size() >= n; }, 30000))
        qWarning("fewer than %d commands logged", n);
    QTest::qWait(settleMs);
    return since(worker, mark, user);
}

} // namespace CommandLog
