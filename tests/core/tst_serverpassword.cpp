#include <QtTest>

#include "core/appproperties.h"
#include "core/systemconfig.h"

#include <QSettings>

namespace {
QSettings rawSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, SystemConfig::organisationName(),
                     SystemConfig::applicationName());
}
} // namespace

// The show server's password as the application settings keep it.
class ServerPasswordTest : public QObject
{
    Q_OBJECT
private slots:
    void matchesOnlyTheExactPassword_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("matches");
        QTest::newRow("exact") << "Stage-Door 7" << true;
        QTest::newRow("case") << "stage-door 7" << false;
        QTest::newRow("prefix") << "Stage-Door" << false;
        QTest::newRow("longer") << "Stage-Door 77" << false;
        QTest::newRow("empty") << "" << false;
    }
    void matchesOnlyTheExactPassword()
    {
        QFETCH(QString, given);
        QFETCH(bool, matches);
        AppProperties settings;
        settings.setAppPass("Stage-Door 7");
        QVERIFY(settings.requiresAppPass());
        QCOMPARE(settings.appPassMatches(given), matches);
        // A new settings object reads the same password back.
        AppProperties reread;
        QCOMPARE(reread.appPassMatches(given), matches);
    }

    void neverStoredInTheClear()
    {
        AppProperties settings;
        settings.setAppPass("Stage-Door 7");
        const QString stored = rawSettings().value("appsettings/app-pass").toString();
        QVERIFY(stored.startsWith("b2:"));
        QVERIFY(!stored.contains("Stage-Door"));
        // Salted: the same password stores differently each time.
        settings.setAppPass("Stage-Door 7");
        QVERIFY(rawSettings().value("appsettings/app-pass").toString() != stored);
    }

    void clearTextFromAnOlderVersionIsConverted()
    {
        rawSettings().setValue("appsettings/app-pass", "old-secret");
        AppProperties settings;
        QVERIFY(settings.appPassMatches("old-secret"));
        QVERIFY(!rawSettings().value("appsettings/app-pass").toString().contains("old-secret"));
    }

    void emptyRemovesTheRequirement()
    {
        AppProperties settings;
        settings.setAppPass("x");
        settings.setAppPass(QString());
        QVERIFY(!settings.requiresAppPass());
        QVERIFY(!settings.appPassMatches(QString()));
        QVERIFY(!AppProperties().requiresAppPass());
    }
};

QTEST_GUILESS_MAIN(ServerPasswordTest)
#include "tst_serverpassword.moc"
