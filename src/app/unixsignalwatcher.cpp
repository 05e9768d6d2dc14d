/*
 * Carries a Unix signal out of the handler, where very few calls are allowed, into the Qt event
 * loop. handle() writes the signal number as one byte into a socket pair, and the notifier on the
 * other end leads to readPending(), which emits it. Bytes written before arm() wait in the
 * socket's buffer.
 */
#include "app/unixsignalwatcher.h"

#include "platform/logcategories.h"

#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// At file scope because a signal handler gets no object pointer: [0] is the handler's write end,
// [1] the notifier's read end.
int g_fds[2] = {-1, -1};
} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0) {
        qCWarning(lcApp) << "UnixSignalWatcher: no socket pair; SIGINT and SIGTERM end the program at once";
        return;
    }
    ::fcntl(g_fds[0], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::readPending);
    // Installed last, so that the pair already exists when handle() first runs.
    struct sigaction action = {};
    action.sa_handler = &UnixSignalWatcher::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    // Negative means that no pair was made and no handler installed. Otherwise the default
    // handlers return before the descriptors close, so that no later signal writes to a closed
    // one.
    if (g_fds[0] < 0)
        return;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    delete m_notifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void UnixSignalWatcher::arm()
{
    if (m_notifier)
        m_notifier->setEnabled(true);
}

void UnixSignalWatcher::handle(int signalNumber)
{
    const char byte = char(signalNumber);
    // Async-signal-safe; a full pipe only loses a repeated request.
    [[maybe_unused]] const ssize_t written = ::write(g_fds[0], &byte, 1);
}

void UnixSignalWatcher::readPending()
{
    char byte = 0;
    if (::read(g_fds[1], &byte, 1) == 1)
        emit requested(int(byte));
}
