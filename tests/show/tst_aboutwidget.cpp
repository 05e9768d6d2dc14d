// test-labels: gui integration
// test-libs: tarvel_app
#include <QtTest>

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "framework/loopbackshowserver.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"
#include "show/access.h"
#include "show/showdata.h"
#include "show/ui/aboutwidget.h"

#include <QLabel>
#include <QTemporaryDir>

// The About window's version line against our own show server on a
// loopback address: before the server's welcome it says so, after it the
// server's version stands beside the program's.
class AboutWidgetTest : public QObject
{
    Q_OBJECT

    static QLabel *label(QWidget *form, const char *name)
    {
        // The search goes by object name through the whole widget tree, so a label nested in
        // layouts or frames is found too.
        auto *found = form->findChild<QLabel *>(QLatin1String(name));
        // QVERIFY cannot stand here because it returns without a value. Aborting instead means
        // callers can use the pointer without a null check.
        if (!found)
            qFatal("no label %s", name);
        return found;
    }

private slots:
    void versionLineBeforeAndAfterTheWelcome()
    {
        BackEndShow::installSimulatorDrivers();
        AppProperties settings;
        Access access(&settings, true);
        AppData appData(&access);
        ShowData mirror(ShowData::FrontEnd, settings.appId());

        // Built while the mirror has no server version yet, and kept alive to the end so its text
        // can be compared again after the welcome.
        AboutWidget before(&mirror);
        QCOMPARE(before.windowTitle(), QStringLiteral("About"));
        QCOMPARE(before.size(), QSize(518, 458));
        QCOMPARE(label(&before, "labelApplicatioName")->text(), QStringLiteral("TARVEL"));
        QCOMPARE(label(&before, "labelVersionNumber")->text(),
                 QStringLiteral("App v1.5.25 | Server not connected"));
        QCOMPARE(label(&before, "labelVersionNumber")->font().family(), QStringLiteral("Arial"));
        QCOMPARE(label(&before, "labelVersionNumber")->font().pointSize(), 20);
        QVERIFY(!label(&before, "label")->pixmap(Qt::ReturnByValue).isNull());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QHostAddress address(QStringLiteral("127.0.16.40"));
        const quint16 port = TestEnv::freeTcpPort(address);
        // The directory is declared before the worker, so it is destroyed after it and the backups
        // path outlives the server.
        WorkerBackEnd worker(1, dir.path(), loopbackServerOptions(address, port, dir.filePath("backups")));
        worker.start();
        settings.setLinkIp(address.toString());
        {
            // The link lives only in this block. The second window is built after it is gone and
            // so reads the version that the mirror has kept.
            ClientBRX link(&mirror, &settings, &appData, nullptr, loopbackClientOptions(address, port));
            // The wait runs the event loop, and a non-empty version in the mirror is the sign that
            // the welcome has arrived.
            QTRY_VERIFY_WITH_TIMEOUT(!mirror.serverVersion().isEmpty(), 30000);
        }

        AboutWidget after(&mirror);
        QCOMPARE(label(&after, "labelVersionNumber")->text(), QStringLiteral("App v1.5.25 | Server v1.5.25"));
        // Filled once: the window built before the welcome keeps its line.
        QCOMPARE(label(&before, "labelVersionNumber")->text(),
                 QStringLiteral("App v1.5.25 | Server not connected"));
        QVERIFY(saveScreenshot(&after, QStringLiteral("about")));
    }
};

QTEST_MAIN(AboutWidgetTest)
#include "tst_aboutwidget.moc"
