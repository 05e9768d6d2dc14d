// test-labels: gui
#include <QtTest>

#include "core/appproperties.h"
#include "cues/ltcreader.h"
#include "cues/ui/ltcreaderwidget.h"
#include "framework/ltcsignal.h"
#include "framework/scriptedaudiobackend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>

#include <memory>

// The LTC settings page bound to a reader on a scripted audio input.
class LtcReaderWidgetTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedAudioBackend> backend;

    // Looks up by object name and type, and stops the whole test program when nothing matches, so
    // callers can use the result without a null check. Layouts are found as well, being QObject
    // children of the page.
    template <typename T> static T *child(QWidget &page, const char *name)
    {
        T *widget = page.findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }

    // Call this before creating the LtcReader, which reads both values in its constructor.
    void storeSettings(bool active, const QString &name)
    {
        QSettings settings = AppProperties::appSettings();
        settings.setValue(QStringLiteral("ltc/input-active"), active);
        settings.setValue(QStringLiteral("ltc/input-name"), name);
    }

private slots:
    void init()
    {
        AppProperties::appSettings().remove(QStringLiteral("ltc"));
        backend = std::make_unique<ScriptedAudioBackend>();
        // "Speakers" offers no input and is left out of the combo box, so the box has two rows for
        // three devices. The default, position 1, is "Line In", the choice the page falls back to.
        backend->deviceList = {{QStringLiteral("Speakers"), 0},
                               {QStringLiteral("Line In"), 2},
                               {QStringLiteral("Stage Box"), 8}};
        backend->defaultDevice = 1;
    }
    void cleanup() { backend.reset(); }

    // Checks the page before any reader is bound: the texts are placeholders and the input list is
    // empty, because listing waits for a reader and for the page to be shown.
    void form()
    {
        LtcReaderWidget page;
        QCOMPARE(page.objectName(), QStringLiteral("LtcReaderWidget"));
        QCOMPARE(page.size(), QSize(371, 179));
        auto *grid = child<QGridLayout>(page, "gridLayout");
        QCOMPARE(grid->spacing(), 6);
        QCOMPARE(grid->contentsMargins(), QMargins(11, 11, 11, 11));
        QCOMPARE(child<QCheckBox>(page, "readCheckBox")->text(), QStringLiteral("Activate Read"));
        QVERIFY(!child<QCheckBox>(page, "readCheckBox")->isChecked());
        auto *time = child<QLabel>(page, "readerTimeCodeLabel");
        QCOMPARE(time->text(), QStringLiteral("00:00:00:00"));
        // QFont reports the family that was asked for, not the one found on the system, so this
        // passes without that font installed.
        QCOMPARE(time->font().family(), QStringLiteral("Arial Unicode MS"));
        QCOMPARE(time->font().pointSize(), 45);
        QCOMPARE(time->alignment(), Qt::AlignCenter);
        QCOMPARE(child<QLabel>(page, "readInfoLabel")->text(), QStringLiteral("0x since 00:00:00:00"));
        QCOMPARE(child<QLabel>(page, "minMaxLevelLabel")->text(), QStringLiteral("- / -"));
        QCOMPARE(child<QLabel>(page, "tcTypelabel")->text(), QStringLiteral("unknown fps"));
        QCOMPARE(child<QLabel>(page, "lblDeviceIn")->text(), QStringLiteral("Audio Input"));
        QCOMPARE(child<QComboBox>(page, "comboBoxInput")->count(), 0);

        int row, column, rows, columns;
        grid->getItemPosition(grid->indexOf(child<QLabel>(page, "tcTypelabel")), &row, &column, &rows,
                              &columns);
        // Row, column, row span and column span, in that order. The parentheses around the braces
        // keep their commas from splitting the macro's arguments.
        QCOMPARE(QVector<int>({row, column, rows, columns}), QVector<int>({3, 2, 1, 1}));
        grid->getItemPosition(grid->indexOf(child<QComboBox>(page, "comboBoxInput")), &row, &column, &rows,
                              &columns);
        QCOMPARE(QVector<int>({row, column, rows, columns}), QVector<int>({4, 1, 1, 2}));
    }

    // Binding fills the controls without calling the reader, also when the
    // stored device is gone; the inputs are listed (the devices probed) when
    // the page is shown. Choosing afterwards changes and reopens the input.
    void binding_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("selected");
        QTest::newRow("stored device present, on") << true << "Stage Box"
                                                   << "Stage Box";
        QTest::newRow("stored device gone, on") << true << "USB Dongle"
                                                << "Line In";
        QTest::newRow("stored device gone, off") << false << "USB Dongle"
                                                 << "Line In";
    }
    // Runs in a fixed order: store the settings, create the reader, take the baselines, bind,
    // show, bind again, choose an input, then click the check box. Later counts build on the
    // earlier steps.
    void binding()
    {
        QFETCH(bool, active);
        QFETCH(QString, stored);
        QFETCH(QString, selected);
        storeSettings(active, stored);
        LtcReader reader(0);
        // Taken after the reader exists, because a reader stored as on has already probed and
        // tried its device. The checks below then measure only what the page adds.
        const int opensBefore = backend->openCalls();
        QSignalSpy activeSpy(&reader, &LtcReader::activeChanged);
        QSignalSpy inputSpy(&reader, &LtcReader::inputChanged);

        const int probesBefore = backend->initialiseCalls();

        LtcReaderWidget page;
        page.setReader(&reader);
        auto *combo = child<QComboBox>(page, "comboBoxInput");
        // Binding alone lists nothing and probes nothing; the single extra probe comes with show.
        QCOMPARE(combo->count(), 0);
        QCOMPARE(backend->initialiseCalls(), probesBefore);
        page.show();
        QCOMPARE(backend->initialiseCalls(), probesBefore + 1);
        QCOMPARE(combo->count(), 2);
        // For a missing device the box shows "Line In" while the reader and the settings keep "USB
        // Dongle". Letting this selection reach the reader would overwrite the user's stored
        // choice.
        QCOMPARE(combo->currentText(), selected);
        QCOMPARE(child<QCheckBox>(page, "readCheckBox")->isChecked(), active);
        QCOMPARE(activeSpy.count() + inputSpy.count(), 0);
        QCOMPARE(reader.inputName(), stored);
        QCOMPARE(AppProperties::appSettings().value(QStringLiteral("ltc/input-name")).toString(), stored);
        QCOMPARE(backend->openCalls(), opensBefore);

        // Binding again while shown lists the inputs at once, and once.
        page.setReader(&reader);
        // Still two rows, so the second binding replaced the list instead of adding to it, at the
        // cost of one more probe.
        QCOMPARE(combo->count(), 2);
        QCOMPARE(backend->initialiseCalls(), probesBefore + 2);

        // Picks whichever input is not selected, since setting the current index again would
        // signal no change. A row showing "Stage Box" moves to "Line In", the others to "Stage
        // Box".
        combo->setCurrentIndex(combo->findText(QStringLiteral("Stage Box")) == combo->currentIndex()
                                   ? combo->findText(QStringLiteral("Line In"))
                                   : combo->findText(QStringLiteral("Stage Box")));
        QCOMPARE(reader.inputName(), combo->currentText());
        QCOMPARE(inputSpy.count(), 1);
        QCOMPARE(reader.isReading(), active);
        // A reader that is on opens the new device once; one that is off only stores the name.
        QCOMPARE(backend->openCalls(), opensBefore + (active ? 1 : 0));

        // On the box itself: the laid-out check box is wider than its text.
        auto *box = child<QCheckBox>(page, "readCheckBox");
        QStyleOptionButton option;
        // Gives the style the widget's rectangle, state and direction, from which it works out the
        // indicator's place. The result is in the check box's own coordinates, which mouseClick
        // expects.
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
        // The click turns the stored state round, so the rows that start on cover switching off
        // and the last row covers switching on.
        QCOMPARE(reader.isActive(), !active);
        QCOMPARE(activeSpy.count(), 1);
        QCOMPARE(AppProperties::appSettings().value(QStringLiteral("ltc/input-active")).toBool(), !active);
    }

    void frameRateText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("25") << 3 << "25fps";
        QTest::newRow("29.97") << 4 << "29.97fps";
        QTest::newRow("23.98") << 1 << "23.98fps";
        QTest::newRow("none") << 0 << "0fps";
    }
    void frameRateText()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        LtcReader reader(0);
        LtcReaderWidget page;
        page.setReader(&reader);
        // Sets a type that no row uses, so the next call is a real change in every row, also for
        // type 0.
        reader.setTimeCodeType(TimeCode24);
        reader.setTimeCodeType(CommonTimeCodeType(type));
        QCOMPARE(child<QLabel>(page, "tcTypelabel")->text(), text);
    }

    // The read-outs of a steady 25 fps signal, its level and its stop; the
    // bound page is saved as a screenshot beside the test.
    void readOuts()
    {
        // The empty name makes the reader use the default device. It is on from its construction,
        // so the backend has a stream to push into.
        storeSettings(true, QString());
        LtcReader reader(0);
        LtcReaderWidget page;
        page.setReader(&reader);
        auto *info = child<QLabel>(page, "readInfoLabel");
        auto *time = child<QLabel>(page, "readerTimeCodeLabel");

        QVector<qint16> level(512, 0);
        level[10] = -1200;
        level[20] = 3400;
        // Exactly one buffer of samples, so the label shows the extremes of these values and no
        // later buffer replaces them.
        backend->push(level);
        QCOMPARE(child<QLabel>(page, "minMaxLevelLabel")->text(), QStringLiteral("-1200 / 3400"));

        LtcSignal signal(25);
        signal.setTimecode(10, 0, 0, 5);
        backend->push(signal.frames(150));
        QCOMPARE(child<QLabel>(page, "tcTypelabel")->text(), QStringLiteral("25fps"));
        // The 150 frames end with 10:00:06:04, and the last waits for audio after it, so frame 3
        // is shown. The type is detected at 10:00:02:00, which makes 10:00:02:01 the first step of
        // 960 ticks, the time kept in the info line.
        QCOMPARE(time->text(), QStringLiteral("10:00:06 03f"));
        // A steady signal changes neither delta nor rate after the first
        // step: the line keeps the time at which it was written.
        QCOMPARE(info->text(), QStringLiteral("960 / 10:00:02 01f x1"));

        // 30 buffers are more than the 20 the reader waits through before it sets the rate to 0.
        // The info line is then rewritten with delta 0 and the time at which the clock stopped.
        backend->push(LtcSignal::silence(30 * 512));
        QCOMPARE(info->text(), QStringLiteral("0 / 10:00:06 03f x0"));
        QCOMPARE(time->text(), QStringLiteral("10:00:06 03f"));

        // The read-outs above were updated while the page was hidden; only the input list needs
        // this call, so the screenshot has it filled.
        page.show();
        const QString shot =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ltcreaderwidget.png"));
        QVERIFY(page.grab().save(shot));
    }
};

QTEST_MAIN(LtcReaderWidgetTest)
#include "tst_ltcreaderwidget.moc"
