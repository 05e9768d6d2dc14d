// test-labels: integration gui slow
// test-timeout: 300
// test-libs: tarvel_app
#include <QtTest>

#include "constructeditorworld.h"
#include "core/appproperties.h"
#include "framework/commandlog.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/testenv.h"
#include "motion/ui/axissettings.h"
#include "show/access.h"
#include "show/logger.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>

#include <memory>

using namespace ConstructEditorWorld;

namespace {
const QHostAddress kConstructStationsAddress(QStringLiteral("127.0.38.12"));

QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}
} // namespace

// The construct editor on two front ends of one show server on loopback:
// station A (designer) opened the show; station B edits first as a
// designer, then as a programmer, whose edits the server's filter refuses
// while every control stays enabled.
class ConstructSettingsStationsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AppProperties> m_settingsA, m_settingsB;
    std::unique_ptr<WorkerBackEnd> m_worker;
    std::unique_ptr<LoggedInClient> m_a, m_b;
    QUuid m_a1, m_bUuid, m_b1, m_a11;

    static Construct *on(const LoggedInClient &client, const QUuid &uuid)
    {
        return client.items()->findConstruct(uuid);
    }
    template <typename F> auto onBackEnd(const QUuid &uuid, F f)
    {
        decltype(f(static_cast<Construct *>(nullptr))) result{};
        m_worker->run([&] { result = f(m_worker->backEnd()->show()->items()->findConstruct(uuid)); });
        return result;
    }
    // The back end's log records of a user from a mark on, as
    // "<command>", refused ones as "BLOCKED <command>".
    QStringList commandsSince(quint64 mark, const QString &user) const
    {
        return CommandLog::since(*m_worker, mark, user);
    }
    quint64 nextMark() const { return CommandLog::nextMark(*m_worker); }
    // Each named widget's enabled state by its chain of object names below
    // the editor (Qt's inner widgets left out).
    static QMap<QString, bool> enabledStates(ConstructSettings &editor)
    {
        QMap<QString, bool> states;
        for (QWidget *widget : editor.findChildren<QWidget *>()) {
            QStringList path;
            for (QWidget *w = widget; w && w != &editor; w = w->parentWidget()) {
                if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
                    path.prepend(w->objectName());
            }
            if (!widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_"))
                states.insert(path.join('/'), widget->isEnabled());
        }
        return states;
    }
    static void type(ConstructSettings &editor, const char *name, const QString &text)
    {
        Stage::type(editor.findChild<QLineEdit *>(QLatin1String(name)), text);
    }

private slots:
    void initTestCase()
    {
        MirrorPair::holdDevicesIdle();
        QVERIFY(m_dir.isValid());
        m_settingsA.reset(new AppProperties);
        m_settingsB.reset(new AppProperties);
        const quint16 port = TestEnv::freeTcpPort(kConstructStationsAddress);
        m_worker.reset(new WorkerBackEnd(
            0, m_dir.path(), loopbackServerOptions(kConstructStationsAddress, port, m_dir.filePath("b"))));
        m_worker->start();
        m_a.reset(new LoggedInClient(m_settingsA.get(), kConstructStationsAddress, port, "designer"));
        m_b.reset(new LoggedInClient(m_settingsB.get(), kConstructStationsAddress, port, "designer"));
        QTRY_COMPARE_WITH_TIMEOUT(m_a->access->accessType(), Access::Designer, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_b->access->accessType(), Access::Designer, 30000);

        ShowData made(ShowData::BackEnd, QUuid::createUuid());
        const Tree tree = buildTree(made.items());
        m_a1 = tree.a1->uuid();
        m_a11 = tree.a11->uuid();
        m_bUuid = tree.b->uuid();
        m_b1 = tree.b1->uuid();
        QVERIFY(m_a->mirror->openShowObject(made.newShowData(), true));
        for (LoggedInClient *client : {m_a.get(), m_b.get()})
            QTRY_VERIFY_WITH_TIMEOUT(on(*client, m_b1) && on(*client, m_b1)->parentConstruct() &&
                                         on(*client, m_a1)->links().size() == 3,
                                     30000);
    }
    void cleanupTestCase()
    {
        m_b.reset();
        m_a.reset();
        m_worker.reset();
        m_settingsB.reset();
        m_settingsA.reset();
        MirrorPair::releaseDevices();
    }

    // A's settings edit refreshes B's editor; A's rename and tree move
    // reach B's parent list at the next refresh of the edited construct.
    void otherStationRefreshes()
    {
        ConstructSettings editorA(m_a->items(), nullptr), editorB(m_b->items(), nullptr);
        editorA.setConstruct(on(*m_a, m_a1));
        editorB.setConstruct(on(*m_b, m_a1));
        QComboBox *parentsB = editorB.findChild<QComboBox *>("comboParent");
        QCOMPARE(comboTexts(parentsB), QStringList({"Roof - No Parent", "A", "B", "B1"}));

        type(editorA, "positionZ", "-480");
        QTRY_COMPARE_WITH_TIMEOUT(editorB.findChild<QLineEdit *>("positionZ")->text(), QStringLiteral("-480"),
                                  30000);

        on(*m_a, m_bUuid)->setSetting(Construct::Name, QStringLiteral("Bee"), true);
        on(*m_a, m_b1)->setParent(on(*m_a, m_a11), 0, true);
        QTRY_VERIFY_WITH_TIMEOUT(on(*m_b, m_b1)->parentConstruct() == on(*m_b, m_a11), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(on(*m_b, m_bUuid)->getSetting(Construct::Name).toString(),
                                  QStringLiteral("Bee"), 30000);
        QCOMPARE(comboTexts(parentsB), QStringList({"Roof - No Parent", "A", "B", "B1"}));

        type(editorA, "positionZ", "-490");
        QTRY_COMPARE_WITH_TIMEOUT(comboTexts(parentsB), QStringList({"Roof - No Parent", "A", "Bee"}), 30000);
        QCOMPARE(parentsB->currentText(), QStringLiteral("A"));
    }

    // A programmer's station: no control is disabled; its positionX edit
    // and parent choice are refused by the server (logged " ***BLOCKED***")
    // and change nothing on the back end or on the designer's station;
    // its Reset acts. The designer's same edits act.
    void accessOfTheLoggedInLevel()
    {
        m_b->logIn(QStringLiteral("programmer"));
        QTRY_COMPARE_WITH_TIMEOUT(m_b->access->accessType(), Access::Programmer, 30000);
        ConstructSettings editorB(m_b->items(), nullptr);
        editorB.setConstruct(on(*m_b, m_a1));
        // The designer's station shows the same construct with the same
        // controls enabled (inactive axes and the unticked library box
        // disable their own fields at every level).
        ConstructSettings editorA(m_a->items(), nullptr);
        editorA.setConstruct(on(*m_a, m_a1));
        QCOMPARE(enabledStates(editorB), enabledStates(editorA));
        const QMap<QString, bool> statesB = enabledStates(editorB);
        for (const char *name : {"positionX", "comboParent", "resetButton", "pushButtonNext"}) {
            const QStringList keys =
                statesB.keys().filter(QRegularExpression(QStringLiteral("(^|/)%1$").arg(name)));
            QCOMPARE(keys.size(), 1);
            QVERIFY2(statesB.value(keys.first()), name);
        }

        const double xBefore =
            onBackEnd(m_a1, [](Construct *c) { return c->getSetting(Construct::PositionX).toDouble(); });
        quint64 mark = nextMark();
        type(editorB, "positionX", "640");
        QComboBox *parents = editorB.findChild<QComboBox *>("comboParent");
        parents->setCurrentIndex(parents->findText("Roof - No Parent"));
        QTest::mouseClick(editorB.findChild<QPushButton *>("resetButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            commandsSince(mark, "programmer"),
            (QStringList{"BLOCKED construct-moveindex", "construct-reset", "BLOCKED construct-set-settings"}),
            30000);
        QCOMPARE(onBackEnd(m_a1, [](Construct *c) { return c->getSetting(Construct::PositionX).toDouble(); }),
                 xBefore);
        QCOMPARE(onBackEnd(m_a1,
                           [](Construct *c) {
                               return c->parentConstruct() ? c->parentConstruct()->uuid() : QUuid();
                           }),
                 on(*m_a, m_a1)->parentConstruct()->uuid());
        QCOMPARE(on(*m_a, m_a1)->getSetting(Construct::PositionX).toDouble(), xBefore);

        mark = nextMark();
        type(editorA, "positionX", "640");
        QComboBox *parentsA = editorA.findChild<QComboBox *>("comboParent");
        parentsA->setCurrentIndex(parentsA->findText("Roof - No Parent"));
        QTRY_VERIFY_WITH_TIMEOUT(onBackEnd(m_a1, [](Construct *c) { return !c->parentConstruct(); }), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            onBackEnd(m_a1, [](Construct *c) { return c->getSetting(Construct::PositionX).toDouble(); }),
            640.0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!on(*m_b, m_a1)->parentConstruct(), 30000);
        const QStringList designer = commandsSince(mark, "designer");
        QVERIFY2(designer.contains("construct-moveindex") && designer.contains("construct-set-settings") &&
                     designer.filter("BLOCKED").isEmpty(),
                 qPrintable(designer.join(", ")));
    }
};

QTEST_MAIN(ConstructSettingsStationsTest)
#include "tst_constructsettings_stations.moc"
