/*
 * Takes an Access object through the life of a USB user key without real hardware. Folders in a
 * temporary directory stand in for drives, and polling the drive watcher reports them as they come
 * and go. Key files are signed and opened with the same helpers and key pair on both sides, so a
 * test can plant a file beforehand or read back what Access wrote. A scripted notifier replaces
 * the user's dialogs. The tests then compare the key drive, the user key carried in the
 * credentials, and the questions and messages recorded.
 */
#include <QtTest>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include "core/utils.h"
#include "platform/drivewatcher/drivewatcher.h"
#include "show/access.h"
#include "show/accessnotifier.h"

namespace {

// Answers at once with a preset reply and keeps what was asked, so a test can both steer the
// yes/no path and count the questions.
class ScriptedNotifier final : public AccessNotifier
{
public:
    void showMessage(const QString &text) override { messages << text; }
    Answer askQuestion(const QString &title, const QString &text) override
    {
        // Title and text are joined by a bar so that one string comparison covers both.
        questions << title + QLatin1Char('|') + text;
        return answer;
    }
    // Yes by default, so a test that leaves it alone accepts the offer to make a key.
    Answer answer = Answer::Yes;
    QStringList messages;
    QStringList questions;
};

QJsonObject entry(const QUuid &server, const QString &name, const QString &key)
{
    return {{"server-id", Utils::uuidToText(server)}, {"server-name", name}, {"user-key", key}};
}

// The key file's form: Base64 of the signed Latin-1 text of indented JSON.
QByteArray keyFile(const QJsonArray &keys)
{
    // The signature covers these exact bytes, so the layout is part of the file's form;
    // keyFileRoundTrip() checks the four-space indent.
    const QByteArray text = QJsonDocument(QJsonObject{{"keys", keys}}).toJson(QJsonDocument::Indented);
    return Utils::signMessage(text, SystemConfig::global().secretKeyHex()).toBase64();
}

// Returns an empty array when the file cannot be opened. The opened text is handed out as well for
// tests that check its layout, not just its content.
QJsonArray readKeyFile(const QString &path, QByteArray *text = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray opened = Utils::openSignedMessage(QByteArray::fromBase64(file.readAll()),
                                                       SystemConfig::global().publicKeyHex());
    if (text)
        *text = opened;
    return QJsonDocument::fromJson(opened).object().value("keys").toArray();
}

// The credentials carry the key as signed text, so it is opened again before comparing. An empty
// result is what the tests expect once the key has been taken back.
QString openedKey(const Access &access)
{
    return access.openSignedText(access.credentialsToJson().value("usbkey").toString());
}

} // namespace

class AccessUsbKeyTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Native user settings outlive the process, so they are cleared before Access is built;
        // otherwise values stored by an earlier test or run could leak in.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, SystemConfig::organisationName(),
                  SystemConfig::applicationName())
            .clear();
        m_media.reset(new QTemporaryDir);
        m_aside.reset(new QTemporaryDir);
        QVERIFY(m_media->isValid() && m_aside->isValid());
        m_front.reset(new Access(nullptr, true));
        m_front->setNotifier(&m_notifier);
        m_front->driveWatcher()->setRoots({m_media->path()}, DriveWatcher::Mode::Folders);
        // Assigned in place rather than replaced: Access already holds this object's address. The
        // assignment drops old records and sets the answer back to Yes.
        m_notifier = ScriptedNotifier();
        m_server = QUuid::createUuid();
        m_front->setServerUuid(m_server);
    }
    void cleanup()
    {
        // Access goes first, because its drive watcher still points at the folder that the next
        // line deletes.
        m_front.reset();
        m_media.reset();
        m_aside.reset();
    }

    // Made a key while logged in; removing it logs the key out, inserting
    // it again logs in with its key.
    void keyFileRoundTrip()
    {
        m_front->logIn(QStringLiteral("Op"), QStringLiteral("pw"));
        m_front->setAccessType(Access::Designer);
        m_front->setUserKey(QStringLiteral("KEY-OP"));
        m_front->setServerName(QStringLiteral("Main Stage"));
        // Created after the login and the setters, so it counts just the signals caused by the
        // drive.
        QSignalSpy details(m_front.get(), &Access::loginDetailsChanged);

        const QString drive = insert("stick");
        QCOMPARE(m_notifier.questions,
                 QStringList{"Device Inserted|Do you want to use this device as user access key?"});
        QCOMPARE(m_front->keyDrive(), drive);
        QCOMPARE(details.count(), 0); // the password login stays in force
        QByteArray text;
        const QJsonArray keys = readKeyFile(drive + Access::keyFileName(), &text);
        QCOMPARE(keys, (QJsonArray{entry(m_server, "Main Stage", "KEY-OP")}));
        QVERIFY(text.contains("\n    \"keys\": ["));

        remove("stick");
        QCOMPARE(m_front->keyDrive(), QString());
        QCOMPARE(details.count(), 1);

        // A key-only login: the drive's key is sent, and taken back on removal.
        m_front->logIn(QString(), QString());
        // The folder comes back with the key file written earlier, so its entry matches this
        // server and the question count stays at 1.
        insert("stick");
        QCOMPARE(m_front->keyDrive(), drive);
        QCOMPARE(openedKey(*m_front), QStringLiteral("KEY-OP"));
        QCOMPARE(m_notifier.questions.size(), 1);
        remove("stick");
        QCOMPARE(openedKey(*m_front), QString());
    }

    void keepsOtherServersEntries()
    {
        const QUuid other = QUuid::createUuid();
        // Besides another server's entry, the list holds a bare number and an object whose
        // server-id is not text. Rewriting the file must keep all three, in order.
        const QJsonArray before{entry(other, "Other", "KEY-X"), QJsonValue(5), QJsonObject{{"server-id", 1}}};
        prepare("stick", keyFile(before));
        m_front->setAccessType(Access::Operator);
        m_front->setUserKey(QStringLiteral("KEY-OP"));
        const QString drive = insert("stick");
        QCOMPARE(m_front->keyDrive(), drive);
        QJsonArray after = before;
        // The new entry goes last, and its server name is empty because this test sets none.
        after.append(entry(m_server, "", "KEY-OP"));
        QCOMPARE(readKeyFile(drive + Access::keyFileName()), after);
    }

    void noQuestion_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("keyDriveInUse");
        QTest::addColumn<int>("answer");
        QTest::newRow("nobody logged in") << 6 << false << int(AccessNotifier::Answer::Yes);
        QTest::newRow("key drive in use") << 1 << true << int(AccessNotifier::Answer::Yes);
        QTest::newRow("answer no") << 1 << false << int(AccessNotifier::Answer::No);
        QTest::newRow("answer cancel") << 1 << false << int(AccessNotifier::Answer::Cancel);
    }
    void noQuestion()
    {
        QFETCH(int, level);
        QFETCH(bool, keyDriveInUse);
        QFETCH(int, answer);
        m_notifier.answer = AccessNotifier::Answer(answer);
        if (keyDriveInUse) {
            prepare("key", keyFile({entry(m_server, "", "KEY-OP")}));
            insert("key");
            QVERIFY(!m_front->keyDrive().isEmpty());
        }
        // Set after the key drive has been inserted, so the row's level is in force when the
        // second drive appears, whatever the key login did to it.
        m_front->setAccessType(Access::AccessType(level));
        const QString drive = insert("plain");
        QVERIFY(!QFile::exists(drive + Access::keyFileName()));
        QVERIFY(m_front->keyDrive() != drive);
        // The answer also selects the expected count: the Yes rows must not ask at all, while No
        // and Cancel must ask once and leave the drive without a key file.
        QCOMPARE(m_notifier.questions.size(), answer == int(AccessNotifier::Answer::Yes) ? 0 : 1);
    }

    // A scan (at start and on a new server uuid) logs in with a matching key
    // and never asks.
    void newServerUuidRescans()
    {
        const QUuid second = QUuid::createUuid();
        // Two entries share the second uuid; the first in file order wins, giving KEY-FIRST.
        prepare("stick", keyFile({entry(QUuid::createUuid(), "", "KEY-A"), entry(second, "", "KEY-FIRST"),
                                  entry(second, "", "KEY-SECOND")}));
        m_front->driveWatcher()->setRoots({m_media->path()}, DriveWatcher::Mode::Folders);
        m_front->setAccessType(Access::Designer);
        m_front->startDeviceCrawling();
        // No entry names the current server yet. Even with a Designer logged in, the scan leaves
        // the drive alone instead of offering to make it a key.
        QCOMPARE(m_front->keyDrive(), QString());
        QCOMPARE(m_notifier.questions.size(), 0);
        m_front->setServerUuid(second);
        QCOMPARE(openedKey(*m_front), QStringLiteral("KEY-FIRST"));
        QCOMPARE(m_front->keyDrive(), m_media->filePath("stick") + QLatin1Char('/'));
        // Removing another drive changes nothing.
        m_front->deviceRemoved(m_media->filePath("other") + QLatin1Char('/'));
        QCOMPARE(openedKey(*m_front), QStringLiteral("KEY-FIRST"));
    }

    // A key file that cannot be written is reported and the drive does not
    // become the key drive; a file that does not verify counts as empty.
    void unwritableKeyFileIsReported()
    {
        // Makes a directory where the key file belongs. Opening it for writing then fails whatever
        // the user's permissions are.
        QVERIFY(QDir(m_media->path()).mkpath(QStringLiteral("locked/") + Access::keyFileName()));
        m_front->setAccessType(Access::Designer);
        // Each call covers one matching warning, and the test fails if one does not arrive; hence
        // three equal lines for three warnings.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Access: cannot")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Access: cannot")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Access: cannot")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Access: the unreadable")));
        const QString drive = insert("locked");
        QCOMPARE(m_notifier.questions.size(), 1);
        QCOMPARE(m_front->keyDrive(), QString());
        QCOMPARE(m_notifier.messages.size(), 1);
        QVERIFY(m_notifier.messages.first().contains(drive));
    }

    void damagedKeyFileIsReplacedOnYes()
    {
        QByteArray damaged = keyFile({entry(m_server, "", "KEY-OP")});
        // Swaps one Base64 character for a different valid one. The text still decodes to the same
        // length, but byte 15 of the signed message changes, so it is the signature check that
        // fails.
        damaged[20] = damaged.at(20) == 'A' ? 'B' : 'A';
        prepare("stick", damaged);
        m_front->setAccessType(Access::Designer);
        m_front->setUserKey(QStringLiteral("KEY-NEW"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not verify")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not verify")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unreadable key file")));
        const QString drive = insert("stick");
        // Nothing is carried over from the damaged file: KEY-OP is gone and the new entry stands
        // alone.
        QCOMPARE(readKeyFile(drive + Access::keyFileName()), (QJsonArray{entry(m_server, "", "KEY-NEW")}));
    }

    void mountedFolderCheck()
    {
        QTemporaryDir pi;
        QVERIFY(QDir(pi.path()).mkdir("usb"));
        QFile file(pi.filePath("usb/") + Access::keyFileName());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(keyFile({entry(m_server, "", "KEY-PI")}));
        // Closed first so that buffered bytes are on disk before Access reads the file.
        file.close();
        m_front->setMountedFolderRoot(pi.path());
        // This path does not use the drive watcher: each call looks at the folder again, so the
        // key is taken back only at the second call, after the folder has gone.
        m_front->checkMountedFolder();
        QCOMPARE(openedKey(*m_front), QStringLiteral("KEY-PI"));
        QVERIFY(QDir(pi.filePath("usb")).removeRecursively());
        m_front->checkMountedFolder();
        QCOMPARE(openedKey(*m_front), QString());
    }

private:
    // A drive folder with a key file of the given content (none when empty),
    // not yet seen by the watcher.
    void prepare(const char *name, const QByteArray &content)
    {
        QVERIFY(QDir(m_media->path()).mkpath(QString::fromLatin1(name)));
        if (content.isEmpty())
            return;
        QFile file(m_media->filePath(QString::fromLatin1(name)) + QLatin1Char('/') + Access::keyFileName());
        // A failed check returns from this helper only; the calling test is marked failed but runs
        // on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Makes the drive appear (back from aside when it was removed) and lets
    // the watcher report it.
    QString insert(const char *name)
    {
        const QString drive = m_media->filePath(QString::fromLatin1(name));
        const QString aside = m_aside->filePath(QString::fromLatin1(name));
        // A folder set aside by remove() is moved back with its files. Otherwise mkpath() creates
        // the drive, or leaves a prepared one as it is.
        if (QFileInfo::exists(aside))
            QDir().rename(aside, drive);
        else
            QDir().mkpath(drive);
        // Polled directly instead of waiting for a timer; callers check the outcome as soon as
        // insert() returns.
        m_front->driveWatcher()->poll();
        // The trailing slash matches the form of keyDrive() and lets callers append the key file
        // name.
        return drive + QLatin1Char('/');
    }
    // Takes the drive away with its files kept aside.
    void remove(const char *name)
    {
        QVERIFY(QDir().rename(m_media->filePath(QString::fromLatin1(name)),
                              m_aside->filePath(QString::fromLatin1(name))));
        m_front->driveWatcher()->poll();
    }

    ScriptedNotifier m_notifier;
    std::unique_ptr<QTemporaryDir> m_media;
    std::unique_ptr<QTemporaryDir> m_aside;
    std::unique_ptr<Access> m_front;
    QUuid m_server;
};

QTEST_GUILESS_MAIN(AccessUsbKeyTest)
#include "tst_access_usbkey.moc"
