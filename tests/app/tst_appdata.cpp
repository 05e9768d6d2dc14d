#include <QtTest>

#include "app/appdata.h"
#include "comms/radioclient.h"
#include "core/appproperties.h"
#include "core/consolemapping.h"
#include "core/labjack.h"
#include "motion/library/library.h"
#include "show/access.h"

// What each build of the application data holds of its own.
class AppDataTest : public QObject
{
    Q_OBJECT
private slots:
    void serverBuildHoldsNothing()
    {
        AppProperties properties;
        AppData data(&properties, nullptr);
        QCOMPARE(data.appProperties(), &properties);
        QVERIFY(!data.library());
        QVERIFY(!data.access());
        QVERIFY(!data.labJack());
        QVERIFY(!data.consoleMapping());
        QVERIFY(data.children().isEmpty());
    }

    void frontEndBuildOwnsLibraryAndClientAccess()
    {
        AppProperties properties;
        QPointer<Library> library;
        QPointer<Access> access;
        {
            QObject holder;
            auto *data = new AppData(&properties, AppData::FrontEnd, &holder);
            library = data->library();
            access = data->access();
            QVERIFY(library);
            QVERIFY(access);
            QVERIFY(access->isClient());
            QCOMPARE(library->parent(), data);
            QCOMPARE(access->parent(), data);
            // Created in this order, so destroyed in it too.
            QCOMPARE(data->children().indexOf(library), 0);
            QCOMPARE(data->children().indexOf(data->labJack()), 1);
            QCOMPARE(data->children().indexOf(data->consoleMapping()), 2);
            QCOMPARE(data->children().indexOf(access), 3);
            QCOMPARE(data->children().indexOf(data->radioClient()), 4);
            // No desk driver here; the intercom is off until enabled.
            QCOMPARE(data->labJack()->status, LabJackNoDriver);
            QVERIFY(!data->radioClient()->isEnabled());
            QVERIFY(data->radioClient()->isMuted());
            QVERIFY(library->libsOfType(OneLib::ShowLib).isEmpty());
            // The back-end services stay unset until init.
            QVERIFY(!data->serverAccess);
            QVERIFY(!data->logger());
        }
        QVERIFY(!library);
        QVERIFY(!access);
    }

    // The test build: a library of its own beside an access it does not own.
    void testBuildKeepsCallersAccess()
    {
        QPointer<Access> access = new Access(nullptr, true);
        {
            AppData data(access.data());
            QCOMPARE(data.access(), access.data());
            QVERIFY(data.library());
            QCOMPARE(data.library()->parent(), &data);
            QVERIFY(data.consoleMapping());
            QCOMPARE(data.consoleMapping()->parent(), &data);
        }
        QVERIFY(access);
        delete access.data();
    }
};

QTEST_GUILESS_MAIN(AppDataTest)
#include "tst_appdata.moc"
