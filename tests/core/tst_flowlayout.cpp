// test-labels: gui
#include <QtTest>

#include "core/ui/flowlayout.h"

#include <QWidget>

#include <memory>

Q_DECLARE_METATYPE(QList<QSize>)
Q_DECLARE_METATYPE(QList<QPoint>)

namespace {
// A child of fixed size, so that its size hint is the size asked for.
QWidget *fixedChild(QWidget *parent, const QSize &size)
{
    auto *child = new QWidget(parent);
    child->setFixedSize(size);
    return child;
}
} // namespace

class FlowLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    void placesRowsAndWraps_data()
    {
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("hSpacing");
        QTest::addColumn<int>("vSpacing");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QList<QPoint>>("places");
        QTest::addColumn<int>("height");

        const QSize tile(100, 50);
        QTest::newRow("no margins, no spacing, exact fit of three")
            << 0 << 0 << 0 << 300 << QList<QSize>{tile, tile, tile, tile}
            << QList<QPoint>{{0, 0}, {100, 0}, {200, 0}, {0, 50}} << 100;
        QTest::newRow("one pixel short wraps the third")
            << 0 << 0 << 0 << 299 << QList<QSize>{tile, tile, tile}
            << QList<QPoint>{{0, 0}, {100, 0}, {0, 50}} << 100;
        QTest::newRow("margin and both spacings") << 4 << 6 << 3 << 218 << QList<QSize>{tile, tile, tile}
                                                  << QList<QPoint>{{4, 4}, {110, 4}, {4, 57}} << 111;
        QTest::newRow("a row is as high as its highest item")
            << 0 << 0 << 2 << 250 << QList<QSize>{{100, 30}, {100, 70}, {100, 40}}
            << QList<QPoint>{{0, 0}, {100, 0}, {0, 72}} << 112;
        QTest::newRow("an item wider than the layout takes a row of its own")
            << 0 << 0 << 0 << 150 << QList<QSize>{{50, 20}, {400, 20}, {50, 20}}
            << QList<QPoint>{{0, 0}, {0, 20}, {0, 40}} << 60;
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
        QCOMPARE(flow->heightForWidth(width), height);
        flow->setGeometry(QRect(0, 0, width, height));
        for (int i = 0; i < children.size(); ++i)
            QCOMPARE(children.at(i)->geometry(), QRect(places.at(i), sizes.at(i)));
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
        host.resize(200, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        flow->removeWidget(children.at(0));
        QCOMPARE(flow->count(), 3);
        QCOMPARE(flow->indexOf(children.at(0)), -1);
        children.at(2)->hide();
        QTRY_COMPARE_WITH_TIMEOUT(children.at(3)->pos(), QPoint(100, 0), 5000);
        QCOMPARE(children.at(1)->pos(), QPoint(0, 0));
        QCOMPARE(flow->heightForWidth(200), 50);
        // The removed widget is still the host's child, not deleted.
        QCOMPARE(children.at(0)->parentWidget(), &host);

        children.at(2)->show();
        QTRY_COMPARE_WITH_TIMEOUT(children.at(3)->pos(), QPoint(0, 50), 5000);
    }

    void negativeSpacingsCountAsZero()
    {
        QWidget host;
        FlowLayout flow(nullptr, 0, -5, -7);
        QCOMPARE(flow.horizontalSpacing(), 0);
        QCOMPARE(flow.verticalSpacing(), 0);
        QCOMPARE(flow.takeAt(0), nullptr);
        QCOMPARE(flow.itemAt(3), nullptr);
    }
};

QTEST_MAIN(FlowLayoutTest)
#include "tst_flowlayout.moc"
