// Path import of the timeline builder:
// 1. Parsing a path file of 100,000 lines (target at most 100 ms).
// 2. Importing 10,000 points from a front end linked to the back end as a
//    process: the time until the front end's mirror holds them all, and
//    the longest gap between two status deltas of the show server's 100 ms
//    cycle meanwhile (target at most 2 periods), seen by a light reader on
//    a thread of its own. A back-end device swings in universal time, so
//    every cycle carries a delta.
//
// Run under the loopback-only wrapper: bench_pathimport [points]
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/timeline.h"
#include "cues/ui/timelinebuilder.h"
#include "cues/ui/timelinepathfile.h"
#include "framework/loggedinclient.h"
#include "framework/scriptedprompt.h"
#include "framework/showbackendprocess.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "show/access.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
const QHostAddress kAddress(QStringLiteral("127.0.45.30"));
// Ten minutes, the limit for the mirror to hold all the points.
constexpr int kWaitMs = 600000;

// Started in main before the reader thread exists and only read afterwards, so the reader's
// arrival times and main's start and end marks share one time base.
QElapsedTimer g_clock;

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type >= QtWarningMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Handles events for ms.
void spin(int ms)
{
    // A nested event loop keeps sockets and timers served while waiting; the precise timer avoids
    // the slack of Qt's default coarse one.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tests the condition first, so one that already holds returns at once. Between tests it handles
// events for 5 ms, which is how mirror changes arrive; a true result can therefore be noticed
// about 5 ms late.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer wait;
    wait.start();
    while (!done()) {
        if (wait.elapsed() > timeoutMs)
            return false;
        spin(5);
    }
    return true;
}

// Logs in on its own thread and notes when each status delta arrives.
class StatusReader final : public QObject
{
public:
    // Must run on the reader's own thread: the socket is created here and belongs to the thread
    // that creates it. That is why main calls it through invokeMethod after moveToThread.
    void start(quint16 port, const QJsonObject &credentials)
    {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(m_socket, &QTcpSocket::connected, this, [this, credentials] {
            m_socket->write(Utils::jsonToPacket(QJsonObject{{"access", credentials}}));
        });
        m_socket->connectToHost(kAddress, port);
    }
    // Returns a copy made under the lock, because read() may append from the reader thread while
    // main evaluates the times.
    std::vector<qint64> times() const
    {
        QMutexLocker lock(&m_mutex);
        return m_times;
    }

private:
    void read()
    {
        // TCP keeps no packet borders: one read may bring half a packet or several, so the bytes
        // are collected until an end mark is found.
        m_buffer += m_socket->readAll();
        int from = 0;
        // Each packet runs from `from` to the next {_}. With {"data":1}{_}{"da in the buffer, one
        // time is noted and {"da stays for the next read.
        for (int at = m_buffer.indexOf("{_}"); at >= 0; at = m_buffer.indexOf("{_}", from)) {
            // Looking at the packet's first bytes is enough to tell a status delta from other
            // packets and spares parsing the JSON, which would delay the time stamps.
            if (m_buffer.mid(from, 32).trimmed().startsWith("{\"data\"")) {
                QMutexLocker lock(&m_mutex);
                m_times.push_back(g_clock.nsecsElapsed());
            }
            from = at + 3;
        }
        // Drops only the finished packets; without an end mark `from` is still 0 and nothing is
        // removed.
        m_buffer.remove(0, from);
    }

    QTcpSocket *m_socket = nullptr;
    QByteArray m_buffer;
    mutable QMutex m_mutex;
    std::vector<qint64> m_times; // ns of g_clock
};

// Needs times in ascending order. With from 0, to 250 ms and deltas at 100, 220 and 330 ms, the
// gaps are 100, 120 and 110, so the result is 120; count is 2, as the delta after `to` closes the
// last gap but is not counted.
double longestGapMs(const std::vector<qint64> &times, qint64 from, qint64 to, int *count)
{
    double longest = 0;
    // From `from` to the first delta after `to` (or to `to` itself).
    qint64 previous = from;
    *count = 0;
    for (qint64 t : times) {
        if (t < from)
            continue;
        longest = std::max(longest, double(t - previous) / 1e6);
        previous = t;
        if (t > to)
            return longest;
        ++*count;
    }
    // No delta came after `to`, so the silence up to `to` counts as a gap; with no deltas at all
    // the result is the whole span.
    return std::max(longest, double(to - previous) / 1e6);
}

void benchParse()
{
    QByteArray bytes;
    // Times rise by 10 per line while the second value runs from -2000 to 1999 and repeats; i =
    // 2001 gives "20010,1".
    for (int i = 0; i < 100000; ++i)
        bytes += QByteArray::number(i * 10) + ',' + QByteArray::number(i % 4000 - 2000) + "\r\n";
    std::vector<double> ms;
    int samples = 0;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        samples = TimeLinePathFile::parse(bytes).samples.size();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // Sorted, the middle one of the seven runs is the median and the first is the best.
    std::sort(ms.begin(), ms.end());
    std::printf(
        "parse 100,000 lines (%d bytes, %d samples): median %.1f ms, best %.1f ms (target <= 100 ms)\n",
        int(bytes.size()), samples, ms[ms.size() / 2], ms.front());
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    qInstallMessageHandler(quietMessages);
    const int points = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    g_clock.start();

    benchParse();

    QTemporaryDir data;
    ShowBackEndProcess backEnd;
    if (!backEnd.start(kAddress, 1, {"--data", data.path()})) {
        std::fprintf(stderr, "bench_pathimport: the back end did not start\n");
        return 1;
    }
    AppProperties settings;
    LoggedInClient designer(&settings, backEnd.address(), backEnd.port(), "designer");
    ShowData *d = designer.mirror.get();
    // Both are needed further on: the designer access for the changes to the show, and device 0
    // for the swing.
    if (!spinUntil([&] { return designer.access->accessType() == Access::Designer && designer.device(0); },
                   60000)) {
        std::fprintf(stderr, "bench_pathimport: no login\n");
        return 1;
    }
    d->showSettings()->setTimeModule(true, true);
    d->items()->addConstruct(true);
    // The changes are awaited in the mirror; first() below needs the construct to be in the list.
    spinUntil([&] { return d->showSettings()->timeModule() && d->items()->constructs()->size() == 1; },
              60000);
    Construct *construct = d->items()->constructs()->first();
    construct->setSetting(Construct::Name, "Object 1", true);
    construct->getAxis(Axis::Z)->setSetting(Axis::Active, true, true);
    d->timeLine()->addNewStore(true);
    spinUntil([&] { return d->timeLine()->storeCount() == 1 && construct->getAxis(Axis::Z)->isActive(); },
              60000);
    TimeLine::TimeLineStore *store = d->timeLine()->stores().first();
    TimeLine::StoreLine line;
    line.uuid = construct->uuid();
    line.axis = Axis::Z;
    d->timeLine()->setStoreLine(store, line, true);
    Device *swing = designer.device(0);
    swing->reference(0, true);
    swing->move(QUuid(), 800, 1000, 1000, 1000, 0, true);
    swing->setUniversalTimer(0, 500, 4000, true);
    // The builder gets this store later, so its line must already point at the Z axis.
    spinUntil([&] { return store->line.axis == Axis::Z; }, 60000);

    QTemporaryDir paths;
    QFile file(paths.filePath("path.csv"));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // Writes the times out of order, so the order check at the end tests real sorting. With 10,000
    // points the first three are 0, 79190 and 58380.
    for (int i = 0; i < points; ++i)
        file.write(QByteArray::number((i * 7919) % points * 10) + ',' + QByteArray::number(i) + "\n");
    // Closing writes out what is still buffered before the builder opens the file by name.
    file.close();

    Access signer(&settings, true);
    signer.logIn("designer", "designer-pass");
    QThread readerThread;
    // Has no parent, since Qt does not move an object with a parent to another thread; it is
    // deleted by hand at the end.
    auto *reader = new StatusReader;
    reader->moveToThread(&readerThread);
    readerThread.start();
    const QJsonObject credentials = signer.credentialsToJson();
    const quint16 port = backEnd.port();
    QMetaObject::invokeMethod(reader, [reader, port, credentials] { reader->start(port, credentials); });
    spin(3000);
    // The idle window is the last 2 s of the 3 s wait, which leaves the reader about 1 s to
    // connect and log in. At a 100 ms cycle it should hold about 20 deltas.
    const qint64 idleFrom = g_clock.nsecsElapsed() - 2000000000LL;
    int idleCount = 0;
    const double idleGap = longestGapMs(reader->times(), idleFrom, g_clock.nsecsElapsed(), &idleCount);

    TimeLineBuilder builder(d->items(), d->timeLine(), d->showSettings(), store);
    ScriptedPrompt prompt;
    // The answer is queued before the click, because the file is asked for while the click is
    // handled.
    prompt.openFileAnswers << file.fileName();
    const qint64 from = g_clock.nsecsElapsed();
    builder.findChild<QPushButton *>("loadPath")->click();
    // Taken as soon as click() returns, so this is how long the GUI thread was busy with it.
    const double sendMs = double(g_clock.nsecsElapsed() - from) / 1e6;
    const bool held = spinUntil([&] { return store->cues.size() == points; }, kWaitMs);
    const qint64 to = g_clock.nsecsElapsed();
    // Lets the first delta after `to` arrive, so that a gap still open at the end of the import is
    // measured in full. The import time is not affected, as `to` is already taken.
    spin(300);
    int cycles = 0;
    const double gap = longestGapMs(reader->times(), from, to, &cycles);
    // Equal times pass; only a cue earlier than the one before it counts as out of order.
    bool sorted = true;
    for (int i = 1; i < store->cues.size(); ++i)
        sorted = sorted && store->cues.at(i - 1)->timeMs() <= store->cues.at(i)->timeMs();

    std::printf("status deltas before the import: %d in 2 s, longest gap %.1f ms\n", idleCount, idleGap);
    std::printf(
        "import %d points: sent within the click in %.1f ms; mirror holds them all after %.1f ms%s%s\n",
        points, sendMs, double(to - from) / 1e6, held ? "" : " (NOT REACHED)",
        sorted ? ", in time order" : ", OUT OF ORDER");
    std::printf("status cycle meanwhile: %d deltas, longest gap %.1f ms (target <= 200 ms)\n", cycles, gap);

    // The reader and its socket are deleted on their own thread. The call blocks until that is
    // done and must come before quit(), because it needs the thread's event loop to be running.
    QMetaObject::invokeMethod(
        reader, [reader] { delete reader; }, Qt::BlockingQueuedConnection);
    readerThread.quit();
    // A QThread must have finished before its object is destroyed.
    readerThread.wait();
    backEnd.kill();
    // Exit code 2 means the mirror did not hold all the points in time; 1 is used for a failed
    // set-up.
    return held ? 0 : 2;
}
