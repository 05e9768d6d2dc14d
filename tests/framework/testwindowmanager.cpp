/*
 * Runs openbox as a child process and asks xdotool about the windows on the display. start() and
 * stop() act on the one process the object holds, while the window queries are static, keep no
 * state and start an xdotool process for each question. Two small parsers, one for window ids and
 * one for KEY=value geometry, drop lines that do not parse, so a failed tool call ends as an empty
 * result and not as an error. frameAround() picks from what topLevelRects() returns.
 */
#include "testwindowmanager.h"

#include "testenv.h"

#include <QFile>
#include <QHash>

#include <csignal>

namespace {
// xdotool's output, or nothing when it failed.
QByteArray xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // A tool that cannot be started ends here too, since waitForFinished() then returns false.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QByteArray();
    return tool.readAllStandardOutput();
}

QList<qulonglong> windowIds(const QByteArray &text)
{
    QList<qulonglong> ids;
    for (const QByteArray &line : text.split('\n')) {
        bool ok = false;
        const qulonglong id = line.trimmed().toULongLong(&ok);
        // The output "12\n" splits into "12" and an empty piece; the empty piece fails the
        // conversion and is skipped.
        if (ok)
            ids.append(id);
    }
    return ids;
}

// "getwindowgeometry --shell": X=, Y=, WIDTH=, HEIGHT= lines.
QHash<QByteArray, int> shellGeometry(qulonglong window)
{
    QHash<QByteArray, int> values;
    const QByteArray text =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)});
    for (const QByteArray &line : text.split('\n')) {
        const int equals = line.indexOf('=');
        bool ok = false;
        // Without '=' the index is -1 and the whole line is converted, so the check on equals
        // below must reject it even when it is a number. "WIDTH=640" has its '=' at 5 and gives
        // the key WIDTH with 640.
        const int value = line.mid(equals + 1).trimmed().toInt(&ok);
        if (equals > 0 && ok)
            values.insert(line.left(equals), value);
    }
    return values;
}
} // namespace

TestWindowManager::~TestWindowManager()
{
    stop();
}

bool TestWindowManager::start(int timeoutMs)
{
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString started = m_folder.filePath(QStringLiteral("started"));
    // No session manager; the start-up command marks the moment the
    // display is managed.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("openbox"),
                    {QStringLiteral("--sm-disable"), QStringLiteral("--startup"), "touch " + started});
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("openbox did not start: ") + m_process.errorString();
        return false;
    }
    // The wait also ends when the process dies, so that an early exit does not use up the time;
    // isRunning() is asked again to tell the two apart. timeoutMs bounds this wait and the one
    // above separately.
    if (!TestEnv::waitByClock([&] { return QFile::exists(started) || !isRunning(); }, timeoutMs, 100) ||
        !isRunning()) {
        m_error = QStringLiteral("openbox did not take the display");
        stop();
        return false;
    }
    return true;
}

void TestWindowManager::stop()
{
    // processId() is 0 when nothing runs, and kill() with 0 would signal the test's whole process
    // group. The check also lets the destructor follow an explicit stop().
    if (!isRunning())
        return;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(30000)) {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(30000);
    }
}

QList<qulonglong> TestWindowManager::programWindows(const QString &instance)
{
    // The name is a regular expression for xdotool; without the anchors "show" would also find
    // "showeditor".
    return windowIds(xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--classname"), '^' + instance + '$'}));
}

QSize TestWindowManager::windowSize(qulonglong window)
{
    const QHash<QByteArray, int> values = shellGeometry(window);
    if (!values.contains("WIDTH") || !values.contains("HEIGHT"))
        return QSize();
    return QSize(values.value("WIDTH"), values.value("HEIGHT"));
}

QList<QRect> TestWindowManager::topLevelRects()
{
    // Kept to drop the root from the second search: it is large enough to pass for a frame.
    const QList<qulonglong> root =
        windowIds(xdotool({QStringLiteral("search"), QStringLiteral("--maxdepth"), QStringLiteral("0"),
                           QStringLiteral("--name"), QString()}));
    QList<QRect> rects;
    const QList<qulonglong> windows =
        windowIds(xdotool({QStringLiteral("search"), QStringLiteral("--maxdepth"), QStringLiteral("1"),
                           QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QString()}));
    for (qulonglong window : windows) {
        if (root.contains(window))
            continue;
        const QHash<QByteArray, int> values = shellGeometry(window);
        if (values.contains("X") && values.contains("Y") && values.contains("WIDTH") &&
            values.contains("HEIGHT"))
            rects.append(
                QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT")));
    }
    return rects;
}

QRect TestWindowManager::frameAround(const QSize &client)
{
    QRect frame;
    for (const QRect &rect : topLevelRects()) {
        // Both sides must fit: for a 400x300 client a 1000x200 rectangle is out despite its larger
        // area.
        if (rect.width() < client.width() || rect.height() < client.height())
            continue;
        // The area is computed in 64 bits. For a 400x300 client, 1920x1080 is taken first and
        // 410x330 (135300) then replaces it; on equal areas the earlier one stays.
        if (frame.isEmpty() || rect.width() * qint64(rect.height()) < frame.width() * qint64(frame.height()))
            frame = rect;
    }
    return frame;
}
