/*
 * Checks that SealBox turns bytes into lower-case hex text which the matching key pair opens
 * again, and that an altered, cut or foreign text opens as an empty array. Calls without keys use
 * the pair in the process-wide SystemConfig; cleanup() resets that after each test, so a test may
 * replace it without affecting the next. Explicit keys come from freshPair(), and changedAt()
 * damages a sealed text while keeping it hex. A box is 48 bytes longer than its message before the
 * hex doubling, which is where the lengths in the rows come from. KxzipPeer supplies a second
 * implementation for both directions.
 */
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>

#include "core/sealbox.h"
#include "core/systemconfig.h"
#include "framework/kxzippeer.h"

#include <sodium.h>

namespace {

struct KeyPair
{
    QByteArray publicHex;
    QByteArray secretHex;
};

// Both keys are 32 bytes, so each hex text has 64 lower-case digits. The explicit lengths matter
// because raw key bytes may contain zeros, where a constructor without a length would stop.
KeyPair freshPair()
{
    unsigned char pk[crypto_box_PUBLICKEYBYTES];
    unsigned char sk[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(pk, sk);
    return {QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toHex(),
            QByteArray(reinterpret_cast<const char *>(sk), sizeof sk).toHex()};
}

// An empty text passes, as the loop finds nothing to refuse, so callers compare the exact length
// first.
bool isLowerHex(const QByteArray &text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Another hex digit at `index`, so the text stays hex but names other bytes.
QByteArray changedAt(QByteArray text, int index)
{
    // '0' becomes '1' and any other digit becomes '0', so the result differs whatever stood there:
    // "a7" at 0 gives "07", and "07" gives "17". The index must lie inside the text.
    text[index] = text[index] == '0' ? '1' : '0';
    return text;
}

QByteArray binary(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    randombytes_buf(data.data(), size_t(data.size()));
    return data;
}

// Given to ignoreMessage(), which fails the test when no matching warning arrives, so the pattern
// demands the diagnostic as well as hiding it.
const QRegularExpression kDiagnostic(QStringLiteral("^SealBox:"));

} // namespace

class SealBoxTest : public QObject
{
    Q_OBJECT
private slots:
    // sodium_init() returns 1 when the library is already initialised and -1 on failure, hence >=
    // 0. QtTest runs this before the _data() functions, which already need keys and random bytes.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }
    void cleanup() { SystemConfig::setGlobal(SystemConfig()); }

    void roundTripUnderConfiguredKeys_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("x");
        QTest::newRow("json") << QByteArray(R"({"library":[],"show":{"name":"Show"}})");
        QTest::newRow("zero bytes") << QByteArray(100, '\0');
        QTest::newRow("binary 64 KiB") << binary(64 * 1024 + 3);
    }

    void roundTripUnderConfiguredKeys()
    {
        QFETCH(QByteArray, data);
        const QByteArray sealed = SealBox::seal(data);
        // Two digits for each byte of message and overhead: 1 byte gives 98 characters, 65539
        // bytes give 131174. For the empty row this length is what shows that sealing worked,
        // because open() returns an empty array for a failure too.
        QCOMPARE(sealed.size(), 2 * (data.size() + 48));
        QVERIFY(isLowerHex(sealed));
        QCOMPARE(SealBox::open(sealed), data);

        // A fresh ephemeral key every time: the same data never gives the
        // same text, and both open.
        const QByteArray again = SealBox::seal(data);
        QVERIFY(again != sealed);
        QCOMPARE(SealBox::open(again), data);
    }

    // What open() gives for texts around the edges of the format: the
    // message, or an empty array for every failure.
    void openResults_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("opened");
        const QByteArray sealed = SealBox::seal("abc");
        QCOMPARE(sealed.size(), 102);
        QTest::newRow("three bytes") << sealed << QByteArray("abc");
        const QByteArray empty = SealBox::seal(QByteArray());
        QCOMPARE(empty.size(), 96);
        QTest::newRow("empty message, same as a failure") << empty << QByteArray();
        // Rows around the minimum length: 48 digits are only 24 bytes, 94 are 47, and 95 make 48
        // when the odd digit counts as a byte. A minimum counted in characters would let the first
        // row through with too few bytes.
        QTest::newRow("48 characters") << QByteArray(48, 'a') << QByteArray();
        QTest::newRow("47 decoded bytes") << QByteArray(94, 'a') << QByteArray();
        QTest::newRow("48 decoded bytes from 95 digits") << QByteArray(95, 'a') << QByteArray();
        QTest::newRow("48 zero bytes") << QByteArray(96, '0') << QByteArray();
        QTest::newRow("first digit changed") << changedAt(sealed, 0) << QByteArray();
        QTest::newRow("middle digit changed") << changedAt(sealed, sealed.size() / 2) << QByteArray();
        QTest::newRow("last digit changed") << changedAt(sealed, sealed.size() - 1) << QByteArray();
        // 100 digits are 50 bytes, still above the 48-byte minimum, so a length check alone cannot
        // refuse this one; authentication has to.
        QTest::newRow("last byte cut") << sealed.left(sealed.size() - 2) << QByteArray();
        QTest::newRow("one digit cut") << sealed.left(sealed.size() - 1) << QByteArray();
        QTest::newRow("byte appended") << sealed + "00" << QByteArray();
        QByteArray wrapped = sealed.toUpper();
        for (int at = wrapped.size() - 20; at > 0; at -= 20)
            wrapped.insert(at, at % 40 ? "\n" : "\r\n");
        QTest::newRow("upper case with line breaks") << wrapped + '\n' << QByteArray("abc");
        QTest::newRow("blank inside") << QByteArray(sealed).insert(20, ' ') << QByteArray("abc");
        QTest::newRow("plain JSON")
            << QByteArray(
                   R"({"uuid":"AAAAAAAAAAAAAAAAAAAAAA==","name":"Config 1","libtype":"configlib","id":0})")
            << QByteArray();
        QTest::newRow("empty text") << QByteArray() << QByteArray();
        // A well-formed box that differs from the good ones only in its recipient, so the
        // configured secret key must fail on it.
        QTest::newRow("sealed for another key")
            << SealBox::seal("show data", freshPair().publicHex) << QByteArray();
    }

    void openResults()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, opened);
        QCOMPARE(SealBox::open(text), opened);
    }

    void explicitKeys()
    {
        const KeyPair pair = freshPair();
        const QByteArray sealed = SealBox::seal("rigging plot", pair.publicHex);
        QCOMPARE(SealBox::open(sealed, pair.publicHex, pair.secretHex), QByteArray("rigging plot"));
        // The configured pair is another one.
        QVERIFY(SealBox::open(sealed).isEmpty());
        // Upper-case key text is the same key.
        QCOMPARE(SealBox::open(sealed, pair.publicHex.toUpper(), pair.secretHex.toUpper()),
                 QByteArray("rigging plot"));
    }

    void badPublicKeySealsNothing_data()
    {
        QTest::addColumn<QByteArray>("publicHex");
        const QByteArray good = freshPair().publicHex;
        // 62 digits are 31 bytes and 66 are 33, one off the key size on either side. The third row
        // has the right 64 characters but no hex digit, so checking the length alone would not
        // catch it.
        QTest::newRow("short") << good.left(62);
        QTest::newRow("long") << good + "00";
        QTest::newRow("not hex") << QByteArray(64, 'z');
        QTest::newRow("empty") << QByteArray();
    }

    void badPublicKeySealsNothing()
    {
        QFETCH(QByteArray, publicHex);
        QTest::ignoreMessage(QtWarningMsg, kDiagnostic);
        QVERIFY(SealBox::seal("data", publicHex).isEmpty());
    }

    void badKeyPairOpensNothing_data()
    {
        QTest::addColumn<QByteArray>("sealed");
        QTest::addColumn<QByteArray>("publicHex");
        QTest::addColumn<QByteArray>("secretHex");
        QTest::addColumn<bool>("warns"); // a key that is no key is reported
        const KeyPair pair = freshPair();
        const QByteArray sealed = SealBox::seal("data", pair.publicHex);
        // Shows that the untouched pair opens the box. Without this, the empty results of the rows
        // below could come from a bad box instead of from the bad keys.
        QVERIFY(!SealBox::open(sealed, pair.publicHex, pair.secretHex).isEmpty());
        QTest::newRow("public short") << sealed << pair.publicHex.left(62) << pair.secretHex << true;
        QTest::newRow("public not hex") << sealed << QByteArray(64, 'z') << pair.secretHex << true;
        QTest::newRow("secret short") << sealed << pair.publicHex << pair.secretHex.left(62) << true;
        QTest::newRow("secret empty") << sealed << pair.publicHex << QByteArray() << true;
        // Keys of valid form that do not fit the box: opening fails as for a damaged text, with no
        // warning expected.
        QTest::newRow("secret of another pair") << sealed << pair.publicHex << freshPair().secretHex << false;
        const KeyPair other = freshPair();
        QTest::newRow("another whole pair") << sealed << other.publicHex << other.secretHex << false;
    }

    void badKeyPairOpensNothing()
    {
        QFETCH(QByteArray, sealed);
        QFETCH(QByteArray, publicHex);
        QFETCH(QByteArray, secretHex);
        QFETCH(bool, warns);
        // The expectation must be registered before the call that logs the warning.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, kDiagnostic);
        QVERIFY(SealBox::open(sealed, publicHex, secretHex).isEmpty());
    }

    // An independent implementation (PyNaCl) with the configured key pair
    // opens what we seal to the same bytes, and we open what it seals.
    void agreesWithIndependentPeer_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("json") << QByteArray(R"({"library":[],"show":{"name":"Show \u00e9"}})");
        QTest::newRow("binary 200 KiB") << binary(200 * 1024 + 1);
    }

    void agreesWithIndependentPeer()
    {
        QFETCH(QByteArray, data);
        // Gives the peer the same pair that SealBox uses when called without keys, so both sides
        // work on one set of keys.
        const SystemConfig config = SystemConfig::global();
        QString error;

        QByteArray opened;
        QVERIFY2(KxzipPeer::open(SealBox::seal(data), config.sealPublicKeyHex(), config.sealSecretKeyHex(),
                                 &opened, &error),
                 qPrintable(error));
        QCOMPARE(opened, data);

        QByteArray sealed;
        QVERIFY2(KxzipPeer::seal(data, config.sealPublicKeyHex(), &sealed, &error), qPrintable(error));
        QCOMPARE(sealed.size(), 2 * (data.size() + 48));
        QVERIFY(isLowerHex(sealed));
        QCOMPARE(SealBox::open(sealed), data);

        // Neither side opens a changed box of the other.
        QVERIFY(SealBox::open(changedAt(sealed, sealed.size() / 3)).isEmpty());
        // Digit 70 exists even in the shortest box, the 96 digits of the empty message.
        QVERIFY(!KxzipPeer::open(changedAt(SealBox::seal(data), 70), config.sealPublicKeyHex(),
                                 config.sealSecretKeyHex(), &opened, &error));
        QVERIFY2(error.startsWith(QStringLiteral("2 ")), qPrintable(error));
    }

    // seal() and open() follow the process-wide configuration, so an
    // installation that puts another pair in its override file reads boxes
    // sealed for that pair.
    void followsConfiguredPair()
    {
        const KeyPair pair = freshPair();
        SystemConfig config;
        QVERIFY(config.applyJson(
            QJsonDocument(QJsonObject{{"seal-public-key", QString::fromLatin1(pair.publicHex)},
                                      {"seal-secret-key", QString::fromLatin1(pair.secretHex)}})
                .toJson(),
            QStringLiteral("test")));
        SystemConfig::setGlobal(config);
        const QByteArray sealed = SealBox::seal("patched show");
        // Each direction is tested against explicit keys. Opening with the pair shows that seal()
        // took the new public key; the next line shows that open() took the new secret key. A
        // plain round trip would also pass if both still used the old pair.
        QCOMPARE(SealBox::open(sealed, pair.publicHex, pair.secretHex), QByteArray("patched show"));
        QCOMPARE(SealBox::open(SealBox::seal("x", pair.publicHex)), QByteArray("x"));
    }
};

QTEST_GUILESS_MAIN(SealBoxTest)
#include "tst_sealbox.moc"
