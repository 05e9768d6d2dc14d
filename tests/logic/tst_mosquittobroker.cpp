// test-labels: integration
#include <QtTest>

#include "core/appproperties.h"
#include "framework/testenv.h"
#include "logic/mosquittobroker.h"
#include "logic/ui/mosquittobrokerwidget.h"

#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const QHostAddress kAddress(QStringLiteral("127.0.23.4"));

bool alive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// The broker's warnings while installed (test thread).
QStringList g_brokerWarnings;
QtMessageHandler g_previousHandler = nullptr;
void recordBrokerWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("MosquittoBroker:")))
        g_brokerWarnings.append(message);
    g_previousHandler(type, context, message);
}
} // namespace

// The local broker process as the setting drives it, with Debian's
// mosquitto and its clients as the real peers.
class MosquittoBrokerTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        AppProperties::appSettings().clear();
        m_settings.reset(new AppProperties);
    }
    void cleanup() { m_settings.reset(); }

    void collectedTextIsBounded()
    {
        MosquittoBroker broker(m_settings.get(), nullptr, options());
        const QString first(49990, QLatin1Char('a'));
        const QString piece = QStringLiteral("0123456789abcdefghij");
        broker.appendOutput(first, false);
        broker.appendOutput(piece, true);
        const QString kept = broker.takeText();
        QCOMPARE(kept.size(), 25010);
        QVERIFY(kept.endsWith(piece));
        // From now on every piece is forwarded, and the text stays.
        QSignalSpy forwarded(&broker, &MosquittoBroker::updateText);
        broker.appendOutput("late", true);
        QCOMPARE(forwarded.count(), 1);
        QCOMPARE(forwarded.at(0).at(0).toString(), QString("late"));
        QCOMPARE(broker.takeText(), kept);
    }

    void followsTheSettingAndLeavesOtherBrokersAlone()
    {
        // An unrelated broker of the machine.
        QProcess other;
        other.start("/usr/sbin/mosquitto", {"-c", config(TestEnv::freeTcpPort(kAddress))});
        QVERIFY(other.waitForStarted(10000));

        quint16 port = 0;
        MosquittoBroker::Options brokerOptions = options(&port);
        std::unique_ptr<MosquittoBroker> broker(
            new MosquittoBroker(m_settings.get(), nullptr, brokerOptions));
        QVERIFY(!broker->isRunning()); // the setting is off
        m_settings->setMqttBrokerActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(broker->isRunning(), 10000);
        QVERIFY(subscriberReceives(port));

        // Killed from outside: logged and back after the back-off.
        const qint64 firstPid = broker->processId();
        ::kill(pid_t(firstPid), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(broker->isRunning() && broker->processId() != firstPid, 30000);
        QVERIFY(subscriberReceives(port));

        m_settings->setMqttBrokerActive(false);
        QTRY_VERIFY_WITH_TIMEOUT(!broker->isRunning(), 10000);
        m_settings->setMqttBrokerActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(broker->isRunning(), 10000);
        const qint64 pid = broker->processId();
        broker.reset();
        QVERIFY(!alive(pid));

        QCOMPARE(other.state(), QProcess::Running);
        other.kill();
        other.waitForFinished(10000);
    }

    // The broker runs in a process group of its own: a terminal's Ctrl-C
    // (a SIGINT to the program's group) reaches only the program, which
    // stops the broker itself. An end it asked for is not reported as the
    // broker ending by itself, nor followed by a restart.
    void runsInAProcessGroupOfItsOwn()
    {
        MosquittoBroker broker(m_settings.get(), nullptr, options());
        m_settings->setMqttBrokerActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(broker.isRunning() && broker.processId() > 0, 10000);
        const pid_t pid = pid_t(broker.processId());
        QTRY_COMPARE_WITH_TIMEOUT(::getpgid(pid), pid, 10000);
        QVERIFY(::getpgid(pid) != ::getpgrp());

        g_brokerWarnings.clear();
        g_previousHandler = qInstallMessageHandler(recordBrokerWarnings);
        m_settings->setMqttBrokerActive(false);
        QTRY_VERIFY_WITH_TIMEOUT(!broker.isRunning(), 10000);
        QTest::qWait(400); // longer than the restart back-off of these tests
        qInstallMessageHandler(g_previousHandler);
        QVERIFY(!broker.isRunning());
        QCOMPARE(g_brokerWarnings, QStringList());
    }

    // The broker keeps the user it was started as (Mosquitto started as
    // uid 0 otherwise switches to its own user: in a user namespace that
    // maps no such user it ends at once, and the switch clears the signal
    // that ends it with the program), and it holds none of the program's
    // descriptors: a lock file the program inherited from its start script
    // without close-on-exec stays with the program alone.
    void keepsItsUserAndNoneOfOurDescriptors()
    {
        const QString lockPath = m_dir.filePath("run-profile.lock");
        const int lock = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT, 0600);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        quint16 port = 0;
        MosquittoBroker broker(m_settings.get(), nullptr, options(&port));
        m_settings->setMqttBrokerActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(broker.isRunning() && broker.processId() > 0, 10000);
        const qint64 pid = broker.processId();
        QVERIFY2(subscriberReceives(port), broker.takeText().toUtf8().constData());
        QCOMPARE(broker.processId(), pid);

        QFile status(QString("/proc/%1/status").arg(pid));
        QVERIFY(status.open(QIODevice::ReadOnly));
        const QByteArray ids = QByteArray::number(::geteuid());
        QByteArray uidLine;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Uid:"))
                uidLine = line.simplified();
        }
        // Real, effective, saved and file-system user.
        QCOMPARE(uidLine, QByteArray("Uid: " + ids + ' ' + ids + ' ' + ids + ' ' + ids));

        const QString fdFolder = QString("/proc/%1/fd").arg(pid);
        const QString lockTarget = QFileInfo(lockPath).canonicalFilePath();
        for (const QString &fd :
             QDir(fdFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            QVERIFY2(QFile::symLinkTarget(fdFolder + "/" + fd) != lockTarget,
                     qPrintable("the broker holds the lock file as descriptor " + fd));
        ::close(lock);
    }

    void pageShowsOutputWhileHeld()
    {
        MosquittoBroker broker(m_settings.get(), nullptr, options());
        broker.appendOutput("collected", false);
        MosquittoBrokerWidget page;
        page.setBroker(&broker, m_settings.get());
        auto *box = page.findChild<QCheckBox *>("mqttMoquittoBrokercheckBox");
        auto *button = page.findChild<QPushButton *>("pushButton");
        auto *text = page.findChild<QTextEdit *>("mqttMosquittoText");
        QVERIFY(box && button && text);
        QCOMPARE(button->text(), QString("Update Debug Messages  (Press and Hold)"));
        QVERIFY(!box->isChecked());

        QTest::mousePress(button, Qt::LeftButton);
        broker.appendOutput("while held", false);
        QTest::mouseRelease(button, Qt::LeftButton);
        broker.appendOutput("while up", true);
        QCOMPARE(text->toPlainText(), QString("collected\nwhile held"));
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
        QCOMPARE(text->toPlainText(), QString("collected\nwhile held\ncollected"));

        box->click();
        QVERIFY(m_settings->mqttBrokerActive());
        page.show();
        QVERIFY(page.grab().save(QCoreApplication::applicationDirPath() + "/mosquittobrokerwidget.png"));
        box->click();
        QVERIFY(!m_settings->mqttBrokerActive());
    }

private:
    QString config(quint16 port)
    {
        const QString path = m_dir.filePath(QString("mosquitto-%1.conf").arg(port));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(
            QString("%1\n%2\n").arg(MosquittoBroker::runAsUserLine(), listener(port).join('\n')).toUtf8());
        return path;
    }

    static QStringList listener(quint16 port)
    {
        return {QString("listener %1 %2").arg(port).arg(kAddress.toString()), "allow_anonymous true"};
    }

    MosquittoBroker::Options options(quint16 *portOut = nullptr)
    {
        const quint16 port = TestEnv::freeTcpPort(kAddress);
        if (portOut)
            *portOut = port;
        MosquittoBroker::Options options;
        options.configuration = listener(port);
        options.restartFirstMs = 200;
        return options;
    }

    // mosquitto_sub connects and receives what mosquitto_pub sends (the
    // broker may still be opening its listener: the subscriber is started
    // again until the deadline).
    bool subscriberReceives(quint16 port)
    {
        const QStringList common{"-h", kAddress.toString(), "-p", QString::number(port), "-t", "tarvel/test"};
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            QProcess sub;
            sub.start("mosquitto_sub", common + QStringList{"-C", "1", "-W", "10"});
            if (!sub.waitForStarted(10000))
                return false;
            while (sub.state() == QProcess::Running && clock.elapsed() < 30000) {
                QProcess::execute("mosquitto_pub", common + QStringList{"-m", "hello"});
                sub.waitForFinished(300);
            }
            sub.waitForFinished(1000);
            if (sub.readAllStandardOutput().trimmed() == "hello")
                return true;
            QTest::qWait(200);
        }
        return false;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AppProperties> m_settings;
};

QTEST_MAIN(MosquittoBrokerTest)
#include "tst_mosquittobroker.moc"
