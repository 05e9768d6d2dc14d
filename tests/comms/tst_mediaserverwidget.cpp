// test-labels: gui
#include <QtTest>

#include "comms/mediaserver.h"
#include "comms/ui/mediaserverwidget.h"
#include "core/appproperties.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

// The settings page of the tracking sender, bound to a real (idle) sender.
class MediaServerWidgetTest : public QObject
{
    Q_OBJECT

    template <typename T> static T *child(QWidget *page, const char *name)
    {
        // Finds a child by its object name, so the names in the widget are part of what these
        // tests rely on. The result is null if no child has both that name and the type T.
        return page->findChild<T *>(QLatin1String(name));
    }

private slots:
    void init()
    {
        // The order matters: the keys are stored first, then the sender reads them on
        // construction, then the page is bound to it. No emitter key is stored, so the page opens
        // on "Off".
        AppProperties::appSettings().clear();
        {
            QSettings settings = AppProperties::appSettings();
            settings.setValue(QStringLiteral("mediaserver/ipaddress"), QStringLiteral("127.0.18.30"));
            settings.setValue(QStringLiteral("mediaserver/port"), 51895);
        }
        m_server.reset(new MediaServer(nullptr, true, nullptr)); // a client sender: server-app leaves it idle
        m_page.reset(new MediaServerWidget);
        m_page->setMediaServer(m_server.data());
        m_page->show();
    }

    void cleanup()
    {
        // The page goes first because it is bound to the sender.
        m_page.reset();
        m_server.reset();
    }

    void showsTheSender()
    {
        QCOMPARE(m_page->windowTitle(), QStringLiteral("Position Tracking Sender"));
        auto *emitter = child<QComboBox>(m_page.data(), "emitterComboBox");
        QCOMPARE(emitter->count(), 3);
        QCOMPARE(emitter->currentText(), QStringLiteral("Off"));
        // The item data is the text kept in the settings, while the item text is what the user
        // reads.
        QCOMPARE(emitter->itemData(2).toString(), QStringLiteral("client-app"));
        QCOMPARE(emitter->itemText(2), QStringLiteral("Client-app (worse latency)"));
        auto *protocol = child<QComboBox>(m_page.data(), "protocolComboBox");
        // isHidden() tells that the box itself was hidden, whatever the state of its parents.
        QVERIFY(protocol->isHidden());
        QCOMPARE(protocol->currentData().toString(), QStringLiteral("posistagenet"));
        QCOMPARE(protocol->itemText(0), QStringLiteral("Off"));
        QCOMPARE(child<QLineEdit>(m_page.data(), "ipAddressEdit")->text(), QStringLiteral("127.0.18.30"));
        QCOMPARE(child<QLineEdit>(m_page.data(), "portEdit")->text(), QStringLiteral("51895"));

        // Saves a picture of the page beside the test program; the next run overwrites it.
        const QString path =
            QCoreApplication::applicationDirPath() + QStringLiteral("/mediaserverwidget.png");
        QVERIFY(m_page->grab().save(path));
    }

    void editsReachTheSender()
    {
        auto *emitter = child<QComboBox>(m_page.data(), "emitterComboBox");
        // Selecting the entry is enough: the page passes it to the sender, which stores it.
        emitter->setCurrentIndex(emitter->findText(QStringLiteral("Server-app (recommended)")));
        QCOMPARE(m_server->emitter(), int(MediaServer::ServerApp));
        QCOMPARE(AppProperties::appSettings().value(QStringLiteral("mediaserver/emitter")).toString(),
                 QStringLiteral("server-app"));
        QCOMPARE(emitter->currentData().toString(), QStringLiteral("server-app")); // refilled and selected

        auto *port = child<QLineEdit>(m_page.data(), "portEdit");
        port->setText(QStringLiteral("12ab"));
        // setText() does not emit editingFinished, so the test emits it as leaving the field
        // would.
        emit port->editingFinished();
        // Text that is not entirely a number counts as 0; "12ab" does not become 12. The 0 is
        // stored and shown in the field again.
        QCOMPARE(m_server->port(), 0);
        QCOMPARE(AppProperties::appSettings().value(QStringLiteral("mediaserver/port")).toInt(), 0);
        QCOMPARE(port->text(), QStringLiteral("0"));

        auto *address = child<QLineEdit>(m_page.data(), "ipAddressEdit");
        address->setText(QStringLiteral("127.0.18.31"));
        emit address->editingFinished();
        QCOMPARE(m_server->ipAddress(), QStringLiteral("127.0.18.31"));

        // The button restores the defaults of the current protocol, PosiStageNet, and the fields
        // must follow.
        QTest::mouseClick(child<QPushButton>(m_page.data(), "defaultButton"), Qt::LeftButton);
        QCOMPARE(m_server->ipAddress(), QStringLiteral("236.10.10.10"));
        QCOMPARE(m_server->port(), 56565);
        QCOMPARE(address->text(), QStringLiteral("236.10.10.10"));
        QCOMPARE(port->text(), QStringLiteral("56565"));
    }

    void refillCallsNoSetter()
    {
        // Filling combo boxes from code can emit the same change signals as a user's choice. If
        // one of them reached a setter, the sender would announce a change and this count would
        // not be zero. The second call covers refilling boxes that already have a selection.
        QSignalSpy changed(m_server.data(), &MediaServer::settingsChanged);
        m_page->refreshSettings();
        m_page->refreshSettings();
        QCOMPARE(changed.size(), 0);
    }

private:
    // Declared before the page, so that even without cleanup() the page would be destroyed first.
    QScopedPointer<MediaServer> m_server;
    QScopedPointer<MediaServerWidget> m_page;
};

// Widgets need a QApplication, which this macro creates; the guiless variant does not.
QTEST_MAIN(MediaServerWidgetTest)
#include "tst_mediaserverwidget.moc"
