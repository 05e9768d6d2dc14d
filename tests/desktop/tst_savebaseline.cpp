// test-labels: integration
// test-timeout: 300
// test-libs: tarvel_app
#include <QtTest>

#include "core/appproperties.h"
#include "core/prompt.h"
#include "core/showsettings.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "desktop/showfiles.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/items.h"
#include "show/showdata.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kLinkWait = 30000; // ms; generous bound on a loaded machine
const QHostAddress kAddress(QStringLiteral("127.0.36.61"));

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// What counts as an unsaved show, front end and back end over the real show
// link (the back end and its show server on a worker thread, front ends
// logged in on loopback):
// - the back end knows whether its show changed since it was last saved or
//   loaded, and a front end that logs in to a changed show (another
//   station's unsaved edit, a show restored from the last backup) asks the
//   save question before New replaces it; once a station saved the show,
//   the next login finds it unchanged and New asks nothing;
// - loading a cue into a playback, playing it and moving a drive are no
//   edits: nothing asks afterwards.
class SaveBaselineTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppProperties> m_settings;
    std::unique_ptr<WorkerBackEnd> m_worker;
    std::unique_ptr<ScriptedPrompt> m_prompt;
    quint16 m_port = 0;

    // A back end serving its show; backup: the last backup it restores at
    // start (empty: none).
    void startBackEnd(const QString &backup = QString())
    {
        m_port = TestEnv::freeTcpPort(kAddress);
        m_worker.reset(new WorkerBackEnd(
            2, m_dir->path(), loopbackServerOptions(kAddress, m_port, m_dir->filePath("backups"))));
        if (!backup.isEmpty())
            m_worker->run([&] { m_worker->backEnd()->settings()->setServerLastBackup(backup); });
        m_worker->start();
    }
    std::unique_ptr<LoggedInClient> logIn(const QString &user = QStringLiteral("designer"))
    {
        std::unique_ptr<LoggedInClient> client(new LoggedInClient(m_settings.get(), kAddress, m_port, user));
        return client;
    }
    // The station is logged in and its mirror holds what the back end
    // holds, the default scenery the back end makes after its start
    // included (it reaches a mirror in steps: until then the mirror's
    // scenery is no untouched default one).
    bool loggedIn(LoggedInClient &client)
    {
        if (client.access->accessType() != Access::Designer || client.items()->devices()->size() != 2)
            return false;
        QJsonObject show;
        bool scenery = false;
        m_worker->run([&] {
            show = m_worker->backEnd()->show()->toJson();
            scenery = !m_worker->backEnd()->show()->items()->scenicObjects()->isEmpty();
        });
        return scenery && client.mirror->toJson() == show;
    }
    bool backEndModified()
    {
        bool modified = false;
        m_worker->run([&] { modified = m_worker->backEnd()->show()->isModified(); });
        return modified;
    }
    QString backEndName()
    {
        QString name;
        m_worker->run([&] { name = m_worker->backEnd()->show()->showSettings()->name(); });
        return name;
    }
    // New through the station's show file commands; true when it went on.
    bool newShow(LoggedInClient &client)
    {
        return ShowFiles(client.mirror.get(), nullptr, nullptr).newFile();
    }
    int questions() const
    {
        int count = 0;
        for (const ScriptedPrompt::Call &call : m_prompt->calls)
            count += call.kind == ScriptedPrompt::Kind::Question;
        return count;
    }

private slots:
    void initTestCase() { BackEndShow::installSimulatorDrivers(); }
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        m_settings.reset(new AppProperties);
        m_prompt.reset(new ScriptedPrompt);
    }
    void cleanup()
    {
        m_worker.reset();
        m_prompt.reset();
        m_settings.reset();
        m_dir.reset();
    }

    void loginToAChangedShowAsks()
    {
        startBackEnd();
        std::unique_ptr<LoggedInClient> editor = logIn();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(*editor), kLinkWait);
        QVERIFY(!backEndModified());
        QVERIFY(!editor->mirror->isModified());

        // Another station's edit, not saved.
        editor->mirror->showSettings()->setName(QStringLiteral("Edited"), true);
        QTRY_COMPARE_WITH_TIMEOUT(backEndName(), QStringLiteral("Edited"), kLinkWait);
        QVERIFY(backEndModified());

        // A station that logs in now takes the show as changed: New asks;
        // Cancel keeps the show on the back end.
        std::unique_ptr<LoggedInClient> late = logIn();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(*late) && late->mirror->showSettings()->name() == "Edited",
                                 kLinkWait);
        QVERIFY(late->mirror->isModified());
        m_prompt->buttonAnswers << Prompt::Cancel;
        QVERIFY(!newShow(*late));
        QCOMPARE(questions(), 1);
        QCOMPARE(m_prompt->calls.last().text,
                 QStringLiteral("The show has unsaved changes. Save them before a new show is started?"));
        QTest::qWait(300);
        QCOMPARE(backEndName(), QStringLiteral("Edited"));

        // Once the editing station saved it, the back end's show is
        // unchanged: the next login asks nothing and New replaces it.
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(*editor), kLinkWait);
        QVERIFY(editor->mirror->saveFileAs(m_dir->filePath("edited.kx")));
        QTRY_VERIFY_WITH_TIMEOUT(!backEndModified(), kLinkWait);
        std::unique_ptr<LoggedInClient> next = logIn();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(*next) && next->mirror->showSettings()->name() == "Edited",
                                 kLinkWait);
        QVERIFY(!next->mirror->isModified());
        QVERIFY(newShow(*next));
        QTRY_COMPARE_WITH_TIMEOUT(backEndName(), QStringLiteral("New Show"), kLinkWait);
        QCOMPARE(questions(), 1);
        // The new show is the back end's loaded one: unchanged.
        QVERIFY(!backEndModified());
        QVERIFY(m_prompt->allAnswered());
    }

    // A saved show that changed again before the back end heard of the save
    // stays changed: the save names what it wrote.
    void aSaveOfAnOlderShowLeavesItChanged()
    {
        startBackEnd();
        std::unique_ptr<LoggedInClient> editor = logIn();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(*editor), kLinkWait);
        editor->mirror->showSettings()->setName(QStringLiteral("First"), true);
        QTRY_COMPARE_WITH_TIMEOUT(backEndName(), QStringLiteral("First"), kLinkWait);
        const QByteArray first = editor->mirror->showFingerprint();
        editor->mirror->showSettings()->setName(QStringLiteral("Second"), true);
        QTRY_COMPARE_WITH_TIMEOUT(backEndName(), QStringLiteral("Second"), kLinkWait);
        bool taken = true;
        m_worker->run([&] { taken = m_worker->backEnd()->show()->takeSaved(first); });
        QVERIFY(!taken);
        QVERIFY(backEndModified());
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(*editor), kLinkWait);
        m_worker->run(
            [&] { taken = m_worker->backEnd()->show()->takeSaved(editor->mirror->showFingerprint()); });
        QVERIFY(taken);
        QVERIFY(!backEndModified());
    }

    // The show the back end restored from its last backup at start may hold
    // edits no one saved: a station that logs in asks before New replaces
    // it (No replaces it).
    void restoredBackupAsks()
    {
        const QString backup = m_dir->filePath("last-backup.kx");
        QJsonObject restored =
            BackEndShow::deviceShow(2, QStringLiteral("Restored")).value("show").toObject();
        QVERIFY(writeAll(backup, QJsonDocument(restored).toJson()));
        startBackEnd(backup);
        std::unique_ptr<LoggedInClient> station = logIn();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(*station) && station->mirror->showSettings()->name() == "Restored",
                                 kLinkWait);
        QVERIFY(backEndModified());
        QVERIFY(station->mirror->isModified());
        m_prompt->buttonAnswers << Prompt::No;
        QVERIFY(newShow(*station));
        QCOMPARE(questions(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(backEndName(), QStringLiteral("New Show"), kLinkWait);
        QTRY_VERIFY_WITH_TIMEOUT(!station->mirror->isModified(), kLinkWait);
        QVERIFY(m_prompt->allAnswered());
    }

    // Loading a cue into a playback, playing it and moving a drive change
    // the show's status only: after them the saved show is still unchanged,
    // in the front end and in the back end, and New asks nothing.
    void playingAndMovingAreNoEdits()
    {
        startBackEnd();
        std::unique_ptr<LoggedInClient> station = logIn();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(*station), kLinkWait);
        ShowData *mirror = station->mirror.get();
        SimpleCue *cues = mirror->simpleCue();
        cues->addCue(true, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(cues->topCueCount(), 1, kLinkWait);
        Cue *cue = cues->topCueAt(0);
        cue->setDeviceTargetValue(station->device(0), Target::Position, 1000, true);
        QTRY_VERIFY_WITH_TIMEOUT(cue->deviceTarget(station->device(0)), kLinkWait);
        QVERIFY(mirror->isModified());
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(*station), kLinkWait);
        QVERIFY(mirror->saveFileAs(m_dir->filePath("cue.kx")));
        QVERIFY(!mirror->isModified());
        QTRY_VERIFY_WITH_TIMEOUT(!backEndModified(), kLinkWait);

        Playback *playback = mirror->pbHolder()->playbacks().at(0);
        playback->setMasterCue(cue, true);
        QTRY_COMPARE_WITH_TIMEOUT(playback->masterCue(), cue, kLinkWait);
        playback->play(true);
        QTRY_COMPARE_WITH_TIMEOUT(cue->status(), int(Cue::Completed), kLinkWait);
        Device *other = station->device(1);
        const double start = other->position();
        other->move(QUuid(), start + 200, 100, 100, 100, 0, true);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(other->position() - start) > 50, kLinkWait);
        QVERIFY(!mirror->isModified());
        QVERIFY(!backEndModified());

        // A station logging in now is not told of a change either.
        std::unique_ptr<LoggedInClient> late = logIn();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(*late) && late->mirror->pbHolder()->playbacks().at(0)->masterCue(),
                                 kLinkWait);
        QVERIFY(!late->mirror->isModified());
        QVERIFY(newShow(*station));
        QCOMPARE(questions(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(backEndName(), QStringLiteral("New Show"), kLinkWait);
    }
};

QTEST_MAIN(SaveBaselineTest)
#include "tst_savebaseline.moc"
