// test-labels: gui
// test-libs: tarvel_app
#include <QtTest>

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "comms/ui/connectionwindow.h"
#include "core/appproperties.h"
#include "framework/testenv.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QUdpSocket>

namespace {
// The address stored before the window exists. Tests compare the stored setting with it to show
// that an action left it alone.
const QString kStartAddress = "127.0.15.20";
}

class ConnectionWindowTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so none sees settings or box entries left
    // by another. Creation follows the dependencies: later constructors take raw pointers to
    // earlier objects.
    void init()
    {
        m_settings.reset(new AppProperties);
        m_settings->setLinkIp(kStartAddress);
        m_access.reset(new Access(m_settings.get(), true));
        m_appData.reset(new AppData(m_access.get()));
        m_mirror.reset(new ShowData(ShowData::FrontEnd, m_settings->appId()));
        m_announcePort = TestEnv::freeUdpPort(QHostAddress("127.0.15.21"));
        ClientBRX::Options options;
        options.allInOne = false;
        options.port = 9; // nothing listens: the link keeps retrying
        options.announceBindAddress = QHostAddress("127.0.15.21");
        options.announcePort = m_announcePort;
        options.listPeriodMs = 200;
        m_link.reset(new ClientBRX(m_mirror.get(), m_settings.get(), m_appData.get(), nullptr, options));
        SystemConfig config;
        // Only two hosts are given, so the third fixed entry has no address, which
        // choosingAServerStoresAndReconnects relies on.
        QVERIFY(
            config.applyJson(R"({"cloud-host-1": "127.0.15.31", "cloud-host-2": "127.0.15.32"})", "test"));
        m_window.reset(new ConnectionWindow(m_link.get(), m_settings.get(), config));
        // findChild gives null when no child has this type and object name. The window owns both
        // widgets, so the pointers are valid only until cleanup resets it.
        m_box = m_window->findChild<QComboBox *>("serverSelectBox");
        m_field = m_window->findChild<QLineEdit *>("hoistIpEdit");
        QVERIFY(m_box && m_field);
    }
    void cleanup()
    {
        // Reverse order of creation: the window goes before the link and settings it was given as
        // raw pointers, and the link before the mirror and app data.
        m_window.reset();
        m_link.reset();
        m_mirror.reset();
        m_appData.reset();
        m_access.reset();
        m_settings.reset();
    }

    void showsFixedEntriesAndStatus()
    {
        QCOMPARE(m_window->windowTitle(), QString("Connection to the Server"));
        QCOMPARE(m_box->count(), 3);
        QCOMPARE(m_box->itemText(0), QString("Jupiter (FRA)"));
        QCOMPARE(m_box->itemText(1), QString("Mars (AMS)"));
        QCOMPARE(m_box->itemText(2), QString("Saturn (LON)"));
        QCOMPARE(m_box->itemData(1).toString(), QString("127.0.15.32"));
        QCOMPARE(m_window->findChild<QLabel *>("statusIndicatorLabel")->text(), QString("Disconnected"));
        QCOMPARE(m_window->size(), QSize(397, 282));

        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const QString shot = QCoreApplication::applicationDirPath() + "/connectionwindow.png";
        QVERIFY(m_window->grab().save(shot));
        QVERIFY(QFileInfo(shot).size() > 0);
    }

    void choosingAServerStoresAndReconnects()
    {
        // setCurrentIndex emits currentIndexChanged but not activated, so the window has to react
        // to the index change itself, not only to a user's click.
        m_box->setCurrentIndex(1);
        QCOMPARE(m_field->text(), QString("127.0.15.32"));
        QCOMPARE(m_settings->linkIp(), QString("127.0.15.32"));
        QCOMPARE(m_link->serverAddress(), QString("127.0.15.32"));

        // A cloud entry without a host does nothing.
        m_box->setCurrentIndex(2);
        QCOMPARE(m_settings->linkIp(), QString("127.0.15.32"));
        QCOMPARE(m_field->text(), QString("127.0.15.32"));
    }

    void addressFieldReconnectsOnlyOnAChange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("changed") << "127.0.15.40"
                                 << "127.0.15.40";
        QTest::newRow("unchanged") << kStartAddress << kStartAddress;
        // An emptied field must not overwrite the stored address.
        QTest::newRow("empty") << "" << kStartAddress;
    }
    void addressFieldReconnectsOnlyOnAChange()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        m_field->setText(text);
        // setText does not emit editingFinished, so the end of typing is signalled by hand.
        emit m_field->editingFinished();
        QCOMPARE(m_settings->linkIp(), stored);
    }

    void refillingKeepsTheChosenServerAndNeverConnects()
    {
        QUdpSocket announcer;
        QVERIFY(announcer.bind(QHostAddress("127.0.15.22"), 0));
        // The announcer's own address goes into the field before its entry exists. Without
        // editingFinished it is not stored, so the settings still hold kStartAddress when the
        // refill comes.
        m_field->setText("127.0.15.22");
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            announcer.writeDatagram("OSTRIK|Stage Right", QHostAddress("127.0.15.21"), m_announcePort);
        });
        // Sending repeats because the entry must stay listed during the checks. The timer fires
        // only while the event loop runs, which the QTRY macro below takes care of.
        timer.start(50);
        QTRY_COMPARE_WITH_TIMEOUT(m_box->count(), 4, 15000);
        QCOMPARE(m_box->itemText(3), QString("Stage Right"));
        QCOMPARE(m_box->currentIndex(), 3);
        // The refill selected an item but chose nothing.
        QCOMPARE(m_settings->linkIp(), kStartAddress);

        // The server goes quiet: the first fixed entry is selected, still
        // without connecting anywhere.
        timer.stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_box->count(), 3, 15000);
        // The selection moves from 3 to 0, and entry 0 does carry a host. An unchanged setting
        // therefore shows that a refill's index change is not taken as a choice.
        QCOMPARE(m_box->currentIndex(), 0);
        QCOMPARE(m_settings->linkIp(), kStartAddress);
    }

private:
    std::unique_ptr<AppProperties> m_settings;
    std::unique_ptr<Access> m_access;
    std::unique_ptr<AppData> m_appData;
    std::unique_ptr<ShowData> m_mirror;
    std::unique_ptr<ClientBRX> m_link;
    std::unique_ptr<ConnectionWindow> m_window;
    QComboBox *m_box = nullptr;
    QLineEdit *m_field = nullptr;
    quint16 m_announcePort = 0;
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(ConnectionWindowTest)
#include "tst_connectionwindow.moc"
