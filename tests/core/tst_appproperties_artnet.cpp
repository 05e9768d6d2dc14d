#include <QtTest>

#include "core/appproperties.h"

// The accepted Art-Net source addresses: stored at once, announced only when
// they change, and read back by the next start.
class AppPropertiesArtNetTest : public QObject
{
    Q_OBJECT

private slots:
    void sourcesPersistAndAnnounceChanges()
    {
        {
            AppProperties properties;
            QCOMPARE(properties.artNetSources(), QStringList());
            QSignalSpy changed(&properties, &AppProperties::artNetSourcesChanged);
            const QStringList sources{"127.0.19.7", "127.0.19.8"};
            properties.setArtNetSources(sources);
            properties.setArtNetSources(sources);
            QCOMPARE(changed.count(), 1);
            QCOMPARE(changed.first().first().toStringList(), sources);
        }
        AppProperties restarted;
        QCOMPARE(restarted.artNetSources(), QStringList({"127.0.19.7", "127.0.19.8"}));
        restarted.setArtNetSources({});
        QCOMPARE(AppProperties().artNetSources(), QStringList());
    }
};

QTEST_GUILESS_MAIN(AppPropertiesArtNetTest)
#include "tst_appproperties_artnet.moc"
