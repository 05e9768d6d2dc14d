// test-labels: gui
// test-libs: tarvel_motion_ui
#include <QtTest>

#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/ui/meshobjectwidget.h"

#include <QListWidget>

// The mesh object list: follows its cluster's additions, removals and
// reorders, drops the previous cluster when given another, and asks for
// an object's editor by its uuid on a double click.
class MeshObjectWidgetTest : public QObject
{
    Q_OBJECT

    static QStringList names(const MeshObjectWidget &widget)
    {
        QStringList texts;
        for (int i = 0; i < widget.list()->count(); ++i)
            texts << widget.list()->item(i)->text();
        return texts;
    }

private slots:
    void followsItsCluster()
    {
        MeshCluster cluster(nullptr, false, "scenicobject");
        MeshCluster other(nullptr, false, "scenicobject");
        MeshObject *first = cluster.newMeshObject(false);
        MeshObjectWidget widget;
        widget.setMeshCluster(&cluster, nullptr);
        QCOMPARE(names(widget), QStringList{"Mesh 1"});
        MeshObject *second = cluster.newMeshObject(false);
        QCOMPARE(names(widget), (QStringList{"Mesh 1", "Mesh 2"}));
        cluster.reorderMeshObject(second, 1, 0, false);
        QCOMPARE(names(widget), (QStringList{"Mesh 2", "Mesh 1"}));
        cluster.removeMeshObject(first, false);
        QCOMPARE(names(widget), QStringList{"Mesh 2"});

        QSignalSpy open(&widget, &MeshObjectWidget::openUuid);
        emit widget.list()->itemDoubleClicked(widget.list()->item(0));
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.first().first().toUuid(), second->uuid());

        widget.setMeshCluster(&other, nullptr);
        QVERIFY(names(widget).isEmpty());
        cluster.newMeshObject(false);
        QVERIFY(names(widget).isEmpty()); // the previous cluster no longer redraws
        widget.setMeshCluster(nullptr, nullptr);
        QVERIFY(names(widget).isEmpty());
    }
};

QTEST_MAIN(MeshObjectWidgetTest)
#include "tst_meshobjectwidget.moc"
