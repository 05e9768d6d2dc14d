// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_app
#include <QtTest>

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "core/utils.h"
#include "framework/backendshow.h"
#include "framework/commandlog.h"
#include "framework/loggedinclient.h"
#include "framework/loopbackshowserver.h"
#include "framework/screenshot.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/group.h"
#include "motion/items.h"
#include "motion/scenicobject.h"
#include "motion/ui/groupsettings.h"
#include "motion/ui/scenicobjectsettings.h"
#include "show/access.h"
#include "show/logger.h"
#include "show/showdata.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>

#include <memory>

// The scenic object and group editors over a real show link: the logged-in
// level disables no control; the show server refuses what the level may
// not send (logged " ***BLOCKED***", the back end unchanged), the rest acts.
namespace {
const QHostAddress kAccessAddress(QStringLiteral("127.0.39.40"));
}

class ScenicGroupEditorsAccessTest : public QObject
{
    Q_OBJECT

    // "<command>" of the back end's log records of a user from a mark on,
    // refused ones as "BLOCKED <command>".
    QStringList commandsSince(quint64 mark, const QString &user) const
    {
        return CommandLog::since(*m_worker, mark, user);
    }
    quint64 nextMark() const { return CommandLog::nextMark(*m_worker); }
    template <typename T> T backValue(const std::function<T(Items *)> &read) const
    {
        T value{};
        m_worker->run([&] { value = read(m_worker->backEnd()->show()->items()); });
        return value;
    }
    void logInAs(const QString &user, Access::AccessType level)
    {
        m_front->logIn(user);
        QTRY_COMPARE_WITH_TIMEOUT(m_front->access->accessType(), level, 30000);
    }

private slots:
    void initTestCase()
    {
        BackEndShow::installSimulatorDrivers();
        m_settings.reset(new AppProperties);
        QVERIFY(m_dir.isValid());
        const quint16 port = TestEnv::freeTcpPort(kAccessAddress);
        m_worker.reset(new WorkerBackEnd(3, m_dir.path(),
                                         loopbackServerOptions(kAccessAddress, port, m_dir.filePath("b"))));
        m_worker->run([this] {
            Items *items = m_worker->backEnd()->show()->items();
            items->addGroup(false);
            Group *group = items->groups()->last();
            group->setName("Pair", false);
            group->setActive(false, false);
            group->addDevice(items->devices()->at(0), false);
            group->addDevice(items->devices()->at(1), false);
            items->addScenicObject(false)->setSetting(ScenicObject::Name, "Flat", false);
        });
        m_worker->start();
        m_front.reset(new LoggedInClient(m_settings.get(), kAccessAddress, port));
        logInAs("rigger", Access::Rigger);
        QTRY_VERIFY_WITH_TIMEOUT(m_front->group("Pair") && m_front->group("Pair")->devices().size() == 2 &&
                                     m_front->items()->scenicObjects()->size() == 1,
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_front->items()->scenicObjects()->first()->getSetting(0).toString(),
                                  QStringLiteral("Flat"), 30000);
    }
    void cleanupTestCase()
    {
        m_front.reset();
        m_worker.reset();
        m_settings.reset();
    }

    // Rigger: "Group Active" acts; the tolerance and a scenic offset are
    // refused by the server and change nothing on the back end (the
    // mirror keeps its own scenic edit). Programmer: the scenic edit acts.
    void levelsDecideOnTheServer()
    {
        Group *group = m_front->group("Pair");
        GroupSettings groups;
        groups.setGroup(group, m_front->items());
        ScenicObject *flat = m_front->items()->scenicObjects()->first();
        ScenicObjectSettings scenic(m_front->items(), nullptr);
        scenic.setScenicObject(flat);
        // Only an unticked checkable box (the block box, the hidden topic
        // box) disables its own fields.
        const auto inUntickedBox = [](QWidget *widget) {
            for (QWidget *p = widget->parentWidget(); p; p = p->parentWidget()) {
                auto *box = qobject_cast<QGroupBox *>(p);
                if (box && box->isCheckable() && !box->isChecked())
                    return true;
            }
            return false;
        };
        // The forms' own widgets (Qt's inner ones, such as a tab bar's
        // scroll buttons, follow their own rules).
        for (QWidget *widget : groups.findChildren<QWidget *>() + scenic.findChildren<QWidget *>()) {
            if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_") ||
                qobject_cast<QTabBar *>(widget->parentWidget()))
                continue;
            QVERIFY2(widget->isEnabled() || inUntickedBox(widget), qPrintable(widget->objectName()));
        }

        const quint64 mark = nextMark();
        groups.findChild<QCheckBox *>("groupActiveCheckbox")->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            backValue<bool>([](Items *items) { return items->groups()->first()->isActive(); }), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(group->isActive(), 10000);

        QLineEdit *window = groups.findChild<QLineEdit *>("windowEdit");
        window->selectAll();
        QTest::keyClicks(window, "25");
        QTest::keyClick(window, Qt::Key_Return);
        QLineEdit *x = scenic.findChild<QLineEdit *>("positionX");
        x->selectAll();
        QTest::keyClicks(x, "640");
        QTest::keyClick(x, Qt::Key_Return);
        QCOMPARE(flat->getSetting(ScenicObject::PositionX).toDouble(), 640.0); // the mirror's own edit
        QTRY_COMPARE_WITH_TIMEOUT(commandsSince(mark, "rigger"),
                                  (QStringList{"group-set-active", "BLOCKED group-set-tolerance",
                                               "BLOCKED scenicobject-set-settings"}),
                                  15000);
        QCOMPARE(backValue<double>([](Items *items) { return items->groups()->first()->tolerance(); }),
                 100.0);
        QCOMPARE(backValue<double>([](Items *items) {
                     return items->scenicObjects()->first()->getSetting(ScenicObject::PositionX).toDouble();
                 }),
                 0.0);
        QCOMPARE(window->text(), QStringLiteral("25")); // no echo came
        QVERIFY(saveScreenshot(&groups, "groupsettings-members"));

        logInAs("programmer", Access::Programmer);
        const quint64 programmerMark = nextMark();
        x->selectAll();
        QTest::keyClicks(x, "720");
        QTest::keyClick(x, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(
            backValue<double>([](Items *items) {
                return items->scenicObjects()->first()->getSetting(ScenicObject::PositionX).toDouble();
            }),
            720.0, 15000);
        QCOMPARE(commandsSince(programmerMark, "programmer"), QStringList{"scenicobject-set-settings"});
    }

private:
    std::unique_ptr<AppProperties> m_settings;
    QTemporaryDir m_dir;
    std::unique_ptr<WorkerBackEnd> m_worker;
    std::unique_ptr<LoggedInClient> m_front;
};

QTEST_MAIN(ScenicGroupEditorsAccessTest)
#include "tst_scenicgroupeditors_access.moc"
