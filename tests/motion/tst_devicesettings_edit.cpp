// test-labels: integration gui
// test-timeout: 300
#include <QtTest>

#include "core/utils.h"
#include "framework/mirrorpair.h"
#include "framework/scriptedprompt.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/ui/devicesettings.h"
#include "show/showdata.h"
#include "ui_devicesettings.h"

#include <QLabel>
#include <QLineEdit>

#include <memory>

// The device editor on a front-end mirror whose commands reach a back-end
// show (MirrorPair, no sockets, devices without drivers): what an edit by
// keys sends, what a refresh writes and leaves alone, the unit labels and
// captions, the buttons and the editor's life with its device.
class DeviceSettingsEditTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MirrorPair> m_pair;
    QList<Device *> m_back;   // back-end devices, show order
    QList<Device *> m_mirror; // their mirrors

    Items *mirrorItems() const { return m_pair->mirror()->items(); }

    // The data of every mirror command of that name so far.
    QList<QJsonObject> sent(const QString &command) const
    {
        QList<QJsonObject> found;
        for (const MirrorPair::Message &message : m_pair->toBackEnd()) {
            if (message.command == command)
                found << message.data;
        }
        return found;
    }
    // Replaces the field's text as a user does; Return confirms it.
    static void type(QLineEdit *edit, const QString &text, bool confirm = true)
    {
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
        if (confirm)
            QTest::keyClick(edit, Qt::Key_Return);
    }
    // Longer than the device's 250 ms settings delay and the 500 ms send
    // delay, for checks that nothing more follows.
    static void settle() { QTest::qWait(800); }

    // Sets a setting on the back end and waits for its echo in the mirror.
    void backEndSet(int device, int index, const QVariant &value)
    {
        m_back.at(device)->setSetting(index, value, false);
        QTRY_COMPARE_WITH_TIMEOUT(m_mirror.at(device)->getSetting(index),
                                  m_back.at(device)->getSetting(index), 10000);
    }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void init()
    {
        m_pair = std::make_unique<MirrorPair>();
        m_pair->connectMirror();
        Items *back = m_pair->backEnd()->items();
        m_back.clear();
        for (int i = 0; i < 3; ++i) {
            m_back << back->addDevice(false);
            m_back.last()->setSetting(Device::Name, QStringLiteral("Hoist %1").arg(i + 1), false);
        }
        QTRY_COMPARE_WITH_TIMEOUT(mirrorItems()->devices()->size(), 3, 10000);
        m_mirror.clear();
        for (Device *device : qAsConst(m_back))
            m_mirror << mirrorItems()->findDevice(device->uuid());
        QTRY_COMPARE_WITH_TIMEOUT(m_mirror.last()->getSetting(Device::Name).toString(),
                                  QStringLiteral("Hoist 3"), 10000);
        backEndSet(0, Device::MaxSpeed, 1000.0);
        m_pair->clearRecord();
    }
    void cleanup()
    {
        m_pair.reset();
        m_back.clear();
        m_mirror.clear();
    }

    // An edit confirmed by Return sends one settings command once the
    // device's delay has passed (1500 raises the max speed: after the
    // operator's Yes); a text that is no number sends nothing, asks
    // nothing, and the field shows the device's value again.
    void editByKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1500") << "1500" << true << "1500";
        QTest::newRow("abc") << "abc" << false << "1000";
        QTest::newRow("empty") << "" << false << "1000";
        QTest::newRow("number then text") << "12x" << false << "1000";
    }
    void editByKeys()
    {
        QFETCH(QString, text);
        QFETCH(bool, sends);
        QFETCH(QString, shown);
        ScriptedPrompt prompt;
        prompt.buttonAnswers << Prompt::Yes;
        DeviceSettings editor(nullptr);
        editor.setDevice(m_mirror.at(0));
        QLineEdit *field = editor.form()->deviceMaxSpeed;
        QCOMPARE(field->text(), QStringLiteral("1000"));
        type(field, text);
        QCOMPARE(field->text(), shown);
        QCOMPARE(prompt.calls.size(), sends ? 1 : 0);
        if (sends)
            QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Question);
        // Nothing goes out before the device's settings delay has run.
        QCOMPARE(sent("device-set-settings").size(), 0);
        if (sends) {
            QTRY_COMPARE_WITH_TIMEOUT(sent("device-set-settings").size(), 1, 10000);
            QCOMPARE(sent("device-set-settings").first().value("maxspeed").toDouble(), 1500.0);
            QTRY_COMPARE_WITH_TIMEOUT(m_back.at(0)->getSetting(Device::MaxSpeed).toDouble(), 1500.0, 10000);
        }
        settle();
        QCOMPARE(sent("device-set-settings").size(), sends ? 1 : 0);
        QCOMPARE(m_back.at(0)->getSetting(Device::MaxSpeed).toDouble(), sends ? 1500.0 : 1000.0);
    }

    // A limit typed so that its pair would be inverted is not sent: the
    // field shows the device's value again and the prompt names the pair.
    // The device's defaults: position -30000 ... 30000, speed 0 ... 1000,
    // acceleration 50 ... 1000, load 50 ... 1000 (a device keeps equal
    // loads).
    void limitThatInvertsItsPair_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pair"); // empty: the edit goes through
        QTest::newRow("up limit at the down limit") << "deviceMaxPosition"
                                                    << "-30000"
                                                    << "position";
        QTest::newRow("down limit above the up limit") << "deviceMinPosition"
                                                       << "30001"
                                                       << "position";
        QTest::newRow("max speed at the min speed") << "deviceMaxSpeed"
                                                    << "0"
                                                    << "speed";
        QTest::newRow("min speed above the max speed") << "deviceMinSpeed"
                                                       << "1200"
                                                       << "speed";
        QTest::newRow("max accel below the min accel") << "deviceMaxAccel"
                                                       << "40"
                                                       << "acceleration";
        QTest::newRow("min accel at the max accel") << "deviceMinAccel"
                                                    << "1000"
                                                    << "acceleration";
        QTest::newRow("max load below the min load") << "deviceMaxLoad"
                                                     << "49"
                                                     << "load";
        QTest::newRow("min load at the max load") << "deviceMinLoad"
                                                  << "1000"
                                                  << "";
        QTest::newRow("down limit just below the up limit") << "deviceMinPosition"
                                                            << "29999"
                                                            << "";
    }
    void limitThatInvertsItsPair()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, pair);
        ScriptedPrompt prompt;
        DeviceSettings editor(nullptr);
        editor.setDevice(m_mirror.at(0));
        auto *edit = editor.findChild<QLineEdit *>(field);
        QVERIFY(edit);
        const QString before = edit->text();
        type(edit, text);
        if (pair.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(sent("device-set-settings").size(), 1, 10000);
            QCOMPARE(edit->text(), text);
            QCOMPARE(prompt.calls.size(), 0);
            return;
        }
        QCOMPARE(edit->text(), before);
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Message);
        QCOMPARE(prompt.calls.at(0).icon, Prompt::Icon::Warning);
        QCOMPARE(prompt.calls.at(0).title, QStringLiteral("Limits Not Changed"));
        QVERIFY2(prompt.calls.at(0).text.startsWith(QStringLiteral("Hoist 1: this edit would invert the ") +
                                                    pair + QStringLiteral(" limits (min ")),
                 qPrintable(prompt.calls.at(0).text));
        // The modal message takes the focus: the field, showing the device's
        // value, commits nothing when it loses it.
        edit->clearFocus();
        settle();
        QCOMPARE(sent("device-set-settings").size(), 0);
        QCOMPARE(m_mirror.at(0)->toJson(), m_back.at(0)->toJson());
        QCOMPARE(prompt.calls.size(), 1);
    }

    // Two edits in one go are one command; a field the user did not touch
    // is never written back, so a value the field shows rounded survives
    // Next, while a typed, unconfirmed edit is committed first.
    void commitsOnlyWhatTheUserChanged()
    {
        backEndSet(0, Device::MaxPosition, 2500.4);
        m_pair->clearRecord();
        ScriptedPrompt prompt;
        prompt.buttonAnswers << Prompt::Yes; // the raised max speed
        DeviceSettings editor(nullptr);
        QSignalSpy sibling(&editor, &DeviceSettings::openSibling);
        editor.setDevice(m_mirror.at(0));
        QCOMPARE(editor.form()->deviceMaxPosition->text(), QStringLiteral("2500"));

        type(editor.form()->deviceMaxSpeed, "1500");
        type(editor.form()->deviceMaxAccel, "300");
        QCOMPARE(prompt.calls.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(sent("device-set-settings").size(), 1, 10000);
        const QJsonObject both = sent("device-set-settings").first();
        QCOMPARE(both.value("maxspeed").toDouble(), 1500.0);
        QCOMPARE(both.value("maxaccel").toDouble(), 300.0);
        // Only what the user changed goes out, beside the device's uuid.
        QCOMPARE(both.keys(), QStringList({"maxaccel", "maxspeed", "uuid"}));

        m_pair->clearRecord();
        QTest::mouseClick(editor.form()->pushButtonNext, Qt::LeftButton);
        QCOMPARE(sibling.size(), 1);
        QCOMPARE(sibling.first().at(0).toUuid(), m_mirror.at(0)->uuid());
        QCOMPARE(sibling.first().at(1).toInt(), 1);
        settle();
        QCOMPARE(sent("device-set-settings").size(), 0);
        QCOMPARE(m_back.at(0)->getSetting(Device::MaxPosition).toDouble(), 2500.4);

        type(editor.form()->deviceMinSpeed, "7", false);
        QTest::mouseClick(editor.form()->pushButtonPrevious, Qt::LeftButton);
        QCOMPARE(sibling.size(), 2);
        QCOMPARE(sibling.last().at(1).toInt(), -1);
        QTRY_COMPARE_WITH_TIMEOUT(sent("device-set-settings").size(), 1, 10000);
        QCOMPARE(sent("device-set-settings").first().value("minspeed").toDouble(), 7.0);
        QVERIFY(!sent("device-set-settings").first().contains("maxposition"));
        QCOMPARE(m_back.at(0)->getSetting(Device::MaxPosition).toDouble(), 2500.4);
    }

    // A settings echo writes only the fields that differ: the field that
    // already shows its value keeps cursor and selection, the one that
    // differs shows the new value.
    void refreshLeavesMatchingFields()
    {
        DeviceSettings editor(nullptr);
        editor.setDevice(m_mirror.at(0));
        QLineEdit *same = editor.form()->deviceMaxSpeed;
        same->setFocus();
        same->setSelection(1, 2);
        QCOMPARE(same->selectedText(), QStringLiteral("00"));
        backEndSet(0, Device::ManualSpeed, 42.0);
        QTRY_COMPARE_WITH_TIMEOUT(editor.form()->deviceManualSpeed->text(), QStringLiteral("42"), 10000);
        QCOMPARE(same->selectedText(), QStringLiteral("00"));
        QCOMPARE(same->selectionStart(), 1);
        // Kp shows two decimals.
        backEndSet(0, Device::Kp, 1.257);
        QTRY_COMPARE_WITH_TIMEOUT(editor.form()->deviceKp->text(), QStringLiteral("1.26"), 10000);
        QCOMPARE(sent("device-set-settings").size(), 0);
    }

    // The unit labels follow the device's unit; refreshing the units combo
    // writes no unit back.
    void unitLabels_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("comboIndex");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("accel");
        QTest::newRow("cdeg") << "cdeg" << 1 << "cdeg"
                              << "cdeg/s" << QString::fromUtf8("cdeg/s²");
        QTest::newRow("unknown") << "unknown" << -1 << "--"
                                 << "--"
                                 << "--";
        QTest::newRow("mm") << "mm" << 0 << "mm"
                            << "mm/s" << QString::fromUtf8("mm/s²");
    }
    void unitLabels()
    {
        QFETCH(QString, unit);
        QFETCH(int, comboIndex);
        QFETCH(QString, position);
        QFETCH(QString, speed);
        QFETCH(QString, accel);
        DeviceSettings editor(nullptr);
        editor.setDevice(m_mirror.at(0));
        if (unit != QLatin1String("mm"))
            backEndSet(0, Device::Units, unit);
        m_pair->clearRecord();
        Ui_DeviceSettings *ui = editor.form();
        QTRY_COMPARE_WITH_TIMEOUT(ui->unitsComboBox->currentIndex(), comboIndex, 10000);
        for (QLabel *label : {ui->unitsStaticWindowLabel, ui->unitsDynamicWindowLabel,
                              ui->unitsMaxPositionLabel, ui->unitsMinPositionLabel})
            QCOMPARE(label->text(), position);
        for (QLabel *label : {ui->unitsManualSpeedLabel, ui->unitsMaxSpeedLabel, ui->unitsMinSpeedLabel})
            QCOMPARE(label->text(), speed);
        for (QLabel *label : {ui->unitsMaxAccelLabel, ui->unitsMinAccelLabel, ui->unitsManualAccelLabel,
                              ui->unitsManualDecelLabel, ui->unitsDeadmanDecelLabel, ui->unitsEstopDecelLabel,
                              ui->unitsErrorDecelLabel})
            QCOMPARE(label->text(), accel);
        settle();
        QCOMPARE(sent("device-set-settings").size(), 0);
    }

    // A user's choice of unit is written to the device.
    void unitChoiceWrites()
    {
        DeviceSettings editor(nullptr);
        editor.setDevice(m_mirror.at(1));
        editor.form()->unitsComboBox->setCurrentIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(m_back.at(1)->getSetting(Device::Units).toString(), QStringLiteral("cdeg"),
                                  10000);
        QCOMPARE(sent("device-set-settings").size(), 1);
    }

    // The title names the device, also after it was renamed; the media
    // output caption numbers the device by its place in its container.
    void titleAndCaption()
    {
        DeviceSettings editor(nullptr);
        editor.setDevice(m_mirror.at(2));
        QCOMPARE(editor.windowTitle(), QStringLiteral("Modify device Hoist 3"));
        QCOMPARE(editor.form()->mediaOutputCheckBox->text(), QStringLiteral("Enable ID: 3"));
        type(editor.form()->deviceName, "Renamed");
        QTRY_COMPARE_WITH_TIMEOUT(m_back.at(2)->getSetting(Device::Name).toString(),
                                  QStringLiteral("Renamed"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(editor.windowTitle(), QStringLiteral("Modify device Renamed"), 10000);
        // A rename on another station, through the back end.
        m_back.at(2)->setSetting(Device::Name, QStringLiteral("Hoist One"), false);
        QTRY_COMPARE_WITH_TIMEOUT(editor.windowTitle(), QStringLiteral("Modify device Hoist One"), 10000);
        editor.setDevice(m_mirror.at(2));
        QCOMPARE(editor.windowTitle(), QStringLiteral("Modify device Hoist One"));

        Device loose(nullptr, QStringLiteral("Loose"), true, nullptr, QStringLiteral("127.0.0.1"), 502,
                     QString());
        editor.setDevice(&loose);
        QCOMPARE(editor.form()->mediaOutputCheckBox->text(), QStringLiteral("Enable"));
        editor.setDevice(m_mirror.at(0));
        QCOMPARE(editor.form()->mediaOutputCheckBox->text(), QStringLiteral("Enable ID: 1"));
    }

    // The check boxes commit on a user's click only.
    void checkBoxesCommitOnClick()
    {
        DeviceSettings editor(nullptr);
        editor.setDevice(m_mirror.at(0));
        QTest::mouseClick(editor.form()->simulationCheckBox, Qt::LeftButton, {},
                          QPoint(4, editor.form()->simulationCheckBox->height() / 2));
        QTRY_COMPARE_WITH_TIMEOUT(m_back.at(0)->getSetting(Device::Simulation).toBool(), true, 10000);
        m_pair->clearRecord();
        backEndSet(0, Device::MediaOutput, true);
        QTRY_VERIFY_WITH_TIMEOUT(editor.form()->mediaOutputCheckBox->isChecked(), 10000);
        settle();
        QCOMPARE(sent("device-set-settings").size(), 0);
    }

    // "Send to Drive": the committed values first, the send command after
    // them, both for the device the button was pressed for, also when Next
    // bound another device meanwhile; "Get from Drive" and "Reset" commit
    // first too.
    void driveButtons()
    {
        ScriptedPrompt prompt;
        prompt.buttonAnswers << Prompt::Yes << Prompt::Yes; // the raised max speed, the lowered min accel
        DeviceSettings editor(nullptr);
        connect(&editor, &DeviceSettings::openSibling, this,
                [&](const QUuid &, int offset) { editor.setDevice(m_mirror.at(offset > 0 ? 1 : 0)); });
        editor.setDevice(m_mirror.at(0));
        m_pair->clearRecord();
        type(editor.form()->deviceMaxSpeed, "1200", false);
        QTest::mouseClick(editor.form()->sendtoDriveButton, Qt::LeftButton);
        QTest::mouseClick(editor.form()->pushButtonNext, Qt::LeftButton);
        QCOMPARE(editor.device(), m_mirror.at(1));
        QTRY_COMPARE_WITH_TIMEOUT(sent("device-send-settings-command").size(), 1, 10000);
        settle();
        QStringList commands = m_pair->commandsToBackEnd();
        commands.removeAll(QStringLiteral("device-receive-apc-command"));
        QCOMPARE(commands, (QStringList{"device-set-settings", "device-send-settings-command"}));
        const QString first = Utils::uuidToText(m_mirror.at(0)->uuid());
        QCOMPARE(sent("device-set-settings").first().value("uuid").toString(), first);
        QCOMPARE(sent("device-send-settings-command").first().value("uuid").toString(), first);
        QCOMPARE(sent("device-receive-apc-command").last().value("uuid").toString(),
                 Utils::uuidToText(m_mirror.at(1)->uuid()));

        m_pair->clearRecord();
        type(editor.form()->deviceMinAccel, "5", false);
        QTest::mouseClick(editor.form()->getFromDriveButton, Qt::LeftButton);
        type(editor.form()->deviceMaxAccel, "600", false);
        QTest::mouseClick(editor.form()->resetButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sent("device-set-settings").size(), 1, 10000);
        commands = m_pair->commandsToBackEnd();
        commands.removeAll(QStringLiteral("device-receive-apc-command"));
        QCOMPARE(commands,
                 (QStringList{"device-receive-settings-command", "device-reset", "device-set-settings"}));
        QCOMPARE(sent("device-set-settings").first().value("minaccel").toDouble(), 5.0);
        QCOMPARE(sent("device-set-settings").first().value("maxaccel").toDouble(), 600.0);
    }

    // A pending send outlives the editor that was closed meanwhile.
    void sendOutlivesTheEditor()
    {
        auto *editor = new DeviceSettings(nullptr);
        editor->setDevice(m_mirror.at(2));
        QTest::mouseClick(editor->form()->sendtoDriveButton, Qt::LeftButton);
        delete editor;
        QTRY_COMPARE_WITH_TIMEOUT(sent("device-send-settings-command").size(), 1, 10000);
        QCOMPARE(sent("device-send-settings-command").first().value("uuid").toString(),
                 Utils::uuidToText(m_mirror.at(2)->uuid()));
    }

    // A pending send is dropped with its device.
    void sendDroppedWithItsDevice()
    {
        DeviceSettings editor(nullptr);
        editor.setDevice(m_mirror.at(1));
        QTest::mouseClick(editor.form()->sendtoDriveButton, Qt::LeftButton);
        m_pair->backEnd()->items()->removeDevice(m_back.at(1), false);
        QTRY_VERIFY_WITH_TIMEOUT(!editor.isVisible(), 10000);
        settle();
        QCOMPARE(sent("device-send-settings-command").size(), 0);
    }

    // Deleting the shown device closes the editor, and an edit the user
    // left in a field goes nowhere; deleting a device shown before does not
    // close it.
    void deviceDeletion()
    {
        DeviceSettings editor(nullptr);
        QSignalSpy gone(&editor, &DeviceSettings::deviceGone);
        editor.setDevice(m_mirror.at(0));
        editor.setDevice(m_mirror.at(1));
        m_pair->backEnd()->items()->removeDevice(m_back.at(0), false);
        QTRY_COMPARE_WITH_TIMEOUT(mirrorItems()->devices()->size(), 2, 10000);
        settle();
        QVERIFY(editor.isVisible());
        QCOMPARE(gone.size(), 0);

        editor.activateWindow();
        type(editor.form()->deviceMaxSpeed, "777", false);
        QVERIFY(editor.form()->deviceMaxSpeed->isModified());
        m_pair->clearRecord();
        m_pair->backEnd()->items()->removeDevice(m_back.at(1), false);
        QTRY_VERIFY_WITH_TIMEOUT(!editor.isVisible(), 10000);
        QCOMPARE(gone.size(), 1);
        QVERIFY(!editor.device());
        editor.commitEdits();
        settle();
        QCOMPARE(sent("device-set-settings").size(), 0);
    }

    // An editor going away while a field holds an edit commits nothing
    // from its destructor.
    void destroyedEditorCommitsNothing()
    {
        auto *editor = new DeviceSettings(nullptr);
        editor->setDevice(m_mirror.at(0));
        editor->activateWindow();
        type(editor->form()->deviceMaxSpeed, "888", false);
        delete editor;
        settle();
        QCOMPARE(sent("device-set-settings").size(), 0);
        QCOMPARE(m_back.at(0)->getSetting(Device::MaxSpeed).toDouble(), 1000.0);
    }
};

QTEST_MAIN(DeviceSettingsEditTest)
#include "tst_devicesettings_edit.moc"
