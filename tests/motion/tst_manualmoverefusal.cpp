// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_app
#include "core/appproperties.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/testenv.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/motioncontrol.h"
#include "motion/ui/constructtable.h"
#include "motion/ui/devicetable.h"
#include "motion/ui/manualcontrol.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
constexpr int kWait = 30000;                   // ms; generous bound on a loaded machine
// 86,400,000 ms, which still fits an int.
constexpr int kNeverStarts = 24 * 3600 * 1000; // ms: an engine start delay no test outlives

// Clicks the centre of a cell. The mouse events go to the viewport because that is the widget that
// receives them, and visualRect() is in its coordinates. Scrolling comes first, since the
// rectangle of a cell out of view lies outside the viewport. The cell must have an item.
void clickCell(QTableWidget *table, int row, int column)
{
    table->scrollToItem(table->item(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(table->model()->index(row, column)).center());
}
} // namespace

// The 3D demo on a back end whose motion engine has not started yet, its
// hoists simulated (no drive link), and a rigger's front end over the show
// link: a move from "Device Setup" (Hoist 3) or "Object Setup" (the Z cell
// of "Box Load") is refused by the back end, and the window says why in its
// notice line.
class ManualMoveRefusalTest : public QObject
{
    Q_OBJECT

    const QHostAddress m_address{QStringLiteral("127.0.58.30")};
    // The back end works in this directory, so it is declared before m_worker and outlives it.
    QTemporaryDir m_dir;
    // m_front holds a pointer to these settings, which therefore also have to be declared before
    // it.
    AppProperties m_settings;
    std::unique_ptr<WorkerBackEnd> m_worker;
    std::unique_ptr<LoggedInClient> m_front;

    // The front end's own copy of the show, filled over the link. It can be used only after
    // initTestCase() has created m_front.
    Items *items() const { return m_front->items(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set before the back end exists, so that its engine is still waiting to start while both
        // rows run.
        Engine::setStartDelayForTests(kNeverStarts);
        // Only the simulator is filled in; the other drivers keep their defaults. The factory is
        // static and applies to each device created after this point.
        Device::setDriverFactory([](Device *device) {
            Device::Drivers drivers;
            drivers.simulator = new MotionControl(device->uuid(), device);
            return drivers;
        });
        QFile file(qEnvironmentVariable("TARVEL_SOURCE_DIR") + QStringLiteral("/resources/demo/demo3d.kx"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject show = QJsonDocument::fromJson(file.readAll()).object();
        QVERIFY(!show.isEmpty());
        const quint16 port = TestEnv::freeTcpPort(m_address);
        m_worker.reset(new WorkerBackEnd(0, m_dir.path(),
                                         loopbackServerOptions(m_address, port, m_dir.filePath("backups"))));
        // The show is loaded before start(), and the client is created after both, so the front
        // end connects to a back end that already has its show.
        m_worker->run([&] { m_worker->backEnd()->show()->applyNewShow(QJsonObject{{"show", show}}); });
        m_worker->start();
        m_front.reset(new LoggedInClient(&m_settings, m_address, port, QStringLiteral("rigger")));
        // The devices, the constructs and the access level arrive over the link some time after
        // the connection. Without these waits the rows could start with empty tables or without
        // the rigger's rights.
        QTRY_VERIFY_WITH_TIMEOUT(items()->devices()->size() == 4 && items()->constructs()->size() == 4,
                                 60000);
        QTRY_COMPARE_WITH_TIMEOUT(m_front->access->accessType(), Access::Rigger, kWait);
    }
    void cleanupTestCase()
    {
        // The client goes first, while its server still exists. The factory is reset last, after
        // the back end and its devices are gone.
        m_front.reset();
        m_worker.reset();
        Device::setDriverFactory(nullptr);
    }

    void refusedMoveSaysWhy_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("Device Setup") << int(ManualControl::Devices);
        QTest::newRow("Object Setup") << int(ManualControl::Constructs);
    }
    // Picks an item in the table, enters a target, presses the move button and waits for the back
    // end's refusal to show in the window. Both rows share the steps after the selection.
    void refusedMoveSaysWhy()
    {
        QFETCH(int, kind);
        ManualControl setup(kind, nullptr, false, nullptr, items());
        setup.resize(1700, 700);
        setup.show();
        // The clicks below depend on cell positions, so the window has to be laid out and on
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&setup, 10000));
        if (kind == ManualControl::Devices) {
            DeviceTable *table = setup.deviceTable();
            QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 4, kWait);
            // rowOf() finds the row of the device, as the order of the table need not be that of
            // the list.
            clickCell(table, table->rowOf(items()->devices()->at(2)), 0);
        } else {
            ConstructTable *table = setup.constructTable();
            QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 4, kWait);
            Construct *box = nullptr;
            // Looks the construct up by its name, which is setting 0, so the test does not depend
            // on the order of the constructs in the show.
            for (Construct *construct : *items()->constructs()) {
                if (construct->getSetting(0).toString() == QLatin1String("Box Load"))
                    box = construct;
            }
            QVERIFY(box);
            // A hidden column has no rectangle to click, so the click has to wait until the Z
            // column is shown.
            QTRY_VERIFY_WITH_TIMEOUT(!table->isColumnHidden(3), kWait);
            clickCell(table, table->rowOf(box), 3); // Z
        }
        setup.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
        // The target is well away from where the hoist stands, so a move carried out by mistake
        // would be seen in the position check at the end.
        setup.findChild<QLineEdit *>(QStringLiteral("positionEdit"))->setText(QStringLiteral("1000"));
        QTest::mouseClick(setup.findChild<QPushButton *>(QStringLiteral("moveToPositionButton")),
                          Qt::LeftButton);
        // The answer has to come back from the back end, hence the wait. Only the start of the
        // text is compared, so more words may follow the reason.
        QTRY_VERIFY_WITH_TIMEOUT(
            setup.notice().startsWith(QLatin1String("Motion refused: the motion engine is not running yet")),
            kWait);
        // Checked after the refusal has arrived, so the back end has already dealt with the
        // request. It is Hoist 3 that is read in both rows.
        QVERIFY(qAbs(items()->devices()->at(2)->position()) < 1);
    }
};

QTEST_MAIN(ManualMoveRefusalTest)
#include "tst_manualmoverefusal.moc"
