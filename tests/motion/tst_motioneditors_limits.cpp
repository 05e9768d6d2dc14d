// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_app
#include <QtTest>

#include "core/appproperties.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "motion/ui/axissettings.h"
#include "motion/ui/devicesettings.h"
#include "motioneditorworld.h"
#include "show/access.h"
#include "show/logger.h"
#include "ui_devicesettings.h"

#include <QLineEdit>
#include <QPair>
#include <QTemporaryDir>

#include <memory>

using namespace MotionEditorWorld;

namespace {
const QHostAddress kLimitsAddress(QStringLiteral("127.0.37.41"));

using Limits = QPair<double, double>; // min, max position
} // namespace

// Soft limits edited over a real show link: a back end with its show server
// on a worker thread and a front end logged in as designer on loopback. An
// edit that would invert a pair of limits never widens them: the editors
// refuse it with a message, the back end refuses the inverted pair of such a
// command from any front end and answers with the limits it keeps, and a show loaded with an
// inverted pair is repaired as before and logged.
class MotionEditorLimitsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AppProperties> m_settings;
    std::unique_ptr<WorkerBackEnd> m_worker;
    std::unique_ptr<LoggedInClient> m_front;
    std::unique_ptr<AppProperties> m_secondSettings;
    std::unique_ptr<LoggedInClient> m_second; // another station of the same show server
    QUuid m_device;                           // "Hoist 1"
    QUuid m_construct;                        // "Truss", whose circuit axis is active

    // Opens a show made elsewhere from the front end: Hoist 1's and the
    // Truss's circuit axis's position limits as given, and waits until both
    // ends hold it.
    bool openShow(const Limits &device, const Limits &axis)
    {
        ShowData made(ShowData::BackEnd, QUuid::createUuid());
        Construct *construct = build(made.items());
        Device *hoist = made.items()->devices()->first();
        hoist->setSetting(Device::MinPosition, device.first, false);
        hoist->setSetting(Device::MaxPosition, device.second, false);
        Axis *circuit = construct->getAxis(Axis::Circuit);
        circuit->setSetting(Axis::MinPosition, axis.first, false);
        circuit->setSetting(Axis::MaxPosition, axis.second, false);
        m_device = hoist->uuid();
        m_construct = construct->uuid();
        if (!m_front->mirror->openShowObject(made.newShowData(), true))
            return false;
        return QTest::qWaitFor(
            [this] {
                return frontDevice() && frontAxis() && secondDevice() && secondAxis() && backEndHolds();
            },
            30000);
    }
    bool backEndHolds()
    {
        bool holds = false;
        m_worker->run([&] {
            Items *items = m_worker->backEnd()->show()->items();
            holds = items->findDevice(m_device) && items->findConstruct(m_construct);
        });
        return holds;
    }

    Device *frontDevice() const { return m_front->items()->findDevice(m_device); }
    Axis *frontAxis() const { return circuitOf(*m_front); }
    Device *secondDevice() const { return m_second->items()->findDevice(m_device); }
    Axis *secondAxis() const { return circuitOf(*m_second); }
    Axis *circuitOf(const LoggedInClient &client) const
    {
        Construct *construct = client.items()->findConstruct(m_construct);
        return construct ? construct->getAxis(Axis::Circuit) : nullptr;
    }
    // A setting of the back end's Hoist 1 or of the Truss's circuit axis.
    QVariant backEndDevice(int index)
    {
        QVariant value;
        m_worker->run(
            [&] { value = m_worker->backEnd()->show()->items()->findDevice(m_device)->getSetting(index); });
        return value;
    }
    QVariant backEndAxis(int index)
    {
        QVariant value;
        m_worker->run([&] {
            value = m_worker->backEnd()
                        ->show()
                        ->items()
                        ->findConstruct(m_construct)
                        ->getAxis(Axis::Circuit)
                        ->getSetting(index);
        });
        return value;
    }
    // The back end's limit settings of Hoist 1 (4 to 17) and of the axis (1
    // to 14).
    QVariantList backEndDeviceLimits14()
    {
        QVariantList out;
        for (int index = Device::MaxPosition; index <= Device::ManualDecel; ++index)
            out << backEndDevice(index);
        return out;
    }
    QVariantList backEndAxisLimits14()
    {
        QVariantList out;
        for (int index = Axis::MaxPosition; index <= Axis::ManualDecel; ++index)
            out << backEndAxis(index);
        return out;
    }
    static Limits limitsOf(const Device *device)
    {
        return {device->getSetting(Device::MinPosition).toDouble(),
                device->getSetting(Device::MaxPosition).toDouble()};
    }
    static Limits limitsOf(const Axis *axis)
    {
        return {axis->getSetting(Axis::MinPosition).toDouble(),
                axis->getSetting(Axis::MaxPosition).toDouble()};
    }
    Limits backEndDeviceLimits()
    {
        Limits limits;
        m_worker->run([&] { limits = limitsOf(m_worker->backEnd()->show()->items()->findDevice(m_device)); });
        return limits;
    }
    Limits backEndAxisLimits()
    {
        Limits limits;
        m_worker->run([&] {
            limits = limitsOf(
                m_worker->backEnd()->show()->items()->findConstruct(m_construct)->getAxis(Axis::Circuit));
        });
        return limits;
    }
    // The back end's internal log lines from `from` whose data holds `part`.
    QStringList internalLines(const QString &from, const QString &part) const
    {
        QStringList lines;
        for (const Logger::InternalLogRecord &record :
             m_worker->backEnd()->logger()->newestInternalRecords(1000)) {
            if (record.from == from && record.data.contains(part))
                lines << record.data;
        }
        return lines;
    }
    QString axisLogSource() const
    {
        return QStringLiteral("Axis: circuit ") + Utils::uuidToText(m_construct);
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
        MirrorPair::holdDevicesIdle();
        QVERIFY(m_dir.isValid());
        m_settings.reset(new AppProperties);
        const quint16 port = TestEnv::freeTcpPort(kLimitsAddress);
        m_worker.reset(new WorkerBackEnd(0, m_dir.path(),
                                         loopbackServerOptions(kLimitsAddress, port, m_dir.filePath("b"))));
        m_worker->start();
        m_front.reset(new LoggedInClient(m_settings.get(), kLimitsAddress, port, QStringLiteral("designer")));
        m_secondSettings.reset(new AppProperties);
        m_second.reset(
            new LoggedInClient(m_secondSettings.get(), kLimitsAddress, port, QStringLiteral("designer")));
        QTRY_COMPARE_WITH_TIMEOUT(m_front->access->accessType(), Access::Designer, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_second->access->accessType(), Access::Designer, 30000);
    }
    void init() { QVERIFY(openShow({1000, 5000}, {1000, 5000})); }
    void cleanupTestCase()
    {
        m_second.reset();
        m_front.reset();
        m_worker.reset();
        m_secondSettings.reset();
        m_settings.reset();
        MirrorPair::releaseDevices();
    }

    // The typo of the issue: 500 typed into the up limit of a device at
    // 1000 ... 5000. Nothing is sent, the field shows 5000 again, the prompt
    // names the pair; a valid edit afterwards goes through to the back end
    // (and, the link being ordered, nothing sent before it widened anything).
    void deviceEditorRefusesAnInvertingLimit()
    {
        ScriptedPrompt prompt;
        DeviceSettings editor(nullptr);
        editor.setDevice(frontDevice());
        Ui_DeviceSettings *ui = editor.form();
        QCOMPARE(ui->deviceMaxPosition->text(), QStringLiteral("5000"));

        type(ui->deviceMaxPosition, QStringLiteral("500"));
        QCOMPARE(ui->deviceMaxPosition->text(), QStringLiteral("5000"));
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Message);
        QVERIFY2(prompt.calls.at(0).text.contains(QStringLiteral("position limits (min 1000, max 500)")),
                 qPrintable(prompt.calls.at(0).text));
        QVERIFY2(prompt.calls.at(0).text.contains(QStringLiteral("position from 1000 to 5000")),
                 qPrintable(prompt.calls.at(0).text));
        QCOMPARE(limitsOf(frontDevice()), Limits(1000, 5000));

        type(ui->deviceMinPosition, QStringLiteral("1500"));
        QTRY_COMPARE_WITH_TIMEOUT(backEndDeviceLimits(), Limits(1500, 5000), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(limitsOf(frontDevice()), Limits(1500, 5000), 30000);
        QCOMPARE(ui->deviceMaxPosition->text(), QStringLiteral("5000"));
        QCOMPARE(ui->deviceMinPosition->text(), QStringLiteral("1500"));
        QCOMPARE(prompt.calls.size(), 1);
    }

    // The same typo in the axis panel of the construct editor.
    void axisEditorRefusesAnInvertingLimit()
    {
        ScriptedPrompt prompt;
        AxisSettings panel;
        panel.setAxis(frontAxis(), 0, m_front->items()->devices());
        panel.show();
        auto *maxPosition = panel.findChild<QLineEdit *>(QStringLiteral("maxPosition"));
        auto *minPosition = panel.findChild<QLineEdit *>(QStringLiteral("minPosition"));
        QVERIFY(maxPosition && minPosition);
        QCOMPARE(maxPosition->text(), QStringLiteral("5000"));

        type(maxPosition, QStringLiteral("500"));
        QCOMPARE(maxPosition->text(), QStringLiteral("5000"));
        QCOMPARE(prompt.calls.size(), 1);
        QVERIFY2(prompt.calls.at(0).text.contains(QStringLiteral("position limits (min 1000, max 500)")),
                 qPrintable(prompt.calls.at(0).text));
        QCOMPARE(limitsOf(frontAxis()), Limits(1000, 5000));

        type(minPosition, QStringLiteral("1500"));
        QTRY_COMPARE_WITH_TIMEOUT(backEndAxisLimits(), Limits(1500, 5000), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(limitsOf(frontAxis()), Limits(1500, 5000), 30000);
        QCOMPARE(maxPosition->text(), QStringLiteral("5000"));
        QCOMPARE(prompt.calls.size(), 1);
    }

    // A front end that sends an inverting change anyway (here the mirror's
    // own setter, as a library entry applies its values): the back end
    // refuses the pair, logs it, and every front end gets the kept limits
    // back.
    void backEndRefusesAnInvertingCommand()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unrepaired")));
        frontDevice()->setSetting(Device::MaxPosition, 500, true);
        QCOMPARE(limitsOf(frontDevice()), Limits(1000, 500));
        QTRY_COMPARE_WITH_TIMEOUT(limitsOf(frontDevice()), Limits(1000, 5000), 30000);
        QCOMPARE(backEndDeviceLimits(), Limits(1000, 5000));
        QTRY_COMPARE_WITH_TIMEOUT(internalLines(QStringLiteral("Device: Hoist 1"),
                                                QStringLiteral("position limits (min 1000, max 500)"))
                                      .size(),
                                  1, 30000);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unrepaired")));
        frontAxis()->setSetting(Axis::MinPosition, 6000, true);
        QTRY_COMPARE_WITH_TIMEOUT(limitsOf(frontAxis()), Limits(1000, 5000), 30000);
        QCOMPARE(backEndAxisLimits(), Limits(1000, 5000));
        QTRY_COMPARE_WITH_TIMEOUT(
            internalLines(axisLogSource(), QStringLiteral("position limits (min 6000, max 5000)")).size(), 1,
            30000);

        // A valid command still goes through.
        frontDevice()->setSetting(Device::MaxPosition, 4000, true);
        QTRY_COMPARE_WITH_TIMEOUT(backEndDeviceLimits(), Limits(1000, 4000), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(limitsOf(frontDevice()), Limits(1000, 4000), 30000);
    }

    // A deceleration is no pair end, but the repair clamps the max
    // acceleration to the dead-man deceleration: with the min acceleration
    // at 500, a dead-man deceleration of 300 would leave the pair inverted
    // and the next unrelated edit would reset it to 0 ... 1000. The editor
    // judges the repaired result and refuses it; the rename afterwards
    // changes no limit on the back end.
    void deviceEditorJudgesTheRepairedResult()
    {
        ScriptedPrompt prompt;
        DeviceSettings editor(nullptr);
        editor.setDevice(frontDevice());
        Ui_DeviceSettings *ui = editor.form();
        type(ui->deviceMinAccel, QStringLiteral("500"));
        QTRY_COMPARE_WITH_TIMEOUT(backEndDevice(Device::MinAccel).toDouble(), 500.0, 30000);
        // The back end's answer, its repair included (the manual
        // acceleration raised into the pair).
        QTRY_COMPARE_WITH_TIMEOUT(frontDevice()->getSetting(Device::ManualAccel).toDouble(), 500.0, 30000);
        QCOMPARE(prompt.calls.size(), 0);

        type(ui->deviceDeadmanDecel, QStringLiteral("300"));
        QCOMPARE(ui->deviceDeadmanDecel->text(), QStringLiteral("2000"));
        QCOMPARE(prompt.calls.size(), 1);
        QVERIFY2(prompt.calls.at(0).text.contains(QStringLiteral("acceleration limits (min 500, max 300)")),
                 qPrintable(prompt.calls.at(0).text));
        QVERIFY2(prompt.calls.at(0).text.contains(QStringLiteral("acceleration from 500 to 1000")),
                 qPrintable(prompt.calls.at(0).text));
        // What ties a deceleration to the acceleration limits.
        QVERIFY2(prompt.calls.at(0).text.contains(
                     QStringLiteral("as the dead-man deceleration 300 caps the maximum acceleration")),
                 qPrintable(prompt.calls.at(0).text));
        const QVariantList limits = backEndDeviceLimits14();

        type(ui->deviceName, QStringLiteral("Renamed"));
        QTRY_COMPARE_WITH_TIMEOUT(backEndDevice(Device::Name).toString(), QStringLiteral("Renamed"), 30000);
        // The other station takes the name from the back end's broadcast,
        // which carries the limits as the back end's repair left them.
        QTRY_COMPARE_WITH_TIMEOUT(secondDevice()->getSetting(Device::Name).toString(),
                                  QStringLiteral("Renamed"), 30000);
        QCOMPARE(backEndDeviceLimits14(), limits);
        QCOMPARE(backEndDevice(Device::MinAccel).toDouble(), 500.0);
        QCOMPARE(backEndDevice(Device::MaxAccel).toDouble(), 1000.0);
        QCOMPARE(backEndDevice(Device::DeadmanDecel).toDouble(), 2000.0);
        QTRY_COMPARE_WITH_TIMEOUT(frontDevice()->getSetting(Device::MaxAccel).toDouble(), 1000.0, 30000);
        QCOMPARE(prompt.calls.size(), 1);
    }

    // The same in the axis panel (acceleration 0 ... 500, dead-man 600,
    // quick stop 700, error 800), followed by a max speed edit.
    void axisEditorJudgesTheRepairedResult()
    {
        ScriptedPrompt prompt;
        AxisSettings panel;
        panel.setAxis(frontAxis(), 0, m_front->items()->devices());
        panel.show();
        const auto field = [&panel](const char *name) { return panel.findChild<QLineEdit *>(name); };
        type(field("minAccel"), QStringLiteral("400"));
        QTRY_COMPARE_WITH_TIMEOUT(backEndAxis(Axis::MinAccel).toDouble(), 400.0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(frontAxis()->getSetting(Axis::ManualAccel).toDouble(), 400.0, 30000);

        type(field("deadmanDecel"), QStringLiteral("300"));
        QCOMPARE(field("deadmanDecel")->text(), QStringLiteral("600"));
        QCOMPARE(prompt.calls.size(), 1);
        QVERIFY2(prompt.calls.at(0).text.contains(QStringLiteral("acceleration limits (min 400, max 300)")),
                 qPrintable(prompt.calls.at(0).text));
        QVariantList limits = backEndAxisLimits14();

        type(field("maxSpeed"), QStringLiteral("900"));
        QTRY_COMPARE_WITH_TIMEOUT(backEndAxis(Axis::MaxSpeed).toDouble(), 900.0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(secondAxis()->getSetting(Axis::MaxSpeed).toDouble(), 900.0, 30000);
        limits[Axis::MaxSpeed - Axis::MaxPosition] = 900.0;
        QCOMPARE(backEndAxisLimits14(), limits);
        QCOMPARE(backEndAxis(Axis::MaxAccel).toDouble(), 500.0);
        QCOMPARE(prompt.calls.size(), 1);
    }

    // An edit that widens a limit (raises a maximum, lowers a minimum) asks
    // first, naming the object, the limit and both values, default No; No
    // leaves the field and both ends at the stored value, Yes sends it. A
    // narrowing edit asks nothing. Hoist 1 and the circuit axis: position
    // 1000 ... 5000; the hoist's speed 0 ... 1000, load 50 ... 1000; the
    // axis's speed -1000 ... 1000.
    void editorsAskBeforeWideningALimit_data()
    {
        QTest::addColumn<bool>("axis"); // the axis panel, else the device editor
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("question"); // empty: none asked
        QTest::addColumn<int>("answer");
        QTest::addColumn<double>("expected"); // on both ends afterwards
        QTest::newRow("the typo of the max speed, No")
            << false << "deviceMaxSpeed" << int(Device::MaxSpeed) << "100000"
            << "Raise the maximum speed of Hoist 1 from 1000 to 100000 mm/s?" << int(Prompt::No) << 1000.0;
        QTest::newRow("a raised max speed, Yes")
            << false << "deviceMaxSpeed" << int(Device::MaxSpeed) << "1500"
            << "Raise the maximum speed of Hoist 1 from 1000 to 1500 mm/s?" << int(Prompt::Yes) << 1500.0;
        QTest::newRow("a lowered down limit, No")
            << false << "deviceMinPosition" << int(Device::MinPosition) << "500"
            << "Lower the minimum position of Hoist 1 from 1000 to 500 mm?" << int(Prompt::No) << 1000.0;
        QTest::newRow("a raised max load, No")
            << false << "deviceMaxLoad" << int(Device::MaxWeight) << "2000"
            << "Raise the maximum load of Hoist 1 from 1000 to 2000 kg?" << int(Prompt::No) << 1000.0;
        QTest::newRow("a lowered max speed asks nothing")
            << false << "deviceMaxSpeed" << int(Device::MaxSpeed) << "800"
            << "" << int(Prompt::NoButton) << 800.0;
        QTest::newRow("an axis's raised max speed, No")
            << true << "maxSpeed" << int(Axis::MaxSpeed) << "1200"
            << "Raise the maximum speed of Axis circuit from 1000 to 1200 mm/s?" << int(Prompt::No) << 1000.0;
        QTest::newRow("an axis's lowered down limit, Yes")
            << true << "minPosition" << int(Axis::MinPosition) << "0"
            << "Lower the minimum position of Axis circuit from 1000 to 0 mm?" << int(Prompt::Yes) << 0.0;
        QTest::newRow("an axis's raised down limit asks nothing")
            << true << "minPosition" << int(Axis::MinPosition) << "1200"
            << "" << int(Prompt::NoButton) << 1200.0;
    }
    void editorsAskBeforeWideningALimit()
    {
        QFETCH(bool, axis);
        QFETCH(QString, field);
        QFETCH(int, setting);
        QFETCH(QString, text);
        QFETCH(QString, question);
        QFETCH(int, answer);
        QFETCH(double, expected);
        ScriptedPrompt prompt;
        if (!question.isEmpty())
            prompt.buttonAnswers << Prompt::Button(answer);
        DeviceSettings editor(nullptr);
        AxisSettings panel;
        QWidget *shown = &editor;
        if (axis) {
            panel.setAxis(frontAxis(), 0, m_front->items()->devices());
            panel.show();
            shown = &panel;
        } else {
            editor.setDevice(frontDevice());
        }
        auto *edit = shown->findChild<QLineEdit *>(field);
        QVERIFY(edit);
        const auto front = [&] {
            return (axis ? frontAxis()->getSetting(setting) : frontDevice()->getSetting(setting)).toDouble();
        };
        const auto back = [&] { return (axis ? backEndAxis(setting) : backEndDevice(setting)).toDouble(); };
        const double stored = front();
        type(edit, text);
        QCOMPARE(prompt.calls.size(), question.isEmpty() ? 0 : 1);
        if (!question.isEmpty()) {
            QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Question);
            QCOMPARE(prompt.calls.at(0).text, question);
            QCOMPARE(prompt.calls.at(0).defaultButton, Prompt::No);
            QCOMPARE(prompt.calls.at(0).buttons, Prompt::Buttons(Prompt::Yes | Prompt::No));
        }
        if (expected == stored) {
            // Nothing was sent: the field shows the stored value, and an
            // edit sent after it leaves the limit as it was.
            QCOMPARE(edit->text().toDouble(), stored);
            QCOMPARE(front(), stored);
            auto *name = shown->findChild<QLineEdit *>(axis ? QStringLiteral("manualSpeed")
                                                            : QStringLiteral("deviceManualSpeed"));
            type(name, QStringLiteral("90"));
            const int manual = axis ? int(Axis::ManualSpeed) : int(Device::ManualSpeed);
            QTRY_COMPARE_WITH_TIMEOUT((axis ? backEndAxis(manual) : backEndDevice(manual)).toDouble(), 90.0,
                                      30000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(back(), expected, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(front(), expected, 30000);
        QCOMPARE(edit->text().toDouble(), expected);
        QCOMPARE(prompt.calls.size(), question.isEmpty() ? 0 : 1);
    }

    // What the repair does to an edit is said: a dead-man deceleration of 0
    // (which the repair would replace by 2000) is refused naming it; one of
    // 500 is sent, and the maximum acceleration it lowers 1000 -> 500 is
    // named.
    void deviceEditorSaysWhatTheRepairDoes()
    {
        ScriptedPrompt prompt;
        DeviceSettings editor(nullptr);
        editor.setDevice(frontDevice());
        Ui_DeviceSettings *ui = editor.form();
        type(ui->deviceDeadmanDecel, QStringLiteral("0"));
        QCOMPARE(ui->deviceDeadmanDecel->text(), QStringLiteral("2000"));
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.at(0).title, QStringLiteral("Limits Not Changed"));
        QCOMPARE(
            prompt.calls.at(0).text,
            QStringLiteral("Hoist 1: the repair would not keep the dead-man deceleration 0 (it would become "
                           "2000: a drive's dead-man deceleration is above 0). It is not sent; the dead-man "
                           "deceleration stays 2000."));

        type(ui->deviceDeadmanDecel, QStringLiteral("500"));
        QCOMPARE(prompt.calls.size(), 2);
        QCOMPARE(prompt.calls.at(1).kind, ScriptedPrompt::Kind::Message);
        QCOMPARE(prompt.calls.at(1).icon, Prompt::Icon::Information);
        QCOMPARE(prompt.calls.at(1).text,
                 QStringLiteral("Hoist 1: the maximum acceleration becomes 500 (it was 1000): the dead-man "
                                "deceleration 500 caps the maximum acceleration."));
        QTRY_COMPARE_WITH_TIMEOUT(backEndDevice(Device::DeadmanDecel).toDouble(), 500.0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(backEndDevice(Device::MaxAccel).toDouble(), 500.0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(ui->deviceMaxAccel->text(), QStringLiteral("500"), 30000);
        QCOMPARE(prompt.calls.size(), 2);
    }

    // The same in the axis panel (acceleration 0 ... 500, dead-man 600,
    // e-stop 700): a max acceleration of 650, which the repair would cap by
    // the dead-man deceleration, is refused naming it (and asks nothing,
    // though it raises the limit); a dead-man deceleration of 400 is sent
    // and the maximum acceleration it lowers is named.
    void axisEditorSaysWhatTheRepairDoes()
    {
        ScriptedPrompt prompt;
        AxisSettings panel;
        panel.setAxis(frontAxis(), 0, m_front->items()->devices());
        panel.show();
        const auto field = [&panel](const char *name) { return panel.findChild<QLineEdit *>(name); };
        type(field("maxAccel"), QStringLiteral("650"));
        QCOMPARE(field("maxAccel")->text(), QStringLiteral("500"));
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Message);
        QCOMPARE(
            prompt.calls.at(0).text,
            QStringLiteral("Axis circuit: the repair would not keep the maximum acceleration 650 (it would "
                           "become 600: the dead-man deceleration 600 caps the maximum acceleration). It is "
                           "not sent; the maximum acceleration stays 500."));

        type(field("deadmanDecel"), QStringLiteral("400"));
        QCOMPARE(prompt.calls.size(), 2);
        QCOMPARE(prompt.calls.at(1).icon, Prompt::Icon::Information);
        QCOMPARE(
            prompt.calls.at(1).text,
            QStringLiteral("Axis circuit: the maximum acceleration becomes 400 (it was 500): the dead-man "
                           "deceleration 400 caps the maximum acceleration."));
        QTRY_COMPARE_WITH_TIMEOUT(backEndAxis(Axis::MaxAccel).toDouble(), 400.0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(field("maxAccel")->text(), QStringLiteral("400"), 30000);
        QCOMPARE(prompt.calls.size(), 2);
    }

    // Two stations edit different fields of one device (and of one axis)
    // within the same settings delay: station B edits 100 ms after A, so B
    // sends before the back end's answer to A reaches it. Each station sends
    // only what its user changed, so both edits are kept: B does not send
    // back the position limit A narrowed.
    void twoStationsKeepTheirEdits()
    {
        DeviceSettings editorA(nullptr), editorB(nullptr);
        editorA.setDevice(frontDevice());
        editorB.setDevice(secondDevice());
        type(editorA.form()->deviceMaxPosition, QStringLiteral("4000"));
        QTest::qWait(100); // the interleaving of the two sends, no assertion
        type(editorB.form()->deviceName, QStringLiteral("Station B"));

        AxisSettings panelA, panelB;
        panelA.setAxis(frontAxis(), 0, m_front->items()->devices());
        panelB.setAxis(secondAxis(), 0, m_second->items()->devices());
        panelA.show();
        panelB.show();
        type(panelA.findChild<QLineEdit *>(QStringLiteral("maxSpeed")), QStringLiteral("900"));
        QTest::qWait(100);
        type(panelB.findChild<QLineEdit *>(QStringLiteral("manualSpeed")), QStringLiteral("150"));

        for (Device *device : {frontDevice(), secondDevice()}) {
            QTRY_COMPARE_WITH_TIMEOUT(device->getSetting(Device::Name).toString(),
                                      QStringLiteral("Station B"), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(device->getSetting(Device::MaxPosition).toDouble(), 4000.0, 30000);
        }
        for (Axis *axis : {frontAxis(), secondAxis()}) {
            QTRY_COMPARE_WITH_TIMEOUT(axis->getSetting(Axis::ManualSpeed).toDouble(), 150.0, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(axis->getSetting(Axis::MaxSpeed).toDouble(), 900.0, 30000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!frontAxis()->settingsPending() && !secondAxis()->settingsPending(), 30000);
        QCOMPARE(backEndDevice(Device::MaxPosition).toDouble(), 4000.0);
        QCOMPARE(backEndDevice(Device::Name).toString(), QStringLiteral("Station B"));
        QCOMPARE(backEndAxis(Axis::MaxSpeed).toDouble(), 900.0);
        QCOMPARE(backEndAxis(Axis::ManualSpeed).toDouble(), 150.0);
    }

    // A stored show with inverted limits loads with the repair it was saved
    // for (-30000 ... 30000 on both ends), and the back end's log names the
    // device and the axis it reset.
    void loadRepairsInvertedLimitsAndLogsThem()
    {
        QVERIFY(openShow({6000, 5000}, {7000, 2000}));
        QTRY_COMPARE_WITH_TIMEOUT(backEndDeviceLimits(), Limits(-30000, 30000), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(backEndAxisLimits(), Limits(-30000, 30000), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(limitsOf(frontDevice()), Limits(-30000, 30000), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(limitsOf(frontAxis()), Limits(-30000, 30000), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            internalLines(QStringLiteral("Device: Hoist 1"),
                          QStringLiteral("Limits reset on loading: the position limits (min 6000, max 5000)"))
                .size(),
            1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            internalLines(axisLogSource(),
                          QStringLiteral("Limits reset on loading: the position limits (min 7000, max 2000)"))
                .size(),
            1, 30000);
        // The other devices' limits were in order: nothing logged for them.
        QVERIFY(internalLines(QStringLiteral("Device: Hoist 2"), QStringLiteral("Limits reset")).isEmpty());
    }
};

QTEST_MAIN(MotionEditorLimitsTest)
#include "tst_motioneditors_limits.moc"
