#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <functional>

class QSignalSpy;

// Small helpers every test may use.
namespace TestEnv {

// The checkout the tests were built from (for fixture files); set by CTest.
QString sourceDir();

// True in a build whose libraries and programs run under AddressSanitizer.
// Asked at run time, of the framework: a test's own code may come from the
// plain build (tests/CMakeLists.txt, TARVEL_TEST_OBJECTS_FROM), so its own
// compile-time view of the sanitizers says nothing.
bool addressSanitizer();

// A TCP port that is free on the given loopback address right now.
quint16 freeTcpPort(const QHostAddress &address = QHostAddress(QStringLiteral("127.0.0.1")));
// A UDP port that is free on the given loopback address right now.
quint16 freeUdpPort(const QHostAddress &address);

// The first argument of every recorded call, as text: the commands a spy on
// a remote-command signal caught, in order.
QStringList commandsOf(const QSignalSpy &spy);

// The names of a process's threads as the system lists them (15
// characters at most); pid 0 is this process.
QStringList threadNames(qint64 pid = 0);

// What name look-ups have sent towards the machine's name servers so far,
// as this network counts it: packets it could not route (the tests'
// network routes loopback only), and, when resolv.conf names a name server
// on loopback, every datagram sent. Compare two readings: an unchanged
// count means nothing was asked (other tests share the network's
// counters). -1 when the counters cannot be read.
qint64 packetsTowardsNameServers();

// The system's Python 3 (Debian's, which sees the python3-* packages the
// peers need), or else the first one on the path.
QString python3();

// From now until the test run ends, messages of threads other than the
// main one go straight to the standard error stream instead of through
// Qt Test's log, which reads the current test function's name and data tag
// without a lock: a link thread's message arriving while a test function
// ends would read them as they are freed. Call it in initTestCase (Qt Test
// installs its own handler before that); QTest::ignoreMessage then covers
// the main thread's messages only. Calling it again does nothing.
void keepThreadMessagesOutOfTestLog();

// Waits, by the clock, until the condition holds (true) or the time is up
// (false), processing events for stepMs in between. For conditions that
// may take seconds each (a screen grab that waits for the picture to
// settle): QTRY_* counts its own 50 ms steps, not the time the condition
// takes, so its time-out would stretch without bound.
bool waitByClock(const std::function<bool()> &condition, int milliseconds, int stepMs = 200);

// A process's resident size in KiB ("VmRSS" of /proc/<pid>/status); -1
// when it cannot be read.
qint64 residentKiB(qint64 pid);

} // namespace TestEnv
