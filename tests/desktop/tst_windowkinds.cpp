/*
 * Checks the number-based tables that describe the desktop's windows, and the helper that steps
 * through a list, without creating a window. Most tests come in pairs: a _data slot fills rows and
 * the slot of the same name runs once per row, fetching the columns by name and type. The tests
 * share no state, so their order does not matter. The number 32 recurs as the answer for "no
 * kind", and the text "null" as its written form.
 */
#include <QtTest>

#include "desktop/findsibling.h"
#include "desktop/floatingwindow.h"
#include "desktop/windowkinds.h"

using Kinds = QVector<int>;

// The fixed tables of the window kinds: string forms both ways, groups,
// creation order, the list-to-editor and close maps, and sibling stepping.
class WindowKindsTest : public QObject
{
    Q_OBJECT
private slots:
    void names_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << 0 << "WidgetDeviceManualControl";
        QTest::newRow("viewer") << 5 << "WidgetDeviceViewer";
        QTest::newRow("builder") << 14 << "WidgetTimeCueBuilder";
        QTest::newRow("wizard spelling") << 30 << "WidgetShowWizzard";
        QTest::newRow("no kind") << 32 << "null";
        // Kind 64 is a real kind, yet its written form is the same as that of no kind. A name
        // written for it therefore cannot be read back as 64.
        QTest::newRow("keyboard written as null") << 64 << "null";
        QTest::newRow("gap") << 77 << "null";
        QTest::newRow("last") << 82 << "WidgetLTCReader";
        QTest::newRow("above the table") << 83 << "null";
        QTest::newRow("negative") << -1 << "null";
    }
    void names()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        // The cast lets numbers outside the table, such as -1 and 83, reach the lookup, which has
        // to answer "null" for them.
        QCOMPARE(FloatingWindow::widgetTypeName(static_cast<FloatingWindow::WidgetType>(kind)), name);
    }

    // Matching is exact: another case, a blank at either end or a mere part of a name gives 32.
    // "WidgetKeyboard" does read as 64, although 64 is never written that way.
    void fromNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow("viewer") << "WidgetDeviceViewer" << 5;
        QTest::newRow("keyboard read back") << "WidgetKeyboard" << 64;
        QTest::newRow("lower case") << "widgetdeviceviewer" << 32;
        QTest::newRow("leading blank") << " WidgetDeviceViewer" << 32;
        QTest::newRow("trailing blank") << "WidgetDeviceViewer " << 32;
        QTest::newRow("prefix") << "WidgetDevice" << 32;
        QTest::newRow("without Widget") << "DeviceViewer" << 32;
        QTest::newRow("null") << "null" << 32;
        QTest::newRow("empty") << "" << 32;
        QTest::newRow("last") << "WidgetLTCReader" << 82;
    }
    void fromNames()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QCOMPARE(int(FloatingWindow::widgetTypeFromName(name)), kind);
    }

    // Every kind with a name of its own reads back to itself.
    void roundTrip()
    {
        // Runs one step past both ends of the table, 0 to 82. A number written as "null" must be
        // no kind at all, with 64 as the one exception, so a kind added without a name fails here.
        for (int kind = -1; kind <= 83; ++kind) {
            const QString name = WindowKinds::name(kind);
            if (name != QLatin1String("null"))
                QCOMPARE(WindowKinds::fromName(name), kind);
            else
                QVERIFY2(!WindowKinds::isKind(kind) || kind == 64, qPrintable(QString::number(kind)));
        }
    }

    // Collects each group in ascending order and compares it whole, so a kind that joins or leaves
    // a group fails the test as well as a missing one.
    void groups()
    {
        Kinds perObject, noContent, noWindow;
        for (int kind = 0; kind <= 82; ++kind) {
            if (WindowKinds::isPerObject(kind))
                perObject << kind;
            if (WindowKinds::hasNoContent(kind))
                noContent << kind;
            if (WindowKinds::windowCount(kind) == 0)
                noWindow << kind;
        }
        QCOMPARE(perObject,
                 (Kinds{11, 14, 16, 23, 48, 49, 50, 51, 52, 53, 54, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74}));
        QCOMPARE(noContent, (Kinds{23, 24, 41, 55, 66}));
        // 13 of the 83 kinds have no window, which leaves 70 that do. The two builder kinds, 14
        // and 16, have 20 each and the other 68 have one: 68 + 40 = 108, the size of the creation
        // order.
        QCOMPARE(noWindow, (Kinds{28, 32, 44, 45, 46, 75, 76, 77, 78, 79, 80, 81, 82}));
        QCOMPARE(WindowKinds::windowCount(14), 20);
        QCOMPARE(WindowKinds::windowCount(16), 20);
    }

    // The order is not ascending: 10 comes before 5, 38 before 37, and 11 is last. The window
    // manager's list of windows follows it, so a change here also moves windows there.
    void creationOrder()
    {
        const Kinds order = WindowKinds::creationOrder();
        QCOMPARE(order.size(), 108);
        Kinds expected{0, 1, 2, 3, 4, 10, 5, 6, 7, 8, 9, 12, 13, 25, 20};
        // With round brackets this is twenty copies of 14; braces would make a list of the two
        // numbers 20 and 14.
        expected += Kinds(20, 14);
        expected << 15;
        expected += Kinds(20, 16);
        expected += Kinds{17, 18, 19, 26, 27, 29, 30, 31, 21, 22, 23, 24, 33, 34, 35, 36, 38, 37,
                          40, 39, 41, 42, 43, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59,
                          60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 73, 74, 71, 72, 11};
        QCOMPARE(order, expected);
    }

    // An empty list means the kind opens no editors. An editor can be a source itself, as 67 leads
    // to 68, while 65 leads nowhere.
    void editorMap_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<Kinds>("editors");
        QTest::newRow("link manual control") << 4 << Kinds{65, 66};
        QTest::newRow("library") << 47 << Kinds{48, 49, 50, 51, 52, 53, 54};
        QTest::newRow("device viewer") << 5 << Kinds{};
        QTest::newRow("time-cue stores") << 15 << Kinds{14};
        QTest::newRow("timeline stores") << 17 << Kinds{16};
        QTest::newRow("multiview") << 22 << Kinds{23};
        QTest::newRow("joystick") << 43 << Kinds{65, 66, 67, 69};
        QTest::newRow("console level 2") << 46 << Kinds{65, 66, 67, 69};
        QTest::newRow("construct editor") << 67 << Kinds{68};
        QTest::newRow("device editor") << 65 << Kinds{};
        QTest::newRow("no kind") << 32 << Kinds{};
    }
    void editorMap()
    {
        QFETCH(int, source);
        QFETCH(Kinds, editors);
        QCOMPARE(WindowKinds::editorKinds(source), editors);
    }

    // 32 means that nothing is closed along with the source. This map is separate from the editor
    // map: the library (47) has seven editors there but no target here.
    void closeMap_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("target");
        QTest::newRow("time-cue stores") << 15 << 14;
        QTest::newRow("timeline stores") << 17 << 16;
        QTest::newRow("time-cue builder") << 14 << 32;
        QTest::newRow("library") << 47 << 32;
    }
    void closeMap()
    {
        QFETCH(int, source);
        QFETCH(int, target);
        QCOMPARE(WindowKinds::closeKind(source), target);
    }

    // Stepping past an end goes to the opposite end and does not count on round the list. From "b"
    // (index 1) an offset of 7 gives index 8, past the end, so "a"; counting round would give 8
    // mod 3 = 2, "c". An unknown item is taken as index 0, so +1 gives "b".
    void siblings_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("sibling");
        QTest::newRow("next") << "b" << 1 << "c";
        QTest::newRow("previous") << "b" << -1 << "a";
        QTest::newRow("after the last wraps") << "c" << 1 << "a";
        QTest::newRow("before the first wraps") << "a" << -1 << "c";
        QTest::newRow("far past the end gives the first") << "b" << 7 << "a";
        QTest::newRow("far before the start gives the last") << "b" << -7 << "c";
        QTest::newRow("unknown counts as the first") << "x" << 1 << "b";
        QTest::newRow("offset 0") << "b" << 0 << "b";
    }
    void siblings()
    {
        QFETCH(QString, item);
        QFETCH(int, offset);
        QFETCH(QString, sibling);
        QCOMPARE(findSibling(item, QStringList{"a", "b", "c"}, offset), sibling);
    }

    // With nothing to step to, the result is the type's null value and not the item passed in: a
    // fresh uuid goes in and a null one comes out.
    void siblingOfEmptyListIsNull()
    {
        QVERIFY(findSibling(QUuid::createUuid(), QList<QUuid>(), 1).isNull());
        QCOMPARE(findSibling<int *>(nullptr, QList<int *>(), -1), nullptr);
    }
};

// Runs without an application object, so no test added here may create a widget.
QTEST_APPLESS_MAIN(WindowKindsTest)
#include "tst_windowkinds.moc"
