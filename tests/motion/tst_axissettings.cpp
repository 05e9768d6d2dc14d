// test-labels: integration gui
#include <QtTest>

#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "motion/ui/axissettings.h"
#include "motioneditorworld.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <memory>

using namespace MotionEditorWorld;

namespace {
const char *const kClampFields[] = {"maxPosition",  "maxSpeed",    "maxAccel",    "maxLoad",    "minPosition",
                                    "minSpeed",     "minAccel",    "minLoad",     "estopDecel", "errorDecel",
                                    "deadmanDecel", "manualSpeed", "manualAccel", "manualDecel"};
const QString kSetSettings = QStringLiteral("construct-axis-set-settings");
const QString kDirectDrive = QStringLiteral("construct-axis-directdrive");
} // namespace

// The axis editor on the front-end mirror of a back-end show (MirrorPair):
// its edits leave as the mirror's commands, and it redraws only from the
// axis' settingsChanged.
class AxisSettingsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MirrorPair> m_pair;
    Construct *m_back = nullptr;
    Construct *m_mirror = nullptr;
    std::unique_ptr<SentRecord> m_sent;

    // Axis y is the beam's, every other one the truss'.
    Axis *backAxis(int type) const
    {
        return (type == Axis::Y ? beamOf(m_pair->backEnd()->items()) : m_back)->getAxis(type);
    }
    Axis *mirrorAxis(int type) const
    {
        return (type == Axis::Y ? beamOf(m_pair->mirror()->items()) : m_mirror)->getAxis(type);
    }
    static QLineEdit *field(AxisSettings &editor, const char *name)
    {
        return editor.findChild<QLineEdit *>(QLatin1String(name));
    }
    static QComboBox *combo(AxisSettings &editor)
    {
        return editor.findChild<QComboBox *>(QStringLiteral("comboDirectDrive"));
    }
    // Shows the mirror's axis as the construct editor would.
    void show(AxisSettings &editor, int type, int unitKind = 0)
    {
        editor.setAxis(mirrorAxis(type), unitKind, m_mirror->devices());
    }
    // Replaces the field's text as a user does and presses Return.
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void init()
    {
        m_pair.reset(new MirrorPair);
        m_back = build(m_pair->backEnd()->items());
        m_pair->connectMirror();
        QVERIFY(settle(*m_pair));
        m_mirror = mirrorConstruct(*m_pair, m_back->uuid());
        QVERIFY(m_mirror);
        QVERIFY(mirrorAxis(Axis::Y)->directDrive());
        QVERIFY(mirrorAxis(Axis::Y)->isActive());
        QVERIFY(mirrorAxis(Axis::Circuit)->isActive());
        m_sent.reset(new SentRecord(m_pair->mirror()));
    }
    void cleanup()
    {
        m_sent.reset();
        m_mirror = m_back = nullptr;
        m_pair.reset();
    }

    void enableRules_data()
    {
        QTest::addColumn<int>("axisType");
        QTest::addColumn<bool>("comboEnabled");
        QTest::addColumn<bool>("fieldsEnabled");
        QTest::addColumn<QString>("drive");
        QTest::newRow("inactive") << int(Axis::X) << false << false << "Not Active";
        QTest::newRow("active") << int(Axis::Circuit) << true << true << "Not Active";
        QTest::newRow("active with direct drive") << int(Axis::Y) << true << false << "Hoist 3";
    }
    void enableRules()
    {
        QFETCH(int, axisType);
        QFETCH(bool, comboEnabled);
        QFETCH(bool, fieldsEnabled);
        QFETCH(QString, drive);
        AxisSettings editor;
        show(editor, axisType);
        QCOMPARE(combo(editor)->isEnabled(), comboEnabled);
        QCOMPARE(combo(editor)->count(), 4);
        QCOMPARE(combo(editor)->currentText(), drive);
        for (const char *name : kClampFields)
            QVERIFY2(field(editor, name)->isEnabled() == fieldsEnabled, name);
        QVERIFY(field(editor, "artDMXSlot")->isEnabled());
        QVERIFY(editor.findChild<QCheckBox *>(QStringLiteral("activeCheckBox"))->isEnabled());
        QCOMPARE(editor.findChild<QCheckBox *>(QStringLiteral("activeCheckBox"))->isChecked(),
                 mirrorAxis(axisType)->isActive());
        QCOMPARE(field(editor, "manualDecel")->text(),
                 QString::number(mirrorAxis(axisType)->getSetting(Axis::ManualDecel).toDouble()));
        QVERIFY(editor.findChild<QWidget *>(QStringLiteral("dynamicUpperLimit")));
        QVERIFY(editor.findChild<QWidget *>(QStringLiteral("dynamicLowerLimit")));

        editor.resize(editor.sizeHint());
        const QString name = axisType == Axis::X   ? "axissettings-inactive"
                             : axisType == Axis::Y ? "axissettings-directdrive"
                                                   : "axissettings-active";
        QVERIFY(saveScreenshot(&editor, name));
    }

    void units_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("accel");
        QTest::newRow("linear") << 0 << "mm"
                                << "mm/s" << QStringLiteral("mm/s²");
        QTest::newRow("rotary") << 1 << "cdeg"
                                << "cdeg/s" << QStringLiteral("cdeg/s²");
        QTest::newRow("other") << 2 << ""
                               << ""
                               << "";
    }
    void units()
    {
        QFETCH(int, kind);
        QFETCH(QString, position);
        QFETCH(QString, speed);
        QFETCH(QString, accel);
        AxisSettings editor;
        editor.setUnits(1); // a kind shown before must not linger
        show(editor, Axis::Circuit, kind);
        const auto text = [&](const char *name) {
            return editor.findChild<QLabel *>(QLatin1String(name))->text();
        };
        for (const char *name : {"unitMaxPosition", "unitMinPosition"})
            QCOMPARE(text(name), position);
        for (const char *name : {"unitMaxSpeed", "unitMinSpeed", "unitManualSpeed"})
            QCOMPARE(text(name), speed);
        for (const char *name : {"unitMaxAccel", "unitMinAccel", "unitManualAccel", "unitManualDecel",
                                 "unitsDeadmanDecel", "unitEstopDecel", "unitErrorDecel"})
            QCOMPARE(text(name), accel);
        QCOMPARE(text("label_50"), QString("kg"));
        QCOMPARE(text("label_55"), QString("kg"));
        QCOMPARE(text("label_56"), QString("1-512"));
    }

    // The back end's value reaches the field in the 'g', 6 form; committing
    // the editor then writes nothing back (the rounded text is no edit of
    // the user's), while a field the user changed is committed.
    void numberFormatAndCommit_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.1") << 0.1 << "0.1";
        QTest::newRow("1234567") << 1234567.0 << "1.23457e+06";
        QTest::newRow("25000.5") << 25000.5 << "25000.5";
    }
    void numberFormatAndCommit()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        AxisSettings editor;
        show(editor, Axis::Circuit);
        backAxis(Axis::Circuit)->setSetting(Axis::MaxPosition, value, false);
        QTRY_COMPARE_WITH_TIMEOUT(field(editor, "maxPosition")->text(), text, 10000);

        m_sent->clear();
        editor.commitEdits();
        field(editor, "maxLoad")->setText(QStringLiteral("900"));
        field(editor, "maxLoad")->setModified(true); // as typed by the user
        editor.commitEdits();
        QTRY_COMPARE_WITH_TIMEOUT(backAxis(Axis::Circuit)->getSetting(Axis::MaxWeight).toDouble(), 900.0,
                                  10000);
        const QVector<QJsonObject> commands = m_sent->data(kSetSettings);
        QCOMPARE(commands.size(), 1);
        // Only the edited field goes out: the rounded text is never sent.
        QVERIFY(!commands.at(0).contains(Axis::settingKey(Axis::MaxPosition)));
        QCOMPARE(commands.at(0).value(Axis::settingKey(Axis::MaxWeight)).toDouble(), 900.0);
        QCOMPARE(backAxis(Axis::Circuit)->getSetting(Axis::MaxPosition).toDouble(), value);
    }

    // Return in a field of an active axis: a number is sent as one settings
    // command; a text that is no number sends nothing and the field shows
    // the axis' value again at once.
    void typedValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("stored");
        QTest::newRow("800") << "800" << 800.0;
        QTest::newRow("abc") << "abc" << 100.0;
        QTest::newRow("empty") << "" << 100.0;
        QTest::newRow("12abc") << "12abc" << 100.0;
    }
    void typedValue()
    {
        QFETCH(QString, text);
        QFETCH(double, stored);
        AxisSettings editor;
        show(editor, Axis::Circuit);
        QLineEdit *speed = field(editor, "manualSpeed");
        QCOMPARE(speed->text(), QString("100"));
        m_sent->clear();
        type(speed, text);
        if (stored == 100.0)
            QCOMPARE(speed->text(), QString("100"));
        // A later edit of another field marks the end of what was sent.
        type(field(editor, "manualAccel"), QStringLiteral("250"));
        QTRY_COMPARE_WITH_TIMEOUT(backAxis(Axis::Circuit)->getSetting(Axis::ManualAccel).toDouble(), 250.0,
                                  10000);
        const QVector<QJsonObject> commands = m_sent->data(kSetSettings);
        QCOMPARE(commands.size(), 1);
        // A refused text sends nothing: the command holds the typed number
        // or no manual speed at all.
        if (stored == 100.0)
            QVERIFY(!commands.at(0).contains(Axis::settingKey(Axis::ManualSpeed)));
        else
            QCOMPARE(commands.at(0).value(Axis::settingKey(Axis::ManualSpeed)).toDouble(), stored);
        QCOMPARE(backAxis(Axis::Circuit)->getSetting(Axis::ManualSpeed).toDouble(), stored);
        QTRY_COMPARE_WITH_TIMEOUT(speed->text(), QString::number(stored), 10000);
    }

    // A limit typed so that its pair would be inverted is not sent: the
    // field shows the axis' value again and the prompt names the pair. The
    // truss' circuit axis: position -30000 ... 30000, speed -1000 ... 1000,
    // acceleration 0 ... 500, load 50 ... 1000 (min < max for every pair but
    // the load, whose ends may be equal, as a drive's).
    void limitThatInvertsItsPair_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pair"); // empty: the edit goes through
        QTest::newRow("up limit at the down limit") << "maxPosition"
                                                    << "-30000"
                                                    << "position";
        QTest::newRow("min speed at the max speed") << "minSpeed"
                                                    << "1000"
                                                    << "speed";
        QTest::newRow("max accel at the min accel") << "maxAccel"
                                                    << "0"
                                                    << "acceleration";
        QTest::newRow("min load above the max load") << "minLoad"
                                                     << "1001"
                                                     << "load";
        QTest::newRow("min load at the max load") << "minLoad"
                                                  << "1000"
                                                  << "";
        QTest::newRow("min load below the max load") << "minLoad"
                                                     << "999"
                                                     << "";
    }
    void limitThatInvertsItsPair()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, pair);
        ScriptedPrompt prompt;
        AxisSettings editor;
        show(editor, Axis::Circuit);
        QLineEdit *edit = field(editor, qPrintable(name));
        const QString before = edit->text();
        const QJsonObject stored = backAxis(Axis::Circuit)->toJson();
        m_sent->clear();
        type(edit, text);
        QCOMPARE(edit->text(), pair.isEmpty() ? text : before);
        QCOMPARE(prompt.calls.size(), pair.isEmpty() ? 0 : 1);
        if (!pair.isEmpty()) {
            QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Message);
            QCOMPARE(prompt.calls.at(0).title, QStringLiteral("Limits Not Changed"));
            QVERIFY2(prompt.calls.at(0).text.startsWith(
                         QStringLiteral("Axis circuit: this edit would invert the ") + pair +
                         QStringLiteral(" limits (min ")),
                     qPrintable(prompt.calls.at(0).text));
        }
        // A later edit of another field marks the end of what was sent.
        type(field(editor, "manualAccel"), QStringLiteral("250"));
        QTRY_COMPARE_WITH_TIMEOUT(backAxis(Axis::Circuit)->getSetting(Axis::ManualAccel).toDouble(), 250.0,
                                  10000);
        QCOMPARE(m_sent->data(kSetSettings).size(), 1);
        if (pair.isEmpty()) {
            QCOMPARE(backAxis(Axis::Circuit)->getSetting(Axis::MinWeight).toDouble(), text.toDouble());
        } else {
            for (const char *key : {"maxposition", "minposition", "maxspeed", "minspeed", "maxaccel",
                                    "minaccel", "maxweight", "minweight"})
                QCOMPARE(backAxis(Axis::Circuit)->toJson().value(key), stored.value(key));
        }
        QCOMPARE(prompt.calls.size(), pair.isEmpty() ? 0 : 1);
    }

    void activeCheckBoxSendsTheFlag()
    {
        AxisSettings editor;
        show(editor, Axis::X);
        m_sent->clear();
        editor.findChild<QCheckBox *>(QStringLiteral("activeCheckBox"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(backAxis(Axis::X)->isActive(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(combo(editor)->isEnabled(), 10000);
        QCOMPARE(m_sent->data(kSetSettings).size(), 1);
    }

    // Refilling the combo box (every setAxis and every redraw) sends
    // nothing; choosing "Not Active" sends one command without a device,
    // choosing a device one with its uuid text.
    void directDriveChoice()
    {
        AxisSettings editor;
        m_sent->clear();
        for (int i = 0; i < 3; ++i)
            show(editor, Axis::Y);
        show(editor, Axis::Circuit);
        show(editor, Axis::Y);
        QCOMPARE(combo(editor)->currentText(), QString("Hoist 3"));

        combo(editor)->setCurrentIndex(0);
        QTRY_VERIFY_WITH_TIMEOUT(!backAxis(Axis::Y)->directDrive(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!mirrorAxis(Axis::Y)->directDrive(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(field(editor, "maxSpeed")->isEnabled(), 10000);
        QVector<QJsonObject> commands = m_sent->data(kDirectDrive);
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.at(0).value("directdrive-uuid").toString(), QString(""));
        QCOMPARE(commands.at(0).value("type").toString(), QString("y"));

        Device *first = m_pair->backEnd()->items()->devices()->at(0);
        combo(editor)->setCurrentIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(backAxis(Axis::Y)->directDrive(), first, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!field(editor, "maxSpeed")->isEnabled(), 10000);
        commands = m_sent->data(kDirectDrive);
        QCOMPARE(commands.size(), 2);
        QCOMPARE(commands.at(1).value("directdrive-uuid").toString(), Utils::uuidToText(first->uuid()));
        QCOMPARE(combo(editor)->currentText(), QString("Hoist 1"));
        QCOMPARE(m_sent->names().count(kDirectDrive), 2);
    }

    // Every redraw refills the combo box: four insertions (Not Active and
    // three devices) tell one redraw.
    void manySetAxisOneRedraw()
    {
        AxisSettings editor;
        for (int i = 0; i < 10; ++i)
            show(editor, Axis::Circuit);
        QSignalSpy inserted(combo(editor)->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(mirrorAxis(Axis::Circuit), &Axis::settingsChanged);
        backAxis(Axis::Circuit)->setSetting(Axis::ManualSpeed, 120, false);
        QVERIFY(changed.wait(10000));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(inserted.size(), 4);
        QCOMPARE(field(editor, "manualSpeed")->text(), QString("120"));
    }
};

QTEST_MAIN(AxisSettingsTest)
#include "tst_axissettings.moc"
