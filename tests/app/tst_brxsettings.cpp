// test-labels: gui
#include <QtTest>

#include <QTemporaryDir>

#include "app/appdata.h"
#include "app/ui/brxsettings.h"
#include "core/appproperties.h"
#include "screenshot.h"
#include "show/access.h"
#include "show/logger.h"

// The server program's settings window over the services it is given.
class BRXSettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void serverTabsInOrder()
    {
        QTemporaryDir logs;
        QVERIFY(logs.isValid());
        AppProperties properties;
        Access access(&properties, false);
        Logger::Options options;
        options.dataFolder = logs.path();
        options.startTimers = false;
        Logger logger(nullptr, &properties, nullptr, options);
        AppData data(&properties, nullptr);
        data.init(nullptr, &access, &logger, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

        BRXSettings window(&data, &properties);
        QStringList titles;
        for (int i = 0; i < window.count(); ++i)
            titles << window.tabText(i);
        QCOMPARE(titles, (QStringList{"App Properties", "User Access", "System Logs"}));
        window.resize(800, 700);
        QVERIFY(saveScreenshot(&window, "server_settings_window"));
    }
};

QTEST_MAIN(BRXSettingsTest)
#include "tst_brxsettings.moc"
