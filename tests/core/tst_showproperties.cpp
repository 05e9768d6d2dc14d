// test-labels: gui
#include <QtTest>

#include "core/showsettings.h"
#include "core/ui/showproperties.h"
#include "framework/mirrorpair.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "show/showdata.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

// The show properties form on a front-end mirror of a back-end show: every
// edit must reach the back end as the command and JSON it applies, and the
// form shows a value only once the back end's echo has refilled it.
class ShowPropertiesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MirrorPair> m_pair;
    // Records the questions, messages and file dialogs the form raises and supplies the answers
    // queued in advance, so no test waits for a person.
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<ShowProperties> m_form;

    // Both pointers belong to m_pair and are valid only until cleanup() resets it.
    ShowSettings *mirrorSettings() const { return m_pair->mirror()->showSettings(); }
    ShowSettings *backSettings() const { return m_pair->backEnd()->showSettings(); }
    // Finds a widget by object name and by type, so a widget that changed its class is missed as
    // well. A missing one ends the whole run, because QVERIFY can only leave a void function and
    // the callers use the pointer at once.
    template <typename T> T *child(const char *name) const
    {
        T *widget = m_form->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    // Whether nothing was sent to the back end over a few event loop turns.
    bool nothingSent()
    {
        // Sending may wait for the event loop, so a few turns give a wrongly issued command the
        // chance to show up in the record. Use this only to show absence; a command that is
        // expected needs a QTRY wait.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return m_pair->toBackEnd().isEmpty();
    }
    void finishEditing(QLineEdit *edit, const QString &text)
    {
        // setText() alone does not count as finished editing. The Return key makes the line edit
        // emit its end-of-edit signals, as it would for an operator.
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

private slots:
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void init()
    {
        m_pair = MirrorPair::create(MirrorPair::NoModule);
        // The back end gets known values before the form exists, so its first fill already shows
        // them. Waiting for the cue window, which is changed last, relies on the name having
        // arrived before it.
        backSettings()->setName(QStringLiteral("Old Show"), false);
        backSettings()->setCueCompleteWindow(5, false);
        QTRY_COMPARE_WITH_TIMEOUT(mirrorSettings()->cueCompleteWindow(), 5, 10000);
        // Drops the traffic of the set-up, so the tests can expect exactly one command after one
        // action.
        m_pair->clearRecord();
        m_prompt = std::make_unique<ScriptedPrompt>();
        m_form = std::make_unique<ShowProperties>(mirrorSettings());
    }
    void cleanup()
    {
        // The form works on the mirror's settings, which belong to the pair, so it has to go first
        // and the pair last.
        m_form.reset();
        m_prompt.reset();
        m_pair.reset();
    }

    void formAndFill()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Show Setup"));
        QCOMPARE(m_form->size(), QSize(486, 578));
        QCOMPARE(child<QLineEdit>("showNameLineEdit")->text(), QStringLiteral("Old Show"));
        QCOMPARE(child<QLineEdit>("cueWindowLineEdit")->text(), QStringLiteral("5"));
        auto *type = child<QComboBox>("comboBoxShowType");
        QCOMPARE(type->count(), 2);
        QCOMPARE(type->itemText(1), QStringLiteral("TARVEL 3D"));
        // The item data is the value that goes into the command, not the visible text: questions()
        // expects the same "object" under "show-type".
        QCOMPARE(type->itemData(1).toString(), QStringLiteral("object"));
        QCOMPARE(type->currentIndex(), 0);
        QCOMPARE(child<QComboBox>("comboBoxLogic")->itemText(1), QStringLiteral("Enabled"));
        // Index 0 is selected at the start, so the description must be the help text for 0.
        // questions() relies on this when it waits for the text to change to that of 1.
        QCOMPARE(child<QLabel>("labelShowTypeDescription")->text(), ShowSettings::showTypeHelp(0));
        QCOMPARE(child<QLabel>("labelTimeDescription")->text(), mirrorSettings()->timeModuleHelp());
        QVERIFY(saveScreenshot(m_form.get(), QStringLiteral("show_properties")));
    }

    // A field edit: what reaches the back end, and what the field shows
    // once the echo (if any) refilled the form.
    void fieldEdits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("shown");
        // Every row starts from the cue window 5 and the name "Old Show" set in init(). An empty
        // command means that nothing may be sent.
        const QString cue = QStringLiteral("showsettings-set-cue-complete-window");
        QTest::newRow("2.9 truncates") << "cueWindowLineEdit"
                                       << "2.9" << cue << QJsonObject{{"value", 2}} << "2";
        // The form sends the truncated number and does not limit it: -3.7 goes out as -3, and the
        // echo brings back 1. The lower limit of 1 is therefore applied behind the command, as the
        // row for 0 shows too.
        QTest::newRow("-3.7 truncates toward zero") << "cueWindowLineEdit"
                                                    << "-3.7" << cue << QJsonObject{{"value", -3}} << "1";
        QTest::newRow("0 is kept as 1") << "cueWindowLineEdit"
                                        << "0" << cue << QJsonObject{{"value", 0}} << "1";
        QTest::newRow("letters restore") << "cueWindowLineEdit"
                                         << "abc" << QString() << QJsonObject() << "5";
        // 1e12 is a valid number but far above the largest int, 2147483647, so it is treated like
        // letters: nothing is sent and the field returns to 5.
        QTest::newRow("too large restores") << "cueWindowLineEdit"
                                            << "1e12" << QString() << QJsonObject() << "5";
        QTest::newRow("new name") << "showNameLineEdit"
                                  << "New Name"
                                  << "showsettings-set-name" << QJsonObject{{"name", "New Name"}}
                                  << "New Name";
        // Finishing an edit without a change must not send anything, otherwise merely pressing
        // Return in the field would cause traffic.
        QTest::newRow("unchanged name") << "showNameLineEdit"
                                        << "Old Show" << QString() << QJsonObject() << "Old Show";
    }
    void fieldEdits()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, command);
        QFETCH(QJsonObject, data);
        QFETCH(QString, shown);
        auto *edit = child<QLineEdit>(field.toLatin1().constData());
        finishEditing(edit, text);
        if (command.isEmpty()) {
            QVERIFY(nothingSent());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(m_pair->toBackEnd().size(), 1, 10000);
            QCOMPARE(m_pair->toBackEnd().at(0).command, command);
            QCOMPARE(m_pair->toBackEnd().at(0).data, data);
            // The field keeps the typed text until the echo arrives, for example "-3.7" before it
            // turns into "1", so the comparison below must come after this wait.
            QTRY_COMPARE_WITH_TIMEOUT(m_pair->toMirror().size(), 1, 10000);
        }
        QCOMPARE(edit->text(), shown);
        QVERIFY(m_prompt->calls.isEmpty());
    }

    // The three questions: Cancel (or a closed box) restores the combo box
    // and sends nothing; Yes sends the command, and the combo box keeps the
    // chosen value until the echo refills the form.
    void questions_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("question");
        const int yes = Prompt::Yes, cancel = Prompt::Cancel;
        // The complete wording is compared, so a change to a text in the form has to be made here
        // as well.
        const QString type =
            QStringLiteral("When changing the Show Settings from Direct Motion to 3D motion, all "
                           "the groups and all target for devices in cues will be removed.\nDo "
                           "you want to continue?");
        const QString logic = QStringLiteral("When activating the Logic module all data in the show will "
                                             "remain.\nDo you want to continue?");
        const QString time = QStringLiteral("When activating the Time module all data in the show will "
                                            "remain.\nDo you want to continue?");
        QTest::newRow("type yes") << "comboBoxShowType" << yes << "showsettings-set-show-type"
                                  << QJsonObject{{"show-type", "object"}} << type;
        QTest::newRow("type cancel") << "comboBoxShowType" << cancel << QString() << QJsonObject() << type;
        QTest::newRow("logic yes") << "comboBoxLogic" << yes << "showsettings-set-logic-module"
                                   << QJsonObject{{"logic-module", true}} << logic;
        QTest::newRow("logic cancel") << "comboBoxLogic" << cancel << QString() << QJsonObject() << logic;
        QTest::newRow("time yes") << "comboBoxTime" << yes << "showsettings-set-time-module"
                                  << QJsonObject{{"time-module", true}} << time;
        QTest::newRow("time cancel") << "comboBoxTime" << cancel << QString() << QJsonObject() << time;
    }
    void questions()
    {
        QFETCH(QString, box);
        QFETCH(int, answer);
        QFETCH(QString, command);
        QFETCH(QJsonObject, data);
        QFETCH(QString, question);
        auto *combo = child<QComboBox>(box.toLatin1().constData());
        const QString typeHelp = child<QLabel>("labelShowTypeDescription")->text();
        // The answer must be queued before the index changes, because the form asks from inside
        // setCurrentIndex().
        m_prompt->buttonAnswers << Prompt::Button(answer);
        combo->setCurrentIndex(1);

        // Also covers the cancelled rows: putting the combo box back to 0 changes its index again,
        // and that second change must not raise another question.
        QCOMPARE(m_prompt->calls.size(), 1);
        const ScriptedPrompt::Call call = m_prompt->calls.at(0);
        QCOMPARE(call.kind, ScriptedPrompt::Kind::Question);
        // All three boxes share this title, and Cancel is the default button, so pressing Return
        // by reflex changes nothing.
        QCOMPARE(call.title, QStringLiteral("Show Type Changed"));
        QCOMPARE(call.text, question);
        QCOMPARE(call.buttons, Prompt::Yes | Prompt::Cancel);
        QCOMPARE(call.defaultButton, Prompt::Cancel);

        if (command.isEmpty()) {
            // Checked before any event is processed, so the old choice has to be back by the time
            // setCurrentIndex() returns.
            QCOMPARE(combo->currentIndex(), 0);
            QVERIFY(nothingSent());
            return;
        }
        // Chosen but not confirmed by the server yet: the form is not refilled.
        QCOMPARE(combo->currentIndex(), 1);
        // Holds for all three boxes: the type description follows the back end's value and not the
        // selection. Updating it early would show a state the server has not accepted.
        QCOMPARE(child<QLabel>("labelShowTypeDescription")->text(), typeHelp);
        QTRY_COMPARE_WITH_TIMEOUT(m_pair->toBackEnd().size(), 1, 10000);
        QCOMPARE(m_pair->toBackEnd().at(0).command, command);
        QCOMPARE(m_pair->toBackEnd().at(0).data, data);
        // Looks for the command by name, not by count, so other messages to the mirror do not
        // disturb the wait.
        QTRY_VERIFY_WITH_TIMEOUT(m_pair->commandsToMirror().contains(command), 10000);
        QCOMPARE(combo->currentIndex(), 1);
        if (box == QLatin1String("comboBoxShowType"))
            QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>("labelShowTypeDescription")->text(),
                                      ShowSettings::showTypeHelp(1), 10000);
        // The refill sets the combo boxes again; the count shows that this was not taken for a new
        // choice.
        QCOMPARE(m_prompt->calls.size(), 1);
    }

    // A server-side change refills the form and never asks a question.
    void echoRefillsWithoutQuestion()
    {
        // The name is changed last and is the one waited for, so the three settings before it can
        // be compared without further waits. Keep that order when adding a setting.
        backSettings()->setShowType(ShowSettings::Object, false);
        backSettings()->setLogicModule(true, false);
        backSettings()->setTimeModule(true, false);
        backSettings()->setName(QStringLiteral("Renamed"), false);
        QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>("showNameLineEdit")->text(), QStringLiteral("Renamed"),
                                  10000);
        QCOMPARE(child<QComboBox>("comboBoxShowType")->currentIndex(), 1);
        QCOMPARE(child<QComboBox>("comboBoxLogic")->currentIndex(), 1);
        QCOMPARE(child<QComboBox>("comboBoxTime")->currentIndex(), 1);
        QCOMPARE(child<QLabel>("labelLogicDescription")->text(), mirrorSettings()->logicModuleHelp());
        QVERIFY(m_prompt->calls.isEmpty());
        // Refilling changes the combo boxes in code, which emits the same index signal as a choice
        // by the operator. If the form took that for one, it would ask questions and send the
        // server's own values back to it.
        QVERIFY(m_pair->toBackEnd().isEmpty());
    }

    // The wallpaper goes to the server as one Base64 command: a file at the
    // size limit is sent and echoed; one byte more sends nothing and tells
    // the operator; a cancelled dialog does nothing.
    void wallpaper_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("sent");
        QTest::newRow("3 MiB") << ShowSettings::MaxWallpaperBytes << true;
        QTest::newRow("3 MiB + 1") << ShowSettings::MaxWallpaperBytes + 1 << false;
        // -1 stands for a cancelled dialog: no file is written and no path is queued for the
        // prompt.
        QTest::newRow("cancelled") << qint64(-1) << false;
    }
    void wallpaper()
    {
        QFETCH(qint64, size);
        QFETCH(bool, sent);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("stage.jpg"));
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The bytes form no real image, so the type "jpg" expected below can only come from
            // the file name. The size alone decides whether the file is accepted.
            QCOMPARE(file.write(QByteArray(int(size), '\x5a')), size);
            // Closing writes out what is still buffered; otherwise the form could see a shorter
            // file and the row one byte over the limit would test nothing.
            file.close();
            m_prompt->openFileAnswers << path;
        }
        QTest::mouseClick(child<QPushButton>("pushButtonSelectWallpaper"), Qt::LeftButton);

        QCOMPARE(m_prompt->calls.at(0).kind, ScriptedPrompt::Kind::OpenFile);
        QCOMPARE(m_prompt->calls.at(0).title, QStringLiteral("Set Wallpaper"));
        QCOMPARE(m_prompt->calls.at(0).filter, QStringLiteral("Image file (*.png *.jpg)"));
        QCOMPARE(m_prompt->calls.at(0).startPath, QDir::homePath());
        if (!sent) {
            QVERIFY(nothingSent());
            // Too large means two prompts, the file dialog and then the message. Cancelled means
            // the dialog alone, as there is nothing to explain to the operator.
            QCOMPARE(m_prompt->calls.size(), size >= 0 ? 2 : 1);
            if (size >= 0) {
                QCOMPARE(m_prompt->calls.at(1).kind, ScriptedPrompt::Kind::Message);
                QCOMPARE(m_prompt->calls.at(1).text,
                         QStringLiteral("The image is too large for a wallpaper (at most 3 MB)."));
            }
            QCOMPARE(mirrorSettings()->wallpaperImage(), QString());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_pair->toBackEnd().size(), 1, 10000);
        QCOMPARE(m_pair->toBackEnd().at(0).command, QStringLiteral("showsettings-set-wallpaper"));
        QCOMPARE(m_pair->toBackEnd().at(0).data.value("wallpaper-type").toString(), QStringLiteral("jpg"));
        // Base64 turns 3 bytes into 4 characters: 3 MiB are 3145728 bytes, or 1048576 groups
        // without padding, which gives 4194304 characters.
        QCOMPARE(m_pair->toBackEnd().at(0).data.value("wallpaper-image").toString().size(), 4 * 1024 * 1024);
        // Waits until the mirror holds the wallpaper, so the removal below starts from a set image
        // and its empty result means something.
        QTRY_COMPARE_WITH_TIMEOUT(mirrorSettings()->wallpaperType(), QStringLiteral("jpg"), 10000);
        QCOMPARE(m_prompt->calls.size(), 1);

        // Remove: an empty image and type, no question.
        m_pair->clearRecord();
        QTest::mouseClick(child<QPushButton>("pushButtonRemoveWallpaper"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_pair->toBackEnd().size(), 1, 10000);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(m_pair->toBackEnd().at(0).data,
                 (QJsonObject{{"wallpaper-image", QString()}, {"wallpaper-type", QString()}}));
        QTRY_COMPARE_WITH_TIMEOUT(mirrorSettings()->wallpaperImage(), QString(), 10000);
        QCOMPARE(m_prompt->calls.size(), 1);
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates in a program linked with Qt Widgets; the
// guiless variant provides only a QCoreApplication.
QTEST_MAIN(ShowPropertiesTest)
#include "tst_showproperties.moc"
