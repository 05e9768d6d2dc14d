// test-labels: integration gui slow
// test-timeout: 300
// test-libs: tarvel_app
#include <QtTest>

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "framework/fakeiodevice.h"
#include "framework/loggedinclient.h"
#include "framework/showbackendprocess.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "logic/action.h"
#include "logic/button.h"
#include "logic/indicator.h"
#include "logic/keypad.h"
#include "logic/paneldisplay.h"
#include "logic/rules.h"
#include "logic/ui/actionsetup.h"
#include "logic/ui/buttonsetup.h"
#include "logic/ui/indicatorsetup.h"
#include "logic/ui/iosettings.h"
#include "logic/ui/iosetup.h"
#include "logic/ui/iotable.h"
#include "logic/ui/setuptable.h"
#include "motion/items.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {
// Starts the back end as a separate process on loopback and logs in a designer, who prepares one
// IO, action, indicator and button and then stays connected as an independent observer. An
// operator and then a programmer log in as further stations and click through the real setup
// windows. Each click becomes a request over the link, so results are awaited in the stations'
// mirrors, and refusals are counted in the log files the back end writes to its data folder. The
// programmer's round ends by pointing the designer's IO at a fake device, so it has to come last.
constexpr int kIoLinkWait = 30000; // ms; generous bound on a loaded machine
const QHostAddress kIoLinkBackEnd(QStringLiteral("127.0.46.10"));
const QString kIoLinkDevice(QStringLiteral("127.0.46.20"));

// Every line of the back end's command logs under its data folder.
QStringList ioLinkLogLines(const QString &dataFolder)
{
    // Files are read afresh on each call, so a caller can poll while the back end is still
    // writing. A log that cannot be opened is skipped, and a missing folder gives an empty list.
    QStringList lines;
    const QDir logs(dataFolder + QStringLiteral("/logs"));
    for (const QString &name : logs.entryList({QStringLiteral("BRX_command_log_*.csv")}, QDir::Files)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return lines;
}

int ioLinkBlocked(const QString &dataFolder, const QString &user)
{
    // Each matching line adds 1, however often the text occurs in it. The user name must stand
    // directly before the marker, which keeps one user's refusals out of another's count.
    int count = 0;
    for (const QString &line : ioLinkLogLines(dataFolder))
        count += line.contains(user + QStringLiteral(" ***BLOCKED***"));
    return count;
}
} // namespace

// The setup windows and the IO editor over the real show link, the back
// end in a process of its own: the level disables no control; the show
// server refuses an operator's Add and Remove (logged, nothing changes),
// a programmer's act, and a programmer's library entry of another protocol
// ends with the back end polling the entry's device.
class IOSetupLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnv::keepThreadMessagesOutOfTestLog(); }

    void accessOverTheRealLink()
    {
        // Declared before the back end, so it is destroyed after it and the folder outlasts the
        // process that logs there.
        QTemporaryDir data;
        AppProperties settings;
        ShowBackEndProcess backEnd;
        QVERIFY(backEnd.start(kIoLinkBackEnd, 1, {"--data", data.path()}));
        FakeIoDevice device(kIoLinkDevice);
        QVERIFY(device.start());

        // A designer switches the logic module on and adds an IO on loopback.
        LoggedInClient designer(&settings, backEnd.address(), backEnd.port(), "designer");
        // The access level arrives over the link after login. Requests sent before it is known
        // could be judged at the wrong level.
        QTRY_COMPARE_WITH_TIMEOUT(designer.access->accessType(), Access::Designer, kIoLinkWait);
        designer.mirror->showSettings()->setLogicModule(true, true);
        QTRY_VERIFY_WITH_TIMEOUT(designer.mirror->showSettings()->logicModule(), kIoLinkWait);
        designer.items()->addIo(true);
        QTRY_COMPARE_WITH_TIMEOUT(designer.items()->ios()->size(), 1, kIoLinkWait);
        // This pointer is used until the end of the test. It stays valid because the operator's
        // removal is refused and the programmer removes only the second IO.
        IO *designerIo = designer.items()->ios()->first();
        // Nothing in this test listens on this address, so the fake device can receive traffic
        // only after the library entry has been applied.
        designerIo->setInformation(IO::ColIp, QStringLiteral("127.0.46.30"), true);
        QTRY_COMPARE_WITH_TIMEOUT(designerIo->getInformation(IO::ColIp).toString(),
                                  QStringLiteral("127.0.46.30"), kIoLinkWait);

        designer.mirror->rules()->newAction(true);
        designer.mirror->panelDisplay()->newIndicator(true);
        designer.mirror->keypad()->newButton(true);
        // Actions, indicators and buttons in that order, so one comparison covers all three lists
        // of a mirror.
        const auto logicCounts = [](ShowData *show) {
            return QList<int>{show->rules()->getActions().size(),
                              show->panelDisplay()->getIndicators().size(),
                              show->keypad()->getButtons().size()};
        };
        QTRY_COMPARE_WITH_TIMEOUT(logicCounts(designer.mirror.get()), (QList<int>{1, 1, 1}), kIoLinkWait);

        for (const QString &user : {QStringLiteral("operator"), QStringLiteral("programmer")}) {
            const bool refused = user == QLatin1String("operator");
            LoggedInClient station(&settings, backEnd.address(), backEnd.port(), user);
            // Both conditions are needed: the level shows that the login is through, the single IO
            // that the show's items have reached this station before the setup window is built on
            // them.
            QTRY_VERIFY_WITH_TIMEOUT(station.access->accessType() != Access::NoAccess &&
                                         station.items()->ios()->size() == 1,
                                     kIoLinkWait);
            IOSetup setup;
            setup.setItems(station.items(), 0);
            setup.show();
            // The level disables no control.
            for (QPushButton *button : setup.findChildren<QPushButton *>())
                QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
            QVERIFY(setup.table()->isEnabled());

            // The action, indicator and button windows: Add, then Remove of
            // the last row.
            QTRY_COMPARE_WITH_TIMEOUT(logicCounts(station.mirror.get()), (QList<int>{1, 1, 1}), kIoLinkWait);
            ActionSetup actions(station.mirror->rules());
            IndicatorSetup indicators;
            indicators.setPanelDisplay(station.mirror->panelDisplay());
            ButtonSetup buttons(station.mirror->keypad());
            // The text completes the object names of the buttons: "Action" gives "addAction" and
            // "removeAction".
            const QList<QPair<QWidget *, QString>> windows{
                {&actions, "Action"}, {&indicators, "Indicator"}, {&buttons, "Button"}};
            for (const auto &window : windows) {
                for (QPushButton *button : window.first->findChildren<QPushButton *>())
                    QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
                // The log keeps growing across the windows, so each one starts from its own
                // baseline. For the operator this is 0, then 2, then 4, leaving 6 after the third
                // window.
                const int blocked = ioLinkBlocked(data.path(), user);
                window.first->findChild<QPushButton *>("add" + window.second)->click();
                auto *table = window.first->findChild<SetupTable *>();
                if (refused) {
                    QTRY_COMPARE_WITH_TIMEOUT(ioLinkBlocked(data.path(), user), blocked + 1, kIoLinkWait);
                    // Remove works on the selected row. Without a selection there might be no
                    // request to refuse, and the count would never reach the second step.
                    table->selectRow(0);
                    window.first->findChild<QPushButton *>("remove" + window.second)->click();
                    QTRY_COMPARE_WITH_TIMEOUT(ioLinkBlocked(data.path(), user), blocked + 2, kIoLinkWait);
                    QCOMPARE(table->rowCount(), 1);
                } else {
                    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, kIoLinkWait);
                    // Clearing first leaves the new row as the whole selection, so the designer's
                    // own entry in row 0 survives for the final count.
                    table->clearSelection();
                    table->selectRow(1);
                    window.first->findChild<QPushButton *>("remove" + window.second)->click();
                    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, kIoLinkWait);
                }
            }
            // A wrong change could still be on its way to the designer's mirror. An immediate
            // comparison with the expected counts would pass too early.
            QTest::qWait(300);
            QCOMPARE(logicCounts(designer.mirror.get()), (QList<int>{1, 1, 1}));

            setup.findChild<QPushButton *>("addIO")->click();
            if (refused) {
                // Six refusals come from the three windows, two each. This Add is the seventh and
                // the Remove below the eighth.
                QTRY_COMPARE_WITH_TIMEOUT(ioLinkBlocked(data.path(), user), 7, kIoLinkWait);
                setup.table()->selectRow(0);
                setup.findChild<QPushButton *>("removeIO")->click();
                QTRY_COMPARE_WITH_TIMEOUT(ioLinkBlocked(data.path(), user), 8, kIoLinkWait);
                QTest::qWait(500);
                QCOMPARE(designer.items()->ios()->size(), 1);
                QCOMPARE(station.items()->ios()->size(), 1);
                QCOMPARE(setup.table()->rowCount(), 1);
                continue;
            }
            // The designer's mirror and the station's table are updated separately, so each is
            // awaited. The second wait also makes index 1 valid below.
            QTRY_COMPARE_WITH_TIMEOUT(designer.items()->ios()->size(), 2, kIoLinkWait);
            QTRY_COMPARE_WITH_TIMEOUT(setup.table()->rowCount(), 2, kIoLinkWait);
            IO *added = station.items()->ios()->at(1);
            added->setInformation(IO::ColIp, QStringLiteral("127.0.46.31"), true);
            setup.table()->clearSelection();
            setup.table()->selectRow(1);
            setup.findChild<QPushButton *>("removeIO")->click();
            QTRY_COMPARE_WITH_TIMEOUT(designer.items()->ios()->size(), 1, kIoLinkWait);
            QTRY_COMPARE_WITH_TIMEOUT(setup.table()->rowCount(), 1, kIoLinkWait);
            // Covers the whole round: the three windows' requests as well as adding, addressing
            // and removing the IO.
            QCOMPARE(ioLinkBlocked(data.path(), user), 0);

            // A library entry of another protocol on the fake device: the
            // back end ends polling it.
            Library library;
            // The cast holds because the library was asked for exactly this entry type.
            auto *entry = static_cast<IOLib *>(library.createOneLib(OneLib::IOLib));
            entry->setName(QStringLiteral("Fake unit"));
            // Settings 0, 1 and 2 surface below as the IO's address, port and protocol.
            entry->setSetting(0, kIoLinkDevice);
            entry->setSetting(1, device.port());
            entry->setSetting(2, QStringLiteral("modbus-ct"));
            auto *datablock = new IOCommon::Datablock;
            // One cell is enough to poll, and its uuid is compared after the entry has been
            // applied.
            datablock->cells << new IOCommon::Cell;
            entry->appendDatablock(datablock);
            IOSettings editor(&library);
            editor.setIO(station.items()->ios()->first());
            // The new entry is at index 1, not 0. No further click follows, so the change of index
            // alone must apply it.
            editor.findChild<QComboBox *>("librarySelect")->setCurrentIndex(1);
            // Checked on the designer's copy, which proves that the change went through the back
            // end and not just into the station's mirror. The values may arrive one by one, so all
            // are awaited together.
            QTRY_VERIFY_WITH_TIMEOUT(designerIo->getInformation(IO::ColIp).toString() == kIoLinkDevice &&
                                         designerIo->getInformation(IO::ColPort).toInt() == device.port() &&
                                         designerIo->protocol() == IOCommon::ModbusControlTechniques &&
                                         designerIo->getDatablocks().size() == 1,
                                     kIoLinkWait);
            // The IO keeps the uuid of the library's cell instead of getting a fresh one.
            QCOMPARE(designerIo->getCells(designerIo->getDatablocks().first()),
                     QList<QUuid>{datablock->cells.first()->uuid});
            // Received traffic shows that the back end contacts the device; the status below shows
            // that the outcome also travels back to the designer.
            QTRY_VERIFY_WITH_TIMEOUT(!device.received().isEmpty(), kIoLinkWait);
            QTRY_COMPARE_WITH_TIMEOUT(designerIo->statusText(), QStringLiteral("CONNECTED"), kIoLinkWait);
        }
    }
};

// The setup windows are widgets, so the test needs the full application object this macro creates.
QTEST_MAIN(IOSetupLinkTest)
#include "tst_iosetuplink.moc"
