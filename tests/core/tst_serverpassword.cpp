/*
 * Drives AppProperties against the real user-scope settings entry and looks at the stored text
 * from outside through rawSettings(). The entry can hold a "dp1:" value that reads back as the
 * password, a "b2:" salted digest that can only be compared, or plain text that is converted. The
 * entry outlives a test, so each test writes its own starting value before checking anything.
 * Reading through a second AppProperties object shows that a result comes from storage and not
 * from the first object's memory.
 */
#include <QtTest>

#include "core/appproperties.h"
#include "core/systemconfig.h"

#include <QSettings>

#include <sodium.h>

namespace {
// Hashes the UTF-8 password with the salt as the key of crypto_generichash(). The caller sizes
// `digest` beforehand, since its size sets the output length: 32 bytes give a 32-byte digest.
bool digestOf(const QByteArray &salt, const QString &password, QByteArray *digest)
{
    const QByteArray text = password.toUtf8();
    return crypto_generichash(reinterpret_cast<unsigned char *>(digest->data()), size_t(digest->size()),
                              reinterpret_cast<const unsigned char *>(text.constData()), size_t(text.size()),
                              reinterpret_cast<const unsigned char *>(salt.constData()),
                              size_t(salt.size())) == 0;
}

// QSettings cannot be copied, so returning it by value relies on the object being built directly
// in the caller. Objects on the same file within one process share their values, so a write here
// is visible to AppProperties at once.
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
        QVERIFY(stored.startsWith("dp1:"));
        QVERIFY(!stored.contains("Stage-Door"));
        QCOMPARE(settings.appPass(), QString("Stage-Door 7"));
        // The key file beside the settings is the user's alone.
        const QFileInfo key(QFileInfo(rawSettings().fileName()).absolutePath() + "/tarvel-protection.key");
        QVERIFY(key.exists());
        // Qt reports the current user's rights beside the owner's, so owner read and write shows
        // as four flags. Comparing the whole set also rules out any right for group or others.
        QCOMPARE(key.permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        // A fresh nonce: the same password stores differently each time.
        settings.setAppPass("Stage-Door 7");
        QVERIFY(rawSettings().value("appsettings/app-pass").toString() != stored);
    }

    void clearTextFromAnOlderVersionIsConverted()
    {
        rawSettings().setValue("appsettings/app-pass", "old-secret");
        AppProperties settings;
        // The check follows both construction and a match, so it does not fix which of the two
        // converts the entry.
        QVERIFY(settings.appPassMatches("old-secret"));
        QVERIFY(!rawSettings().value("appsettings/app-pass").toString().contains("old-secret"));
    }

    void digestOfAnEarlierVersionStillGuardsTheServer()
    {
        // "Stage-Door 7" under a 32-byte salt of 0x01, as an earlier version stored it.
        AppProperties writer;
        writer.setAppPass("placeholder");
        const QByteArray salt(32, '\x01');
        QByteArray digest(32, 0);
        QVERIFY(digestOf(salt, "Stage-Door 7", &digest));
        rawSettings().setValue("appsettings/app-pass", "b2:" + salt.toBase64() + ":" + digest.toBase64());
        AppProperties settings;
        QVERIFY(settings.requiresAppPass());
        QVERIFY(settings.appPassMatches("Stage-Door 7"));
        QVERIFY(!settings.appPassMatches(""));
        // A digest cannot be turned back into the password, so appPass() is empty although a
        // password is required. Callers must not take an empty appPass() to mean that none is set.
        QVERIFY(settings.appPass().isEmpty());
        settings.setAppPass("new");
        QVERIFY(AppProperties().appPassMatches("new"));
    }

    void unreadableValueLetsNobodyIn()
    {
        rawSettings().setValue("appsettings/app-pass", "dp1:AAAA");
        AppProperties settings;
        // A damaged value still counts as a set password. Treating it as absent would open the
        // server, and treating it as plain text would accept the stored characters.
        QVERIFY(settings.requiresAppPass());
        QVERIFY(!settings.appPassMatches(""));
        QVERIFY(!settings.appPassMatches("AAAA"));
    }

    void emptyRemovesTheRequirement()
    {
        AppProperties settings;
        settings.setAppPass("x");
        settings.setAppPass(QString());
        QVERIFY(!settings.requiresAppPass());
        // Without a password nothing matches, not even the empty string, so a caller has to ask
        // requiresAppPass() first.
        QVERIFY(!settings.appPassMatches(QString()));
        QVERIFY(!AppProperties().requiresAppPass());
    }
};

QTEST_GUILESS_MAIN(ServerPasswordTest)
#include "tst_serverpassword.moc"
