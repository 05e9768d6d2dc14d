#include <QtTest>

#include "dashboard/datasource.h"
#include "dashboard/datasourceinterface.h"

#include <QObject>

#include <type_traits>

#ifdef Q_MOC_RUN
// moc reads this file alone, without the include path, so it learns the
// interface here; the header's id must agree, or the casts below fail.
Q_DECLARE_INTERFACE(DataSourceInterface, "Vantrel.DataSources")
#endif

namespace {

// The smallest plug-in: it starts, and stops cleanly.
class TinySource final : public DataSourceInterface
{
    Q_OBJECT
    Q_INTERFACES(DataSourceInterface)
public:
    using DataSourceInterface::DataSourceInterface;

protected:
    bool startSource() override { return true; }
    bool stopSource() override { return true; }
};

} // namespace

// The plug-in interface of data sources: its id, and a plug-in found
// through it and driven through the data source's start and stop.
class DataSourceInterfaceTest : public QObject
{
    Q_OBJECT
private slots:
    void declaredWithItsId()
    {
        static_assert(std::is_abstract<DataSourceInterface>::value, "start and stop are the plug-in's");
        QCOMPARE(QByteArray(qobject_interface_iid<DataSourceInterface *>()),
                 QByteArray("Vantrel.DataSources"));

        QObject owner;
        auto *source = new TinySource(&owner);
        QObject *object = source;
        QCOMPARE(qobject_cast<DataSourceInterface *>(object), static_cast<DataSourceInterface *>(source));
        QCOMPARE(object->qt_metacast("Vantrel.DataSources"), static_cast<void *>(source));
        QCOMPARE(qobject_cast<DataSource *>(object), static_cast<DataSource *>(source));
        // A data source that is no plug-in is not taken for one.
        DataSource plain;
        QCOMPARE(qobject_cast<DataSourceInterface *>(&plain), nullptr);
        QCOMPARE(qobject_cast<DataSourceInterface *>(static_cast<QObject *>(nullptr)), nullptr);

        QSignalSpy status(source, &DataSource::statusChanged);
        source->start();
        QCOMPARE(source->status(), DataSource::dssRunning);
        source->stop();
        QCOMPARE(source->status(), DataSource::dssIdle);
        QCOMPARE(status.count(), 2);
    }
};

QTEST_GUILESS_MAIN(DataSourceInterfaceTest)
#include "tst_datasourceinterface.moc"
