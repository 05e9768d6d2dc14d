// test-labels: gui
#include <QtTest>

#include "motion/library/axislib.h"
#include "motion/ui/library/axislibsettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Paired with kIndexes by position: entry i names a line edit by its object name, and entry i of
// the other table is the setting it edits. Change both together. Entry 11, for example, pairs
// "manualSpeed" with setting 12, the index that edits() reads back.
const char *const kFields[14] = {"maxPosition", "maxSpeed",    "maxAccel",    "maxLoad",    "minPosition",
                                 "minSpeed",    "minAccel",    "minLoad",     "estopDecel", "deadmanDecel",
                                 "errorDecel",  "manualSpeed", "manualAccel", "manualDecel"};
// The 11 before the 10 is deliberate: deadmanDecel is setting 11 and errorDecel is setting 10.
// Index 0 is left out because it is the active flag, which belongs to the check box.
const int kIndexes[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 12, 13, 14};

// findChild returns null when no child has that object name, and callers use the result unchecked,
// so renaming a field in the editor crashes the test instead of failing a comparison.
QLineEdit *field(QWidget *editor, const char *name)
{
    return editor->findChild<QLineEdit *>(QLatin1String(name));
}

// What a user's typing does: the text changes, the field is modified and
// its editing finishes.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    // Must follow setText, which clears the modified flag. setText does not emit editingFinished
    // either, so the signal is raised by hand.
    edit->setModified(true);
    emit edit->editingFinished();
}

} // namespace

// The axis template editor: values, units, enable rules and commits.
class AxisLibSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<AxisLib *>(); }

    void showsValuesAndUnits_data()
    {
        QTest::addColumn<int>("unitKind");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("accel");
        QTest::newRow("linear") << 0 << "mm"
                                << "mm/s" << QStringLiteral("mm/s²");
        QTest::newRow("rotary") << 1 << "cdeg"
                                << "cdeg/s" << QStringLiteral("cdeg/s²");
        // A kind that is neither 0 nor 1 leaves the unit labels empty.
        QTest::newRow("other") << 5 << ""
                               << ""
                               << "";
    }
    void showsValuesAndUnits()
    {
        QFETCH(int, unitKind);
        QFETCH(QString, position);
        QFETCH(QString, speed);
        QFETCH(QString, accel);
        AxisLib axis(3, nullptr);
        // A different value for each setting, so two swapped fields would show. The largest,
        // 13000.5, still fits the six significant digits that the editor displays.
        for (int i = 0; i < 14; ++i)
            axis.setSetting(kIndexes[i], 0.5 + i * 1000);
        AxisLibSettings editor;
        editor.setAxisLib(&axis, unitKind, false);
        for (int i = 0; i < 14; ++i)
            QCOMPARE(field(&editor, kFields[i])->text(), QString::number(0.5 + i * 1000, 'g', 6));
        const auto unit = [&](const char *name) { return editor.findChild<QLabel *>(name)->text(); };
        QCOMPARE(unit("unitMaxPosition"), position);
        QCOMPARE(unit("unitMinPosition"), position);
        for (const char *name : {"unitMaxSpeed", "unitMinSpeed", "unitManualSpeed"})
            QCOMPARE(unit(name), speed);
        for (const char *name : {"unitMaxAccel", "unitMinAccel", "unitManualAccel", "unitManualDecel",
                                 "unitsDeadmanDecel", "unitEstopDecel", "unitErrorDecel"})
            QCOMPARE(unit(name), accel);
        // Each matching label adds 1 through the bool. Two are expected whatever the unit kind, so
        // kg does not follow the linear or rotary choice.
        int kg = 0;
        for (QLabel *label : editor.findChildren<QLabel *>())
            kg += label->text() == QStringLiteral("kg");
        QCOMPARE(kg, 2);
    }

    void enableRules_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("locked");
        QTest::newRow("inactive") << false << false;
        QTest::newRow("active") << true << false;
        QTest::newRow("locked active") << true << true;
        QTest::newRow("locked inactive") << false << true;
    }
    void enableRules()
    {
        QFETCH(bool, active);
        QFETCH(bool, locked);
        AxisLib axis(0, nullptr);
        axis.setSetting(0, active);
        AxisLibSettings editor;
        editor.setAxisLib(&axis, 0, locked);
        auto *box = editor.findChild<QCheckBox *>("activeCheckBox");
        QCOMPARE(box->isChecked(), active);
        QCOMPARE(box->isEnabled(), !locked);
        // The fields need an active axis and an unlocked template, while the check box depends on
        // the lock alone. Otherwise an inactive axis could not be switched on again.
        for (const char *name : kFields)
            QCOMPARE(field(&editor, name)->isEnabled(), active && !locked);
        // A locked box is disabled and click() does nothing on a disabled button, so there is no
        // toggle to check.
        if (locked)
            return;
        box->click(); // the other state, fields follow at once
        QCOMPARE(axis.getSetting(0).toBool(), !active);
        for (const char *name : kFields)
            QCOMPARE(field(&editor, name)->isEnabled(), !active);
    }

    void edits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("number") << "1500" << 1500.0 << "1500";
        QTest::newRow("half") << "0.5" << 0.5 << "0.5";
        // The comma is not taken as a decimal point: the setting keeps its 77 and the field goes
        // back to showing it.
        QTest::newRow("comma refused") << "1,5" << 77.0 << "77";
        QTest::newRow("letters refused") << "fast" << 77.0 << "77";
    }
    void edits()
    {
        QFETCH(QString, text);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        AxisLib axis(6, nullptr);
        axis.setSetting(0, true);
        // A start value other than 0, so that a refused text restoring the old value can be told
        // from one that stores zero.
        axis.setSetting(12, 77);
        AxisLibSettings editor;
        editor.setAxisLib(&axis, 0, false);
        typeInto(field(&editor, "manualSpeed"), text);
        QCOMPARE(axis.getSetting(12).toDouble(), stored);
        QCOMPARE(field(&editor, "manualSpeed")->text(), shown);
    }

    // Only edited fields commit; a rounded value stays as stored; a locked
    // template takes nothing.
    void commitOnlyEdited_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("unlocked") << false;
        QTest::newRow("locked") << true;
    }
    void commitOnlyEdited()
    {
        QFETCH(bool, locked);
        AxisLib axis(0, nullptr);
        axis.setSetting(0, true);
        // Six digits show this as 1.23457e+06. Reading the text back would store 1234570, so the
        // exact value survives only if the untouched field is skipped.
        axis.setSetting(1, 1234567.8);
        AxisLibSettings editor;
        editor.setAxisLib(&axis, 0, locked);
        QCOMPARE(field(&editor, "maxPosition")->text(), QStringLiteral("1.23457e+06"));
        // Typed but not finished: without editingFinished the text stays pending, and commitEdits
        // has to pick it up by the modified flag.
        field(&editor, "maxSpeed")->setText("250");
        field(&editor, "maxSpeed")->setModified(true);
        QSignalSpy changed(&axis, &AxisLib::settingsChanged);
        editor.commitEdits();
        QCOMPARE(axis.getSetting(1).toDouble(), 1234567.8);
        // Setting 2 was not given a value before, so the locked case expects 0. The spy was
        // created after the set-up and counts only what the commit changes.
        QCOMPARE(axis.getSetting(2).toDouble(), locked ? 0.0 : 250.0);
        QCOMPARE(changed.size(), locked ? 0 : 1);
    }

    // Binding the same template again and again keeps one subscription;
    // a new template drops the old one.
    void oneRefreshPerChange()
    {
        AxisLib axis(0, nullptr);
        AxisLib other(1, nullptr);
        AxisLibSettings editor;
        // If each call added another connection, the single change below would refresh the field
        // 20 times.
        for (int i = 0; i < 20; ++i)
            editor.setAxisLib(&axis, 0, false);
        auto *maxSpeed = field(&editor, "maxSpeed");
        // Each refresh that writes "10" finds "junk" again, so every
        // refresh counts.
        int writes = 0;
        connect(maxSpeed, &QLineEdit::textChanged, this, [&](const QString &text) {
            if (text == QStringLiteral("10")) {
                ++writes;
                // This emits textChanged again from inside the handler, but "junk" fails the test
                // above, so the recursion ends there.
                maxSpeed->setText(QStringLiteral("junk"));
            }
        });
        axis.setSetting(2, 10);
        QCOMPARE(writes, 1);
        editor.setAxisLib(&other, 0, false);
        // The field now belongs to the other template, whose speed is 0. A leftover subscription
        // to the first one would put 20 or "junk" here.
        axis.setSetting(2, 20);
        QCOMPARE(maxSpeed->text(), QStringLiteral("0"));
    }
};

// The editor is made of widgets, which need the QApplication that this macro creates.
QTEST_MAIN(AxisLibSettingsTest)
#include "tst_axislibsettings.moc"
