// test-labels: integration gui
// test-timeout: 300
// test-libs: tarvel_motion_ui
#include <QtTest>

#include "core/utils.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "io/io.h"
#include "motion/device.h"
#include "motion/engine.h"
#include "motion/items.h"
#include "motion/scenicobject.h"
#include "motion/ui/meshobjectwidget.h"
#include "motion/ui/scenicobjectsettings.h"
#include "show/showdata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

// The scenic object editor on the mirror of a back-end show: form, field
// formats, entry (C locale, degrees for rotations), jog, tracking cells,
// Previous/Next and the object's lifetime.
namespace {

// The search is recursive and needs both the type and the object name to match; otherwise the
// result is null. form() checks these pointers first, while the other tests use them directly, so
// renaming a widget in the form means changing the name here too.
template <typename T> T *child(QWidget *editor, const char *name)
{
    return editor->findChild<T *>(QLatin1String(name));
}

// The default uuid is created anew at each call, so two cells with the same name still differ.
// Pass a uuid when the test has to compare it later, as remoteLocation() does for Tag A and Tag B.
QJsonObject namedCell(const QString &name, const QString &format, const QUuid &uuid = QUuid::createUuid())
{
    return QJsonObject{{"cell-uuid", Utils::uuidToText(uuid)}, {"name", name}, {"format", format}};
}

// A back-end show with three scenic objects and its mirror; the editor
// shows the mirror's first object.
struct Stage
{
    // Members are destroyed in reverse order, so the editor goes before the pair whose mirror
    // objects it shows. Keep pair declared first.
    std::unique_ptr<MirrorPair> pair{new MirrorPair};
    // Both pointers are borrowed from pair's shows and are valid as long as pair lives.
    Items *back = nullptr;
    Items *mirror = nullptr;
    std::unique_ptr<ScenicObjectSettings> editor;

    // The objects are added on the back end after connectMirror(), so they still have to travel to
    // the mirror. Nothing may be read from the mirror until ready() has returned true.
    Stage()
    {
        pair->connectMirror();
        back = pair->backEnd()->items();
        mirror = pair->mirror()->items();
        for (int i = 0; i < 3; ++i)
            back->addScenicObject(false)->setSetting(ScenicObject::Name, QStringLiteral("Flat %1").arg(i + 1),
                                                     false);
    }
    // Creates the editor once the mirror has caught up. On a timeout it returns false and editor
    // stays null, and shown(), field() and button() would then dereference null, so every test
    // checks the result first.
    bool ready()
    {
        if (!QTest::qWaitFor(
                [this] {
                    // The size test comes first because at(2) must not run on a shorter list. The
                    // name of the last object is awaited as well, since an object can be in the
                    // list before its name has arrived.
                    return mirror->scenicObjects()->size() == 3 &&
                           mirror->scenicObjects()->at(2)->getSetting(ScenicObject::Name) == "Flat 3";
                },
                10000))
            return false;
        editor.reset(new ScenicObjectSettings(mirror, nullptr));
        editor->setScenicObject(mirror->scenicObjects()->first());
        return true;
    }
    ScenicObject *shown() const { return editor->scenicObject(); }
    // The two sides hold separate objects with the same uuid, so a pointer from the mirror must be
    // translated before the back end is used. The argument must not be null.
    ScenicObject *backOf(ScenicObject *object) const { return back->findScenicObject(object->uuid()); }
    QLineEdit *field(const char *name) const { return child<QLineEdit>(editor.get(), name); }
    QPushButton *button(const char *name) const { return child<QPushButton>(editor.get(), name); }
    // Types into a field as the user does, then leaves it with Return.
    void type(const char *name, const QString &text) const
    {
        QLineEdit *edit = field(name);
        edit->selectAll();
        // Backspace clears the field on its own. Without it the "empty" rows of entry() would type
        // nothing and leave the old text in place.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

} // namespace

// Each test builds its own Stage, so no show or editor state passes from one test to the next.
// What they share is the static engine and device setup made in initTestCase().
class ScenicObjectSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These settings are static, so they have to be in place before the first Stage creates
        // its shows. The factory returns a default-constructed Drivers for each device.
        Engine::setStartDelayForTests(Engine::StepByHand);
        Device::setDriverFactory([](Device *) { return Device::Drivers(); });
    }
    void cleanupTestCase() { Device::setDriverFactory(nullptr); }

    // Every widget the code and the window reach by name, the tune buttons'
    // size and icons; the topic box stays hidden. Both tabs are saved.
    void form()
    {
        Stage stage;
        QVERIFY(stage.ready());
        ScenicObjectSettings *editor = stage.editor.get();
        for (const char *name : {"scenicObjectName", "positionX", "positionY", "positionZ", "rotationX",
                                 "rotationY", "rotationZ", "topicLineEdit"})
            QVERIFY2(stage.field(name), name);
        QVERIFY(child<QComboBox>(editor, "remoteLocationComboBox"));
        QVERIFY(child<QCheckBox>(editor, "flipYZcheckBox"));
        QVERIFY(child<QCheckBox>(editor, "mediaOutputCheckBox"));
        QVERIFY(child<MeshObjectWidget>(editor, "meshObjectWidget"));
        QVERIFY(stage.button("pushButtonPrevious") && stage.button("pushButtonNext"));
        // isHidden() tells the state of the box itself. isVisible() would also be false merely
        // because a parent or the tab around it is not showing.
        QVERIFY(child<QGroupBox>(editor, "enableTopic")->isHidden());
        QCOMPARE(child<QGroupBox>(editor, "groupBox_6")->title(), QStringLiteral("Visulalization 3D"));
        auto *tabs = child<QTabWidget>(editor, "tabWidget");
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("locationTab"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Location"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Tune"));
        QCOMPARE(editor->windowTitle(), QStringLiteral("Modify Scenic Object Flat 1"));
        // One sum checks two counts: each "mm" label adds 1, each "deg" label adds 100 and other
        // labels add 0. Three of each give 3 + 300 = 303.
        int units = 0;
        for (QLabel *label : editor->findChildren<QLabel *>())
            units += label->text() == "mm" ? 1 : label->text() == "deg" ? 100 : 0;
        QCOMPARE(units, 303);
        const QString linear[2] = {":/images/up.png", ":/images/down.png"};
        const QString turning[2] = {":/images/reload_cw.png", ":/images/reload.png"};
        const QString axes = "XYZPTR";
        // The button names are put together from the axis letter and the direction: a = 0 and way
        // = 0 give "moveXUpButton", a = 5 and way = 1 give "moveRDnButton". The first three
        // letters use the linear icons, the last three the turning ones.
        for (int a = 0; a < axes.size(); ++a) {
            for (int way = 0; way < 2; ++way) {
                const QByteArray name = "move" + axes.mid(a, 1).toLatin1() + (way ? "Dn" : "Up") + "Button";
                QPushButton *button = stage.button(name.constData());
                QVERIFY2(button, name.constData());
                QCOMPARE(button->size(), QSize(80, 80));
                QVERIFY(button->text().isEmpty());
                QCOMPARE(button->iconSize(), QSize(60, 60));
                const QImage icon = button->icon().pixmap(60, 60).toImage();
                // This check has to precede the comparison: two null images compare equal, so an
                // icon file missing on both sides would otherwise pass. The icons are compared as
                // rendered images because QIcon has no equality operator.
                QVERIFY2(!icon.isNull(), name.constData());
                QCOMPARE(icon, QIcon(a < 3 ? linear[way] : turning[way]).pixmap(60, 60).toImage());
            }
        }
        QVERIFY(saveScreenshot(editor, "scenicobjectsettings-location"));
        tabs->setCurrentIndex(1);
        QVERIFY(saveScreenshot(editor, "scenicobjectsettings-tune"));
    }

    void numbersShown_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("shown");
        // The fields show six significant digits, so 1234567 turns into 1.23457e+06. The stored
        // value keeps its full precision, which nextCommitsEditedFields() relies on.
        QTest::newRow("six digits, exponent") << int(ScenicObject::PositionX) << 1234567.0 << "positionX"
                                              << "1.23457e+06";
        QTest::newRow("half") << int(ScenicObject::PositionZ) << 0.5 << "positionZ"
                              << "0.5";
        // Rotations are stored in hundredths of a degree: 4500 / 100 is shown as 45. The next row,
        // -36050 / 100 = -360.5, also shows that a value beyond a full turn is not wrapped.
        QTest::newRow("cdeg shown as degrees") << int(ScenicObject::RotationY) << 4500.0 << "rotationY"
                                               << "45";
        QTest::newRow("negative cdeg") << int(ScenicObject::RotationZ) << -36050.0 << "rotationZ"
                                       << "-360.5";
    }
    // A value set on the back end reaches the mirror and the field.
    void numbersShown()
    {
        QFETCH(int, index);
        QFETCH(double, stored);
        QFETCH(QString, field);
        QFETCH(QString, shown);
        Stage stage;
        QVERIFY(stage.ready());
        // The change starts on the back end and arrives at the mirror through the event loop, so
        // the field is polled instead of compared at once.
        stage.backOf(stage.shown())->setSetting(index, stored, false);
        QTRY_COMPARE_WITH_TIMEOUT(stage.field(field.toLatin1().constData())->text(), shown, 5000);
    }

    // "Enable ID: " + 10001 + the position in the show's list; "Enable"
    // for an object outside the list.
    void trackingNumberCaption()
    {
        Stage stage;
        QVERIFY(stage.ready());
        auto *media = child<QCheckBox>(stage.editor.get(), "mediaOutputCheckBox");
        // The first object has list position 0, so the caption is 10001 + 0. The third one below
        // has position 2 and gives 10003.
        QCOMPARE(media->text(), QStringLiteral("Enable ID: 10001"));
        stage.editor->setScenicObject(stage.mirror->scenicObjects()->at(2));
        QCOMPARE(media->text(), QStringLiteral("Enable ID: 10003"));
        QList<ScenicObject *> roots;
        // This object gets a list of its own and so is not in the show's list. It is declared
        // after stage and destroyed before it, which is why the editor is set to no object at the
        // end of the test.
        ScenicObject outside(nullptr, "Loose", true, &roots, QString());
        stage.editor->setScenicObject(&outside);
        QCOMPARE(media->text(), QStringLiteral("Enable"));
        stage.editor->setScenicObject(nullptr);
    }

    void entry_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        const int y = ScenicObject::PositionY;
        const int rx = ScenicObject::RotationX;
        QTest::newRow("point decimal") << "positionY" << y << "12.5" << 12.5 << "12.5";
        // In the C locale a comma is no decimal separator, so "12,5" is rejected as a whole and
        // not read as 12. The expected 7 is the value entry() stores beforehand.
        QTest::newRow("comma decimal") << "positionY" << y << "12,5" << 7.0 << "7";
        QTest::newRow("letters") << "positionY" << y << "abc" << 7.0 << "7";
        QTest::newRow("empty") << "positionY" << y << "" << 7.0 << "7";
        // The typed 90 degrees are multiplied by 100 for storage, and the field shows 90 again.
        // The rejected rotation rows go back to 700, which is shown as 7.
        QTest::newRow("degrees stored as cdeg") << "rotationX" << rx << "90" << 9000.0 << "90";
        QTest::newRow("rotation comma") << "rotationX" << rx << "1,5" << 700.0 << "7";
        QTest::newRow("rotation empty") << "rotationX" << rx << "" << 700.0 << "7";
    }
    // A number (C locale) is stored on the mirror and on the back end; a
    // text that is no number sends nothing and the stored value returns.
    void entry()
    {
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        Stage stage;
        QVERIFY(stage.ready());
        ScenicObject *back = stage.backOf(stage.shown());
        // Both start values, 7 and 700 cdeg, read "7" in their field, so one wait serves all rows.
        // Waiting for it also keeps this first update from arriving in the middle of the typing.
        back->setSetting(index, index == ScenicObject::RotationX ? 700.0 : 7.0, false);
        QTRY_COMPARE_WITH_TIMEOUT(stage.field(field.toLatin1().constData())->text(), QStringLiteral("7"),
                                  5000);
        // Drops what was recorded up to here, so that the check for no commands at the end
        // concerns the typing alone.
        stage.pair->clearRecord();
        stage.type(field.toLatin1().constData(), typed);
        // The field and the mirror are compared without waiting because Return has to take effect
        // on them at once. Just the back end, reached through the delayed send, is polled.
        QCOMPARE(stage.field(field.toLatin1().constData())->text(), shown);
        QCOMPARE(stage.shown()->getSetting(index).toDouble(), stored);
        QTRY_COMPARE_WITH_TIMEOUT(back->getSetting(index).toDouble(), stored, 5000);
        // A stored value equal to the start value marks the rows whose text is rejected. For them
        // the poll above succeeds immediately, so a wrongly sent command would go unnoticed
        // without the extra wait.
        if (stored == 7.0 || stored == 700.0) {
            QTest::qWait(300); // longer than the mirror's 50 ms send delay
            QVERIFY(stage.pair->commandsToBackEnd().isEmpty());
        }
    }

    // Holding a jog button adds 50 per tick from the value read at the
    // press; a release before the first tick changes nothing.
    void jogHeld()
    {
        Stage stage;
        QVERIFY(stage.ready());
        ScenicObject *mirror = stage.shown();
        ScenicObject *back = stage.backOf(mirror);
        back->setSetting(ScenicObject::PositionX, 100.0, false);
        QTRY_COMPARE_WITH_TIMEOUT(mirror->getSetting(ScenicObject::PositionX).toDouble(), 100.0, 5000);
        QPushButton *up = stage.button("moveXUpButton");

        // Press and release follow each other directly, so no tick comes between them. The wait
        // afterwards would expose a tick that was still scheduled.
        QTest::mousePress(up, Qt::LeftButton);
        QTest::mouseRelease(up, Qt::LeftButton);
        QVERIFY(!stage.editor->isJogging());
        QTest::qWait(200);
        QCOMPARE(mirror->getSetting(ScenicObject::PositionX).toDouble(), 100.0);

        // Released by the tick that reaches 250, as a user lets go after
        // three ticks.
        QObject::connect(mirror, &ScenicObject::settingsChanged, up, [up, mirror] {
            // The start is 100, so the ticks give 150, 200 and 250, and the third one releases the
            // button. isDown() keeps later change signals, such as an echo carrying 250, from
            // sending a second release.
            if (up->isDown() && mirror->getSetting(ScenicObject::PositionX).toDouble() == 250.0)
                QTest::mouseRelease(up, Qt::LeftButton);
        });
        QTest::mousePress(up, Qt::LeftButton);
        // An update arriving during the jog does not move its start.
        mirror->setSetting(ScenicObject::PositionX, 5000.0, true);
        // Had the update to 5000 moved the start, the first tick would give 5050, 250 would never
        // be met, the button would stay pressed and this wait would time out.
        QTRY_VERIFY_WITH_TIMEOUT(!stage.editor->isJogging(), 10000);
        QCOMPARE(mirror->getSetting(ScenicObject::PositionX).toDouble(), 250.0);
        QCOMPARE(stage.field("positionX")->text(), QStringLiteral("250"));
        QTRY_COMPARE_WITH_TIMEOUT(back->getSetting(ScenicObject::PositionX).toDouble(), 250.0, 5000);
        // Leaves time for a late tick or an echo from the back end, neither of which may change
        // the final value.
        QTest::qWait(200);
        QCOMPARE(mirror->getSetting(ScenicObject::PositionX).toDouble(), 250.0);
    }

    // Rotations jog in cdeg and are not clamped: below -360 degrees.
    void jogRotationUnclamped()
    {
        Stage stage;
        QVERIFY(stage.ready());
        ScenicObject *mirror = stage.shown();
        stage.backOf(mirror)->setSetting(ScenicObject::RotationZ, -35950.0, false);
        QTRY_COMPARE_WITH_TIMEOUT(stage.field("rotationZ")->text(), QStringLiteral("-359.5"), 5000);
        QPushButton *down = stage.button("moveRDnButton");
        QTest::mousePress(down, Qt::LeftButton);
        // Two ticks of 50 take -35950 to -36050, past the full turn. The bound is an inequality
        // because more ticks can pass between two polls, and for the same reason the back end is
        // compared with the mirror's value below and not with a fixed number.
        QTRY_VERIFY_WITH_TIMEOUT(mirror->getSetting(ScenicObject::RotationZ).toDouble() <= -36050.0, 10000);
        QTest::mouseRelease(down, Qt::LeftButton);
        QVERIFY(stage.field("rotationZ")->text().toDouble() <= -360.5);
        QTRY_COMPARE_WITH_TIMEOUT(stage.backOf(mirror)->getSetting(ScenicObject::RotationZ).toDouble(),
                                  mirror->getSetting(ScenicObject::RotationZ).toDouble(), 5000);
    }

    void jogEndsWithoutRelease_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("editor hidden") << 0;
        QTest::newRow("button no longer down") << 1;
        QTest::newRow("object shown changes") << 2;
        QTest::newRow("editor deactivated") << 3;
    }
    // A jog whose release never comes ends, and nothing moves further.
    void jogEndsWithoutRelease()
    {
        QFETCH(int, way);
        Stage stage;
        QVERIFY(stage.ready());
        ScenicObject *mirror = stage.shown();
        QPushButton *up = stage.button("moveYUpButton");
        QWidget other;
        // The editor must first be the active window, or activating the other one would not
        // deactivate it.
        if (way == 3) {
            QApplication::setActiveWindow(stage.editor.get());
            QTRY_VERIFY_WITH_TIMEOUT(stage.editor->isActiveWindow(), 5000);
        }
        QTest::mousePress(up, Qt::LeftButton);
        // At least one tick has to be seen, so that a running jog is what gets interrupted.
        QTRY_VERIFY_WITH_TIMEOUT(mirror->getSetting(ScenicObject::PositionY).toDouble() >= 50.0, 10000);
        if (way == 0)
            stage.editor->hide();
        else if (way == 1)
            up->setDown(false); // as when a modal box takes the press: no released
        else if (way == 2)
            stage.editor->setScenicObject(stage.mirror->scenicObjects()->at(1));
        else {
            other.show();
            QApplication::setActiveWindow(&other); // another window becomes the active one
        }
        // Taken right after the interruption. The jog may notice its end a little later, which is
        // why isJogging() is polled, but it may not add another step in the meantime.
        const double reached = mirror->getSetting(ScenicObject::PositionY).toDouble();
        QTRY_VERIFY_WITH_TIMEOUT(!stage.editor->isJogging(), 5000);
        QTest::qWait(300);
        QCOMPARE(mirror->getSetting(ScenicObject::PositionY).toDouble(), reached);
        // Matters most when the shown object changes: the jog must not carry on with the newly
        // shown object, whose position is still 0.
        QCOMPARE(stage.mirror->scenicObjects()->at(1)->getSetting(ScenicObject::PositionY).toDouble(), 0.0);
    }

    // The combo box: item 0, then one item per name of the array cells;
    // a choice sets the topic on the back end; a topic naming no cell
    // shows item 0 and stays.
    void remoteLocation()
    {
        Stage stage;
        QVERIFY(stage.ready());
        const QUuid tagA = QUuid::createUuid();
        const QUuid tagB = QUuid::createUuid();
        // Tag A appears twice with different uuids, which tests that a name is listed once and
        // that the later cell wins. Level has no array format and must not appear in the list.
        const QJsonArray cells{namedCell("Tag A", "array3-32"), namedCell("Tag B", "array6-32", tagB),
                               namedCell("Tag A", "array3-32", tagA), namedCell("Level", "int32")};
        const QJsonObject io{
            {"name", "Tracker"},
            {"uuid", Utils::uuidToText(QUuid::createUuid())},
            {"ip", "127.0.0.5"},
            {"port", 1883},
            {"protocol", "modbus"},
            {"datablocks", QJsonArray{QJsonObject{{"datablock-uuid", Utils::uuidToText(QUuid::createUuid())},
                                                  {"cells", cells}}}}};
        QVERIFY(stage.mirror->appendIo(IO::fromJson(io, true, stage.mirror)));
        // The editor was filled before this IO existed, so the list is refreshed explicitly. The
        // IO is added on the mirror alone, while the topics chosen below travel to the back end as
        // plain uuid text.
        stage.editor->refreshValues();
        auto *combo = child<QComboBox>(stage.editor.get(), "remoteLocationComboBox");
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        QCOMPARE(texts, (QStringList{"No - Remote Location", "Tag A", "Tag B"}));
        QCOMPARE(combo->itemData(0).toString(), QString());
        QCOMPARE(combo->itemData(1).toString(), Utils::uuidToText(tagA)); // the later cell of a name

        ScenicObject *back = stage.backOf(stage.shown());
        combo->setCurrentIndex(2);
        QCOMPARE(stage.shown()->topic(), Utils::uuidToText(tagB));
        QTRY_COMPARE_WITH_TIMEOUT(back->topic(), Utils::uuidToText(tagB), 5000);
        combo->setCurrentIndex(0);
        QTRY_COMPARE_WITH_TIMEOUT(back->topic(), QString(), 5000);

        QTest::qWait(600); // the echoes of the edit settle first
        const QString stray = Utils::uuidToText(QUuid::createUuid());
        back->setSetting(ScenicObject::Topic, stray, false);
        QTRY_COMPARE_WITH_TIMEOUT(stage.shown()->topic(), stray, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(stage.field("topicLineEdit")->text(), stray, 5000);
        QCOMPARE(combo->currentIndex(), 0);
        // Falling back to item 0 changes the combo box from code. If that counted as a user's
        // choice, the editor would send a new topic and overwrite the stray one, so the back end
        // is checked after a pause.
        QTest::qWait(300);
        QCOMPARE(back->topic(), stray);
    }

    // Next commits only the edited fields, then asks for the next object
    // (the last one's next is the first); the previous object no longer
    // redraws the editor.
    void nextCommitsEditedFields()
    {
        Stage stage;
        QVERIFY(stage.ready());
        // The editor only asks for a sibling; this handler plays the window's part and picks it.
        // With three objects, index 2 + 1 = 3 is past the end and gives the first, and 0 - 1 gives
        // the last.
        QObject::connect(stage.editor.get(), &ScenicObjectSettings::openSibling, stage.editor.get(),
                         [&stage](QUuid uuid, int offset) {
                             QList<ScenicObject *> list = *stage.mirror->scenicObjects();
                             int index = 0;
                             while (index < list.size() && list.at(index)->uuid() != uuid)
                                 ++index;
                             const int next = index + offset;
                             stage.editor->setScenicObject(next >= list.size() ? list.first()
                                                           : next < 0          ? list.last()
                                                                               : list.at(next));
                         });
        ScenicObject *last = stage.mirror->scenicObjects()->at(2);
        stage.editor->setScenicObject(last);
        ScenicObject *back = stage.backOf(last);
        // Chosen because the field cannot show it in full: 1234.5678 reads 1234.57. If Next wrote
        // back every field from its text, the back end would lose the last digits, which the
        // comparison after the click would reveal.
        back->setSetting(ScenicObject::PositionZ, 1234.5678, false);
        QTRY_COMPARE_WITH_TIMEOUT(stage.field("positionZ")->text(), QStringLiteral("1234.57"), 5000);

        QLineEdit *x = stage.field("positionX");
        x->selectAll();
        // No Return follows, so the edit is still uncommitted when Next is clicked.
        QTest::keyClicks(x, "300");
        stage.pair->clearRecord();
        QTest::mouseClick(stage.button("pushButtonNext"), Qt::LeftButton);
        QCOMPARE(stage.shown(), stage.mirror->scenicObjects()->first());
        QCOMPARE(last->getSetting(ScenicObject::PositionX).toDouble(), 300.0);
        QTRY_COMPARE_WITH_TIMEOUT(back->getSetting(ScenicObject::PositionX).toDouble(), 300.0, 5000);
        QCOMPARE(back->getSetting(ScenicObject::PositionZ).toDouble(), 1234.5678);
        // Exactly one command for the whole step: the changed X is sent, and neither the untouched
        // fields nor the switch to another object adds a command.
        QCOMPARE(stage.pair->commandsToBackEnd(), QStringList{"scenicobject-set-settings"});

        QLineEdit *name = stage.field("scenicObjectName");
        QCOMPARE(name->text(), QStringLiteral("Flat 1"));
        QTest::qWait(600); // the echoes of the edit settle first
        back->setSetting(ScenicObject::Name, "Renamed", false);
        // The rename has to reach the mirror's object first; otherwise the unchanged name field
        // below would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(last->getSetting(ScenicObject::Name).toString(), QStringLiteral("Renamed"),
                                  5000);
        QCOMPARE(name->text(), QStringLiteral("Flat 1"));

        // From the first object, Previous wraps round to the last one. Its name is read afresh, so
        // the rename that was ignored while another object was shown now appears.
        QTest::mouseClick(stage.button("pushButtonPrevious"), Qt::LeftButton);
        QCOMPARE(stage.shown(), last);
        QCOMPARE(name->text(), QStringLiteral("Renamed"));
    }

    // Removing the shown object on the back end closes the editor; no
    // handler reaches the object afterwards.
    void objectRemovedClosesEditor()
    {
        Stage stage;
        QVERIFY(stage.ready());
        QSignalSpy gone(stage.editor.get(), &ScenicObjectSettings::objectDestroyed);
        QVERIFY(stage.editor->isVisible());
        // The uuid is read before the removal, because the mirror's object is deleted once the
        // removal arrives and shown() is then null.
        const QUuid uuid = stage.shown()->uuid();
        stage.back->removeScenicObject(stage.back->findScenicObject(uuid), false);
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, 5000);
        QVERIFY(!stage.editor->isVisible());
        QVERIFY(!stage.editor->scenicObject());
        // From here on each call enters the editor by a different way with no object set: a typed
        // field, an explicit commit and a jog press. The press is emitted directly, so it does not
        // depend on the hidden button taking mouse events.
        stage.type("positionX", "5");
        stage.editor->commitEdits();
        emit stage.button("moveXUpButton")->pressed();
        QVERIFY(!stage.editor->isJogging());
    }
};

// The macro supplies main() with the application object that widgets need. The .moc file is
// included after it because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(ScenicObjectSettingsTest)
#include "tst_scenicobjectsettings.moc"
