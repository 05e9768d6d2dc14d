// test-labels: gui
#include <QtTest>

#include "framework/screenshot.h"
#include "motion/ui/devicesettings.h"
#include "ui_devicesettings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

// The device editor's form as built, before any device is bound: the
// widgets the editor's slots are bound to by name, their captions, the
// initial state the editor relies on and the keyboard focus order.
class DeviceSettingsFormTest : public QObject
{
    Q_OBJECT

    // The caption of a widget of one of the form's classes.
    static QString captionOf(QWidget *widget)
    {
        // The three classes tried here do not derive from one another, so a widget matches at most
        // one branch and the order of the casts does not matter.
        if (auto *label = qobject_cast<QLabel *>(widget))
            return label->text();
        // QPushButton and QCheckBox both derive from QAbstractButton, so this one branch serves
        // the rows of either class.
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            return button->text();
        if (auto *box = qobject_cast<QGroupBox *>(widget))
            return box->title();
        // Line edits, combo boxes and the tab widget end here. A null QString compares equal to an
        // empty one, so it matches the rows that expect no caption.
        return QString();
    }

private slots:
    // Fills the table that Qt Test feeds to namedWidgets(), one run per row. A missing or renamed
    // widget then fails under its own row and the other rows still run. The rows go page by page,
    // but namedWidgets() does not check which page a widget sits on.
    void namedWidgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("caption");
        // The object name serves as the row's tag too, so a single widget can be run from the
        // command line by its name. The caption is taken as a QString and not as Latin-1, because
        // some captions hold characters outside ASCII, such as the superscript in "mm/s²".
        const auto row = [](const char *name, const char *className, const QString &caption) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(className) << caption;
        };
        const QString edit; // line edits and combo boxes carry no caption
        // The top rows and the buttons.
        row("label_45", "QLabel", "Name");
        row("deviceName", "QLineEdit", edit);
        row("label_63", "QLabel", "IP");
        row("deviceIP", "QLineEdit", edit);
        row("devicePort", "QLineEdit", edit);
        row("simulationCheckBox", "QCheckBox", "Simulation");
        // The tab widget has no caption of its own and shares the empty string. Its page titles
        // are compared in pagesAndProperties().
        row("tabWidget", "QTabWidget", edit);
        row("pushButtonPrevious", "QPushButton", "Previous");
        row("pushButtonNext", "QPushButton", "Next");
        row("sendtoDriveButton", "QPushButton", "Send to Drive");
        row("resetButton", "QPushButton", "Reset");
        // Configuration.
        row("groupBox_8", "QGroupBox", "Personality");
        row("librarySelect", "QComboBox", edit);
        row("libraryReload", "QPushButton", "Reload");
        row("groupBox_6", "QGroupBox", "Limits");
        row("label_6", "QLabel", "Up Limit");
        row("deviceMaxPosition", "QLineEdit", edit);
        row("unitsMaxPositionLabel", "QLabel", "mm");
        row("label_16", "QLabel", "Down Limit");
        row("deviceMinPosition", "QLineEdit", edit);
        row("unitsMinPositionLabel", "QLabel", "mm");
        row("groupBox", "QGroupBox", "Manual");
        row("label", "QLabel", "Speed");
        row("deviceManualSpeed", "QLineEdit", edit);
        row("unitsManualSpeedLabel", "QLabel", "mm/s");
        row("label_2", "QLabel", "Accel");
        row("deviceManualAccel", "QLineEdit", edit);
        row("unitsManualAccelLabel", "QLabel", "mm/s²");
        row("label_3", "QLabel", "Decel");
        row("deviceManualDecel", "QLineEdit", edit);
        row("unitsManualDecelLabel", "QLabel", "mm/s²");
        row("groupBox_11", "QGroupBox", "APC");
        row("label_9", "QLabel", "Configuration ID");
        row("label_10", "QLabel", "Machine ID");
        row("label_8", "QLabel", "Controller ID");
        row("label_12", "QLabel", "Safety Module ID");
        // The id label and the name label of the four APC rows start with the same two dashes, so
        // one loop adds these eight rows.
        for (const char *name :
             {"config_id_label", "config_id_name_label", "machine_id_label", "machine_id_name_label",
              "controller_id_label", "controller_id_name_label", "safety_id_label", "safety_id_name_label"})
            row(name, "QLabel", "- -");
        row("apcRefreshButton", "QPushButton", "Refresh");
        // Advanced Settings.
        row("groupBox_2", "QGroupBox", "Max Clamp");
        row("label_5", "QLabel", "Speed");
        row("deviceMaxSpeed", "QLineEdit", edit);
        row("unitsMaxSpeedLabel", "QLabel", "mm/s");
        row("label_7", "QLabel", "Accel");
        row("deviceMaxAccel", "QLineEdit", edit);
        row("unitsMaxAccelLabel", "QLabel", "mm/s²");
        row("label_15", "QLabel", "Load");
        row("deviceMaxLoad", "QLineEdit", edit);
        row("label_50", "QLabel", "kg");
        row("groupBox_3", "QGroupBox", "Min Clamp");
        row("label_17", "QLabel", "Speed");
        row("deviceMinSpeed", "QLineEdit", edit);
        row("unitsMinSpeedLabel", "QLabel", "mm/s");
        row("label_18", "QLabel", "Accel");
        row("deviceMinAccel", "QLineEdit", edit);
        row("unitsMinAccelLabel", "QLabel", "mm/s²");
        row("label_20", "QLabel", "Load");
        row("deviceMinLoad", "QLineEdit", edit);
        row("label_55", "QLabel", "kg");
        row("groupBox_10", "QGroupBox", "Decelerations");
        row("label_33", "QLabel", "Deadman Decel (BRX Stop)");
        row("deviceDeadmanDecel", "QLineEdit", edit);
        row("unitsDeadmanDecelLabel", "QLabel", "mm/s²");
        row("label_32", "QLabel", "Estop Decel (Inverter Use)");
        row("deviceEstopDecel", "QLineEdit", edit);
        row("unitsEstopDecelLabel", "QLabel", "mm/s²");
        row("label_34", "QLabel", "Error Decel (Inverter Use)");
        row("deviceErrorDecel", "QLineEdit", edit);
        row("unitsErrorDecelLabel", "QLabel", "mm/s²");
        row("groupBox_4", "QGroupBox", "Scaling");
        row("label_26", "QLabel", "Encoder Scaling");
        row("deviceEncoderScale", "QLineEdit", edit);
        row("label_27", "QLabel", "Load Scaling");
        row("deviceLoadScale", "QLineEdit", edit);
        row("label_28", "QLabel", "Load Tare");
        row("deviceLoadTare", "QLineEdit", edit);
        row("label_62", "QLabel", "kg");
        row("groupBox_13", "QGroupBox", "Units");
        row("unitsComboBox", "QComboBox", edit);
        row("groupBox_5", "QGroupBox", "Brakes");
        row("label_38", "QLabel", "Pre Move Delay");
        row("devicePreMove", "QLineEdit", edit);
        row("label_59", "QLabel", "ms");
        row("label_39", "QLabel", "Post Move Delay");
        // This name starts with a capital, unlike its neighbours. Object names are matched with
        // case, so the row has to spell it exactly as the form does; the same holds for
        // DeviceDynamic further down.
        row("DevicePostMove", "QLineEdit", edit);
        row("label_60", "QLabel", "ms");
        row("getFromDriveButton", "QPushButton", "Get from Drive");
        // Connectivity.
        row("groupBox_14", "QGroupBox", "ArtNet Commands");
        row("label_19", "QLabel", "ArtNet (DMX) Slot");
        row("artDMXSlot", "QLineEdit", edit);
        row("label_68", "QLabel", "1-512");
        row("label_21", "QLabel", "Slots are of 16 bytes. Slot 1 is from byte 0 to 15");
        row("groupBox_12", "QGroupBox", "Position Broadcast");
        row("label_4", "QLabel", "Position Output");
        row("mediaOutputCheckBox", "QCheckBox", "Enable");
        // Machine Data.
        const char *const machine[][3] = {{"label_11", "Serial Number", "serialNumberLabel"},
                                          {"label_13", "Runtime", "runtimeLabel"},
                                          {"label_14", "Brake 1 cycles", "brake1cyclesLabel"},
                                          {"label_22", "Brake 2 cycles", "brake2cyclesLabel"},
                                          {"label_23", "Last Maintenance", "maintenanceLabel"},
                                          {"label_24", "Last Inspection", "inspectionLabel"},
                                          {"label_25", "Travelled Distance", "travelDistanceLabel"},
                                          {"label_29", "ptcResistance", "ptrResistanceLabel"},
                                          {"label_30", "loaduA", "loaduALabel"},
                                          {"label_31", "loadKg", "loadKgLabel"}};
        // Each line of the table gives two rows: the caption label with its text, and the value
        // label beside it. The first line, for example, adds "label_11" with "Serial Number" and
        // then "serialNumberLabel".
        for (const auto &line : machine) {
            row(line[0], "QLabel", QString::fromUtf8(line[1]));
            // "TextLabel" is the text Qt Designer gives a new label. It is still there because no
            // device has filled in the value yet.
            row(line[2], "QLabel", "TextLabel");
        }
        row("refreshMachineDataButton", "QPushButton", "Refresh");
        // Object.
        row("groupBox_9", "QGroupBox", "PID");
        row("label_42", "QLabel", "Kp");
        row("deviceKp", "QLineEdit", edit);
        row("label_43", "QLabel", "Ki");
        row("deviceKi", "QLineEdit", edit);
        row("label_44", "QLabel", "Kd");
        row("deviceKd", "QLineEdit", edit);
        row("groupBox_7", "QGroupBox", "Window");
        row("label_40", "QLabel", "Static");
        row("deviceStatic", "QLineEdit", edit);
        row("unitsStaticWindowLabel", "QLabel", "mm");
        row("label_41", "QLabel", "Dynamic");
        row("DeviceDynamic", "QLineEdit", edit);
        row("unitsDynamicWindowLabel", "QLabel", "mm");
        // Parameter.
        row("parameterGroupBox", "QGroupBox", "Activate Parameter Read/Write");
        row("menuLabel", "QLabel", "Menu");
        row("menuLineEdit", "QLineEdit", edit);
        row("parameterLabel", "QLabel", "Parameter");
        row("parameterLineEdit", "QLineEdit", edit);
        row("valueLabel", "QLabel", "Value");
        row("valueLineEdit", "QLineEdit", edit);
        row("readPushButton", "QPushButton", "Read");
        row("writePushButton", "QPushButton", "Write");
    }
    // Builds a new editor for every row and checks one widget in it, so no row can depend on what
    // an earlier one did to the form.
    void namedWidgets()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, caption);
        // The editor gets no library and no device, so what is compared is the form as the
        // constructor leaves it.
        DeviceSettings editor(nullptr);
        // The search is recursive, so the nesting of pages and group boxes does not matter. Asking
        // for the whole list and comparing its size with 1 catches a duplicate name as well as a
        // missing one; findChild() would quietly return the first match. It also makes the calls
        // to first() below valid.
        const QList<QWidget *> found = editor.findChildren<QWidget *>(name);
        QCOMPARE(found.size(), 1);
        // className() gives the widget's own class, not a base class. Replacing a QLineEdit by a
        // subclass with its own meta-object would therefore fail here, even though a cast to
        // QLineEdit would still succeed.
        QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
        QCOMPARE(captionOf(found.first()), caption);
    }

    // The pages in order, the first current; the properties the editor's
    // behaviour rests on; the title the editor replaces.
    void pagesAndProperties()
    {
        DeviceSettings editor(nullptr);
        // The struct gives direct access to the widgets by member name. They belong to the editor,
        // so the pointer must not be used after the editor is gone.
        Ui_DeviceSettings *ui = editor.form();
        QCOMPARE(editor.objectName(), QStringLiteral("DeviceSettings"));
        QCOMPARE(editor.windowTitle(), QStringLiteral("MainWindow"));
        // Both lists run in tab order and are read by the same index. The object names do not
        // follow that order: "tab_2" is the fifth page and "tab" the last, so a page must be found
        // by its place here and not by the number in its name.
        const QStringList pages{"tabSettings", "tabAdvance", "tab_3", "tab_4", "tab_2", "tab"};
        const QStringList titles{"Configuration", "Advanced Settings", "Connectivity", "Machine Data",
                                 "Object",        "Parameter"};
        // A failed QCOMPARE leaves the function, so this check also protects the loop: widget(i)
        // returns null for an index past the last page and would be dereferenced.
        QCOMPARE(ui->tabWidget->count(), pages.size());
        for (int i = 0; i < pages.size(); ++i) {
            QCOMPARE(ui->tabWidget->widget(i)->objectName(), pages.at(i));
            QCOMPARE(ui->tabWidget->tabText(i), titles.at(i));
        }
        QCOMPARE(ui->tabWidget->currentIndex(), 0);
        // The disabled port is also the reason why the Tab walk in focusOrder() goes from the IP
        // field straight to the Simulation box.
        QVERIFY(!ui->devicePort->isEnabled());
        // A QLineEdit accepts 32767 characters unless told otherwise, so this number shows that
        // the limit set in the form has been applied.
        QCOMPARE(ui->deviceEncoderScale->maxLength(), 999999999);
        // An alignment combines a horizontal and a vertical flag. Testing one bit keeps the check
        // independent of the vertical part; the next line does the same.
        QVERIFY(ui->valueLineEdit->alignment() & Qt::AlignRight);
        QVERIFY(ui->config_id_label->alignment() & Qt::AlignHCenter);
        QVERIFY(ui->resetButton->font().bold());
        // 75 is the bold weight on Qt's older scale, which ends at 99. On the newer scale up to
        // 1000 a bold font reports 700, so this number depends on the Qt in use, while the bold()
        // check above does not.
        QCOMPARE(ui->resetButton->font().weight(), 75);
        const QString style = ui->resetButton->styleSheet();
        // The style sheet is searched for fragments, so its spacing and the order of its rules may
        // change freely. On a failure the message is the fragment that was not found.
        for (const char *part : {"QPushButton", "#0099cc", "#0099ee", "qlineargradient", "255, 255, 255"})
            QVERIFY2(style.contains(QLatin1String(part)), part);
        // The units combo holds the editor's two items; the library combo
        // its first item even without a library.
        QCOMPARE(ui->unitsComboBox->count(), 2);
        // The unit is compared through the item's data, not through its visible text. The strings
        // are the ones the configuration entries of the library test carry as their units.
        QCOMPARE(ui->unitsComboBox->itemData(0).toString(), QStringLiteral("mm"));
        QCOMPARE(ui->unitsComboBox->itemData(1).toString(), QStringLiteral("cdeg"));
        QCOMPARE(ui->librarySelect->count(), 1);
        QCOMPARE(ui->librarySelect->itemText(0), QStringLiteral("Not Set - No match"));
    }

    // The parameter fields and buttons are usable only while the box is
    // ticked.
    void parameterBoxEnablesFields()
    {
        DeviceSettings editor(nullptr);
        Ui_DeviceSettings *ui = editor.form();
        QVERIFY(ui->parameterGroupBox->isCheckable());
        QVERIFY(!ui->parameterGroupBox->isChecked());
        const QList<QWidget *> fields{ui->menuLineEdit, ui->parameterLineEdit, ui->valueLineEdit,
                                      ui->readPushButton, ui->writePushButton};
        // A checkable QGroupBox disables its child widgets while it is unticked, and isEnabled()
        // reports that combined state. A field moved out of the box would stay enabled and fail
        // here under its own name.
        for (QWidget *field : fields)
            QVERIFY2(!field->isEnabled(), qPrintable(field->objectName()));
        ui->parameterGroupBox->setChecked(true);
        for (QWidget *field : fields)
            QVERIFY2(field->isEnabled(), qPrintable(field->objectName()));
        // Unticking the box again shows that the link works in both directions and not just on the
        // first change. One field stands for the five.
        ui->parameterGroupBox->setChecked(false);
        QVERIFY(!ui->menuLineEdit->isEnabled());
    }

    // The focus chain follows the form: the top row, the tab bar, then each
    // page's fields top to bottom and left to right, the buttons last. Tab
    // walks it over the widgets that can take the focus (the disabled port
    // and the hidden pages are passed over): from Name to IP, not to a limit.
    void focusOrder()
    {
        // The list is complete for the walk below, but names that are not in it are skipped there
        // without a failure. A new input field is therefore tested for its place only once it is
        // added here.
        const QStringList order{"deviceName",
                                "deviceIP",
                                "devicePort",
                                "simulationCheckBox",
                                "tabWidget",
                                "librarySelect",
                                "libraryReload",
                                "deviceMaxPosition",
                                "deviceMinPosition",
                                "deviceManualSpeed",
                                "deviceManualAccel",
                                "deviceManualDecel",
                                "apcRefreshButton",
                                "deviceMaxSpeed",
                                "deviceMaxAccel",
                                "deviceMaxLoad",
                                "deviceMinSpeed",
                                "deviceMinAccel",
                                "deviceMinLoad",
                                "deviceDeadmanDecel",
                                "deviceEstopDecel",
                                "deviceErrorDecel",
                                "deviceEncoderScale",
                                "deviceLoadScale",
                                "deviceLoadTare",
                                "unitsComboBox",
                                "devicePreMove",
                                "DevicePostMove",
                                "getFromDriveButton",
                                "artDMXSlot",
                                "mediaOutputCheckBox",
                                "refreshMachineDataButton",
                                "deviceKp",
                                "deviceKi",
                                "deviceKd",
                                "deviceStatic",
                                "DeviceDynamic",
                                "parameterGroupBox",
                                "menuLineEdit",
                                "parameterLineEdit",
                                "valueLineEdit",
                                "readPushButton",
                                "writePushButton",
                                "pushButtonPrevious",
                                "pushButtonNext",
                                "sendtoDriveButton",
                                "resetButton"};
        DeviceSettings editor(nullptr);
        Ui_DeviceSettings *ui = editor.form();
        QStringList chain;
        // The start must be the first name of the list: the chain is a ring, and beginning
        // elsewhere would give the same names in a rotated order.
        QWidget *widget = ui->deviceName;
        // The ring also holds labels, pages and inner widgets, which is why names outside the list
        // are passed over. If a listed name were missing, the chain would never reach the full
        // size, so the guard stops after 1000 steps and the comparison below reports the
        // difference. Names already collected are ignored, as a second lap would otherwise fill
        // the gap with repeats.
        for (int guard = 0; guard < 1000 && chain.size() < order.size(); ++guard) {
            if (order.contains(widget->objectName()) && !chain.contains(widget->objectName()))
                chain << widget->objectName();
            widget = widget->nextInFocusChain();
        }
        QCOMPARE(chain, order);

        // Fields on a hidden page cannot take the focus, so the expected walk holds only while the
        // first page is the current one.
        ui->tabWidget->setCurrentWidget(ui->tabSettings);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.activateWindow();
        ui->deviceName->setFocus();
        // Showing and activating a window depends on the window system's answer, so the focus is
        // polled for up to 10 seconds before the first key is sent.
        QTRY_COMPARE_WITH_TIMEOUT(editor.focusWidget(), ui->deviceName, 10000);
        QStringList walked{editor.focusWidget()->objectName()};
        // Seven presses after the starting field give the eight names compared below. Each key
        // goes to the widget that holds the focus at that moment, as a real key press would.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(editor.focusWidget(), Qt::Key_Tab);
            walked << editor.focusWidget()->objectName();
        }
        // The tab widget passes its focus on to its inner tab bar, so the bar's internal name
        // appears here where the chain above has "tabWidget". The parentheses around the list keep
        // the macro from splitting it at its commas.
        QCOMPARE(walked,
                 (QStringList{"deviceName", "deviceIP", "simulationCheckBox", "qt_tabwidget_tabbar",
                              "librarySelect", "libraryReload", "deviceMaxPosition", "deviceMinPosition"}));
    }

    // The editor's first size shows every row of every page at its full
    // height: the APC rows with their Refresh button and the Advanced
    // Settings groups were squashed at the form's own 640 x 520. A window
    // takes its content's first size and, holding it as a child, does not
    // raise it to the content's minimum: neither does the holder here.
    void firstSizeShowsEveryRow()
    {
        // The holder has no layout on purpose: a layout would enforce the editor's minimum size
        // and hide the very squashing this test looks for.
        QWidget holder;
        // The holder is the parent and deletes the editor when it goes out of scope, so there is
        // no delete here.
        auto *editor = new DeviceSettings(nullptr, &holder);
        Ui_DeviceSettings *ui = editor->form();
        holder.resize(editor->size());
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        for (int i = 0; i < ui->tabWidget->count(); ++i) {
            // A page gets its real geometry once it is the current one, so the pages are measured
            // one after the other and not all at once.
            ui->tabWidget->setCurrentIndex(i);
            QWidget *page = ui->tabWidget->widget(i);
            QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), 10000);
            // Layout changes are normally carried out later, through posted events. Activating the
            // layout now brings the sizes up to date before they are read.
            editor->layout()->activate();
            const QList<QWidget *> widgets = page->findChildren<QWidget *>();
            for (QWidget *widget : widgets) {
                // Widgets hidden within the page take no room and are skipped. A hint counts as
                // empty when its width or height is not positive, as with a plain QWidget without
                // a layout, and then there is no minimum to compare with.
                if (!widget->isVisibleTo(page) || widget->minimumSizeHint().isEmpty())
                    continue;
                // Both directions are checked, and the message gives the widget, its page, its
                // actual size and the size it needs, so a failure can be traced without running
                // the test by hand.
                QVERIFY2(widget->height() >= widget->minimumSizeHint().height() &&
                             widget->width() >= widget->minimumSizeHint().width(),
                         qPrintable(QStringLiteral("%1 on %2: %3 x %4, needs %5 x %6")
                                        .arg(widget->objectName(), page->objectName())
                                        .arg(widget->width())
                                        .arg(widget->height())
                                        .arg(widget->minimumSizeHint().width())
                                        .arg(widget->minimumSizeHint().height())));
            }
        }
    }

    // A grab of each page, as an operator would see it.
    void screenshots()
    {
        DeviceSettings editor(nullptr);
        Ui_DeviceSettings *ui = editor.form();
        // expandedTo() takes the larger value for width and height separately: a hint of 700 x 500
        // would give 700 x 520. The picture thus has at least the form's own size.
        editor.resize(editor.sizeHint().expandedTo(QSize(640, 520)));
        // Ticked so that the picture of the Parameter page shows its fields and buttons enabled.
        ui->parameterGroupBox->setChecked(true);
        for (int i = 0; i < ui->tabWidget->count(); ++i) {
            ui->tabWidget->setCurrentIndex(i);
            // The number counts from 1 and keeps the files in tab order; the first one is
            // "devicesettings_form_1_tabSettings". A picture that cannot be saved ends the test,
            // and the pages after it are not grabbed.
            QVERIFY(saveScreenshot(&editor, QStringLiteral("devicesettings_form_%1_%2")
                                                .arg(i + 1)
                                                .arg(ui->tabWidget->widget(i)->objectName())));
        }
    }
};

// Supplies main() with the application object that widgets need, and runs the private slots. As
// the class with Q_OBJECT is defined in a .cpp file, the moc output has to be included below it.
QTEST_MAIN(DeviceSettingsFormTest)
#include "tst_devicesettings_form.moc"
