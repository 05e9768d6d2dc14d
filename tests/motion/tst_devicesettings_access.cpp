// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_app
#include <QtTest>

#include "core/appproperties.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/ui/devicesettings.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"
#include "ui_devicesettings.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>

#include <memory>

namespace {
const QHostAddress kDeviceSettingsAddress(QStringLiteral("127.0.36.21"));
}

// The device editor over a real show link: a back end with its show server
// on a worker thread, a front end logged in on loopback. The level changes
// no control of the editor; the server refuses what the level may not send
// and logs it marked, and a level that may send it reaches the back end.
class DeviceSettingsAccessTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AppProperties> m_settings;
    std::unique_ptr<WorkerBackEnd> m_worker;
    std::unique_ptr<LoggedInClient> m_front;

    QList<Logger::CommandLogRecord> records() const
    {
        return m_worker->backEnd()->logger()->newestCommandRecords(1000);
    }
    // The users that logged "<group> <command>" after mark.
    QStringList usersOf(const QString &group, const QString &command, quint64 mark) const
    {
        QStringList users;
        for (const Logger::CommandLogRecord &record : records()) {
            if (record.number > mark && record.group == group && record.command == command)
                users << record.user;
        }
        return users;
    }
    quint64 mark() const
    {
        const QList<Logger::CommandLogRecord> all = records();
        return all.isEmpty() ? 0 : all.last().number;
    }
    double backEndMaxSpeed()
    {
        double value = 0;
        m_worker->run([&] {
            value = m_worker->backEnd()
                        ->show()
                        ->items()
                        ->devices()
                        ->first()
                        ->getSetting(Device::MaxSpeed)
                        .toDouble();
        });
        return value;
    }
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        BackEndShow::installSimulatorDrivers();
        QVERIFY(m_dir.isValid());
        m_settings.reset(new AppProperties);
        const quint16 port = TestEnv::freeTcpPort(kDeviceSettingsAddress);
        m_worker.reset(new WorkerBackEnd(
            2, m_dir.path(), loopbackServerOptions(kDeviceSettingsAddress, port, m_dir.filePath("b"))));
        m_worker->start();
        m_front.reset(new LoggedInClient(m_settings.get(), kDeviceSettingsAddress, port));
        m_front->logIn("programmer");
        QTRY_COMPARE_WITH_TIMEOUT(m_front->access->accessType(), Access::Programmer, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_front->items()->devices()->size(), 2, 30000);
    }
    void cleanupTestCase()
    {
        m_front.reset();
        m_worker.reset();
        m_settings.reset();
    }

    void levelDecidesOnTheServer()
    {
        Device *device = m_front->device(0);
        DeviceSettings editor(nullptr);
        editor.setDevice(device);
        Ui_DeviceSettings *ui = editor.form();
        // No control follows the level: what is enabled is the form's own.
        const QList<QWidget *> disabled{ui->devicePort,    ui->menuLineEdit,   ui->parameterLineEdit,
                                        ui->valueLineEdit, ui->readPushButton, ui->writePushButton};
        const QList<QWidget *> widgets = editor.findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            if (qobject_cast<QTabBar *>(widget->parentWidget()))
                continue;
            const bool control = qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractButton *>(widget);
            // The form's own controls (the tab bar's scroll buttons have no name).
            if (control && !widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_"))
                QVERIFY2(widget->isEnabled() == !disabled.contains(widget), qPrintable(widget->objectName()));
        }
        const double before = backEndMaxSpeed();
        QVERIFY(before != 1500.0);

        // A programmer's edit is refused and marked; the back end keeps its
        // value. Reset is the programmer's to send. (Both edits raise the max
        // speed: the operator answers Yes.)
        ScriptedPrompt prompt;
        prompt.buttonAnswers << Prompt::Yes << Prompt::Yes;
        quint64 from = mark();
        type(ui->deviceMaxSpeed, "1500");
        QTRY_COMPARE_WITH_TIMEOUT(usersOf("device", "set settings", from),
                                  QStringList{"programmer ***BLOCKED***"}, 30000);
        QCOMPARE(backEndMaxSpeed(), before);
        QTest::mouseClick(ui->resetButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(usersOf("device", "reset", from), QStringList{"programmer"}, 30000);
        QCOMPARE(backEndMaxSpeed(), before);

        // As designer, in the same editor, a new value reaches the back end.
        m_front->logIn("designer");
        QTRY_COMPARE_WITH_TIMEOUT(m_front->access->accessType(), Access::Designer, 30000);
        from = mark();
        type(ui->deviceMaxSpeed, "1700");
        QTRY_COMPARE_WITH_TIMEOUT(backEndMaxSpeed(), 1700.0, 30000);
        QCOMPARE(usersOf("device", "set settings", from), QStringList{"designer"});
        QTRY_COMPARE_WITH_TIMEOUT(ui->deviceMaxSpeed->text(), QStringLiteral("1700"), 30000);
    }
};

QTEST_MAIN(DeviceSettingsAccessTest)
#include "tst_devicesettings_access.moc"
