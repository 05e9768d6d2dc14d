// test-labels: integration
#include <QtTest>

#include "framework/mirrorpair.h"
#include "io/io.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/scenicobject.h"
#include "show/showdata.h"

#include <functional>

// A user's settings edit in a front end's mirror against the back end's
// settings broadcasts (echoes), for each object kind with a coalesced
// settings send: an echo that arrives while an edit is unsent neither turns
// the send into a local one nor overwrites the edited setting; with nothing
// pending an echo applies; the back end takes every command value.
//
// The echo is the back end object's own broadcast, captured and handed to
// the mirror at once, so it lands while the edit is certainly pending.
class SettingsEchoTest : public QObject
{
    Q_OBJECT

    // One object on both sides, addressed by setting index.
    struct Subject
    {
        std::function<void(bool mirror, int index, double value, bool remote)> set;
        std::function<double(bool mirror, int index)> get;
        std::function<void(bool mirror)> sendLocal;  // the side's local broadcast now
        std::function<void(bool mirror)> sendRemote; // the side's client send now
        int a = 0, b = 0;                            // two independent number settings
        double valueA = 0, valueB = 0, valueC = 0;
    };

    static Subject subject(const QString &kind, MirrorPair &pair)
    {
        Items *back = pair.backEnd()->items();
        Items *mirror = pair.mirror()->items();
        Subject s;
        if (kind == QLatin1String("device")) {
            Device *bd = back->addDevice(false);
            if (!QTest::qWaitFor([&] { return mirror->findDevice(bd->uuid()) != nullptr; }, 10000))
                return s;
            Device *md = mirror->findDevice(bd->uuid());
            const auto pick = [bd, md](bool m) { return m ? md : bd; };
            s.set = [pick](bool m, int i, double v, bool r) { pick(m)->setSetting(i, v, r); };
            s.get = [pick](bool m, int i) { return pick(m)->getSetting(i).toDouble(); };
            s.sendLocal = [pick](bool m) { pick(m)->sendLocalSettings(); };
            s.sendRemote = [pick](bool m) { pick(m)->sendRemoteSettings(); };
            s.a = Device::PreMove;
            s.b = Device::PostMove;
            s.valueA = 120;
            s.valueB = 340;
            s.valueC = 560;
            return s;
        }
        if (kind == QLatin1String("io")) {
            IO *bi = back->addIo(false);
            bi->setInformation(IO::ColIp, QStringLiteral("127.0.0.1"), false);
            if (!QTest::qWaitFor([&] { return mirror->findIo(bi->getUuid()) != nullptr; }, 10000))
                return s;
            IO *mi = mirror->findIo(bi->getUuid());
            const auto pick = [bi, mi](bool m) { return m ? mi : bi; };
            // Two tracking formulas, numbers as their text.
            s.set = [pick](bool m, int i, double v, bool r) {
                pick(m)->setInformation(i, QString::number(v), r);
            };
            s.get = [pick](bool m, int i) { return pick(m)->getInformation(i).toString().toDouble(); };
            s.sendLocal = [pick](bool m) { pick(m)->sendLocalSettings(); };
            s.sendRemote = [pick](bool m) { pick(m)->sendRemoteSettings(); };
            s.a = IO::ColExpressionX;
            s.b = IO::ColExpressionX + 1;
            s.valueA = 12;
            s.valueB = 34;
            s.valueC = 56;
            return s;
        }
        if (kind == QLatin1String("scenic object")) {
            ScenicObject *bs = back->addScenicObject(false);
            if (!QTest::qWaitFor([&] { return mirror->findScenicObject(bs->uuid()) != nullptr; }, 10000))
                return s;
            ScenicObject *ms = mirror->findScenicObject(bs->uuid());
            const auto pick = [bs, ms](bool m) { return m ? ms : bs; };
            s.set = [pick](bool m, int i, double v, bool r) { pick(m)->setSetting(i, v, r); };
            s.get = [pick](bool m, int i) { return pick(m)->getSetting(i).toDouble(); };
            s.sendLocal = [pick](bool m) { pick(m)->sendLocalSettings(); };
            s.sendRemote = [pick](bool m) { pick(m)->sendRemoteSettings(); };
            s.a = ScenicObject::PositionX;
            s.b = ScenicObject::PositionY;
            s.valueA = 250;
            s.valueB = -750;
            s.valueC = 125;
            return s;
        }
        Construct *bc = back->addConstruct(false);
        if (!QTest::qWaitFor([&] { return mirror->findConstruct(bc->uuid()) != nullptr; }, 10000))
            return s;
        Construct *mc = mirror->findConstruct(bc->uuid());
        if (kind == QLatin1String("construct")) {
            const auto pick = [bc, mc](bool m) { return m ? mc : bc; };
            s.set = [pick](bool m, int i, double v, bool r) { pick(m)->setSetting(i, v, r); };
            s.get = [pick](bool m, int i) { return pick(m)->getSetting(i).toDouble(); };
            s.sendLocal = [pick](bool m) { pick(m)->sendLocalSettings(); };
            s.sendRemote = [pick](bool m) { pick(m)->sendRemoteSettings(); };
            s.a = Construct::PositionX;
            s.b = Construct::PositionY;
            s.valueA = 1500;
            s.valueB = -2500;
            s.valueC = 3000;
        } else if (kind == QLatin1String("axis")) {
            Axis *ba = bc->getAxis(Axis::X);
            Axis *ma = mc->getAxis(Axis::X);
            if (!ba || !ma)
                return s;
            const auto pick = [ba, ma](bool m) { return m ? ma : ba; };
            s.set = [pick](bool m, int i, double v, bool r) { pick(m)->setSetting(i, v, r); };
            s.get = [pick](bool m, int i) { return pick(m)->getSetting(i).toDouble(); };
            s.sendLocal = [pick](bool m) { pick(m)->sendLocalSettings(); };
            s.sendRemote = [pick](bool m) { pick(m)->sendRemoteSettings(); };
            s.a = Axis::MaxWeight;
            s.b = Axis::ArtDmxSlot;
            s.valueA = 4321;
            s.valueB = 7;
            s.valueC = 9;
        } else if (kind == QLatin1String("mesh object")) {
            MeshObject *bm = bc->meshCluster()->newMeshObject(false);
            if (!bm ||
                !QTest::qWaitFor([&] { return mc->meshCluster()->meshObject(bm->uuid()) != nullptr; }, 10000))
                return s;
            MeshObject *mm = mc->meshCluster()->meshObject(bm->uuid());
            const auto pick = [bm, mm](bool m) { return m ? mm : bm; };
            s.set = [pick](bool m, int i, double v, bool r) { pick(m)->setValue(i, v, r); };
            s.get = [pick](bool m, int i) { return pick(m)->value(i).toDouble(); };
            s.sendLocal = [pick](bool m) { pick(m)->sendLocalSettings(); };
            s.sendRemote = [pick](bool m) { pick(m)->sendRemoteSettings(); };
            s.a = MeshObject::MeshPositionX;
            s.b = MeshObject::MeshPositionX + 1;
            s.valueA = 10;
            s.valueB = 20;
            s.valueC = 30;
        }
        return s;
    }

    static void kinds()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"device", "axis", "construct", "mesh object", "scenic object", "io"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    // Emits a side's broadcast through its show document and returns the
    // last "...set-settings" command it carried.
    static bool capture(ShowData *show, bool client, const std::function<void()> &send, QString *command,
                        QJsonObject *data)
    {
        QSignalSpy spy(show, client ? &ShowData::clientRemoteCommand : &ShowData::serverRemoteCommand);
        send();
        for (int i = spy.size() - 1; i >= 0; --i) {
            const QString name = spy.at(i).at(0).toString();
            if (name.endsWith(QLatin1String("set-settings"))) {
                *command = name;
                *data = spy.at(i).at(1).toJsonObject();
                return true;
            }
        }
        return false;
    }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void editDuringEchoIsKept_data() { kinds(); }
    void editDuringEchoIsKept()
    {
        QFETCH(QString, kind);
        // The logic module on, so that IO devices reach the mirror.
        const std::unique_ptr<MirrorPair> joined = MirrorPair::create(MirrorPair::LogicModule);
        MirrorPair &pair = *joined;
        const Subject s = subject(kind, pair);
        QVERIFY2(s.set, "the object did not reach the mirror");

        // Field A is edited and sent; the back end takes it.
        s.set(true, s.a, s.valueA, true);
        QTRY_COMPARE_WITH_TIMEOUT(s.get(false, s.a), s.valueA, 10000);

        // Field B is edited; before its send, the back end's broadcast of A
        // (B still old there) reaches the mirror.
        s.set(true, s.b, s.valueB, true);
        QString command;
        QJsonObject echo;
        QVERIFY(capture(
            pair.backEnd(), false, [&] { s.sendLocal(false); }, &command, &echo));
        pair.mirror()->processMessageFromRemote(command, echo, QString());
        QCOMPARE(s.get(true, s.a), s.valueA);
        QCOMPARE(s.get(true, s.b), s.valueB);

        // B still goes out, so both sides end with A and B.
        QTRY_COMPARE_WITH_TIMEOUT(s.get(false, s.b), s.valueB, 10000);
        QCOMPARE(s.get(false, s.a), s.valueA);
        QTRY_COMPARE_WITH_TIMEOUT(s.get(true, s.b), s.valueB, 10000);
        QCOMPARE(s.get(true, s.a), s.valueA);

        // Nothing pending: a back-end change of the same field reaches the
        // mirror again.
        s.set(false, s.b, s.valueC, false);
        QTRY_COMPARE_WITH_TIMEOUT(s.get(true, s.b), s.valueC, 10000);
        QCOMPARE(s.get(true, s.a), s.valueA);
    }

    // An echo with no edit pending applies at once, held fields included.
    void echoWithNothingPendingApplies_data() { kinds(); }
    void echoWithNothingPendingApplies()
    {
        QFETCH(QString, kind);
        // The logic module on, so that IO devices reach the mirror.
        const std::unique_ptr<MirrorPair> joined = MirrorPair::create(MirrorPair::LogicModule);
        MirrorPair &pair = *joined;
        const Subject s = subject(kind, pair);
        QVERIFY2(s.set, "the object did not reach the mirror");

        s.set(true, s.a, s.valueA, true);
        QTRY_COMPARE_WITH_TIMEOUT(s.get(false, s.a), s.valueA, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(s.get(true, s.a), s.valueA, 10000);

        // The mirror's own send went out; the back end changes A and B
        // and broadcasts, handed to the mirror directly.
        s.set(false, s.a, 2 * s.valueA, false);
        s.set(false, s.b, s.valueB, false);
        QString command;
        QJsonObject echo;
        QVERIFY(capture(
            pair.backEnd(), false, [&] { s.sendLocal(false); }, &command, &echo));
        pair.mirror()->processMessageFromRemote(command, echo, QString());
        QCOMPARE(s.get(true, s.a), 2 * s.valueA);
        QCOMPARE(s.get(true, s.b), s.valueB);
    }

    // A back end holds no setting: a command from a mirror overrides even a
    // value the back end itself set with remote, and its broadcast carries it.
    void backEndTakesEveryCommandValue_data() { kinds(); }
    void backEndTakesEveryCommandValue()
    {
        QFETCH(QString, kind);
        // The logic module on, so that IO devices reach the mirror.
        const std::unique_ptr<MirrorPair> joined = MirrorPair::create(MirrorPair::LogicModule);
        MirrorPair &pair = *joined;
        const Subject s = subject(kind, pair);
        QVERIFY2(s.set, "the object did not reach the mirror");

        s.set(true, s.a, s.valueA, true);
        QString command;
        QJsonObject request;
        QVERIFY(capture(
            pair.mirror(), true, [&] { s.sendRemote(true); }, &command, &request));

        s.set(false, s.a, s.valueC, true);
        QSignalSpy broadcast(pair.backEnd(), &ShowData::serverRemoteCommand);
        pair.backEnd()->processMessageFromRemote(command, request, QStringLiteral("operator"));
        QCOMPARE(s.get(false, s.a), s.valueA);
        const auto broadcasted = [&] {
            for (const QList<QVariant> &args : qAsConst(broadcast)) {
                if (args.at(0).toString() == command)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(broadcasted(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(s.get(true, s.a), s.valueA, 10000);
    }
};

QTEST_MAIN(SettingsEchoTest)
#include "tst_settingsecho.moc"
