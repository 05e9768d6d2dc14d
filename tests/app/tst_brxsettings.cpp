// test-labels: gui
#include <QtTest>

#include <QTabWidget>
#include <QTemporaryDir>

#include "app/appdata.h"
#include "app/ui/brxsettings.h"
#include "comms/mediaserver.h"
#include "core/appproperties.h"
#include "core/ui/consolemappingwidget.h"
#include "framework/screenshot.h"
#include "show/access.h"
#include "show/logger.h"

namespace {
QStringList tabTitles(const BRXSettings &window)
{
    QStringList titles;
    for (int i = 0; i < window.tabWidget()->count(); ++i)
        titles << window.tabWidget()->tabText(i);
    return titles;
}
} // namespace

// The settings window's tab sets over the services each program's
// application data holds (the complete server set is shown by the core's
// own test, over a real back end). The intercom page is not part of these
// sets yet.
class BRXSettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_logs.isValid());
        Logger::Options options;
        options.dataFolder = m_logs.path();
        options.startTimers = false;
        m_properties.reset(new AppProperties);
        m_serverAccess.reset(new Access(m_properties.data(), false));
        m_logger.reset(new Logger(nullptr, m_properties.data(), nullptr, options));
        // Without an emitter setting neither sender sends anything.
        m_serverTracking.reset(new MediaServer(nullptr, false, nullptr));
        m_clientTracking.reset(new MediaServer(nullptr, true, nullptr));
    }

    void cleanup()
    {
        m_clientTracking.reset();
        m_serverTracking.reset();
        m_logger.reset();
        m_serverAccess.reset();
        m_properties.reset();
    }

    void serverSet()
    {
        AppData data(m_properties.data(), nullptr);
        data.init(m_serverTracking.data(), m_serverAccess.data(), m_logger.data(), nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr);
        BRXSettings window(&data, m_properties.data());
        QCOMPARE(tabTitles(window),
                 (QStringList{"App Properties", "User Access", "System Logs", "PosiStageNet (PSN)"}));
        // Every page is a child of the window.
        for (int i = 0; i < window.tabWidget()->count(); ++i)
            QVERIFY(window.isAncestorOf(window.tabWidget()->widget(i)));
    }

    void clientSet()
    {
        Access clientAccess(m_properties.data(), true);
        AppData data(&clientAccess);
        data.setMediaServer(m_clientTracking.data());
        BRXSettings window(&data, m_properties.data());
        QCOMPARE(tabTitles(window), (QStringList{"App Properties", "PosiStageNet (PSN)", "Radio Settings"}));
        window.resize(800, 700);
        QVERIFY(saveScreenshot(&window, "client_settings_window"));
    }

    // Both halves' services; the console setting is read when the window
    // is built, and a later change leaves the window as it is.
    void allInOneSetAndTheConsoleReadOnce()
    {
        Access clientAccess(m_properties.data(), true);
        AppData data(&clientAccess);
        data.init(m_serverTracking.data(), m_serverAccess.data(), m_logger.data(), nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr);
        m_properties->setConsoleActive(false);
        BRXSettings window(&data, m_properties.data());
        const QStringList built = tabTitles(window);
        QCOMPARE(built, (QStringList{"App Properties", "User Access", "System Logs", "PosiStageNet (PSN)",
                                     "Radio Settings"}));
        m_properties->setConsoleActive(true);
        QCoreApplication::processEvents();
        QCOMPARE(tabTitles(window), built);
    }

    // "KX-Desk", the console mapping page on the application's mapping,
    // sits between "App Properties" and "User Access" only while the console
    // is active when the window is built.
    void consoleDeskTab_data()
    {
        QTest::addColumn<bool>("consoleActive");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("console active")
            << true << QStringList{"App Properties",     "KX-Desk",       "User Access", "System Logs",
                                   "PosiStageNet (PSN)", "Radio Settings"};
        QTest::newRow("console off") << false
                                     << QStringList{"App Properties", "User Access", "System Logs",
                                                    "PosiStageNet (PSN)", "Radio Settings"};
    }

    void consoleDeskTab()
    {
        QFETCH(bool, consoleActive);
        QFETCH(QStringList, titles);
        Access clientAccess(m_properties.data(), true);
        AppData data(&clientAccess);
        QVERIFY(data.consoleMapping());
        data.init(m_serverTracking.data(), m_serverAccess.data(), m_logger.data(), nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr);
        m_properties->setConsoleActive(consoleActive);
        BRXSettings window(&data, m_properties.data());
        QCOMPARE(tabTitles(window), titles);
        auto *page = window.findChild<ConsoleMappingWidget *>();
        QCOMPARE(page != nullptr, consoleActive);
        if (page) {
            QCOMPARE(window.tabWidget()->widget(1), page);
            QVERIFY(window.isAncestorOf(page));
            window.resize(800, 700);
            window.tabWidget()->setCurrentIndex(1);
            QVERIFY(saveScreenshot(&window, "settings_window_kx_desk"));
        }
    }

    // The server's application data builds no desk and no mapping.
    void serverBuildsNoDesk()
    {
        AppData data(m_properties.data(), nullptr);
        QVERIFY(!data.labJack());
        QVERIFY(!data.consoleMapping());
        m_properties->setConsoleActive(true);
        BRXSettings window(&data, m_properties.data());
        QVERIFY(!tabTitles(window).contains("KX-Desk"));
    }

private:
    QTemporaryDir m_logs;
    QScopedPointer<AppProperties> m_properties;
    QScopedPointer<Access> m_serverAccess;
    QScopedPointer<Logger> m_logger;
    QScopedPointer<MediaServer> m_serverTracking;
    QScopedPointer<MediaServer> m_clientTracking;
};

QTEST_MAIN(BRXSettingsTest)
#include "tst_brxsettings.moc"
