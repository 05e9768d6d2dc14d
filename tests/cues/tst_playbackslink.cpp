// test-labels: integration gui slow
// test-timeout: 300
// test-libs: tarvel_app
#include "core/labjack.h"
#include "cues/cue.h"
#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/target.h"
#include "cues/ui/playbackholder.h"
#include "cues/ui/playbackwidget.h"
#include "framework/loggedinclient.h"
#include "framework/showbackendprocess.h"
#include "platform/labjack/labjackdriver.h"
#include "show/accessnotifier.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
constexpr int kLinkWait = 30000; // ms; generous bound on a loaded machine

// Every line of the back end's command logs under its data folder.
QStringList playbackLogLines(const QString &dataFolder)
{
    QStringList lines;
    const QDir logs(dataFolder + QStringLiteral("/logs"));
    for (const QString &name : logs.entryList({QStringLiteral("BRX_command_log_*.csv")}, QDir::Files)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return lines;
}

// Log lines of that user's refused playback commands.
int blockedPlaybackLines(const QString &dataFolder, const QString &user)
{
    int count = 0;
    for (const QString &line : playbackLogLines(dataFolder))
        if (line.contains(user + QStringLiteral(" ***BLOCKED***")) &&
            line.contains(QStringLiteral("playback")))
            ++count;
    return count;
}

// Records the messages the client's access copy puts up.
class RecordingAccessNotifier final : public AccessNotifier
{
public:
    void showMessage(const QString &text) override { messages << text; }
    Answer askQuestion(const QString &, const QString &) override { return Answer::No; }
    QStringList messages;
};
} // namespace

// The playbacks window over the real show link, the back end in a process
// of its own: the level disables no control; the show server refuses a
// viewer's play from the panel and from the desk (logged, nothing changes)
// and a logged-out station's with an access error; logged in again as an
// operator, the same window plays and stops the playback.
class PlaybacksLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void accessOverTheRealLink()
    {
        QTemporaryDir data;
        AppProperties settings;
        ShowBackEndProcess backEnd;
        QVERIFY(backEnd.start(QHostAddress("127.0.43.42"), 2, {"--data", data.path()}));

        // A designer builds a cue and loads it into playback 1.
        LoggedInClient designer(&settings, backEnd.address(), backEnd.port(), "designer");
        QTRY_VERIFY_WITH_TIMEOUT(designer.access->accessType() == Access::Designer &&
                                     designer.items()->devices()->size() == 2,
                                 kLinkWait);
        SimpleCue *cues = designer.mirror->simpleCue();
        cues->addCue(true, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(cues->topCueCount(), 1, kLinkWait);
        Cue *cue = cues->topCueAt(0);
        cue->setDeviceTargetValue(designer.device(0), Target::Position, 1000, true);
        QTRY_VERIFY_WITH_TIMEOUT(cue->deviceTarget(designer.device(0)), kLinkWait);
        Playback *designerPlayback = designer.mirror->pbHolder()->playbacks().at(0);
        designerPlayback->setMasterCue(cue, true);
        QTRY_COMPARE_WITH_TIMEOUT(designerPlayback->masterCue(), cue, kLinkWait);

        // A viewer's station with the playbacks window and a desk.
        LoggedInClient station(&settings, backEnd.address(), backEnd.port(), "viewer");
        RecordingAccessNotifier notifier;
        station.access->setNotifier(&notifier);
        station.access->setMessageGuardInterval(0);
        QTRY_VERIFY_WITH_TIMEOUT(station.access->accessType() == Access::Viewer &&
                                     station.mirror->pbHolder()->playbacks().at(0)->masterCue(),
                                 kLinkWait);
        Playback *playback = station.mirror->pbHolder()->playbacks().at(0);
        LabJack desk(std::unique_ptr<LabJackDriver>(), nullptr);
        PlaybackHolder holder;
        holder.setPBHolder(station.mirror->pbHolder(), station.mirror->simpleCue(), station.mirror->timeCue(),
                           &desk);
        holder.resize(1000, 700);
        holder.show();
        QTRY_VERIFY_WITH_TIMEOUT(holder.visibleCount() >= 1, kLinkWait);
        PlaybackWidget *panel = holder.panels().at(0);
        auto *play = panel->findChild<QPushButton *>(QStringLiteral("playButton"));
        auto *stop = panel->findChild<QPushButton *>(QStringLiteral("stopButton"));
        // The level disables no control.
        QVERIFY(holder.isEnabled() && play->isEnabled() && stop->isEnabled() && play->isVisible());
        const QStringList historyBefore = designerPlayback->history();

        // Refused for the viewer, from the panel and from the desk.
        play->click();
        QTRY_COMPARE_WITH_TIMEOUT(blockedPlaybackLines(data.path(), "viewer"), 1, kLinkWait);
        desk.buttons = 0x2;
        emit desk.dataChanged();
        desk.buttons = 0;
        emit desk.dataChanged();
        QTRY_COMPARE_WITH_TIMEOUT(blockedPlaybackLines(data.path(), "viewer"), 2, kLinkWait);
        QTRY_VERIFY_WITH_TIMEOUT(!notifier.messages.isEmpty(), kLinkWait);
        QCOMPARE(notifier.messages.first(),
                 QStringLiteral("User does not have enough level clearance for the operation."));
        // Nothing changed on the back end (seen by the designer) nor on the
        // station.
        QTest::qWait(500);
        QCOMPARE(designerPlayback->history(), historyBefore);
        QVERIFY(designerPlayback->status() != Utils::PlaybackPlaying);
        QVERIFY(playback->status() != Utils::PlaybackPlaying);

        // Logged out: the server refuses with an access error.
        notifier.messages.clear();
        station.access->logIn(QString(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(station.access->accessType(), Access::NoAccess, kLinkWait);
        play->click();
        QTRY_VERIFY_WITH_TIMEOUT(!notifier.messages.isEmpty(), kLinkWait);
        QCOMPARE(designerPlayback->history(), historyBefore);

        // As operator, the same window acts.
        station.logIn("operator");
        QTRY_COMPARE_WITH_TIMEOUT(station.access->accessType(), Access::Operator, kLinkWait);
        QTRY_VERIFY_WITH_TIMEOUT(playback->masterCue(), kLinkWait);
        play->click();
        QTRY_VERIFY_WITH_TIMEOUT(designerPlayback->history().contains(QStringLiteral("Pressed PLAY")),
                                 kLinkWait);
        stop->click();
        QTRY_VERIFY_WITH_TIMEOUT(designerPlayback->history().contains(QStringLiteral("Pressed STOP")),
                                 kLinkWait);
        QTRY_COMPARE_WITH_TIMEOUT(designerPlayback->status(), int(Utils::PlaybackStopped), kLinkWait);
        // The desk too.
        desk.buttons = 0x2;
        emit desk.dataChanged();
        QTRY_COMPARE_WITH_TIMEOUT(designerPlayback->history().count(QStringLiteral("Pressed PLAY")), 2,
                                  kLinkWait);
        QCOMPARE(blockedPlaybackLines(data.path(), "operator"), 0);
        backEnd.kill();
    }
};

QTEST_MAIN(PlaybacksLinkTest)
#include "tst_playbackslink.moc"
