// test-labels: gui
#include <QtTest>

#include "core/ui/flowlayout.h"

#include <QPointer>
#include <QSpacerItem>
#include <QStyle>
#include <QWidget>

#include <memory>

// Checks how FlowLayout places, measures and gives up its items, by handing it widgets of fixed
// size and comparing the outcome with positions worked out by hand. The table test measures with
// heightForWidth first and places with setGeometry afterwards, so that the two can be held against
// each other. One test shows its host window and waits for the event loop to lay it out again; the
// others call the layout directly. The children belong to a host widget throughout, so they
// outlive a removed item or a deleted layout.
Q_DECLARE_METATYPE(QList<QSize>)
Q_DECLARE_METATYPE(QList<QPoint>)

namespace {
// A child of fixed size, so that its size hint is the size asked for.
QWidget *fixedChild(QWidget *parent, const QSize &size)
{
    auto *child = new QWidget(parent);
    // This sets the minimum and maximum size alike, and a widget item bounds its hint by both, so
    // even a bare QWidget reports exactly this size.
    child->setFixedSize(size);
    return child;
}
} // namespace

// QtTest runs a slot ending in _data once, before its namesake, which then runs once for each row
// with objects of its own.
class FlowLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    void placesRowsAndWraps_data()
    {
        // Each row must stream its values in this order and with exactly these types. The width
        // includes the margins, and sizes and places run in parallel.
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("hSpacing");
        QTest::addColumn<int>("vSpacing");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QList<QPoint>>("places");
        QTest::addColumn<int>("height");

        const QSize tile(100, 50);
        const QSize small(50, 50);
        // An item fits while its right edge stays below the width. The second one ends at 50 + 50
        // = 100, which is below 101 but not below 100, so the next row of the table splits.
        QTest::newRow("two 50-pixel items share a row from width 101")
            << 0 << 0 << 0 << 101 << QList<QSize>{small, small} << QList<QPoint>{{0, 0}, {50, 0}} << 50;
        QTest::newRow("and split at width 100")
            << 0 << 0 << 0 << 100 << QList<QSize>{small, small} << QList<QPoint>{{0, 0}, {0, 50}} << 100;
        // The second item starts at 50 + 10 = 60 and ends at 110, below 111. Counting a gap after
        // it would give 120 and wrap it.
        QTest::newRow("the gap after the last item of a row does not count")
            << 0 << 10 << 0 << 111 << QList<QSize>{small, small} << QList<QPoint>{{0, 0}, {60, 0}} << 50;
        QTest::newRow("three 100-pixel items need a width of 301")
            << 0 << 0 << 0 << 301 << QList<QSize>{tile, tile, tile, tile}
            << QList<QPoint>{{0, 0}, {100, 0}, {200, 0}, {0, 50}} << 100;
        QTest::newRow("at 300 the third wraps") << 0 << 0 << 0 << 300 << QList<QSize>{tile, tile, tile}
                                                << QList<QPoint>{{0, 0}, {100, 0}, {0, 50}} << 100;
        // The second item starts at 4 + 100 + 6 = 110. The third would end at 316, so it goes to y
        // = 4 + 50 + 3 = 57, and the height is 57 + 50 + 4 = 111.
        QTest::newRow("margin and both spacings") << 4 << 6 << 3 << 219 << QList<QSize>{tile, tile, tile}
                                                  << QList<QPoint>{{4, 4}, {110, 4}, {4, 57}} << 111;
        // The 70-pixel item sets the row's height, so the next row starts at 70 + 2 = 72. No
        // spacing follows the last row: 72 + 40 = 112.
        QTest::newRow("a row is as high as its highest item")
            << 0 << 0 << 2 << 250 << QList<QSize>{{100, 30}, {100, 70}, {100, 40}}
            << QList<QPoint>{{0, 0}, {100, 0}, {0, 72}} << 112;
        QTest::newRow("an item wider than the layout takes a row of its own")
            << 0 << 0 << 0 << 150 << QList<QSize>{{50, 20}, {400, 20}, {50, 20}}
            << QList<QPoint>{{0, 0}, {0, 20}, {0, 40}} << 60;
        // 377 - 4 = 373 is one more than 2 * 186 = 372, so two tiles fit; the 372 of the next row
        // is one pixel short.
        QTest::newRow("tiles of the panels: two per row from 377")
            << 0 << 0 << 0 << 377 - 4 << QList<QSize>{{186, 63}, {186, 63}, {186, 63}}
            << QList<QPoint>{{0, 0}, {186, 0}, {0, 63}} << 126;
        QTest::newRow("one per row at 376") << 0 << 0 << 0 << 376 - 4 << QList<QSize>{{186, 63}, {186, 63}}
                                            << QList<QPoint>{{0, 0}, {0, 63}} << 126;
    }
    void placesRowsAndWraps()
    {
        QFETCH(int, margin);
        QFETCH(int, hSpacing);
        QFETCH(int, vSpacing);
        QFETCH(int, width);
        QFETCH(QList<QSize>, sizes);
        QFETCH(QList<QPoint>, places);
        QFETCH(int, height);

        QWidget host;
        auto *flow = new FlowLayout(&host, margin, hSpacing, vSpacing);
        QList<QWidget *> children;
        for (const QSize &size : sizes) {
            children.append(fixedChild(&host, size));
            flow->addWidget(children.last());
        }
        QCOMPARE(flow->count(), sizes.size());
        QVERIFY(flow->hasHeightForWidth());
        // Measuring moves nothing.
        QList<QRect> before;
        for (QWidget *child : children)
            before.append(child->geometry());
        QCOMPARE(flow->heightForWidth(width), height);
        for (int i = 0; i < children.size(); ++i)
            QCOMPARE(children.at(i)->geometry(), before.at(i));
        flow->setGeometry(QRect(0, 0, width, height));
        for (int i = 0; i < children.size(); ++i)
            QCOMPARE(children.at(i)->geometry(), QRect(places.at(i), sizes.at(i)));
        // The height measured is the one the placement used.
        QRect lowest;
        for (QWidget *child : children)
            lowest = lowest.united(child->geometry());
        // bottom() is the last pixel inside the rectangle, hence the + 1. With margin 4 above, it
        // is 106, and 106 + 1 + 4 = 111.
        QCOMPARE(lowest.bottom() + 1 + margin, height);
    }

    void removedAndHiddenWidgetsTakeNoPlace()
    {
        QWidget host;
        auto *flow = new FlowLayout(&host, 0, 0, 0);
        QList<QWidget *> children;
        for (int i = 0; i < 4; ++i) {
            children.append(fixedChild(&host, QSize(100, 50)));
            flow->addWidget(children.last());
        }
        // 201 is the smallest width that holds two of these items, so 0 and 1 start in the first
        // row and 2 and 3 in the second.
        host.resize(201, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        flow->removeWidget(children.at(0));
        QCOMPARE(flow->count(), 3);
        QCOMPARE(flow->indexOf(children.at(0)), -1);
        children.at(2)->hide();
        // Hiding a widget only posts a request for a new layout, so the macro runs the event loop
        // until the position matches or five seconds pass. With 0 removed and 2 hidden, 1 and 3
        // share the first row.
        QTRY_COMPARE_WITH_TIMEOUT(children.at(3)->pos(), QPoint(100, 0), 5000);
        QCOMPARE(children.at(1)->pos(), QPoint(0, 0));
        QCOMPARE(flow->heightForWidth(201), 50);
        // The removed widget is still the host's child, not deleted.
        QCOMPARE(children.at(0)->parentWidget(), &host);

        children.at(2)->show();
        // Items 1 and 2 fill the first row again, which pushes 3 down.
        QTRY_COMPARE_WITH_TIMEOUT(children.at(3)->pos(), QPoint(0, 50), 5000);
    }

    void outOfRangeIndexesGiveNull_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("-1") << -1;
        // Two items have the indexes 0 and 1, so 2 is the first one past the end.
        QTest::newRow("count") << 2;
        QTest::newRow("far") << 1000;
    }
    void outOfRangeIndexesGiveNull()
    {
        QFETCH(int, index);
        QWidget host;
        auto *flow = new FlowLayout(&host, 0, 0, 0);
        flow->addWidget(fixedChild(&host, QSize(10, 10)));
        flow->addWidget(fixedChild(&host, QSize(10, 10)));
        QCOMPARE(flow->itemAt(index), nullptr);
        QCOMPARE(flow->takeAt(index), nullptr);
        QCOMPARE(flow->count(), 2);
    }

    // Deleting the layout deletes its items, not the widgets behind them.
    void deletingTheLayoutKeepsTheWidgets()
    {
        struct CountedItem : QWidgetItem
        {
            // The counter lives in the test, since the items are gone by the time it is read.
            CountedItem(QWidget *widget, int *deleted) : QWidgetItem(widget), m_deleted(deleted) {}
            ~CountedItem() override { ++*m_deleted; }
            int *m_deleted;
        };
        QWidget host;
        auto *flow = new FlowLayout(&host, 0, 0, 0);
        int deleted = 0;
        // A QPointer becomes null when its object is destroyed, so the checks after the delete
        // never touch a dangling pointer.
        QPointer<QWidget> first = fixedChild(&host, QSize(10, 10));
        QPointer<QWidget> second = fixedChild(&host, QSize(10, 10));
        flow->addItem(new CountedItem(first, &deleted));
        flow->addItem(new CountedItem(second, &deleted));
        delete flow;
        QCOMPARE(deleted, 2);
        QVERIFY(first);
        QVERIFY(second);
        QCOMPARE(first->parentWidget(), &host);
    }

    // A negative spacing comes from the surroundings: -1 without a parent,
    // so a widget item gets the style's push-button spacing and an item
    // without a widget gets 0.
    void negativeSpacingsComeFromTheSurroundings()
    {
        FlowLayout flow(0, -5, -7);
        QCOMPARE(flow.horizontalSpacing(), -1);
        QCOMPARE(flow.verticalSpacing(), -1);

        QWidget host;
        auto *spaced = new FlowLayout(0, -1, -1);
        QWidget *a = fixedChild(&host, QSize(20, 20));
        QWidget *b = fixedChild(&host, QSize(20, 20));
        // A spacer that takes its place (a plain spacer item counts as empty).
        struct SolidSpacer : QSpacerItem
        {
            SolidSpacer() : QSpacerItem(30, 20, QSizePolicy::Fixed, QSizePolicy::Fixed) {}
            bool isEmpty() const override { return false; }
        };
        spaced->addItem(new SolidSpacer);
        spaced->addWidget(a);
        spaced->addWidget(b);
        // 1000 pixels keep everything in one row. The spacer covers 0 to 30 with no gap after it,
        // so a starts at 30 and ends at 50, and b follows after the style's gap.
        spaced->setGeometry(QRect(0, 0, 1000, 100));
        QCOMPARE(a->x(), 30);
        const int styleGap =
            a->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        QCOMPARE(b->x(), 50 + styleGap);
        // This layout has no parent to delete it; a and b stay with the host.
        delete spaced;

        // On a widget the style's layout metric is taken.
        QWidget owner;
        FlowLayout *onWidget = new FlowLayout(&owner, 0, -1, -1);
        QCOMPARE(onWidget->horizontalSpacing(),
                 owner.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &owner));
    }

    // An empty layout: the margins only; minimum size (2 margin - 1) each way.
    void emptyLayout()
    {
        FlowLayout flow(3, 0, 0);
        // Two margins of 3 give the height 6, one more than the 2 * 3 - 1 = 5 of the minimum size.
        QCOMPARE(flow.heightForWidth(100), 6);
        QCOMPARE(flow.minimumSize(), QSize(5, 5));
        QCOMPARE(flow.sizeHint(), QSize(5, 5));
    }
};

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(FlowLayoutTest)
#include "tst_flowlayout.moc"
