// test-labels: integration gui slow
// test-timeout: 300
// test-libs: tarvel_app
#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "framework/loggedinclient.h"
#include "framework/showbackendprocess.h"
#include "logic/button.h"
#include "logic/keypad.h"
#include "logic/output.h"
#include "logic/ui/buttontile.h"
#include "logic/ui/buttonview.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
constexpr int kLogicLinkWait = 30000; // ms; generous bound on a loaded machine

QStringList logicLinkLogLines(const QString &dataFolder)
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

// The log lines of a user's toggles, refused or carried out.
QStringList toggleLines(const QString &dataFolder, const QString &user, bool blocked)
{
    QStringList found;
    for (const QString &line : logicLinkLogLines(dataFolder)) {
        if (!line.contains(QStringLiteral("toggle")) || !line.contains(QStringLiteral("active")))
            continue;
        const bool refused = line.contains(user + QStringLiteral(" ***BLOCKED***"));
        if (refused == blocked && line.contains(user))
            found << line;
    }
    return found;
}
} // namespace

// The keypad over the real show link, with the back end in a process of
// its own: the level disables no tile; the show server's filter refuses an
// operator's hold (press and release logged as refused, nothing switches)
// and lets a programmer's through (the button goes on and off again on the
// back end, as every front end sees).
class LogicPanelsLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void heldTileOverTheRealLink()
    {
        QTemporaryDir data;
        AppProperties settings;
        ShowBackEndProcess backEnd;
        QVERIFY(backEnd.start(QHostAddress("127.0.47.10"), 1, {"--data", data.path()}));

        // A designer switches the logic module on and adds a button whose
        // effect plays playback 1.
        LoggedInClient designer(&settings, backEnd.address(), backEnd.port(), "designer");
        QTRY_VERIFY_WITH_TIMEOUT(designer.access->accessType() == Access::Designer, kLogicLinkWait);
        designer.mirror->showSettings()->setLogicModule(true, true);
        QTRY_VERIFY_WITH_TIMEOUT(designer.mirror->showSettings()->logicModule(), kLogicLinkWait);
        Keypad *keypad = designer.mirror->keypad();
        keypad->newButton(true);
        QTRY_COMPARE_WITH_TIMEOUT(keypad->getButtons().size(), 1, kLogicLinkWait);
        Button *watched = keypad->getButtons().first();
        const QUuid uuid = watched->getUuid();
        watched->getOutput()->setType(Output::TypePlayback, true);
        QTRY_COMPARE_WITH_TIMEOUT(watched->getOutput()->getType(), int(Output::TypePlayback), kLogicLinkWait);
        watched->getOutput()->setId({QUuid(), -1, QUuid(), 1}, true);
        QTRY_COMPARE_WITH_TIMEOUT(watched->getOutput()->getId().index, 1, kLogicLinkWait);
        watched->getOutput()->setVariable(Output::PlayAndStop, true);
        QTRY_COMPARE_WITH_TIMEOUT(watched->getOutput()->getVariable(), int(Output::PlayAndStop),
                                  kLogicLinkWait);

        for (const QString &user : {QStringLiteral("operator"), QStringLiteral("programmer")}) {
            const bool refused = user == QLatin1String("operator");
            LoggedInClient station(&settings, backEnd.address(), backEnd.port(), user);
            QTRY_VERIFY_WITH_TIMEOUT(station.access->accessType() != Access::NoAccess &&
                                         station.mirror->keypad()->getButton(uuid),
                                     kLogicLinkWait);
            Button *mine = station.mirror->keypad()->getButton(uuid);
            ButtonView view;
            view.setKeypad(station.mirror->keypad(), 0, false);
            view.show();
            QCOMPARE(view.tiles().size(), 1);
            ButtonTile *tile = view.tiles().first();
            // The level disables no tile.
            QVERIFY(tile->isEnabled());

            QTest::mousePress(tile, Qt::LeftButton);
            if (refused) {
                QTRY_COMPARE_WITH_TIMEOUT(toggleLines(data.path(), user, true).size(), 1, kLogicLinkWait);
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(watched->isActive() && mine->isActive(), kLogicLinkWait);
                QTRY_VERIFY_WITH_TIMEOUT(tile->showsActive(), kLogicLinkWait);
            }
            QTest::mouseRelease(tile, Qt::LeftButton);
            if (refused) {
                QTRY_COMPARE_WITH_TIMEOUT(toggleLines(data.path(), user, true).size(), 2, kLogicLinkWait);
                const QStringList lines = toggleLines(data.path(), user, true);
                QVERIFY2(lines.at(0).contains("true") && lines.at(1).contains("false"),
                         qPrintable(lines.join('\n')));
                // Nothing switched on the back end or on either mirror.
                QVERIFY(!watched->isActive());
                QVERIFY(!mine->isActive());
                QVERIFY(!watched->isActiveTriggered());
                QVERIFY(!tile->showsActive());
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(!watched->isActive() && !mine->isActive(), kLogicLinkWait);
                QTRY_VERIFY_WITH_TIMEOUT(!tile->showsActive(), kLogicLinkWait);
                QCOMPARE(toggleLines(data.path(), user, true).size(), 0);
                QTRY_COMPARE_WITH_TIMEOUT(toggleLines(data.path(), user, false).size(), 2, kLogicLinkWait);
            }
        }
    }
};

QTEST_MAIN(LogicPanelsLinkTest)
#include "tst_logicpanelslink.moc"
