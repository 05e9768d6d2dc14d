// Linked into every test executable (tests/CMakeLists.txt). Qt Test's own
// message handler names the running test function and data row, which the
// main thread frees when a function ends, without a lock: a message from a
// link, engine or store thread arriving at that moment reads freed memory
// (a crash under the sanitizers). This definition stands in for Qt's
// qInstallMessageHandler in the test executables, Qt Test's calls included:
// while Qt Test's handler is the installed one, messages of other threads
// go straight to the standard error stream; every other handler, and the
// main thread's messages, are served as before.
#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

namespace {

using Install = QtMessageHandler (*)(QtMessageHandler);

std::atomic<QtMessageHandler> testInstalledHandler{nullptr};
std::atomic<bool> testHandlerIsQtTests{false};
QMutex testStderrMutex;

Install qtInstall()
{
    static const Install real = reinterpret_cast<Install>(
        dlsym(RTLD_NEXT, "_Z22qInstallMessageHandlerPFv9QtMsgTypeRK18QMessageLogContextRK7QStringE"));
    return real;
}

bool isQtTestCode(QtMessageHandler handler)
{
    Dl_info info;
    return handler && dladdr(reinterpret_cast<void *>(handler), &info) && info.dli_fname &&
           std::strstr(info.dli_fname, "libQt5Test");
}

void testRouteMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QtMessageHandler handler = testInstalledHandler.load();
    QCoreApplication *app = QCoreApplication::instance();
    const bool mainThread = app && QThread::currentThread() == app->thread();
    if (handler && (mainThread || !testHandlerIsQtTests.load())) {
        handler(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    {
        QMutexLocker locker(&testStderrMutex);
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
    }
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

QtMessageHandler qInstallMessageHandler(QtMessageHandler handler)
{
    const Install real = qtInstall();
    if (!real) {
        std::fprintf(stderr, "test start-up: Qt's qInstallMessageHandler not found\n");
        std::abort();
    }
    if (!handler) {
        const QtMessageHandler previous = testInstalledHandler.exchange(nullptr);
        testHandlerIsQtTests.store(false);
        const QtMessageHandler shown = real(nullptr);
        return shown == testRouteMessage ? previous : shown;
    }
    const bool qtTests = isQtTestCode(handler);
    // Qt's default handler is thread-safe and stays in place until a
    // handler is installed; from then on every message goes through the
    // router, which serves the installed one.
    const QtMessageHandler before = real(testRouteMessage);
    // In between, other threads' messages rather go to the stream.
    if (qtTests)
        testHandlerIsQtTests.store(true);
    const QtMessageHandler previous = testInstalledHandler.exchange(handler);
    if (!qtTests)
        testHandlerIsQtTests.store(false);
    return before == testRouteMessage ? previous : before;
}
