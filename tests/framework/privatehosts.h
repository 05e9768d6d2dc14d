#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A hosts file of the test process's own, for tests of clients that are
// given a host name: a private mount namespace (mounts not propagated back)
// in which a temporary file is bound over /etc/hosts. The machine's file and
// every other process keep theirs.
//
// Namespaces belong to threads, and a thread inherits its creator's: call
// install first thing in main (TARVEL_PRIVATE_HOSTS_MAIN below does), before
// any thread (the resolver's pool included) starts. Needs root, which the
// tests have inside their loopback-only network namespace.
namespace PrivateHosts {

// False with *error when the namespace or the mount could not be made.
bool install(const QByteArray &contents, QString *error);

// Empty once install succeeded; otherwise why not (for a QSKIP).
QString problem();

// The hosts file of TARVEL_PRIVATE_HOSTS_MAIN: localhost as a stock Debian
// 12 file has it (::1 as well as 127.0.0.1, which the resolver gives ::1
// first), and SecondName, whose first address (127.0.0.3) refuses where its
// second (127.0.0.2) accepts. Every address is a loopback one.
QByteArray testContents();
inline const char *const SecondName = "tarvel-second-address";

// One name whose first address refuses: a server listens on accepting
// only, on a port where nothing listens on refusing.
struct RefusingFirst
{
    QString name;
    QString refusing;
    QString accepting;
};
QList<RefusingFirst> refusingFirstNames();

// Why entry cannot show the fault here (empty when it can): no private
// hosts file, or the resolver does not give refusing first and accepting
// among the rest (a machine without an IPv6 loopback drops ::1).
QString unusable(const RefusingFirst &entry);

// Skips the test row (with the reason) when entry is unusable.
#define TARVEL_REQUIRE_REFUSING_FIRST(entry)                                                                 \
    do {                                                                                                     \
        const QString hostsSkip = PrivateHosts::unusable(entry);                                             \
        if (!hostsSkip.isEmpty())                                                                            \
            QSKIP(qPrintable(hostsSkip));                                                                    \
    } while (false)

// The rows of a _data function: one per name of refusingFirstNames(), in
// the columns "name", "refusing" and "accepting".
void addRefusingFirstRows();

// In a test function of those rows: the row's name, refusing and accepting
// as variables of those names; skips the row when it cannot show the fault.
#define TARVEL_FETCH_REFUSING_FIRST()                                                                        \
    QFETCH(QString, name);                                                                                   \
    QFETCH(QString, refusing);                                                                               \
    QFETCH(QString, accepting);                                                                              \
    TARVEL_REQUIRE_REFUSING_FIRST((PrivateHosts::RefusingFirst{name, refusing, accepting}))

} // namespace PrivateHosts

// A test's main (in place of QTEST_GUILESS_MAIN) that first installs the
// test hosts file; TARVEL_REQUIRE_REFUSING_FIRST skips when it is missing.
#define TARVEL_PRIVATE_HOSTS_MAIN(TestObject)                                                                \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        QString hostsError;                                                                                  \
        PrivateHosts::install(PrivateHosts::testContents(), &hostsError);                                    \
        QCoreApplication app(argc, argv);                                                                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
