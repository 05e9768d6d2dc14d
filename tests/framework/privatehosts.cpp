#include "framework/privatehosts.h"

#include <QDir>
#include <QHostAddress>
#include <QHostInfo>
#include <QStringList>
#include <QTest>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QString g_problem = QStringLiteral("the private hosts file was not installed");

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeProcFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    const int error = errno;
    ::close(fd);
    errno = error;
    return written;
}

// Makes the process root of a user namespace of its own, in which the
// user (and its group) map to themselves: the uid the tests see stays the
// same, and the capabilities it gains hold over this namespace only (the
// mount namespace made next belongs to it) and are gone in every program
// it starts. False with *why when the kernel refuses.
bool enterOwnUserNamespace(QString *why)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER) != 0) {
        *why = systemError("unshare of a user namespace");
        return false;
    }
    if (!writeProcFile("/proc/self/setgroups", "deny")) {
        *why = systemError("denying setgroups in the user namespace");
        return false;
    }
    if (!writeProcFile("/proc/self/uid_map",
                       QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1\n")) {
        *why = systemError("mapping the user into the user namespace");
        return false;
    }
    if (!writeProcFile("/proc/self/gid_map",
                       QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1\n")) {
        *why = systemError("mapping the group into the user namespace");
        return false;
    }
    return true;
}

bool underCiValue(const QByteArray &value)
{
    const QByteArray lower = value.trimmed().toLower();
    return lower == "true" || lower == "1" || lower == "yes";
}

} // namespace

namespace PrivateHosts {

bool install(const QByteArray &contents, QString *error)
{
    auto fail = [error](const QString &why) {
        g_problem = QStringLiteral("no private hosts file (%1)").arg(why);
        if (error)
            *error = g_problem;
        return false;
    };
    if (::unshare(CLONE_NEWNS) != 0) {
        // An ordinary user may not make a mount namespace, but where user
        // namespaces are allowed it may as root of one of its own.
        const bool notPermitted = errno == EPERM;
        const QString refused = systemError("unshare of the mount namespace");
        QString why;
        if (!notPermitted || !enterOwnUserNamespace(&why))
            return fail(why.isEmpty() ? refused : refused + QStringLiteral("; ") + why);
        if (::unshare(CLONE_NEWNS) != 0)
            return fail(systemError("unshare of the mount namespace inside a user namespace"));
    }
    // Without this the bind mount below would reach the machine's namespace
    // when "/" is a shared mount.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail(systemError("making the mounts private"));

    QByteArray path = QDir::tempPath().toLocal8Bit() + "/tarvel-hosts.XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return fail(systemError("temporary hosts file"));
    const bool written = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    ::close(fd);
    if (!written) {
        ::unlink(path.constData());
        return fail(QStringLiteral("temporary hosts file not written"));
    }
    // The mount keeps the file; its name is not needed any more.
    const int mounted = ::mount(path.constData(), "/etc/hosts", nullptr, MS_BIND, nullptr);
    const QString mountError = systemError("bind mount over /etc/hosts");
    ::unlink(path.constData());
    if (mounted != 0)
        return fail(mountError);
    g_problem.clear();
    if (error)
        error->clear();
    return true;
}

QString problem()
{
    return g_problem;
}

QByteArray testContents()
{
    return QByteArrayLiteral("127.0.0.1\tlocalhost\n"
                             "::1\t\tlocalhost ip6-localhost ip6-loopback\n") +
           QByteArrayLiteral("127.0.0.3\t") + SecondName + QByteArrayLiteral("\n127.0.0.2\t") + SecondName +
           '\n';
}

QList<RefusingFirst> refusingFirstNames()
{
    return {{QStringLiteral("localhost"), QStringLiteral("::1"), QStringLiteral("127.0.0.1")},
            {QString::fromLatin1(SecondName), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.2")}};
}

QString unusable(const RefusingFirst &entry)
{
    if (!g_problem.isEmpty())
        return g_problem;
    const QList<QHostAddress> addresses = QHostInfo::fromName(entry.name).addresses();
    if (addresses.isEmpty() || addresses.constFirst() != QHostAddress(entry.refusing) ||
        !addresses.contains(QHostAddress(entry.accepting))) {
        QStringList texts;
        for (const QHostAddress &address : addresses)
            texts.append(address.toString());
        return QStringLiteral("the resolver gives %1 as (%2), not %3 first and then %4 (no IPv6 loopback?)")
            .arg(entry.name, texts.join(QLatin1String(", ")), entry.refusing, entry.accepting);
    }
    return {};
}

QString howToRun()
{
    if (!g_problem.isEmpty())
        return QStringLiteral("to run it, run it through scripts/test.sh, as root, or as a user who may make "
                              "user namespaces (not in a chroot; sysctl kernel.unprivileged_userns_clone=1)");
    return QStringLiteral("to run it, run it on a machine whose loopback has its IPv6 address ::1");
}

bool underCi()
{
    return underCiValue(qgetenv("CI"));
}

void addRefusingFirstRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusing");
    QTest::addColumn<QString>("accepting");
    for (const RefusingFirst &entry : refusingFirstNames())
        QTest::newRow(qPrintable(entry.name)) << entry.name << entry.refusing << entry.accepting;
}

} // namespace PrivateHosts
