// test-labels: gui
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/ui/elementlistwidget.h"
#include "dashboard/ui/elementpickerwidget.h"
#include "dashboard/ui/elementregistry.h"
#include "dashboard/ui/parameterpickerwidget.h"
#include "dashboard/ui/parameterslistwidget.h"

#include <QDataStream>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <clocale>

namespace {

// The kinds every build registers; those a build does not have yet are
// stood in for with the same name and type (the picker reads only those).
const QList<QPair<QString, int>> kStandardKinds{{"Plot - Graphs Y=f(t)", 3}, {"State - Display", 2},
                                                {"Value - Display", 2},      {"Value - Gauge Horizontal", 2},
                                                {"Value - Gauge Radial", 2}, {"Value - Gauge Vertical", 2}};
// No entry in kStandardKinds has type 9, so filtering by 9 isolates these two test kinds.
constexpr const char *kIconKind = "Test - Icon";      // type 9, with an icon of 100 x 50
constexpr const char *kNoIconKind = "Test - No Icon"; // type 9, without icon

// The form in which a uuid travels in a drag: its 16 raw bytes as base64, which is 24 characters
// including the two padding signs. The payload sizes checked in parameterPayload() rest on this
// length.
QString uuidText(const QUuid &uuid)
{
    return QString::fromLatin1(uuid.toRfc4122().toBase64());
}

// The picker's entries as "label" or "group{children}", depth first.
QString shape(QTreeWidgetItem *item)
{
    // An entry without children counts as a label, so a group left empty would look just like a
    // parameter here. A group "Hoist 1" holding "Load", which holds the parameter "l", reads
    // "Hoist 1{Load{l}}".
    if (item->childCount() == 0)
        return item->text(0);
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << shape(item->child(i));
    return item->text(0) + QLatin1Char('{') + children.join(QLatin1Char(',')) + QLatin1Char('}');
}
QString shape(QTreeWidget *tree)
{
    // Joins the top entries in the order the tree shows them, so a comparison with this text also
    // checks the sorting.
    QStringList top;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        top << shape(tree->topLevelItem(i));
    return top.join(QLatin1Char(','));
}

// As shape, with each level's entries sorted by their shapes (entries of
// equal text have no fixed order).
QString canonicalShape(QTreeWidgetItem *item)
{
    if (item->childCount() == 0)
        return item->text(0);
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i)
        children << canonicalShape(item->child(i));
    // Sorting happens after the recursion, when each child is already in its canonical form; two
    // entries with the same text are then ordered by what they contain. This is a plain string
    // sort, not the locale's, so the expected text must be sorted the same way.
    children.sort();
    return item->text(0) + QLatin1Char('{') + children.join(QLatin1Char(',')) + QLatin1Char('}');
}
QString canonicalShape(QTreeWidget *tree)
{
    QStringList top;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        top << canonicalShape(tree->topLevelItem(i));
    top.sort();
    return top.join(QLatin1Char(','));
}

// Collects the labels of entries without children that are not hidden themselves. The hidden state
// of a group above is not looked at, so a leaf under a hidden group would still be listed.
QStringList shownLeaves(QTreeWidgetItem *item)
{
    if (item->childCount() == 0)
        return item->isHidden() ? QStringList() : QStringList(item->text(0));
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << shownLeaves(item->child(i));
    return out;
}
QStringList shownLeaves(QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << shownLeaves(tree->topLevelItem(i));
    return out;
}

// A group and a parameter may carry the same text, as "Hoist 1" does in treeFormWalkOrder(), so
// matches that have children are passed over. Returns null when nothing fits, which the caller has
// to check.
QTreeWidgetItem *findLeaf(QTreeWidget *tree, const QString &label)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    for (QTreeWidgetItem *item : found)
        if (item->childCount() == 0)
            return item;
    return nullptr;
}

} // namespace

// Tests the two pickers a user drags from: the one for element kinds and the one for parameters.
// The kinds live in the global ElementRegistry and are registered once in initTestCase(), while
// the parameters live in a data manager that is new for each test function and data row. The tests
// fill the manager through addParameter(), have the picker rebuild its list, then compare the
// entries as text or inspect the bytes of the drag.
class TstDashboardPickers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Made in init() and dropped in cleanup(), so parameters from one data row cannot show up in
    // the next.
    QSharedPointer<DbvDataManager> m_manager;

    // Registers a new parameter with the current manager and returns it, so that a test can note
    // its uuid. The description holds the tree path with levels split by '/'; left empty, the
    // parameter stays at the top of the tree. Pickers are not told here: the tests call
    // updateParameterList() or switch the display afterwards.
    QSharedPointer<DataParameter> addParameter(const QString &label, const QString &description = QString())
    {
        auto parameter = QSharedPointer<DataParameter>::create();
        parameter->setLabel(label);
        parameter->setDescription(description);
        m_manager->addParameter(parameter);
        return parameter;
    }

    // Decodes a "dbv/dataparam" payload with Python's struct: the count,
    // then each string's byte length and UTF-16BE text; "count|len:text|…".
    QString pythonReading(const QByteArray &payload)
    {
        // The payload goes through a file, whose path is handed to the script as its first
        // argument.
        const QString path = m_dir.filePath(QStringLiteral("payload.bin"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(payload) != payload.size())
            return QStringLiteral("cannot write");
        // Closing flushes the data; without it the script could read a file that is still
        // incomplete.
        file.close();
        // The format strings read big-endian numbers: a signed 32-bit count, then an unsigned
        // 32-bit byte length before each text. The final assert makes surplus bytes an error, so a
        // payload that merely starts correctly does not pass.
        const QString script = QStringLiteral("import struct,sys\n"
                                              "b=open(sys.argv[1],'rb').read()\n"
                                              "(n,)=struct.unpack_from('>i',b,0);o=4;out=[str(n)]\n"
                                              "for _ in range(n):\n"
                                              "  (l,)=struct.unpack_from('>I',b,o);o+=4\n"
                                              "  out.append('%d:%s'%(l,b[o:o+l].decode('utf-16-be')));o+=l\n"
                                              "assert o==len(b),'trailing bytes'\n"
                                              "sys.stdout.write('|'.join(out))\n");
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
        // A missing interpreter, a timeout after 60 seconds and a failed assert end here. The
        // error text is returned in place of the reading, so the caller's comparison fails and
        // prints the reason.
        if (!python.waitForFinished(60000) || python.exitCode() != 0)
            return QStringLiteral("python failed: ") + QString::fromUtf8(python.readAllStandardError());
        return QString::fromUtf8(python.readAllStandardOutput());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The tree's ascending sort collates by locale: fix it.
        qputenv("LC_ALL", "en_US.UTF-8");
        // Changing the environment variable does not affect a C library locale that is already
        // set, so it is applied here; QLocale keeps its own default and is set separately.
        std::setlocale(LC_ALL, "en_US.UTF-8");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

        for (const auto &kind : kStandardKinds)
            if (!ElementRegistry::contains(kind.first))
                QVERIFY(ElementRegistry::insert(kind.first, kind.second, QIcon(),
                                                [] { return static_cast<DbvDashboardElement *>(nullptr); }));
        QPixmap image(100, 50);
        image.fill(Qt::red);
        // QIcon may read its file only when a pixmap is asked for, so the icon has to stay on
        // disk; m_dir keeps it there as long as the test object lives.
        const QString iconPath = m_dir.filePath(QStringLiteral("icon.png"));
        QVERIFY(image.save(iconPath));
        QVERIFY(ElementRegistry::insert(QString::fromLatin1(kIconKind), 9, QIcon(iconPath),
                                        [] { return static_cast<DbvDashboardElement *>(nullptr); }));
        QVERIFY(ElementRegistry::insert(QString::fromLatin1(kNoIconKind), 9, QIcon(),
                                        [] { return static_cast<DbvDashboardElement *>(nullptr); }));
    }

    // Qt Test runs this before each data row as well, not just once per test function.
    void init() { m_manager = QSharedPointer<DbvDataManager>::create(); }
    void cleanup() { m_manager.reset(); }

    void elementFilters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("names");
        // Listed in sorted order, because elementNames() is compared entry by entry.
        const QStringList six{"Plot - Graphs Y=f(t)",     "State - Display",      "Value - Display",
                              "Value - Gauge Horizontal", "Value - Gauge Radial", "Value - Gauge Vertical"};
        // Sorting places the two test kinds between "State - Display" and "Value - Display".
        QStringList all = QStringList(six) + QStringList{kIconKind, kNoIconKind};
        all.sort();
        QTest::newRow("0: every kind") << 0 << all;
        // Filter 2 is wider than an exact match: it takes the five kinds of type 2 and also the
        // plot of type 3. Filter 3 in the next row leaves the type 2 kinds out.
        QTest::newRow("2: single values and plots") << 2 << six;
        QTest::newRow("3: plots") << 3 << QStringList{"Plot - Graphs Y=f(t)"};
        QTest::newRow("5: none") << 5 << QStringList{};
        QTest::newRow("9: exactly that type") << 9 << QStringList{kIconKind, kNoIconKind};
    }
    void elementFilters()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, names);
        ElementPickerWidget picker(nullptr, filter);
        QCOMPARE(picker.elementNames(), names);
        QCOMPARE(picker.selectedElement(), QString());
        QSignalSpy doubleClicked(&picker, &ElementPickerWidget::elementDoubleClicked);
        for (int i = 0; i < picker.list()->count(); ++i) {
            QListWidgetItem *item = picker.list()->item(i);
            // An exact comparison, so an entry that became editable or accepted drops would fail
            // too.
            QCOMPARE(item->flags(), Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
            QCOMPARE(item->sizeHint(), QSize(32, 32));
        }
        // The row for filter 5 has no entries, and item(0) would be null there. The list's signal
        // is emitted directly, which checks that the picker passes it on without having to
        // simulate mouse events.
        if (!names.isEmpty()) {
            emit picker.list()->itemDoubleClicked(picker.list()->item(0));
            QCOMPARE(doubleClicked.count(), 1);
        }
    }

    void elementIcons()
    {
        ElementPickerWidget picker(nullptr, 9);
        auto *list = qobject_cast<ElementListWidget *>(picker.list());
        QVERIFY(list);
        QCOMPARE(list->iconSize(), QSize(48, 48));
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(list->dragPixmap().size(), QSize(128, 72));
        QCOMPARE(list->dragPixmap().toImage().pixelColor(5, 5), QColor(25, 35, 45));
        const QVariant icon = list->item(0)->data(Qt::DecorationRole);
        // The names sort with "Test - Icon" first, so item 0 is the kind with an icon and item 1
        // the one without.
        QCOMPARE(list->item(0)->text(), QString::fromLatin1(kIconKind));
        QVERIFY(icon.canConvert<QPixmap>());
        // The width is the limiting side: 100 becomes 25, and the height of 12.5 ends as 12.
        QCOMPARE(icon.value<QPixmap>().size(), QSize(25, 12)); // 100 x 50 fitted into 25 x 25
        QCOMPARE(list->item(1)->text(), QString::fromLatin1(kNoIconKind));
        // A kind without an icon has no decoration value at all, as opposed to an empty pixmap.
        QVERIFY(!list->item(1)->data(Qt::DecorationRole).isValid());
    }

    void elementPayload_data()
    {
        QTest::addColumn<QString>("kind");
        // The length of the name in UTF-8, 15 for "Value - Display" and 20 for the plot; the
        // payload carries no length prefix and no terminator.
        QTest::addColumn<int>("bytes");
        QTest::newRow("value display") << "Value - Display" << 15;
        QTest::newRow("time plot") << "Plot - Graphs Y=f(t)" << 20;
    }
    void elementPayload()
    {
        QFETCH(QString, kind);
        QFETCH(int, bytes);
        ElementPickerWidget picker(nullptr, 0);
        auto *list = qobject_cast<ElementListWidget *>(picker.list());
        // Nothing is selected yet, so there is neither a drag nor a payload.
        QVERIFY(!list->dragMimeData());
        QVERIFY(list->dragPayload().isEmpty());
        // value(0) gives null when the kind is not in the list, and the comparison of the selected
        // element then fails.
        list->setCurrentItem(list->findItems(kind, Qt::MatchExactly).value(0));
        QCOMPARE(picker.selectedElement(), kind);
        // The returned object is owned by the caller, here through the scoped pointer.
        QScopedPointer<QMimeData> mime(list->dragMimeData());
        QVERIFY(mime);
        QCOMPARE(mime->formats(), QStringList{"dbv/element"});
        const QByteArray payload = mime->data(QStringLiteral("dbv/element"));
        QCOMPARE(payload.size(), bytes);
        QCOMPARE(payload, kind.toUtf8());
    }

    void parameterPayload_data()
    {
        QTest::addColumn<bool>("tree");
        QTest::addColumn<QStringList>("select"); // labels, or "group:<text>" for a group entry
        QTest::addColumn<QString>("search");
        // An empty list and the single entry "-" mean different things: the first expects a drag
        // that carries zero parameters, the second expects no drag at all.
        QTest::addColumn<QStringList>("dragged"); // labels whose uuids are carried
        QTest::newRow("one parameter") << false << QStringList{"Speed"} << QString() << QStringList{"Speed"};
        QTest::newRow("two parameters")
            << false << QStringList{"Speed", "load"} << QString() << QStringList{"Speed", "load"};
        QTest::newRow("group only") << true << QStringList{"group:Hoist 1"} << QString() << QStringList{};
        // "oa" occurs in "load" but not in "Speed", so "Speed" is selected yet hidden and must be
        // missing from the payload.
        QTest::newRow("hidden not dragged")
            << false << QStringList{"Speed", "load"} << QStringLiteral("oa") << QStringList{"load"};
        QTest::newRow("all hidden: no drag")
            << false << QStringList{"Speed"} << QStringLiteral("oa") << QStringList{"-"};
    }
    void parameterPayload()
    {
        QFETCH(bool, tree);
        QFETCH(QStringList, select);
        QFETCH(QString, search);
        QFETCH(QStringList, dragged);
        QHash<QString, QUuid> uuids;
        uuids.insert("Speed", addParameter("Speed", "Hoist 1/Speed")->uuid());
        uuids.insert("load", addParameter("load", "Hoist 1/Load")->uuid());
        ParameterPickerWidget picker;
        picker.setDataManager(m_manager);
        if (tree) {
            // The button starts out checked although the flat list is shown, and setting a checked
            // button to checked emits nothing. Unchecking it first makes the second call a real
            // change, which switches to the tree.
            picker.switchButton()->setChecked(false);
            picker.switchButton()->setChecked(true);
            QVERIFY(picker.isTreeDisplay());
        }
        picker.updateParameterList();
        // The search is set before the selection is made, so a hidden entry can be part of the
        // selection and the drag itself has to leave it out.
        picker.searchEdit()->setText(search);
        ParametersListWidget *list = picker.list();
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        for (const QString &label : select) {
            // mid(6) cuts off "group:". Groups are found by text alone, whereas parameters go
            // through findLeaf() so that a group is not taken by mistake.
            QTreeWidgetItem *item =
                label.startsWith("group:")
                    ? list->findItems(label.mid(6), Qt::MatchExactly | Qt::MatchRecursive).value(0)
                    : findLeaf(list, label);
            QVERIFY(item);
            item->setSelected(true);
        }
        QScopedPointer<QMimeData> mime(list->dragMimeData());
        // This has to come first: "-" is a marker and not a label, so the size and uuid checks
        // below make no sense for it.
        if (dragged == QStringList{"-"}) {
            QVERIFY(!mime);
            return;
        }
        QVERIFY(mime);
        const QByteArray payload = mime->data(QStringLiteral("dbv/dataparam"));
        // Four bytes for the count, then for each uuid four bytes of length and 48 of text, 24
        // characters at two bytes each. That is 4 bytes for none, 56 for one and 108 for two.
        QCOMPARE(payload.size(), 4 + dragged.size() * (4 + 48));

        // Our own reading: what the board reads.
        QStringList texts;
        QDataStream stream(payload);
        stream >> texts;
        QStringList expected;
        for (const QString &label : dragged)
            expected << uuidText(uuids.value(label));
        QCOMPARE(texts.size(), expected.size());
        // Compared as sets because the order of the selected entries is not part of the test; the
        // size check before it keeps a repeated uuid from going unnoticed.
        QCOMPARE(QSet<QString>(texts.cbegin(), texts.cend()),
                 QSet<QString>(expected.cbegin(), expected.cend()));

        // An independent reading of the bytes.
        QStringList reading{QString::number(texts.size())};
        // The expected text is built from the uuids as just decoded, so both readings list them in
        // the same order.
        for (const QString &text : qAsConst(texts)) {
            QCOMPARE(text.size(), 24);
            reading << QStringLiteral("48:") + text;
        }
        QCOMPARE(pythonReading(payload), reading.join(QLatin1Char('|')));
    }

    // Without a manager the tree switch is hidden and, though checked, the display is flat;
    // updating does nothing harmful and leaves the list empty. The second half takes the manager
    // away again after the list has been filled.
    void pickerWithoutManager()
    {
        ParameterPickerWidget picker;
        QVERIFY(picker.switchButton()->isHidden());
        QVERIFY(picker.switchButton()->isChecked());
        QVERIFY(!picker.isTreeDisplay());
        picker.updateParameterList();
        QCOMPARE(picker.list()->topLevelItemCount(), 0);
        // Entries stay; only the search is applied again.
        picker.setDataManager(m_manager);
        addParameter("Speed");
        picker.updateParameterList();
        picker.setDataManager(QSharedPointer<DbvDataManager>());
        // With signals blocked, the new text does not trigger the search by itself. The entry can
        // then become hidden only through the updateParameterList() call that follows.
        picker.searchEdit()->blockSignals(true);
        picker.searchEdit()->setText("x");
        picker.searchEdit()->blockSignals(false);
        picker.updateParameterList();
        QCOMPARE(picker.list()->topLevelItemCount(), 1);
        QVERIFY(picker.list()->topLevelItem(0)->isHidden());
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("oa") << "oa" << QStringList{"load", "Load"};
        // The search finds text anywhere in the label and respects case: "oa" matches both
        // spellings, while "LOAD" in the next row matches neither.
        QTest::newRow("LOAD") << "LOAD" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{"load", "Load", "Speed"};
    }
    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        addParameter("Speed");
        addParameter("load");
        addParameter("Load");
        ParameterPickerWidget picker;
        picker.setDataManager(m_manager);
        picker.updateParameterList();
        // Ascending by the locale's collation: load, Load, Speed.
        QCOMPARE(shape(picker.list()), QStringLiteral("load,Load,Speed"));
        picker.searchEdit()->setText(search);
        QCOMPARE(shownLeaves(picker.list()), shown);
        // A rebuild keeps the search.
        addParameter("Loader");
        QSignalSpy updated(m_manager.data(), &DbvDataManager::parametersUpdated);
        picker.updateParameterList();
        // "Loader" contains "oa" and the empty text but not "LOAD", so it is expected to show up
        // in two of the three rows.
        QCOMPARE(shownLeaves(picker.list()).contains("Loader"), search != "LOAD");
    }

    void treeForm_data()
    {
        QTest::addColumn<QStringList>("steps"); // "label|description", added one at a time in order
        QTest::addColumn<QString>("shape");
        QTest::newRow("common group") << QStringList{"p|Hoist 1/Position", "l|Hoist 1/Load"}
                                      << QStringLiteral("Hoist 1{Load{l},Position{p}}");
        // The leading '/' yields a first level with empty text. It is kept as a group of its own,
        // which is why the shape starts with a brace.
        QTest::newRow("empty level") << QStringList{"x1|/x"} << QStringLiteral("{x{x1}}");
        QTest::newRow("no description stays on top")
            << QStringList{"a|", "b|G/H"} << QStringLiteral("a,G{H{b}}");
    }
    void treeForm()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, shape);
        for (const QString &step : steps) {
            // "a|" splits into "a" and an empty description, so at(1) is valid as long as the step
            // contains a '|'.
            const QStringList parts = step.split('|');
            addParameter(parts.at(0), parts.at(1));
        }
        ParameterPickerWidget picker;
        picker.setDataManager(m_manager);
        picker.switchButton()->setChecked(false); // still the flat list
        QVERIFY(!picker.isTreeDisplay());
        picker.switchButton()->setChecked(true);
        QVERIFY(picker.isTreeDisplay());
        // The fetched variable shape hides the function of that name, hence the leading colons.
        QCOMPARE(::shape(picker.list()), shape);
    }

    // A parameter labelled "Hoist 1" without description and two described
    // "Hoist 1/x" and "Hoist 1/Load": a level that only the parameter entry
    // carries is skipped, a level that a group carries is joined. Which
    // happens depends on the table's own walking order, which the test
    // reads back to know the right shape.
    void treeFormWalkOrder()
    {
        const QUuid top = addParameter("Hoist 1")->uuid();
        addParameter("a", "Hoist 1/x");
        addParameter("l", "Hoist 1/Load");
        ParameterPickerWidget picker;
        picker.setDataManager(m_manager);
        picker.switchButton()->setChecked(false);
        picker.switchButton()->setChecked(true);

        // These follow the walk over the table: topSeen once the parameter "Hoist 1" has been met,
        // groupMade once a group of that name exists.
        bool topSeen = false;
        bool groupMade = false;
        QStringList inGroup;
        QStringList expected{QStringLiteral("Hoist 1")};
        // The expectation holds only if this walk visits the parameters in the order the picker
        // does, so the table must not change between the switch to the tree and this loop.
        const QHash<QUuid, QSharedPointer<DataParameter>> table = m_manager->parameters();
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (it.key() == top) {
                topSeen = true;
                continue;
            }
            // Takes what follows the first '/': "Hoist 1/x" with label "a" gives "x{a}".
            const QString level = it.value()->description().section('/', 1);
            const QString entry = level + '{' + it.value()->label() + '}';
            // If a described parameter comes before the plain "Hoist 1", it creates the group, and
            // later ones join it even after the plain entry has been met. If the plain entry comes
            // first, no group is made and both levels land at the top. The results are "Hoist
            // 1,Hoist 1{Load{l},x{a}}" and "Hoist 1,Load{l},x{a}".
            if (!topSeen || groupMade) {
                groupMade = true;
                inGroup << entry;
            } else {
                expected << entry;
            }
        }
        if (groupMade) {
            inGroup.sort();
            expected << QStringLiteral("Hoist 1{") + inGroup.join(',') + '}';
        }
        // Sorted like canonicalShape() sorts, since the entry and the group may share the text
        // "Hoist 1" and their order in the tree is then not fixed.
        expected.sort();
        QCOMPARE(canonicalShape(picker.list()), expected.join(','));
    }
};

// The pickers are widgets and need the full application object that this macro creates.
QTEST_MAIN(TstDashboardPickers)
#include "tst_dashboardpickers.moc"
