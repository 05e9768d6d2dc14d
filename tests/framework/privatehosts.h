#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A hosts file of the test process's own, for tests of clients that are
// given a host name: a private mount namespace (mounts not propagated back)
// in which a temporary file is bound over /etc/hosts. The machine's file and
// every other process keep theirs. A user who may not make a mount namespace
// makes it as root of a user namespace of its own (mapped to itself) where
// the machine allows user namespaces.
//
// Namespaces belong to threads, and a thread inherits its creator's: call
// install first thing in main (TARVEL_PRIVATE_HOSTS_MAIN below does), before
// any thread (the resolver's pool included) starts. Needs root (which the
// tests have inside their loopback-only network namespace) or user
// namespaces.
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

// What would let an unusable row run (for its skip).
QString howToRun();

// Whether this runs under CI (the environment variable CI is "true").
bool underCi();

// Where entry is unusable, the test row cannot run: under CI it fails with
// the reason (a suite whose rows all skip would pass having tried nothing);
// elsewhere it skips with the reason and what would let it run.
#define TARVEL_REQUIRE_REFUSING_FIRST(entry)                                                                 \
    do {                                                                                                     \
        const PrivateHosts::RefusingFirst hostsEntry = (entry);                                              \
        const QString hostsSkip = PrivateHosts::unusable(hostsEntry);                                        \
        if (!hostsSkip.isEmpty()) {                                                                          \
            if (PrivateHosts::underCi())                                                                     \
                QFAIL(qPrintable(QStringLiteral("cannot run under CI: ") + hostsSkip));                      \
            QSKIP(qPrintable(hostsSkip + QStringLiteral("; ") + PrivateHosts::howToRun()));                  \
        }                                                                                                    \
    } while (false)

// The rows of a _data function: one per name of refusingFirstNames(), in
// the columns "name", "refusing" and "accepting".
void addRefusingFirstRows();

// In a test function of those rows: the row's name, refusing and accepting
// as variables of those names; a row that cannot show the fault fails under
// CI and skips elsewhere (TARVEL_REQUIRE_REFUSING_FIRST).
#define TARVEL_FETCH_REFUSING_FIRST()                                                                        \
    QFETCH(QString, name);                                                                                   \
    QFETCH(QString, refusing);                                                                               \
    QFETCH(QString, accepting);                                                                              \
    TARVEL_REQUIRE_REFUSING_FIRST((PrivateHosts::RefusingFirst{name, refusing, accepting}))

} // namespace PrivateHosts

// A test's main (in place of QTEST_GUILESS_MAIN) that first installs the
// test hosts file; TARVEL_REQUIRE_REFUSING_FIRST stops a row when it is
// missing.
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
