// test-labels: integration
// test-timeout: 180
#include <QtTest>

#include "comms/artdmxcommand.h"
#include "comms/artnetserver.h"
#include "core/showsettings.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/items.h"

#include <QRegularExpression>
#include <QStandardPaths>

// OLA's daemon as an independent Art-Net node: levels set through OLA's own
// clients arrive as ArtDmx in our store and move a device bound to slot 1.
// The test function re-runs itself inside a network namespace of its own
// (ola_namespace.sh), where olad runs beside it on the Art-Net port.
namespace {
bool inNamespace()
{
    return qgetenv("TARVEL_OLA_NAMESPACE") == "1";
}

QByteArray run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAll();
}
} // namespace

class ArtNetOlaTest : public QObject
{
    Q_OBJECT

    void runInNamespace(const char *function)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("olad")).isEmpty())
            QSKIP("olad not installed (scripts/install-deps.sh installs it)");
        // What ola_namespace.sh needs, tried: a network namespace, and olad's
        // own user (root of a user namespace has uid 0 but cannot switch to
        // a user the namespace does not map).
        int probeExit = -1;
        const QByteArray probe =
            run(QStringLiteral("unshare"),
                {QStringLiteral("--net"), QStringLiteral("--"), QStringLiteral("runuser"),
                 QStringLiteral("-u"), QStringLiteral("olad"), QStringLiteral("--"), QStringLiteral("true")},
                &probeExit);
        if (probeExit != 0)
            QSKIP(
                qPrintable(QStringLiteral("needs the right to create a network namespace and run olad as its "
                                          "own user (root over the machine): %1")
                               .arg(QString::fromLocal8Bit(probe).trimmed())));
        QProcess inner;
        inner.setProcessChannelMode(QProcess::MergedChannels);
        inner.start(QStringLiteral("bash"),
                    {TestEnv::sourceDir() + QStringLiteral("/tests/comms/ola_namespace.sh"),
                     QCoreApplication::applicationFilePath(), QString::fromLatin1(function)});
        QVERIFY(inner.waitForFinished(150000));
        const QByteArray output = inner.readAll();
        if (inner.exitCode() != 0)
            qWarning().noquote() << output;
        QCOMPARE(inner.exitCode(), 0);
        QVERIFY(output.contains("PASS   : ArtNetOlaTest::olaLevelsMoveBoundDevice()"));
    }

private slots:
    void olaLevelsMoveBoundDevice()
    {
        if (!inNamespace()) {
            runInNamespace("olaLevelsMoveBoundDevice");
            return;
        }
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
        ShowSettings settings;
        Items items(false, &settings, nullptr);
        auto *device = new Device(&items, "Hoist", false, &settings, "127.0.0.250", 502, QString());
        device->setSetting(Device::MinPosition, 0, false);
        device->setSetting(Device::MaxPosition, 10000, false);
        device->setSetting(Device::ArtDmxSlot, 1, false);
        items.appendDevice(device);

        ArtNetServer server; // the Art-Net port itself: this namespace is ours
        ArtDMXCommand command(&server, &items);

        // Patch the first output port of OLA's Art-Net device to universe 1.
        int code = 0;
        const QByteArray devices = run("ola_dev_info", {}, &code);
        QCOMPARE(code, 0);
        const QRegularExpressionMatch artNet =
            QRegularExpression(QStringLiteral("Device (\\d+): ArtNet")).match(QString::fromUtf8(devices));
        QVERIFY2(artNet.hasMatch(), devices.constData());
        run("ola_patch", {"-d", artNet.captured(1), "-p", "0", "-u", "1"}, &code);
        QCOMPARE(code, 0);

        // Slot 1: position 80 00 00 00, command 255, a scaled move to 5000,
        // from OLA's streaming client (kept open until the move is seen).
        QProcess streaming;
        streaming.start("ola_streaming_client", {"-u", "1"});
        QVERIFY(streaming.waitForStarted());
        streaming.write("128,0,0,0,0,0,0,0,0,0,255\n");
        QTRY_VERIFY_WITH_TIMEOUT(command.commandSlot(0).active, 20000);
        QCOMPARE(device->targetPosition(), 5000.0);
        QCOMPARE(command.commandSlot(0).position, 5000);
        QCOMPARE(server.dmxValue(0), quint8(128));
        QCOMPARE(server.dmxValue(10), quint8(255));
        streaming.closeWriteChannel();
        QVERIFY(streaming.waitForFinished(30000));

        // Then ola_set_dmx: command 0 stops.
        run("ola_set_dmx", {"-u", "1", "-d", "128,0,0,0,0,0,0,0,0,0,0"}, &code);
        QCOMPARE(code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!command.commandSlot(0).active && server.dmxValue(10) == 0, 20000);
        QCOMPARE(command.commandSlot(0).command, 0);
    }
};

QTEST_GUILESS_MAIN(ArtNetOlaTest)
#include "tst_artnetola.moc"
