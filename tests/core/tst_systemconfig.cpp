#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/systemconfig.h"
#include "core/utils.h"

namespace {
bool isLowerHex(const QByteArray &text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}
} // namespace

class SystemConfigTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QFile::remove(SystemConfig::overridePath()); }

    void deliveredValues()
    {
        const SystemConfig config;
        QCOMPARE(config.publicKeyHex().size(), 64);
        QCOMPARE(config.secretKeyHex().size(), 128);
        QVERIFY(isLowerHex(config.publicKeyHex()));
        QVERIFY(isLowerHex(config.secretKeyHex()));
        QCOMPARE(config.adminPassword().size(), 65);
        QVERIFY(isLowerHex(config.adminPassword().toLatin1()));
        QCOMPARE(config.logServerHost(), QStringLiteral("127.0.0.1"));
        QVERIFY(config.accountServiceUrl().isValid());

        // The pair belongs together: what one program signs, another opens.
        const QByteArray signedText = Utils::signMessage("record", config.secretKeyHex());
        QCOMPARE(Utils::openSignedMessage(signedText, config.publicKeyHex()), QByteArray("record"));
    }

    void overrideFileReplacesOnlyItsKeys()
    {
        writeFile(SystemConfig::overridePath(),
                  json({{"log-server-host", "127.0.0.9"}, {"account-service-url", "https://accounts.test"}}));
        const SystemConfig delivered;
        const SystemConfig loaded = SystemConfig::load();
        QCOMPARE(loaded.logServerHost(), QStringLiteral("127.0.0.9"));
        QCOMPARE(loaded.accountServiceUrl(), QUrl(QStringLiteral("https://accounts.test")));
        QCOMPARE(loaded.adminPassword(), delivered.adminPassword());
        QCOMPARE(loaded.secretKeyHex(), delivered.secretKeyHex());
    }

    void badFileLeavesValues_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray pub = SystemConfig().publicKeyHex();
        QByteArray otherPub = pub;
        otherPub[0] = otherPub[0] == 'a' ? 'b' : 'a';

        QTest::newRow("not json") << QByteArray("{\"log-server-host\": ");
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("host number") << json({{"log-server-host", 5}, {"admin-password", "x"}});
        QTest::newRow("password empty") << json({{"admin-password", ""}, {"log-server-host", "h"}});
        QTest::newRow("key not hex") << json({{"signing-public-key", QString(64, QLatin1Char('z'))}});
        QTest::newRow("key short") << json({{"signing-public-key", QString::fromLatin1(pub.left(62))}});
        QTest::newRow("pair mismatch") << json({{"signing-public-key", QString::fromLatin1(otherPub)}});
        QTest::newRow("service ftp") << json({{"account-service-url", "ftp://accounts.test"}});
        QTest::newRow("service no host") << json({{"account-service-url", "https://"}});
        QTest::newRow("host with path") << json({{"log-server-host", "a/b"}});
    }

    void badFileLeavesValues()
    {
        QFETCH(QByteArray, text);
        SystemConfig config;
        const SystemConfig before = config;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SystemConfig:")));
        QVERIFY(!config.applyJson(text, QStringLiteral("test")));
        QCOMPARE(config.publicKeyHex(), before.publicKeyHex());
        QCOMPARE(config.secretKeyHex(), before.secretKeyHex());
        QCOMPARE(config.adminPassword(), before.adminPassword());
        QCOMPARE(config.accountServiceUrl(), before.accountServiceUrl());
        QCOMPARE(config.logServerHost(), before.logServerHost());

        // The same text as the override file: reported, delivered values stay.
        writeFile(SystemConfig::overridePath(), text);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SystemConfig:")));
        QCOMPARE(SystemConfig::load().logServerHost(), before.logServerHost());
    }

    void globalCanBeReplaced()
    {
        SystemConfig config;
        QVERIFY(config.applyJson(json({{"log-server-host", "127.0.0.7"}}), QStringLiteral("test")));
        SystemConfig::setGlobal(config);
        QCOMPARE(SystemConfig::global().logServerHost(), QStringLiteral("127.0.0.7"));
    }
};

QTEST_GUILESS_MAIN(SystemConfigTest)
#include "tst_systemconfig.moc"
