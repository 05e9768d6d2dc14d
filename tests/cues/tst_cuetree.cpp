// test-labels: integration gui
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "cues/timecue.h"
#include "cues/ui/cueicons.h"
#include "cues/ui/cuetree.h"
#include "cues/ui/timecuetree.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "show/showdata.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
constexpr int kWait = 10000; // ms; generous bound on a loaded machine

// The rows of a view, depth first, as "name" or "parent/name".
QStringList rowPaths(CueTreeView *tree, int column)
{
    QStringList out;
    // The lambda calls itself, so it needs a named std::function type; an auto variable could not
    // be used inside its own initialiser. Each call passes its full path down as the prefix, so A
    // with children A1 and A2 gives "A", "A/A1", "A/A2".
    std::function<void(QTreeWidgetItem *, const QString &)> walk = [&](QTreeWidgetItem *item,
                                                                       const QString &prefix) {
        const QString path = prefix.isEmpty() ? item->text(column) : prefix + '/' + item->text(column);
        out << path;
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), path);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), QString());
    return out;
}

// The point is in viewport coordinates, the same ones the mouse and drag events below are sent in,
// so the row must be laid out and not hidden under a collapsed parent.
QPoint rowCentre(CueTreeView *tree, QTreeWidgetItem *item)
{
    return tree->visualItemRect(item).center();
}

// Presses and releases at one point, so the view sees a click and no drag starts. A null item
// means a click on empty space near the bottom left corner, which holds only while the rows do not
// reach that far down.
void press(CueTreeView *tree, QTreeWidgetItem *item, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint at = item ? rowCentre(tree, item) : QPoint(5, tree->viewport()->height() - 5);
    QTest::mousePress(tree->viewport(), button, Qt::NoModifier, at);
    QTest::mouseRelease(tree->viewport(), button, Qt::NoModifier, at);
}

// The item data a drag of the selected (pressed) row carries, as the view's
// own drag start makes it.
QMimeData *dragData(CueTreeView *tree)
{
    // Goes through the selection, so the row has to be pressed first. The caller owns the returned
    // object.
    return tree->model()->mimeData(tree->selectionModel()->selectedIndexes());
}

bool deliverDrop(CueTreeView *tree, QMimeData *mime, const QPoint &pos);

// What a drag of the pressed row delivers at pos.
bool dropAt(CueTreeView *tree, QTreeWidgetItem *dragged, const QPoint &pos)
{
    // False comes back both when the row was never selected and when the view does not accept the
    // drop, so a test that expects false should press the row first.
    if (!dragged->isSelected())
        return false;
    // The drag events keep only a plain pointer to the data, so it has to live until the drop has
    // been delivered.
    std::unique_ptr<QMimeData> mime(dragData(tree));
    return deliverDrop(tree, mime.get(), pos);
}

// A drag entering the viewport and dropped at pos, as the platform's drag
// loop delivers them (the drop goes to the widget that took the enter).
bool deliverDrop(CueTreeView *tree, QMimeData *mime, const QPoint &pos)
{
    QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &enter);
    QDropEvent event(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &event);
    // sendEvent is synchronous: on return the view has handled the drop, and the accepted flag and
    // any immediate row move can be checked without waiting.
    return event.isAccepted();
}

// Four pixels above the bottom edge, which is below the last row as long as the rows do not fill
// the viewport. The 300 by 400 tree from makeTree leaves that room for the few cues used here.
QPoint emptySpace(CueTreeView *tree)
{
    return QPoint(20, tree->viewport()->height() - 4);
}

QVector<MirrorPair::Message> sent(MirrorPair &pair, const QString &command)
{
    return pair.sentToBackEnd(command);
}

// Records the three selection signals of a view in emission order.
struct SignalOrder
{
    // Entries read "signal:cue name", for example "left:A1", or "left:null" when the signal
    // carries no cue.
    QStringList events;
    explicit SignalOrder(CueTreeView *tree)
    {
        // The lambdas hold a plain pointer to this recorder, while the connections last as long as
        // the tree. The recorder must therefore stay at its address while the tree can emit.
        QObject::connect(tree, &CueTreeView::cueClickedLeft, tree,
                         [this](Cue *c) { events << "left:" + (c ? c->name() : QString("null")); });
        QObject::connect(tree, &CueTreeView::cueClickedRight, tree,
                         [this](Cue *c) { events << "right:" + (c ? c->name() : QString("null")); });
        QObject::connect(tree, &CueTreeView::cueSelected, tree,
                         [this](Cue *c) { events << "selected:" + (c ? c->name() : QString("null")); });
    }
};
} // namespace

// Trees on a front-end mirror whose back end applies and echoes every
// command: rows change only through the model, drops move at once and
// are corrected by the answer (or its absence).
class CueTreeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MirrorPair> pair;
    // Made afresh by init() for each test. A pointer is dead once its cue, or the cue above it,
    // has been removed, so take the uuid beforehand if it is needed later.
    Cue *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr; // back end

    SimpleCue *backCues() const { return pair->backEnd()->simpleCue(); }
    SimpleCue *mirrorCues() const { return pair->mirror()->simpleCue(); }
    // Back end and mirror hold separate Cue objects for one cue, matched by uuid. The result is
    // null until the cue has reached the mirror, so wait for it before using it.
    Cue *mirrored(Cue *backCue) const { return mirrorCues()->findCue(backCue->uuid()); }

    void named(Cue *cue, const QString &name) { cue->setName(name, false); }

    // A null uuid shows every top cue; a cue's uuid limits the tree to that cue and what lies
    // under it. The tree comes back filled, sized and shown, because the press and drop helpers
    // need real row rectangles.
    std::unique_ptr<CueTree> makeTree(const QUuid &bound = QUuid())
    {
        auto tree = std::make_unique<CueTree>();
        tree->resize(300, 400);
        tree->setSimpleCue(mirrorCues(), bound);
        tree->show();
        return tree;
    }

    // A store of n time cues "T1".."Tn" on the back end and its tree on the mirror.
    struct TimeStore
    {
        TimeCue::TimeCueStore *backStore = nullptr;
        // Runs parallel to cues: position i in both lists is the same cue, named "T" plus i + 1,
        // first as the back end's object and then as the mirror's.
        QList<Cue *> backCues;
        QList<Cue *> cues; // mirror
        std::unique_ptr<TimeCueTree> tree;
    };
    // Builds the store on the back end, waits for the mirror, and only then binds the tree, so the
    // rows are there from the start and the lists can be filled with mirror cues.
    TimeStore timeStore(int n)
    {
        TimeStore s;
        TimeCue *backTime = pair->backEnd()->timeCue();
        backTime->addNewStore(false);
        s.backStore = backTime->stores().last();
        for (int i = 0; i < n; ++i) {
            Cue *cue = backTime->addCue(s.backStore, false);
            cue->setName(QString("T%1").arg(i + 1), false);
            s.backCues << cue;
        }
        TimeCue *mirrorTime = pair->mirror()->timeCue();
        // Finding the cue is not enough: it is added first and named in a second step, so the
        // mirror can hold it for a while without its final name.
        const auto ready = [&] {
            for (Cue *cue : s.backCues) {
                Cue *m = mirrorTime->findCue(cue->uuid());
                if (!m || m->name() != cue->name())
                    return false;
            }
            return true;
        };
        // The QTRY macros leave the enclosing function with a plain return, which a function
        // returning a TimeStore cannot compile. The lambda gives them a void function to leave;
        // after a timeout the code below still runs.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(ready(), kWait); }();
        for (Cue *cue : s.backCues)
            s.cues << mirrorTime->findCue(cue->uuid());
        s.tree = std::make_unique<TimeCueTree>();
        // The mirror has its own store object, so it is looked up by the back end store's uuid
        // rather than passed across.
        s.tree->setStore(mirrorTime, mirrorTime->findStore(s.backStore->uuid));
        s.tree->resize(600, 300);
        s.tree->show();
        // Drops what was recorded during the set-up, so a test counts only the commands it causes
        // itself.
        pair->clearRecord();
        return s;
    }

private slots:
    // Qt Test runs this before every test function and every data row. It builds A with children
    // A1 and A2, then B, which makes four cues in all.
    void init()
    {
        pair = MirrorPair::create(MirrorPair::TimeModule);
        a = backCues()->addCue(false, nullptr);
        named(a, "A");
        a1 = backCues()->addCue(false, a);
        named(a1, "A1");
        a2 = backCues()->addCue(false, a);
        named(a2, "A2");
        b = backCues()->addCue(false, nullptr);
        named(b, "B");
        // Waits for the structure and for B's name, the last edit made above. Without this a tree
        // could be filled from a half-built mirror.
        QTRY_VERIFY_WITH_TIMEOUT(mirrorCues()->cueCount() == 4 && mirrored(a2) && mirrored(a2)->parentCue() &&
                                     mirrored(b)->name() == "B",
                                 kWait);
        pair->clearRecord();
    }
    // Runs after the test function has returned, so the trees, which are locals there, are
    // destroyed before the mirror they are bound to.
    void cleanup() { pair.reset(); }

    void fillsTheWholeTreeOrOneTopCue_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("every top cue") << false << QStringList{"A", "A/A1", "A/A2", "B"};
        QTest::newRow("bound to A") << true << QStringList{"A", "A/A1", "A/A2"};
    }
    void fillsTheWholeTreeOrOneTopCue()
    {
        QFETCH(bool, bound);
        QFETCH(QStringList, rows);
        auto tree = makeTree(bound ? a->uuid() : QUuid());
        QCOMPARE(rowPaths(tree.get(), 0), rows);
        QVERIFY(tree->header()->isHidden());
        QTreeWidgetItem *row = tree->itemOfCue(a1->uuid());
        QVERIFY(row->flags() & Qt::ItemIsEditable);
        QCOMPARE(tree->cueOfItem(row), mirrored(a1));
    }

    // The icon follows status changes that reach the mirror by the status
    // delta, and the checkpoint flag whatever the status.
    void statusIconsFollowTheModel()
    {
        auto tree = makeTree();
        // QIcon has no equality operator, so icons are compared by cache key. This works only
        // while CueIcons::icon() hands out the same shared icon for the same state instead of
        // loading a new one each time.
        const auto iconOf = [&](Cue *backCue) {
            return tree->itemOfCue(backCue->uuid())->icon(0).cacheKey();
        };
        QCOMPARE(iconOf(a1), CueIcons::icon(mirrored(a1)).cacheKey());
        QCOMPARE(CueIcons::path(mirrored(a1)), QString(":/images/cue-released.png"));
        for (int status : {int(Cue::Loaded), int(Cue::Holding), int(Cue::Completed)}) {
            a1->setStatus(status);
            QTRY_COMPARE_WITH_TIMEOUT(mirrored(a1)->status(), status, kWait);
            // Checked without a further wait: the row has to be repainted with its new icon by the
            // time the mirror's status reads as changed.
            QCOMPARE(iconOf(a1), CueIcons::icon(mirrored(a1)).cacheKey());
        }
        b->setCheckpoint(true, false);
        QTRY_VERIFY_WITH_TIMEOUT(mirrored(b)->isCheckpoint(), kWait);
        // B is still in its released status here, so the path shows that the checkpoint image wins
        // over the status image.
        QCOMPARE(CueIcons::path(mirrored(b)), QString(":/images/cue-check.png"));
        QCOMPARE(iconOf(b), CueIcons::icon(mirrored(b)).cacheKey());
        QVERIFY(!CueIcons::icon(mirrored(b)).isNull());
    }

    void statusPaths_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("path");
        QTest::newRow("released") << 0 << ":/images/cue-released.png";
        QTest::newRow("loaded") << 1 << ":/images/cue-loaded.png";
        QTest::newRow("triggered") << 2 << ":/images/cue-triggered.png";
        QTest::newRow("skipped") << 3 << ":/images/cue-skipped.png";
        QTest::newRow("holding") << 4 << ":/images/cue-holding.png";
        QTest::newRow("interrupted") << 5 << ":/images/cue-interrupted.png";
        QTest::newRow("completed") << 6 << ":/images/cue-completed.png";
        // A status outside the known range falls back to the released image instead of giving an
        // empty path.
        QTest::newRow("out of range") << 9 << ":/images/cue-released.png";
    }
    void statusPaths()
    {
        QFETCH(int, status);
        QFETCH(QString, path);
        QCOMPARE(CueIcons::statusPath(status), path);
        CueIcons::icon(nullptr); // registers the images
        // A matching path alone would not notice a missing image; an icon made from a path without
        // an image yields a null pixmap.
        QVERIFY2(!QIcon(path).pixmap(16).isNull(), qPrintable(path));
    }

    // A bound tree never gains rows of other top cues' trees, and takes a
    // cue placed under one of its rows.
    void boundTreeShowsOnlyItsTree()
    {
        auto tree = makeTree(a->uuid());
        backCues()->addCue(false, nullptr);         // another top cue
        Cue *underB = backCues()->addCue(false, b); // under another top cue
        Cue *underA = backCues()->addCue(false, a); // under the bound cue
        QTRY_VERIFY_WITH_TIMEOUT(tree->itemOfCue(underA->uuid()), kWait);
        // Four cues from init() and the three added above. Waiting for all of them gives a wrong
        // row for underB the chance to appear before its absence is checked.
        QTRY_COMPARE_WITH_TIMEOUT(mirrorCues()->cueCount(), 7, kWait);
        QCOMPARE(tree->itemOfCue(underA->uuid())->parent(), tree->itemOfCue(a->uuid()));
        QVERIFY(!tree->itemOfCue(underB->uuid()));
        QCOMPARE(tree->topLevelItemCount(), 1);
        // Moved from B's tree under A: it gets a row there, whether it was
        // made before the tree was bound or after.
        underB->move(a, 0, false);
        QTRY_VERIFY_WITH_TIMEOUT(tree->itemOfCue(underB->uuid()), kWait);
        QCOMPARE(tree->itemOfCue(a->uuid())->indexOfChild(tree->itemOfCue(underB->uuid())), 0);
        // Index 1 puts B right after underB, which has just taken index 0, and ahead of A1 and A2.
        b->move(a, 1, false);
        QTRY_VERIFY_WITH_TIMEOUT(tree->itemOfCue(b->uuid()), kWait);
        QCOMPARE(tree->itemOfCue(a->uuid())->indexOfChild(tree->itemOfCue(b->uuid())), 1);
        QCOMPARE(tree->topLevelItemCount(), 1);
    }

    // Empty space in a bound tree means the end of the bound cue's children, not the top level.
    // The index counts the children without the dragged one: with A1 taken out only A2 is left, at
    // 0, so the end is 1.
    void dropInBoundTreeParentsToTheTopCue()
    {
        auto tree = makeTree(a->uuid());
        press(tree.get(), tree->itemOfCue(a1->uuid()));
        QVERIFY(dropAt(tree.get(), tree->itemOfCue(a1->uuid()), emptySpace(tree.get())));
        const auto moves = sent(*pair, "simplecue-move");
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.first().data.value("parent_uuid").toString(), a->uuidText());
        QCOMPARE(moves.first().data.value("index").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(a->childAt(1), a1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(rowPaths(tree.get(), 0), (QStringList{"A", "A/A2", "A/A1"}), kWait);
    }

    void dropPlaces_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("where"); // -1 above, 0 onto, 1 below
        QTest::addColumn<QString>("parent");
        QTest::addColumn<int>("index");
        // B has no children, so a cue dropped onto it becomes its child 0.
        QTest::newRow("onto another top cue") << "A2"
                                              << "B" << 0 << "B" << 0;
        // An empty parent stands for the top level. A1 leaves A and becomes the first top cue,
        // ahead of A itself.
        QTest::newRow("above a top cue") << "A1"
                                         << "A" << -1 << "" << 0;
        // The index is again counted without the dragged cue: once A1 is out, A2 is at 0 and the
        // place below it is 1.
        QTest::newRow("below a sibling") << "A1"
                                         << "A2" << 1 << "A" << 1;
    }
    void dropPlaces()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(int, where);
        QFETCH(QString, parent);
        QFETCH(int, index);
        QHash<QString, Cue *> cues{{"A", a}, {"A1", a1}, {"A2", a2}, {"B", b}};
        auto tree = makeTree();
        QTreeWidgetItem *row = tree->itemOfCue(cues.value(dragged)->uuid());
        const QRect rect = tree->visualItemRect(tree->itemOfCue(cues.value(target)->uuid()));
        // One pixel inside the top or bottom edge falls in the narrow strip where an item view
        // reads a drop as above or below the row; the centre reads as onto it.
        const QPoint pos = where < 0   ? QPoint(rect.center().x(), rect.top() + 1)
                           : where > 0 ? QPoint(rect.center().x(), rect.bottom() - 1)
                                       : rect.center();
        press(tree.get(), row);
        QVERIFY(dropAt(tree.get(), row, pos));
        const auto moves = sent(*pair, "simplecue-move");
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.first().data.value("parent_uuid").toString(),
                 parent.isEmpty() ? QString() : cues.value(parent)->uuidText());
        QCOMPARE(moves.first().data.value("index").toInt(), index);
    }

    // A cue can go neither under its own child nor onto itself. The view refuses on its own, so no
    // command leaves and the rows can be compared at once.
    void dropIntoOwnSubtreeSendsNothing()
    {
        auto tree = makeTree();
        QTreeWidgetItem *row = tree->itemOfCue(a->uuid());
        press(tree.get(), row);
        QVERIFY(!dropAt(tree.get(), row, rowCentre(tree.get(), tree->itemOfCue(a1->uuid()))));
        QVERIFY(!dropAt(tree.get(), row, rowCentre(tree.get(), row)));
        QVERIFY(sent(*pair, "simplecue-move").isEmpty());
        QCOMPARE(rowPaths(tree.get(), 0), (QStringList{"A", "A/A1", "A/A2", "B"}));
    }

    // The back end refuses (or the link loses) the move: no echo comes, and
    // the row returns where the model has it.
    void refusedDropReturns()
    {
        auto tree = makeTree();
        // The move is held back on its way to the back end, so no answer to it can arrive.
        pair->setDroppedCommands({"simplecue-move"});
        QTreeWidgetItem *row = tree->itemOfCue(a2->uuid());
        press(tree.get(), row);
        // The drop is accepted although the move will fail: the view decides locally, before
        // anything is known from the back end.
        QVERIFY(dropAt(tree.get(), row, emptySpace(tree.get())));
        // Compared without waiting, to catch the row in its provisional place at the end of the
        // top level. The waits further down see it go back under A.
        QCOMPARE(rowPaths(tree.get(), 0), (QStringList{"A", "A/A1", "B", "A2"}));
        QTRY_COMPARE_WITH_TIMEOUT(pair->droppedCommands().size(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(rowPaths(tree.get(), 0), (QStringList{"A", "A/A1", "A/A2", "B"}), kWait);
        QCOMPARE(a2->parentCue(), a);
        QCOMPARE(mirrored(a2)->parentCue(), mirrored(a));
    }

    // Enter and drop are sent separately instead of through dropAt(), because the removal has to
    // fall between them. The drop then carries data for a row that no longer exists, and must be
    // refused without a command.
    void rowDeletedDuringDragMakesTheDropDoNothing()
    {
        auto tree = makeTree();
        QTreeWidgetItem *row = tree->itemOfCue(a2->uuid());
        press(tree.get(), row);
        std::unique_ptr<QMimeData> mime(dragData(tree.get()));
        QDragEnterEvent enter(emptySpace(tree.get()), Qt::MoveAction, mime.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        const QUuid removed = a2->uuid(); // the cue is deleted once removed
        backCues()->removeCue(a2, false);
        QTRY_VERIFY_WITH_TIMEOUT(!tree->itemOfCue(removed), kWait);
        QDropEvent drop(emptySpace(tree.get()), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &drop);
        QVERIFY(!drop.isAccepted());
        QVERIFY(sent(*pair, "simplecue-move").isEmpty());
        QCOMPARE(rowPaths(tree.get(), 0), (QStringList{"A", "A/A1", "B"}));
    }

    void renameInPlace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("commands");
        QTest::newRow("same name") << "A1" << 0;
        QTest::newRow("new name") << "Opening" << 1;
    }
    void renameInPlace()
    {
        QFETCH(QString, text);
        QFETCH(int, commands);
        auto tree = makeTree();
        // Setting the item's text reports an item change just as committing an editor does, so no
        // editor has to be opened. An unchanged name must send nothing.
        tree->itemOfCue(a1->uuid())->setText(0, text);
        QCOMPARE(sent(*pair, "simplecue-set-name").size(), commands);
        if (commands)
            QTRY_COMPARE_WITH_TIMEOUT(a1->name(), text, kWait);
    }

    // The order of the three signals on presses, in each kind of tree.
    void pressSignals_data()
    {
        QTest::addColumn<bool>("timeTree");
        QTest::addColumn<QStringList>("first");
        // The two kinds of tree announce a press in opposite order: the cue tree reports the click
        // before the selection, the time cue tree the selection before the click. Code that
        // follows these signals may depend on either order.
        QTest::newRow("cue tree") << false << QStringList{"left:A1", "selected:A1"};
        QTest::newRow("time cue tree") << true << QStringList{"selected:T1", "left:T1"};
    }
    void pressSignals()
    {
        QFETCH(bool, timeTree);
        QFETCH(QStringList, first);
        std::unique_ptr<CueTreeView> tree;
        QTreeWidgetItem *row = nullptr;
        if (timeTree) {
            TimeCue *backTime = pair->backEnd()->timeCue();
            backTime->addNewStore(false);
            TimeCue::TimeCueStore *store = backTime->stores().first();
            Cue *t1 = backTime->addCue(store, false);
            t1->setName("T1", false);
            TimeCue *mirrorTime = pair->mirror()->timeCue();
            QTRY_VERIFY_WITH_TIMEOUT(
                mirrorTime->findCue(t1->uuid()) && mirrorTime->findCue(t1->uuid())->name() == "T1", kWait);
            auto view = std::make_unique<TimeCueTree>();
            view->setStore(mirrorTime, mirrorTime->findStore(store->uuid));
            row = view->itemOfCue(t1->uuid());
            // Moving the pointer into the base type leaves the widget and its items where they
            // are, so row stays valid. It is looked up first because the shared part below knows
            // only CueTreeView.
            tree = std::move(view);
        } else {
            auto view = makeTree();
            row = view->itemOfCue(a1->uuid());
            tree = std::move(view);
        }
        tree->resize(600, 300);
        tree->show();
        SignalOrder order(tree.get());
        press(tree.get(), row);
        QCOMPARE(order.events, first);
        // Pressing the row that is already selected emits nothing, so the record is still the same
        // two entries.
        press(tree.get(), row); // the selected cue again
        QCOMPARE(order.events, first);
        press(tree.get(), row, Qt::RightButton);
        QCOMPARE(order.events.size(), 3);
        // The part after the colon is the cue's name: "left:A1" gives "A1", so the third entry has
        // to be "right:A1". The right press brings no second selection signal.
        QCOMPARE(order.events.last(), "right:" + first.first().section(':', 1));
        press(tree.get(), nullptr); // empty space
        QCOMPARE(order.events.size(), 3);
    }

    void modifiedSelectedCueIsReannounced()
    {
        auto tree = makeTree();
        press(tree.get(), tree->itemOfCue(a2->uuid()));
        // Created after the press, so the selection made by the press itself is not counted and
        // the first signal seen comes from the move.
        QSignalSpy selected(tree.get(), &CueTreeView::cueSelected);
        a2->move(b, 0, false);
        QTRY_VERIFY_WITH_TIMEOUT(!selected.isEmpty(), kWait);
        QCOMPARE(selected.last().first().value<Cue *>(), mirrored(a2));
        QTreeWidgetItem *row = tree->itemOfCue(a2->uuid());
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{row});
        QCOMPARE(row->parent(), tree->itemOfCue(b->uuid()));
        // The selected row has to remain visible in its new place, so B, which had no children
        // before, must have been opened.
        QVERIFY(row->parent()->isExpanded());
    }

    // The selected cue is held guarded: removed, it becomes null and the
    // followers are told.
    void removedSelectedCueBecomesNull()
    {
        auto tree = makeTree();
        press(tree.get(), tree->itemOfCue(a1->uuid()));
        QCOMPARE(tree->selectedCue(), mirrored(a1));
        QSignalSpy selected(tree.get(), &CueTreeView::cueSelected);
        // A2 goes too, which leaves B as the only row. The pointers a, a1 and a2 must not be used
        // after this.
        backCues()->removeCue(a, false); // a1 goes with its parent
        QTRY_VERIFY_WITH_TIMEOUT(!selected.isEmpty(), kWait);
        QCOMPARE(selected.last().first().value<Cue *>(), static_cast<Cue *>(nullptr));
        QVERIFY(!tree->selectedCue());
        QCOMPARE(rowPaths(tree.get(), 0), QStringList{"B"});
    }

    // --- TimeCueTree -------------------------------------------------------

    void timeCueEdits_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shown"); // column text once settled
        QTest::newRow("time") << 0 << "00:01:05.250"
                              << "timecue-set-time"
                              << "00:01:05.250";
        // Refused text sends no command, and the column goes back to the time the cue still has.
        QTest::newRow("time the grammar half reads") << 0 << "1:60:00"
                                                     << ""
                                                     << "00:00:00.000";
        QTest::newRow("time with letters") << 0 << "00:00:0x"
                                           << ""
                                           << "00:00:00.000";
        QTest::newRow("name") << 1 << "Storm"
                              << "timecue-set-name"
                              << "Storm";
        // An edit of the status column sends nothing either, but here the typed text stays in the
        // cell.
        QTest::newRow("status column") << 2 << "Triggered"
                                       << ""
                                       << "Triggered";
    }
    void timeCueEdits()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, command);
        QFETCH(QString, shown);
        TimeStore s = timeStore(1);
        s.tree->itemOfCue(s.cues.first()->uuid())->setText(column, text);
        sent(*pair, QString());
        // timeStore() cleared the record, so every time cue command in this list comes from the
        // one edit above. Comparing the whole list also catches an additional, unexpected command.
        const QStringList cueCommands = pair->commandsToBackEnd().filter("timecue-");
        QCOMPARE(cueCommands, command.isEmpty() ? QStringList() : QStringList{command});
        if (command == "timecue-set-time")
            QCOMPARE(sent(*pair, command).first().data.value("time").toString(), text);
        QTRY_COMPARE_WITH_TIMEOUT(s.tree->itemOfCue(s.cues.first()->uuid())->text(column), shown, kWait);
        // The cell could be put right while the cue itself had changed, so the cue's own time is
        // checked as well.
        if (command.isEmpty() && column == 0)
            QCOMPARE(s.cues.first()->timeText(), QString("00:00:00.000"));
    }

    // Onto a row, a time cue lands above or below it; between the child
    // rows of a cue it takes no drop.
    void timeCueDropNeverNests()
    {
        TimeStore s = timeStore(3);
        QTreeWidgetItem *last = s.tree->itemOfCue(s.cues.at(2)->uuid());
        QTreeWidgetItem *first = s.tree->itemOfCue(s.cues.at(0)->uuid());
        QVERIFY(!(first->flags() & Qt::ItemIsDropEnabled));
        press(s.tree.get(), last);
        const QRect rect = s.tree->visualItemRect(first);
        // The row takes no drops itself, so the view splits it at its centre into above and below.
        // One pixel over the centre means above T1, which gives index 0 at the top level.
        QVERIFY(dropAt(s.tree.get(), last, QPoint(rect.center().x(), rect.center().y() - 1)));
        const auto moves = sent(*pair, "timecue-move");
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.first().data.value("parent_uuid").toString(), QString());
        QCOMPARE(moves.first().data.value("index").toInt(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rowPaths(s.tree.get(), 1), (QStringList{"T3", "T1", "T2"}), kWait);
        // The back end's order is checked as well, since the rows alone could be showing only the
        // provisional move.
        QCOMPARE(s.backStore->cues.first(), s.backCues.at(2));
        for (int i = 0; i < s.tree->topLevelItemCount(); ++i)
            QCOMPARE(s.tree->topLevelItem(i)->childCount(), 0);
    }

    void setStoreRebinds()
    {
        TimeStore s = timeStore(2);
        TimeCue *backTime = pair->backEnd()->timeCue();
        backTime->addNewStore(false);
        TimeCue::TimeCueStore *other = backTime->stores().last();
        Cue *o1 = backTime->addCue(other, false);
        o1->setName("O1", false);
        TimeCue *mirrorTime = pair->mirror()->timeCue();
        QTRY_VERIFY_WITH_TIMEOUT(
            mirrorTime->findCue(o1->uuid()) && mirrorTime->findCue(o1->uuid())->name() == "O1", kWait);
        s.tree->setStore(mirrorTime, mirrorTime->findStore(other->uuid));
        QCOMPARE(rowPaths(s.tree.get(), 1), QStringList{"O1"});
        // The first store's new cue is not this tree's any more.
        Cue *t3 = backTime->addCue(s.backStore, false);
        // Once the mirror has the cue, the tree has had its chance to add a wrong row; checking
        // earlier would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(mirrorTime->findCue(t3->uuid()), kWait);
        QCOMPARE(rowPaths(s.tree.get(), 1), QStringList{"O1"});
        QCOMPARE(s.tree->topLevelItem(0)->text(2), QString("Released"));
        QCOMPARE(s.tree->columnWidth(0), 200);
    }

    void screenshotOfTimeCueTree()
    {
        TimeStore s = timeStore(3);
        s.backCues.at(0)->setTime("00:00:05.500", false);
        s.backCues.at(0)->setStatus(Cue::Completed);
        s.backCues.at(1)->setTime("00:01:10", false);
        s.backCues.at(1)->setStatus(Cue::Triggered);
        s.backCues.at(2)->setTime("00:02:00", false);
        s.backCues.at(2)->setStatus(Cue::Loaded);
        // Waits for the last change made above to show in the tree, so the picture is not taken
        // with old statuses.
        QTRY_COMPARE_WITH_TIMEOUT(s.tree->topLevelItem(2)->text(2), QString("Loaded"), kWait);
        s.tree->resize(560, 120);
        QVERIFY(saveScreenshot(s.tree.get(), "cues_timecuetree"));
    }

    void screenshotOfNestedCues()
    {
        a1->setStatus(Cue::Triggered);
        a2->setStatus(Cue::Holding);
        b->setCheckpoint(true, false);
        // Placed under A1 to give a third level, which the set-up from init() does not have.
        Cue *c = backCues()->addCue(false, a1);
        c->setName("A1 deep", false);
        c->setStatus(Cue::Completed);
        QTRY_VERIFY_WITH_TIMEOUT(mirrored(b)->isCheckpoint() && mirrored(a2)->status() == Cue::Holding &&
                                     mirrorCues()->findCue(c->uuid()) &&
                                     mirrorCues()->findCue(c->uuid())->status() == Cue::Completed,
                                 kWait);
        // Made only after the waits, so the tree is filled from a mirror that already holds the
        // new cue and its status.
        auto tree = makeTree();
        tree->resize(260, 160);
        QVERIFY(saveScreenshot(tree.get(), "cues_cuetree_nested"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CueTreeTest)
#include "tst_cuetree.moc"
