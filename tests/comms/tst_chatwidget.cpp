// test-labels: gui
#include <QtTest>

#include "comms/radioclient.h"
#include "comms/ui/chatwidget.h"
#include "comms/ui/listviewdelegate.h"
#include "comms/ui/radiosettingswidget.h"

#include "framework/radiotestpeers.h"
#include "framework/screenshot.h"
#include "framework/scriptedaudiodevice.h"
#include "framework/testenv.h"

#include <QAudioDeviceInfo>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTemporaryDir>

using RadioTest::BackEnd;

// The chat panel and its bubbles, and the settings page on a machine
// without sound devices.
class TestChatWidget : public QObject
{
    Q_OBJECT

private:
    // One back end serves the whole run, so what a test stores in its settings is still there for
    // the tests after it. The settings page test counts on finding the radio not yet enabled.
    std::unique_ptr<BackEnd> m_backEnd;

    // Reads one role from each row, top to bottom, so a whole conversation can be compared as one
    // list.
    QStringList entries(ChatWidget &chat, int role) const
    {
        QStringList list;
        for (int row = 0; row < chat.model()->rowCount(); ++row)
            list << chat.model()->item(row)->data(role).toString();
        return list;
    }

private slots:
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        m_backEnd.reset(new BackEnd);
    }
    void cleanupTestCase() { m_backEnd.reset(); }

    void titlesPerSenderRun_data()
    {
        // A step is split at its colons: "in:rigger:stage left:one" gives user, location and text
        // as parts 1, 2 and 3. An empty location still counts as a part, so "in:rigger::one" keeps
        // its text at index 3. A colon inside a text would cut that text short.
        QTest::addColumn<QStringList>("script"); // "in:user:location:text" or "out:text"
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("kinds");
        const QString t = ChatWidget::TitleKind, i = ChatWidget::IncomingKind, o = ChatWidget::OutgoingKind;
        QTest::newRow("one sender, three messages")
            << QStringList{"in:rigger::one", "in:rigger::two", "in:rigger::three"}
            << QStringList{"rigger", "one", "two", "three"} << QStringList{t, i, i, i};
        // The own message ends the sender's run, so the same sender gets a second title after it.
        QTest::newRow("own message in between")
            << QStringList{"in:rigger::one", "out:mine", "in:rigger::two"}
            << QStringList{"rigger", "one", "mine", "rigger", "two"} << QStringList{t, i, o, t, i};
        QTest::newRow("two senders") << QStringList{"in:rigger::one", "in:operator::two", "in:rigger::three"}
                                     << QStringList{"rigger", "one", "operator", "two", "rigger", "three"}
                                     << QStringList{t, i, t, i, t, i};
        // The same user with another location starts a new run: the title is made from both, and
        // "rigger @ stage left" must not stand over a message sent without a location.
        QTest::newRow("location in the title")
            << QStringList{"in:rigger:stage left:one", "in:rigger::two"}
            << QStringList{"rigger @ stage left", "one", "rigger", "two"} << QStringList{t, i, t, i};
    }
    void titlesPerSenderRun()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, kinds);
        // No link is needed here: the script calls the panel's receiving and sending methods
        // directly, so the client can do without settings.
        RadioClient client(nullptr);
        ChatWidget chat(&client, m_backEnd->settings.get());
        for (const QString &step : script) {
            const QStringList parts = step.split(QLatin1Char(':'));
            if (parts.first() == QLatin1String("in"))
                chat.messageReceived(parts.at(3), parts.at(1), parts.at(2));
            else
                chat.messageSent(parts.at(1));
        }
        QCOMPARE(entries(chat, Qt::DisplayRole), texts);
        // Texts alone would not tell a title from a message, so the kinds are compared row by row
        // as well.
        QCOMPARE(entries(chat, ListViewDelegate::KindRole), kinds);
    }

    void microphoneIconAndControlsFollowTheClient()
    {
        RadioClient client(nullptr);
        ChatWidget chat(&client, m_backEnd->settings.get());
        QCOMPARE(chat.microphoneIconPath(), QStringLiteral(":/images/server-off.png"));
        QVERIFY(!chat.lineEdit()->isEnabled());
        QVERIFY(!chat.sendButton()->isEnabled());
        QVERIFY(!chat.listView()->isEnabled());
        QVERIFY(chat.microphoneButton()->isEnabled());
        // Nothing sent without a link: no entry.
        chat.lineEdit()->setText(QStringLiteral("lost?"));
        // Called directly because the line edit is disabled and would take no Return key. The
        // typed text is cleared even though no row is added.
        chat.sendMessage();
        QCOMPARE(chat.model()->rowCount(), 0);
        QVERIFY(chat.lineEdit()->text().isEmpty());

        // A link and a login.
        RadioServer server(m_backEnd->settings.get(), m_backEnd->access.get(), nullptr,
                           QHostAddress(QStringLiteral("127.0.0.1")), 0);
        // Port 0 lets the system choose a free port. The number is known once the server listens,
        // so it has to be waited for before it goes into the link options.
        QTRY_VERIFY_WITH_TIMEOUT(server.serverPort() != 0, 10000);
        // The client's own access object, separate from the back end's, so that its level can be
        // changed without touching the server's.
        Access access(m_backEnd->settings.get(), true);
        RadioClient live(m_backEnd->settings.get());
        RadioClientConnection::Options options;
        options.port = server.serverPort();
        live.setLinkOptions(options);
        ChatWidget panel(&live, m_backEnd->settings.get());
        live.startRadio(&access, nullptr);
        // The link stands but nobody is logged in: an icon of its own between "no server" and
        // "muted".
        QTRY_COMPARE_WITH_TIMEOUT(panel.microphoneIconPath(), QStringLiteral(":/images/user-off.png"), 20000);
        access.setAccessType(Access::Designer);
        // The login is made up on the client's side: the level is set and the signal sent by hand,
        // with no user name or password involved.
        emit access.loggedInStatusChanged();
        QTRY_COMPARE_WITH_TIMEOUT(panel.microphoneIconPath(), QStringLiteral(":/images/mic-off.png"), 10000);
        QVERIFY(panel.lineEdit()->isEnabled());
        QVERIFY(panel.sendButton()->isEnabled());
        // The icon and the client's mute state are read right after the click, so both have to
        // change within it.
        panel.microphoneButton()->click();
        QCOMPARE(panel.microphoneIconPath(), QStringLiteral(":/images/mic-on.png"));
        QVERIFY(!live.isMuted());
        // An empty line sends nothing and shows nothing; a text shows once.
        panel.sendMessage();
        QCOMPARE(panel.model()->rowCount(), 0);
        panel.lineEdit()->setText(QStringLiteral("<b>as typed</b> & {_}"));
        // This goes through the line edit's Return key, where the calls above used sendMessage()
        // itself. The row must be there at once, with the markup characters unchanged.
        QTest::keyClick(panel.lineEdit(), Qt::Key_Return);
        QCOMPARE(panel.model()->rowCount(), 1);
        QCOMPARE(panel.model()->item(0)->text(), QStringLiteral("<b>as typed</b> & {_}"));
    }

    void bubbleGeometry()
    {
        RadioClient client(nullptr);
        ChatWidget chat(&client, m_backEnd->settings.get());
        chat.resize(420, 500);
        chat.messageSent(QStringLiteral("short"));
        // The same text twice: rows 0 and 1 then differ in their position alone, which the height
        // comparison below needs.
        chat.messageSent(QStringLiteral("short"));
        chat.messageReceived(QStringLiteral("a long message that has to wrap inside its bubble because it is "
                                            "far wider than seven tenths of the row"),
                             QStringLiteral("rigger"), QStringLiteral("fly floor"));
        chat.messageReceived(QStringLiteral("<i>markup stays text</i>"), QStringLiteral("rigger"),
                             QStringLiteral("fly floor"));
        QVERIFY(saveScreenshot(&chat, QStringLiteral("chat_panel")));

        ListViewDelegate delegate(0);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 400, 20);
        option.font = chat.font();
        const QModelIndex first = chat.model()->index(0, 0);
        const QModelIndex second = chat.model()->index(1, 0);
        // The first row: 15 pixels more.
        QCOMPARE(delegate.sizeHint(option, first).height(), delegate.sizeHint(option, second).height() + 15);
        // A title is as high as its text, without margin, even in row 0.
        QStandardItemModel titles;
        // Title and message carry the same word, so their text heights cancel out and the
        // difference is margin alone.
        auto *title = new QStandardItem(QStringLiteral("rigger"));
        title->setData(ChatWidget::TitleKind, ListViewDelegate::KindRole);
        titles.appendRow(title);
        auto *text = new QStandardItem(QStringLiteral("rigger"));
        text->setData(ChatWidget::IncomingKind, ListViewDelegate::KindRole);
        titles.appendRow(text);
        const int titleHeight = delegate.sizeHint(option, titles.index(0, 0)).height();
        const int textHeight = delegate.sizeHint(option, titles.index(1, 0)).height();
        // The difference is 24 pixels. If the title in row 0 also took the 15 pixels of a first
        // row, it would be 9.
        QCOMPARE(textHeight - titleHeight, 3 + 5 + 15 + 1);
        // For a row of 400 pixels: 280 less 30, so 250 pixels of text.
        QCOMPARE(ListViewDelegate::textWidth(400), 400 * 0.7f - 30);

        // Paint a short outgoing bubble: it spans the full bubble width at
        // the right; the first row's bubble starts 15 pixels lower.
        QImage image(400, 120, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        option.rect = QRect(0, 0, 400, 120);
        delegate.paint(&painter, option, first);
        // The painter has to be finished before the image is saved and its pixels are read.
        painter.end();
        image.save(screenshotFolder() + QStringLiteral("/chat_bubble_row0.png"));
        const QColor grey(QStringLiteral("#d0d0d0"));
        // The limits start outside the image the wrong way round. If no grey pixel is found, right
        // stays -1 and left 400, and the check after the loop fails.
        int left = 400, right = -1, top = 120;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Exact colour match: a pixel blended at the bubble's edge is not counted, which
                // is why the checks below allow a few pixels.
                if (image.pixelColor(x, y) == grey) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                    top = qMin(top, y);
                }
            }
        }
        QVERIFY(right > left);
        // 250 + 20 = 270 pixels, far more than "short" needs, so a bubble shrunk to its text would
        // fail. With the right edge near 389, the left one lies near 120.
        const int expectedWidth = int(ListViewDelegate::textWidth(400)) + 10 + 5 + 5;
        QVERIFY2(qAbs((right - left + 1) - expectedWidth) <= 3,
                 qPrintable(QString::number(right - left + 1)));
        QVERIFY2(qAbs(top - 15) <= 1, qPrintable(QString::number(top)));
        QVERIFY2(qAbs(right - (400 - 10 - 1)) <= 2, qPrintable(QString::number(right)));
    }

    void settingsPageWithoutDevices()
    {
        // Set up before the client and the page, so that the device lists hold nothing whatever
        // sound hardware the test machine has.
        ScriptedAudioDeviceBackend noDevices;
        RadioClient client(m_backEnd->settings.get());
        RadioSettingsWidget page;
        page.setRadioClient(&client);
        auto *input = page.findChild<QComboBox *>(QStringLiteral("inputComboBox"));
        auto *output = page.findChild<QComboBox *>(QStringLiteral("outputComboBox"));
        QVERIFY(input && output);
        QCOMPARE(input->count(), 1);
        QCOMPARE(input->itemText(0), QStringLiteral("Not Set - Not Avaliable"));
        QCOMPARE(output->count(), 1);
        QCOMPARE(output->itemText(0), QStringLiteral("Not Set - Not Avaliable"));
        auto *slider = page.findChild<QSlider *>(QStringLiteral("volumeHorizontalSlider"));
        QCOMPARE(slider->maximum(), 150);
        QCOMPARE(slider->value(), client.volume());
        auto *enable = page.findChild<QGroupBox *>(QStringLiteral("enableRadioWidgetGroupBox"));
        QVERIFY(!enable->isChecked());
        // The operator ticks "Enable" (its controls open).
        enable->setChecked(true);
        // setChecked() does not send clicked(), which a real mouse click would, so it is sent by
        // hand. The box has to be ticked first: its slider takes focus and keys only while
        // enabled.
        emit enable->clicked(true);
        QVERIFY(client.isEnabled());
        QCOMPARE(m_backEnd->settings->radioClientSettings().value("enable").toBool(), true);
        // A key moves the volume, not only a drag.
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(client.volume(), slider->value());
        QVERIFY(client.volume() != 100);
        // The new volume is in the settings right after the key press, without a separate step to
        // save it.
        QCOMPARE(m_backEnd->settings->radioClientSettings().value("volume").toInt(), client.volume());
        QVERIFY(saveScreenshot(&page, QStringLiteral("radio_settings_page")));
    }

    // A device listed without a name is not offered, and an empty setting
    // shows the "not set" entry selected.
    void settingsPageWithANamelessDevice()
    {
        ScriptedAudioDeviceBackend backend;
        // A default-made device info is null and has an empty name.
        backend.setDevices({QAudioDeviceInfo()});
        RadioClient client(m_backEnd->settings.get());
        // The unset device is an empty string, equal to the nameless device's name. If that device
        // were listed, a search by name could select it in place of the "not set" entry.
        QCOMPARE(client.inputDevice(), QString());
        RadioSettingsWidget page;
        page.setRadioClient(&client);
        for (const char *name : {"inputComboBox", "outputComboBox"}) {
            auto *box = page.findChild<QComboBox *>(QLatin1String(name));
            QVERIFY(box);
            QCOMPARE(box->count(), 1);
            QCOMPARE(box->currentText(), QStringLiteral("Not Set - Not Avaliable"));
        }
        QVERIFY(saveScreenshot(&page, QStringLiteral("radio_settings_nameless_device")));
    }
};

// Widgets need a full QApplication, so the main function without a GUI would not do here.
QTEST_MAIN(TestChatWidget)
#include "tst_chatwidget.moc"
