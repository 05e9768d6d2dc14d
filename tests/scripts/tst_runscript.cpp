// test-timeout: 300
#include <QtTest>

#include "framework/testenv.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>

#include <unistd.h>

namespace {
// Stand-ins on PATH and in the build folder: every package is installed
// (dpkg-query), apt-get and cmake only record their calls, the program
// records its start and, while the hold file is named and missing, stays
// up; asked to, it leaves a child behind that outlives it. The
// first-desktop tool is the real one for the show the back end opens and
// the simulated positions it forgets, and does nothing else (no display
// here).
const char *const kDpkgQuery = R"SH(#!/usr/bin/env bash
for arg in "$@"; do
  case "$arg" in -*) ;; *) echo "$arg install ok installed" ;; esac
done
)SH";
const char *const kRecorder = R"SH(#!/usr/bin/env bash
echo "$(basename "$0") $*" >>"$STANDIN_LOG"
[ "$(basename "$0")" != apt-get ]
)SH";
const char *const kProgram = R"SH(#!/usr/bin/env bash
echo "program $*" >>"$STANDIN_LOG"
if [ -n "${STANDIN_LEFTOVER:-}" ]; then
  # A child that outlives the program (as a broker did), holding what the
  # program inherited: the script's lock.
  (exec -a tarvel-leftover sleep 300) </dev/null >/dev/null 2>&1 &
  echo $! >"$STANDIN_LEFTOVER"
fi
if [ -n "${STANDIN_HOLD:-}" ]; then
  touch "$STANDIN_HOLD.started"
  for _ in $(seq 1 1200); do
    [ -e "$STANDIN_HOLD" ] && break
    sleep 0.1
  done
fi
)SH";
const char *const kFirstDesktop = R"SH(#!/usr/bin/env bash
case "${1:-}" in --last-backup | --forget-simulated-positions) exec "$STANDIN_TOOL" "$@" ;; esac
)SH";
// Who the scripts take themselves for: id answers with $STANDIN_UID and
// $STANDIN_NAME where they are set; the user database knows "tester", whose
// uid is $STANDIN_TESTER_UID; runuser records its call and runs the command
// as the caller, who is then taken for the real one.
const char *const kId = R"SH(#!/usr/bin/env bash
case "$*" in
-u) echo "${STANDIN_UID:-$(PATH=/usr/bin:/bin id -u)}" ;;
-un | -nu) echo "${STANDIN_NAME:-$(PATH=/usr/bin:/bin id -un)}" ;;
*) PATH=/usr/bin:/bin exec id "$@" ;;
esac
)SH";
const char *const kGetent = R"SH(#!/usr/bin/env bash
if [ "$1" = passwd ] && [ "$2" = tester ]; then
  echo "tester:x:$STANDIN_TESTER_UID:$STANDIN_TESTER_UID:Tester:/home/tester:/bin/bash"
  exit 0
fi
exit 2
)SH";
const char *const kRunuser = R"SH(#!/usr/bin/env bash
echo "runuser $*" >>"$STANDIN_LOG"
while [ $# -gt 0 ] && [ "$1" != -- ]; do shift; done
shift
unset STANDIN_UID STANDIN_NAME
exec "$@"
)SH";
// Package checks and builds that record who they ran as.
const char *const kWhoRecorder = R"SH(#!/usr/bin/env bash
echo "$(basename "$0") as uid=$(id -u) sudo_user=${SUDO_USER-unset} home=$HOME user=${USER-}" >>"$STANDIN_LOG"
if [ "$(basename "$0")" = dpkg-query ]; then
  for arg in "$@"; do
    case "$arg" in -*) ;; *) echo "$arg install ok installed" ;; esac
  done
fi
)SH";

bool writeScript(const QString &path, const char *text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
        return false;
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QByteArray fileData(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeData(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Every file below a folder with the checksum of its contents.
QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, QCryptographicHash::hash(fileData(path), QCryptographicHash::Sha256).toHex());
    }
    return files;
}
} // namespace

// scripts/run.sh before it starts anything: the arguments first, one run
// per profile, the show the back end opens written through Qt's settings
// whatever its path, and the demo copies the operator changed kept.
class RunScriptTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_build;
    QString m_leftover; // where the program stand-in writes the pid of the child it leaves

    QString log() const { return m_dir.filePath(QStringLiteral("calls.log")); }
    QString profile() const { return m_build + QStringLiteral("/run-profile"); }
    QString shipped() const { return TestEnv::sourceDir() + QStringLiteral("/resources/demo/demo3d.kx"); }

    QProcessEnvironment environment(const QString &hold = QString()) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), m_bin + QLatin1Char(':') + environment.value("PATH"));
        environment.insert(QStringLiteral("STANDIN_LOG"), log());
        environment.insert(QStringLiteral("STANDIN_TOOL"),
                           QCoreApplication::applicationDirPath() + QStringLiteral("/tarvel_first_desktop"));
        environment.insert(QStringLiteral("TARVEL_BUILD_DIR"), m_build);
        // The stand-ins reach nothing; the test runs inside the suite's
        // loopback-only namespace.
        environment.insert(QStringLiteral("TARVEL_ISOLATED"), QStringLiteral("1"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!hold.isEmpty())
            environment.insert(QStringLiteral("STANDIN_HOLD"), hold);
        if (!m_leftover.isEmpty())
            environment.insert(QStringLiteral("STANDIN_LEFTOVER"), m_leftover);
        return environment;
    }

    void start(QProcess &run, const QStringList &arguments, const QString &hold = QString()) const
    {
        run.setProcessEnvironment(environment(hold));
        run.start(QStringLiteral("bash"), QStringList{TestEnv::sourceDir() + "/scripts/run.sh"} + arguments);
    }

    // Runs run.sh to its end; its exit code, or -1.
    int runScript(const QStringList &arguments, QByteArray *out = nullptr, QByteArray *err = nullptr) const
    {
        QProcess run;
        start(run, arguments);
        if (!run.waitForFinished(120000) || run.exitStatus() != QProcess::NormalExit)
            return -1;
        if (out)
            *out = run.readAllStandardOutput();
        const QByteArray errors = run.readAllStandardError();
        if (err)
            *err = errors;
        if (run.exitCode() != 0)
            qInfo().noquote() << errors;
        return run.exitCode();
    }

    // Runs scripts/<script> to its end with more variables; its exit code, or -1.
    int runWith(const QString &script, const QStringList &arguments, const QMap<QString, QString> &variables,
                QByteArray *err) const
    {
        QProcess run;
        QProcessEnvironment environment = this->environment();
        for (auto it = variables.begin(); it != variables.end(); ++it)
            environment.insert(it.key(), it.value());
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral("bash"),
                  QStringList{TestEnv::sourceDir() + "/scripts/" + script} + arguments);
        if (!run.waitForFinished(120000) || run.exitStatus() != QProcess::NormalExit)
            return -1;
        *err = run.readAllStandardError();
        return run.exitCode();
    }

    void writeWhoStandIns() const
    {
        QVERIFY(writeScript(m_bin + "/id", kId));
        QVERIFY(writeScript(m_bin + "/getent", kGetent));
        QVERIFY(writeScript(m_bin + "/runuser", kRunuser));
        QVERIFY(writeScript(m_bin + "/dpkg-query", kWhoRecorder));
        QVERIFY(writeScript(m_bin + "/cmake", kWhoRecorder));
        QVERIFY(writeScript(m_bin + "/ctest", kWhoRecorder));
    }

    QStringList keptCopies() const
    {
        return QDir(profile()).entryList({QStringLiteral("demo3d-saved-*.kx")}, QDir::Files, QDir::Name);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_bin = m_dir.filePath(QStringLiteral("bin"));
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_bin));
        QVERIFY(writeScript(m_bin + "/dpkg-query", kDpkgQuery));
        QVERIFY(writeScript(m_bin + "/apt-get", kRecorder));
        QVERIFY(writeScript(m_bin + "/cmake", kRecorder));
        // A build folder whose path holds letters that neither a sed
        // expression nor an unquoted settings value keeps.
        m_build = m_dir.filePath(QString::fromUtf8("bü,ild|a&b c"));
        QVERIFY(writeScript(m_build + "/programs/tarvel/tarvel", kProgram));
        QVERIFY(writeScript(m_build + "/programs/tools/tarvel_first_desktop", kFirstDesktop));
        QVERIFY(writeScript(m_build + "/build.ninja", ""));
        QVERIFY(writeScript(m_build + "/CMakeCache.txt", ""));
        QVERIFY(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/tarvel_first_desktop"));
    }

    void argumentsBeforeAnything_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("--help") << QStringList{"--help"} << 0;
        QTest::newRow("-h") << QStringList{"-h"} << 0;
        QTest::newRow("unknown") << QStringList{"--wrong"} << 2;
        QTest::newRow("one too many") << QStringList{"--direct", "extra"} << 2;
    }

    void argumentsBeforeAnything()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QByteArray out, err;
        QCOMPARE(runScript(arguments, &out, &err), exitCode);
        QVERIFY2((out + err).contains("usage: scripts/run.sh [--direct]"), (out + err).constData());
        // No package check, no build, no profile.
        QVERIFY2(!QFileInfo::exists(log()), fileData(log()).constData());
        QVERIFY(!QFileInfo::exists(profile()));
    }

    void showPathThroughQtSettings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("demo");
        QTest::newRow("3D demo") << QStringList() << "demo3d.kx";
        QTest::newRow("direct demo") << QStringList{"--direct"} << "demo.kx";
    }

    void showPathThroughQtSettings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, demo);
        QCOMPARE(runScript(arguments), 0);
        QVERIFY2(fileData(log()).contains("program"), fileData(log()).constData());
        const QString settingsFile = profile() + "/config/Ostrik/Tar-Vel.conf";
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            QCOMPARE(settings.value("appsettings/server-last-backup").toString(), profile() + "/" + demo);
            QVERIFY(
                settings.value("appsettings/default").toString().contains("\"window-mode\": \"desktop\""));
        }
        QCOMPARE(fileData(profile() + "/" + demo),
                 fileData(TestEnv::sourceDir() + "/resources/demo/" + demo));
        // A second start writes the same, once.
        QCOMPARE(runScript(arguments), 0);
        QSettings settings(settingsFile, QSettings::IniFormat);
        QCOMPARE(settings.value("appsettings/server-last-backup").toString(), profile() + "/" + demo);
        QCOMPARE(fileData(settingsFile).count("server-last-backup"), 1);
    }

    // Every start is a demo afresh: the simulated hoists' positions an
    // earlier run left are forgotten (they start at 0), and the profile
    // names no log server; a profile of an earlier version keeps its
    // password and anything else in its system configuration.
    void demoAfreshAtEveryStart()
    {
        const QString settingsFile = profile() + "/config/Ostrik/Tar-Vel.conf";
        const QString system = profile() + "/data/Ostrik/Tar-Vel/system.json";
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile).absolutePath()));
        QVERIFY(QDir().mkpath(QFileInfo(system).absolutePath()));
        const QString hoist = "motioncontrol/{7a2d0e40-0001-0003-0000-000000000003}/position";
        const QString axis = "motioncontrol/{7a2d0e40-0001-0003-0000-000000000007}/position_z";
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.setValue(hoist, 9000.0);
            settings.setValue(axis, 6000.0);
            settings.setValue("appsettings/link-ip", "127.0.0.1");
        }
        QVERIFY(
            writeData(system, "{\n    \"admin-password\": \"kept-pass\",\n    \"cloud-host-1\": \"x\"\n}\n"));
        QByteArray err;
        QCOMPARE(runScript({}, nullptr, &err), 0);
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            QVERIFY(!settings.contains(hoist));
            QVERIFY(!settings.contains(axis));
            QCOMPARE(settings.value("appsettings/link-ip").toString(), QStringLiteral("127.0.0.1"));
        }
        const QJsonObject config = QJsonDocument::fromJson(fileData(system)).object();
        QCOMPARE(config.value("log-server-host"), QJsonValue(QString()));
        QCOMPARE(config.value("admin-password").toString(), QStringLiteral("kept-pass"));
        QCOMPARE(config.value("cloud-host-1").toString(), QStringLiteral("x"));
        QCOMPARE(QFileInfo(system).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QVERIFY2(err.contains("with the password \"kept-pass\""), err.constData());

        // A fresh profile: its own password and no log server either.
        QVERIFY(QDir(profile()).removeRecursively());
        QCOMPARE(runScript({}), 0);
        const QJsonObject fresh = QJsonDocument::fromJson(fileData(system)).object();
        QCOMPARE(fresh.value("log-server-host"), QJsonValue(QString()));
        QCOMPARE(fresh.value("admin-password").toString().size(), 24);
    }

    void secondRunTouchesNothing()
    {
        QProcess first;
        const QString hold = m_dir.filePath(QStringLiteral("hold"));
        start(first, {}, hold);
        QVERIFY(TestEnv::waitByClock([&] { return QFileInfo::exists(hold + ".started"); }, 60000));
        const QMap<QString, QByteArray> before = tree(m_build);
        const QByteArray calls = fileData(log());

        QByteArray err;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runScript({}, nullptr, &err), 1);
        QVERIFY2(err.contains("already runs on the profile"), err.constData());
        QVERIFY2(err.contains("nothing was changed"), err.constData());
        // The first run.sh is named among what holds the lock.
        const QByteArray firstLine = "run.sh:   pid " + QByteArray::number(first.processId()) + ": ";
        const int at = err.indexOf(firstLine);
        QVERIFY2(at >= 0 && err.mid(at, err.indexOf('\n', at) - at).endsWith("/scripts/run.sh"),
                 err.constData());
        // Refused at once: no package check, no build, no copy.
        QCOMPARE(fileData(log()), calls);
        QCOMPARE(tree(m_build), before);
        qInfo() << "refused after" << clock.elapsed() << "ms";

        QVERIFY(writeData(hold, "go"));
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        // Once the first has ended the profile is free again.
        QCOMPARE(runScript({}), 0);
    }

    // A run whose program ended but left a process behind that still holds
    // the profile's lock: the next run is refused, and the refusal names
    // that process by its pid and command (there is no terminal to Ctrl-C).
    void refusalNamesWhatHoldsTheLock()
    {
        m_leftover = m_dir.filePath(QStringLiteral("leftover.pid"));
        QCOMPARE(runScript({}), 0);
        m_leftover.clear();
        const qint64 pid = fileData(m_dir.filePath(QStringLiteral("leftover.pid"))).trimmed().toLongLong();
        QVERIFY(pid > 0);
        struct Ender
        {
            qint64 pid;
            ~Ender() { ::kill(pid_t(pid), SIGKILL); }
        } ender{pid};
        QVERIFY(TestEnv::waitByClock(
            [pid] { return fileData(QString("/proc/%1/cmdline").arg(pid)).startsWith("tarvel-leftover"); },
            30000));

        QByteArray err;
        QCOMPARE(runScript({}, nullptr, &err), 1);
        QVERIFY2(err.contains("already runs on the profile"), err.constData());
        QVERIFY2(err.contains("run.sh:   pid " + QByteArray::number(pid) + ": tarvel-leftover 300\n"),
                 err.constData());

        ::kill(pid_t(pid), SIGKILL);
        // Gone, or a zombie (an empty command line): its descriptors are closed.
        QVERIFY(TestEnv::waitByClock(
            [pid] { return fileData(QString("/proc/%1/cmdline").arg(pid)).isEmpty(); }, 30000));
        QCOMPARE(runScript({}), 0);
    }

    void operatorChangesKept()
    {
        QCOMPARE(runScript({}), 0);
        const QString copy = profile() + "/demo3d.kx";
        QVERIFY(keptCopies().isEmpty());

        // An untouched copy: nothing kept, also when it was copied by an
        // earlier version (no checksum beside it) or from another demo.
        QVERIFY(QFile::remove(copy + ".sha256"));
        QCOMPARE(runScript({}), 0);
        QVERIFY2(keptCopies().isEmpty(), qPrintable(keptCopies().join(' ')));

        // Saved over twice within one second: two copies, neither lost.
        QByteArray first = fileData(shipped());
        first.append("\n");
        QVERIFY(writeData(copy, first));
        QCOMPARE(runScript({}), 0);
        QByteArray second = first + "\n";
        QVERIFY(writeData(copy, second));
        QCOMPARE(runScript({}), 0);
        QByteArray third = second + "\n";
        QVERIFY(writeData(copy, third));
        QCOMPARE(runScript({}), 0);
        const QStringList kept = keptCopies();
        QCOMPARE(kept.size(), 3);
        QSet<QByteArray> contents;
        for (const QString &name : kept)
            contents.insert(fileData(profile() + "/" + name));
        QCOMPARE(contents, (QSet<QByteArray>{first, second, third}));
        QCOMPARE(fileData(copy), fileData(shipped()));
    }

    // Under sudo (root, SUDO_USER set) in the user's checkout only the
    // package check runs as root; the script then runs again as the user,
    // so nothing it builds or writes is root's. In root's own checkout it
    // goes on as root; in a third user's it refuses before anything.
    void underSudo_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("usersCheckout");
        QTest::newRow("run.sh, the user's checkout") << "run.sh" << true;
        QTest::newRow("test.sh, the user's checkout") << "test.sh" << true;
        QTest::newRow("run.sh, not the user's checkout") << "run.sh" << false;
        QTest::newRow("test.sh, not the user's checkout") << "test.sh" << false;
    }

    void underSudo()
    {
        QFETCH(QString, script);
        QFETCH(bool, usersCheckout);
        writeWhoStandIns();
        const uint owner = QFileInfo(TestEnv::sourceDir()).ownerId();
        const uint testerUid = usersCheckout ? owner : owner + 4242;
        const QString realUid = QString::number(::geteuid());
        QByteArray err;
        const int status = runWith(script, {},
                                   {{"STANDIN_UID", "0"},
                                    {"STANDIN_NAME", "root"},
                                    {"STANDIN_TESTER_UID", QString::number(testerUid)},
                                    {"SUDO_USER", "tester"},
                                    {"SUDO_UID", QString::number(testerUid)},
                                    {"SUDO_GID", QString::number(testerUid)},
                                    {"SUDO_COMMAND", "/bin/bash scripts/" + script},
                                    {"HOME", "/root"},
                                    {"USER", "root"}},
                                   &err);
        const QList<QByteArray> calls = fileData(log()).split('\n');
        const QByteArray runuser =
            "runuser -u tester -- bash " + TestEnv::sourceDir().toUtf8() + "/scripts/" + script.toUtf8();
        if (!usersCheckout && owner != 0) {
            QCOMPARE(status, 1);
            QVERIFY2(err.contains("run under sudo by tester, but the checkout"), err.constData());
            QVERIFY2(err.contains("nothing was changed"), err.constData());
            QVERIFY2(!QFileInfo::exists(log()), fileData(log()).constData());
            return;
        }
        QCOMPARE(status, 0);
        if (!usersCheckout) {
            // Root's own checkout: as root, as before.
            QVERIFY2(!fileData(log()).contains("runuser"), fileData(log()).constData());
            QVERIFY2(fileData(log()).contains("cmake as uid=0 sudo_user=tester"),
                     fileData(log()).constData());
            return;
        }
        const int switched = calls.indexOf(runuser);
        QVERIFY2(switched > 0, fileData(log()).constData());
        QVERIFY2(err.contains(script.toUtf8() +
                              ": under sudo: packages checked as root; building and running as tester"),
                 err.constData());
        // Before the switch only the package check, as root.
        for (int i = 0; i < switched; ++i)
            QVERIFY2(calls.at(i).startsWith("dpkg-query as uid=0 sudo_user=tester"), calls.at(i).constData());
        // After it every build step as the user, with the user's home and
        // no trace of sudo.
        int builds = 0;
        for (int i = switched + 1; i < calls.size(); ++i) {
            if (!calls.at(i).startsWith("cmake"))
                continue;
            ++builds;
            QCOMPARE(calls.at(i).mid(calls.at(i).indexOf(" as ")),
                     " as uid=" + realUid.toUtf8() + " sudo_user=unset home=/home/tester user=tester");
        }
        QVERIFY2(builds >= 2, fileData(log()).constData());
        if (script == "run.sh")
            QVERIFY2(fileData(log()).contains("program"), fileData(log()).constData());
    }

    // A build folder holding files of another user (a run as root leaves
    // them) is refused before anything is checked, built or written, with
    // the command that gives the folder back.
    void buildOfAnotherUser_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("run.sh") << "run.sh";
        QTest::newRow("test.sh") << "test.sh";
    }

    void buildOfAnotherUser()
    {
        QFETCH(QString, script);
        writeWhoStandIns();
        QCOMPARE(runScript({}), 0);
        QVERIFY(QFileInfo::exists(profile() + "/config/Ostrik/Tar-Vel.conf"));
        QVERIFY(QFile::remove(log()));
        const QMap<QString, QByteArray> before = tree(m_build);
        const uint other = QFileInfo(m_build).ownerId() + 4242;
        QByteArray err;
        QCOMPARE(
            runWith(script, {}, {{"STANDIN_UID", QString::number(other)}, {"STANDIN_NAME", "tester"}}, &err),
            1);
        QVERIFY2(err.contains(script.toUtf8() + ": the build folder " + m_build.toUtf8() +
                              " holds files tester cannot replace"),
                 err.constData());
        QVERIFY2(err.contains("nothing was changed"), err.constData());
        QVERIFY2(err.contains("Give the folder back to tester: sudo chown -R tester: "), err.constData());
        QVERIFY2(!QFileInfo::exists(log()), fileData(log()).constData());
        QCOMPARE(tree(m_build), before);
    }
};

QTEST_GUILESS_MAIN(RunScriptTest)
#include "tst_runscript.moc"
