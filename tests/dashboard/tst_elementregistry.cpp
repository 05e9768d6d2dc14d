// test-labels: gui
#include "dbvboardworld.h"

#include "dashboard/ui/dbvpageoperations.h"
#include "dashboard/ui/dbvplottime.h"
#include "dashboard/ui/dbvsingledisplay.h"
#include "dashboard/ui/dbvstatedisplay.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "dashboard/ui/dbvvaluegaugehorizontal.h"
#include "dashboard/ui/dbvvaluegaugeradial.h"
#include "dashboard/ui/dbvvaluegaugevertical.h"
#include "dashboard/ui/elementregistry.h"
#include "framework/testenv.h"

#include <QImage>
#include <QJsonArray>
#include <QtTest>

namespace {

// The order matters: it must match the first six names the registry returns. The prefix "Plot"
// also decides which type standardKinds expects.
const QStringList kKinds{"Plot - Graphs Y=f(t)",     "Value - Display",      "Value - Gauge Vertical",
                         "Value - Gauge Horizontal", "Value - Gauge Radial", "State - Display"};

// A kind of the tests' own, registered through the registration object.
class MarkerElement : public TestElement
{
public:
    explicit MarkerElement(DbvCanvas *board) : TestElement(board) {}
    // Has to equal the name used at registration, which registrationObject compares with it.
    QString elementName() const override { return QStringLiteral("Test - Marker"); }
};

} // namespace

// The registry is shared by the whole process, and QtTest runs the slots in the order declared
// here. standardKinds therefore sees it before reRegistering and registrationObject change it.
class TstElementRegistry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void standardKinds();
    void createdKinds_data();
    void createdKinds();
    void reRegistering();
    void registrationObject();
    void namesExactly_data();
    void namesExactly();
    void baseDefaults();
    void unknownStoredKind();
};

void TstElementRegistry::initTestCase()
{
    TestEnv::keepThreadMessagesOutOfTestLog();
}

void TstElementRegistry::standardKinds()
{
    // Compares addresses: both calls must return the same object.
    QCOMPARE(&ElementRegistry::instance(), &ElementRegistry::instance());
    const QStringList names = ElementRegistry::names();
    // Only the first six names are compared, so kinds registered after the standard ones do not
    // disturb the check.
    QCOMPARE(names.mid(0, 6), kKinds);
    for (const QString &name : kKinds) {
        QCOMPARE(names.count(name), 1);
        // The numbers are element types: 3 is etMultiValue and 2 is etSingleValue. "State -
        // Display" does not start with "Plot", so 2 is expected for it.
        QCOMPARE(ElementRegistry::type(name), name.startsWith("Plot") ? 3 : 2);
        const QString icon = ElementRegistry::icon(name);
        QVERIFY2(icon.startsWith(":/elements/"), qPrintable(icon));
        // An image that cannot be loaded has size 0 x 0, so this also proves that the icon's
        // resource is present.
        QCOMPARE(QImage(icon).size(), QSize(50, 50));
        QVERIFY(!ElementRegistry::iconImage(name).isNull());
    }
    // An unknown name is no error: it gives type 4, an empty icon path and a null element.
    QCOMPARE(ElementRegistry::type("No - Such Kind"), 4);
    QVERIFY(ElementRegistry::icon("No - Such Kind").isEmpty());
    QVERIFY(!ElementRegistry::create("No - Such Kind"));
}

void TstElementRegistry::createdKinds_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : kKinds)
        QTest::newRow(qPrintable(name)) << name;
}

// Every kind made without a board, named as registered, and bound to a
// board afterwards.
void TstElementRegistry::createdKinds()
{
    QFETCH(QString, name);
    TestBoard board;
    // The caller owns what create returns. Declared after the board, the element is also destroyed
    // before it.
    QScopedPointer<DbvDashboardElement> element(ElementRegistry::create(name));
    QVERIFY(element);
    QVERIFY(!element->board());
    QCOMPARE(element->elementName(), name);
    // The element was made without a board, so it is bound to one before it goes into that board's
    // layout.
    element->initializeElement(&board);
    QVERIFY(board.layout()->addElement(element.data(), 0, 0, 8, 8));
    board.pass();
    // The scoped pointer deletes the element at the end, so the layout has to give it up first.
    board.layout()->take(element.data());
    element->clearElement();
}

void TstElementRegistry::reRegistering()
{
    const QString name = QString::fromLatin1(DbvValueDisplay::Name);
    // Inserting under a known name replaces type, icon and creator but keeps the position in the
    // list. The creator deliberately builds another kind, so the name of the element made shows
    // which creator ran.
    ElementRegistry::insert(
        name, 3, [] { return static_cast<DbvDashboardElement *>(new DbvStateDisplay(nullptr)); },
        QStringLiteral(":/elements/colour.png"));
    QCOMPARE(ElementRegistry::names().mid(0, 6), kKinds);
    QCOMPARE(ElementRegistry::type(name), 3);
    QCOMPARE(ElementRegistry::icon(name), QStringLiteral(":/elements/colour.png"));
    QScopedPointer<DbvDashboardElement> made(ElementRegistry::create(name));
    QCOMPARE(made->elementName(), QString::fromLatin1(DbvStateDisplay::Name));
    // Back as the system registers it.
    ElementRegister<DbvValueDisplay> again(name, DbvDashboardElement::etSingleValue,
                                           QStringLiteral(":/elements/variable.png"));
    QCOMPARE(ElementRegistry::names().mid(0, 6), kKinds);
    QCOMPARE(ElementRegistry::type(name), 2);
    // Deletes the state display and holds a new element, whose name shows that the first creator
    // is back in force.
    made.reset(ElementRegistry::create(name));
    QCOMPARE(made->elementName(), name);
}

void TstElementRegistry::registrationObject()
{
    const int before = ElementRegistry::names().size();
    // Constructing this object is what registers the kind. A new name goes to the end of the list,
    // so the count grows by one and last() finds it.
    ElementRegister<MarkerElement> marker(QStringLiteral("Test - Marker"), DbvDashboardElement::etMultiValue,
                                          QStringLiteral(":/elements/cosine.png"));
    QCOMPARE(ElementRegistry::names().size(), before + 1);
    QCOMPARE(ElementRegistry::names().last(), QStringLiteral("Test - Marker"));
    QCOMPARE(ElementRegistry::type("Test - Marker"), 3);
    QScopedPointer<DbvDashboardElement> made(ElementRegistry::create("Test - Marker"));
    QVERIFY(made);
    QCOMPARE(made->elementName(), QStringLiteral("Test - Marker"));
}

void TstElementRegistry::namesExactly_data()
{
    QTest::addColumn<QString>("name");
    // These rows differ from registered names only in case or in a blank at one end; the last one
    // is empty.
    QTest::newRow("lower case") << "value - display";
    QTest::newRow("upper case") << "VALUE - DISPLAY";
    QTest::newRow("trailing blank") << "Value - Display ";
    QTest::newRow("leading blank") << " State - Display";
    QTest::newRow("empty") << "";
}

// Lookup neither trims nor ignores case, and create, type and contains have to agree that the name
// is unknown.
void TstElementRegistry::namesExactly()
{
    QFETCH(QString, name);
    QVERIFY(!ElementRegistry::create(name));
    QCOMPARE(ElementRegistry::type(name), 4);
    QVERIFY(!ElementRegistry::contains(name));
}

void TstElementRegistry::baseDefaults()
{
    TestBoard board;
    DbvDashboardElement base(nullptr);
    QCOMPARE(base.defaultColumnSpan(), 1);
    QCOMPARE(base.defaultRowSpan(), 1);
    QVERIFY(base.elementName().isEmpty());
    QJsonObject json;
    // The object is filled through the reference passed in; it stays empty because the base class
    // writes no settings.
    base.saveSettingsJson(json);
    QVERIFY(json.isEmpty());
    DbvSingleDisplay single(nullptr);
    QVERIFY(single.elementName().isEmpty());
    // The time plot alone refills from the stored history.
    base.reloadData();
    // These calls have no result to compare. They pass if they return normally on an element
    // without a board.
    base.updateDisplay();
    base.updateLabels();
    base.clearElement();
}

// A stored element of an unregistered kind is skipped and loading goes on. The unknown name stands
// in the middle so that the entry after it proves this.
void TstElementRegistry::unknownStoredKind()
{
    TestBoard board;
    // Each entry is 4 columns wide, so columns 0, 4 and 8 place the three side by side without
    // overlap.
    const auto entry = [](const QString &name, int column) {
        return QJsonObject{
            {"name", name},
            {"el-geo", QJsonObject{{"column", column}, {"row", 0}, {"width", 4}, {"height", 8}}}};
    };
    const QJsonObject page{
        {"elements", QJsonArray{entry("Value - Gauge Radial", 0), entry("Value - Gauge Round", 4),
                                entry("Value - Gauge Vertical", 8)}}};
    DbvPageOperations::elementsFromJson(page, &board);
    QStringList names;
    for (DbvDashboardElement *element : board.dashboardElements())
        names << element->elementName();
    QCOMPARE(names, (QStringList{"Value - Gauge Radial", "Value - Gauge Vertical"}));
}

QTEST_MAIN(TstElementRegistry)
#include "tst_elementregistry.moc"
