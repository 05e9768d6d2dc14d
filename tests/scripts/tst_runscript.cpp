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
};

QTEST_GUILESS_MAIN(RunScriptTest)
#include "tst_runscript.moc"
