// test-labels: gui
#include <QtTest>

#include "app/appdata.h"
#include "core/appproperties.h"
#include "core/showsettings.h"
#include "desktop/brxskin.h"
#include "desktop/brxskinfactory.h"
#include "framework/scriptedprompt.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

// Checks BRXSkin from outside: what it shows, which settings keys it reads and writes, and which
// signals it emits when it closes. Each test builds a Front for the objects a skin needs, prepares
// settings or prompt answers, and then creates the skin, because stored geometry is looked up at
// construction. The settings are shared by all tests, so init() clears the window group and
// installs a new prompt and folder each time. The metatype declaration lets ProgramVariant values
// travel through the QTest data tables.
Q_DECLARE_METATYPE(ProgramVariant)

// The skin window: its title, the settings keys of its geometry per app
// mode, the close question with its save outcomes, and the factory that
// hands skins to the core.
class BRXSkinTest : public QObject
{
    Q_OBJECT

    // The front end's objects a skin needs.
    struct Front
    {
        // The order follows the pointers: Access takes the properties and AppData takes the
        // Access, so each object must exist before the next is built. The mode is set first, so
        // whatever is built later already sees it.
        explicit Front(AppProperties::AppMode mode, ProgramVariant variant = ProgramVariant::AllInOne)
        {
            properties.reset(new AppProperties);
            properties->setAppMode(mode);
            properties->setWindowMode(AppProperties::Desktop);
            access.reset(new Access(properties.get(), true));
            appData.reset(new AppData(access.get()));
            // The variant has to be in place before skin() is called, since the settings prefix
            // and the title's last word depend on it.
            appData->setProgramVariant(variant);
            show.reset(new ShowData(ShowData::FrontEnd, properties->appId()));
        }
        // The skin gets no parent, so the caller owns it: a test either holds it in a scoped
        // pointer, deletes it, or lets it delete itself after closing. The Front must outlive it,
        // as the skin receives raw pointers to the Front's objects.
        BRXSkin *skin(unsigned index = 0)
        {
            return new BRXSkin(nullptr, properties.get(), appData.get(), show.get(), index);
        }
        // Members are destroyed in reverse order, so AppData goes before the Access it was given
        // and Access before the properties. Reordering these lines would leave pointers to
        // destroyed objects during teardown.
        std::unique_ptr<AppProperties> properties;
        std::unique_ptr<Access> access;
        std::unique_ptr<AppData> appData;
        std::unique_ptr<ShowData> show;
    };

    // Removing a group name from QSettings also removes all keys below it, so this covers the
    // plain, the indexed and the client prefixes at once.
    static void clearGeometry() { AppProperties::appSettings().remove(QStringLiteral("window")); }
    // Reads the settings anew on each call, which lets the QTRY macros poll it. A missing key
    // gives an invalid QVariant, which toInt() turns into 0.
    static QVariant stored(const QString &key) { return AppProperties::appSettings().value(key); }

private slots:
    void init()
    {
        clearGeometry();
        m_prompt.reset(new ScriptedPrompt);
        m_dir.reset(new QTemporaryDir);
    }
    void cleanup()
    {
        // QTest runs this after a failed test too, so no queued answer or recorded call reaches
        // the next test. Dropping the QTemporaryDir also deletes the show files saved in it.
        m_prompt.reset();
        m_dir.reset();
    }

    void title_data()
    {
        QTest::addColumn<ProgramVariant>("variant");
        QTest::addColumn<int>("showType");
        QTest::addColumn<QString>("title");
        // The blank after the version is part of the title even when no variant word follows, so
        // the expected text ends in a space.
        QTest::newRow("all-in-one, direct") << ProgramVariant::AllInOne << 0 << "TARVEL 1D 1.5.25 ";
        QTest::newRow("all-in-one, object") << ProgramVariant::AllInOne << 1 << "TARVEL 3D 1.5.25 ";
        QTest::newRow("client, object") << ProgramVariant::Client << 1 << "TARVEL 3D 1.5.25 Client";
    }
    // The title follows the show type as it changes.
    void title()
    {
        QFETCH(ProgramVariant, variant);
        QFETCH(int, showType);
        QFETCH(QString, title);
        Front front(AppProperties::SingleApp, variant);
        QScopedPointer<BRXSkin> skin(front.skin());
        // A new show starts with type 0, so the title before the change is the expected one with
        // 1D in it: "TARVEL 3D 1.5.25 Client" gives "TARVEL 1D 1.5.25 Client". The copy is needed
        // because replace() edits the string in place.
        QCOMPARE(skin->windowTitle(), QString(title).replace("3D", "1D"));
        front.show->showSettings()->setShowType(showType, false);
        QCOMPARE(skin->windowTitle(), title);
        QVERIFY(!skin->windowIcon().isNull());
    }

    // Stored keys are read under the skin's own prefix only; without a
    // complete pair the size is 600 x 400.
    void storedGeometry_data()
    {
        // The mode travels as an int because only ProgramVariant is declared as a metatype here;
        // the test casts it back.
        QTest::addColumn<int>("mode");
        QTest::addColumn<ProgramVariant>("variant");
        QTest::addColumn<unsigned>("index");
        // This is where the test writes its values, while "prefix" is where the skin has to look.
        // Rows in which the two differ expect the default size and no stored position.
        QTest::addColumn<QString>("storedUnder");
        QTest::addColumn<QStringList>("storedKeys");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("positioned");
        const QStringList all{"x", "y", "width", "height"};
        QTest::newRow("first start") << int(AppProperties::SingleApp) << ProgramVariant::AllInOne << 0u << ""
                                     << QStringList() << "window/brxfull" << QSize(600, 400) << false;
        QTest::newRow("single-app") << int(AppProperties::SingleApp) << ProgramVariant::AllInOne << 0u
                                    << "window/brxfull" << all << "window/brxfull" << QSize(700, 500) << true;
        QTest::newRow("single-app ignores indexed keys")
            << int(AppProperties::SingleApp) << ProgramVariant::AllInOne << 0u << "window/brxfull/0" << all
            << "window/brxfull" << QSize(600, 400) << false;
        // In multi-app mode the index becomes the last part of the prefix, so index 2 reads
        // window/brxfull/2.
        QTest::newRow("multi-app third skin")
            << int(AppProperties::MultiApp) << ProgramVariant::AllInOne << 2u << "window/brxfull/2" << all
            << "window/brxfull/2" << QSize(700, 500) << true;
        QTest::newRow("multi-app ignores other skins' keys")
            << int(AppProperties::MultiApp) << ProgramVariant::AllInOne << 1u << "window/brxfull/2" << all
            << "window/brxfull/1" << QSize(600, 400) << false;
        QTest::newRow("client") << int(AppProperties::SingleApp) << ProgramVariant::Client << 0u
                                << "window/brxclient" << all << "window/brxclient" << QSize(700, 500) << true;
        // Size and position are judged as separate pairs: the missing height voids the width of
        // 700, yet x and y are still applied.
        QTest::newRow("half a size is no size")
            << int(AppProperties::SingleApp) << ProgramVariant::AllInOne << 0u << "window/brxfull"
            << QStringList{"x", "y", "width"} << "window/brxfull" << QSize(600, 400) << true;
        QTest::newRow("half a position is no position")
            << int(AppProperties::SingleApp) << ProgramVariant::AllInOne << 0u << "window/brxfull"
            << QStringList{"x", "width", "height"} << "window/brxfull" << QSize(700, 500) << false;
    }
    void storedGeometry()
    {
        QFETCH(int, mode);
        QFETCH(ProgramVariant, variant);
        QFETCH(unsigned, index);
        QFETCH(QString, storedUnder);
        QFETCH(QStringList, storedKeys);
        QFETCH(QString, prefix);
        QFETCH(QSize, size);
        QFETCH(bool, positioned);
        // The values differ from the 600 x 400 default, so a size that was read can be told from
        // one that was not.
        const QHash<QString, int> values{{"x", 120}, {"y", 80}, {"width", 700}, {"height", 500}};
        {
            // The inner scope destroys this QSettings object, and so hands over its changes,
            // before the skin is built and reads them.
            QSettings settings = AppProperties::appSettings();
            for (const QString &key : storedKeys)
                settings.setValue(storedUnder + "/" + key, values.value(key));
        }
        Front front(AppProperties::AppMode(mode), variant);
        QScopedPointer<BRXSkin> skin(front.skin(index));
        QCOMPARE(skin->settingsPrefix(), prefix);
        QCOMPARE(skin->size(), size);
        // Without a stored position the window's place is not fixed by the test, so only the
        // stored point can be ruled out.
        if (positioned)
            QCOMPARE(skin->pos(), QPoint(120, 80));
        else
            QVERIFY(skin->pos() != QPoint(120, 80));
    }

    // Three skins of a multi-app set each write their own keys on every
    // move and resize.
    void multiAppSkinsWriteTheirOwnKeys()
    {
        Front front(AppProperties::MultiApp);
        // A QPointer turns null when its skin is destroyed, which keeps the final delete harmless
        // even for a skin that is already gone.
        QList<QPointer<BRXSkin>> skins;
        for (unsigned i = 0; i < 3; ++i) {
            skins << front.skin(i);
            skins.last()->show();
            // Each skin gets its own numbers, widths 900, 910 and 920 and x from 40, 50 and 60, so
            // a value written under another skin's index would show.
            skins.last()->resize(900 + int(i) * 10, 600);
            skins.last()->move(40 + int(i) * 10, 60);
        }
        for (int i = 0; i < 3; ++i) {
            const QString prefix = QString("window/brxfull/%1").arg(i);
            // The write may follow only once the event loop has delivered the resize, hence the
            // wait. The height is then compared at once, so it must have been stored by the time
            // the width is.
            QTRY_COMPARE_WITH_TIMEOUT(stored(prefix + "/width").toInt(), 900 + i * 10, 10000);
            QCOMPARE(stored(prefix + "/height").toInt(), 600);
            // Compared with the skin's own position and not with the requested 40 + i * 10,
            // because a window manager may place the window elsewhere.
            QTRY_COMPARE_WITH_TIMEOUT(stored(prefix + "/x").toInt(), skins.at(i)->x(), 10000);
            QCOMPARE(stored(prefix + "/y").toInt(), skins.at(i)->y());
        }
        // The unindexed key belongs to single-app mode; a multi-app skin writing it would change
        // the next single-app start.
        QVERIFY(!AppProperties::appSettings().contains("window/brxfull/width"));
        for (const QPointer<BRXSkin> &skin : skins)
            delete skin.data();
    }

    // Full-screen: frameless over the available virtual geometry whatever
    // is stored, and moving or resizing still writes the keys.
    void fullScreen()
    {
        {
            // A stored 300 x 200 would win in the other modes, so it shows that full-screen
            // ignores it.
            QSettings settings = AppProperties::appSettings();
            settings.setValue("window/brxfull/width", 300);
            settings.setValue("window/brxfull/height", 200);
        }
        Front front(AppProperties::FullScreen);
        QScopedPointer<BRXSkin> skin(front.skin());
        QVERIFY(skin->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(skin->geometry(), QGuiApplication::primaryScreen()->availableVirtualGeometry());
        skin->show();
        skin->resize(1000, 700);
        // The old value here is 300, so the wait can only end once the resize has been written.
        QTRY_COMPARE_WITH_TIMEOUT(stored("window/brxfull/width").toInt(), 1000, 10000);
        QCOMPARE(stored("window/brxfull/height").toInt(), 700);
    }

    // The close question: No closes without saving; Yes saves to the
    // show's file, or asks for one; a cancelled dialog or a failed write
    // keeps the skin open without closeApp, the failure told.
    void closeQuestion_data()
    {
        QTest::addColumn<QString>("file");   // "none", "saved", "unwritable"
        QTest::addColumn<int>("answer");     // the question's answer
        QTest::addColumn<QString>("saveAs"); // the file dialog's answer: "", "new"
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("written"); // "", "file", "new"
        QTest::addColumn<bool>("told");
        // Without saving, the file must stay absent even though the show has a path of its own.
        QTest::newRow("no") << "saved" << int(Prompt::No) << "" << true << "" << false;
        QTest::newRow("cancel") << "saved" << int(Prompt::Cancel) << "" << false << "" << false;
        QTest::newRow("yes, saved before") << "saved" << int(Prompt::Yes) << "" << true << "file" << false;
        // The empty "saveAs" queues no file name, and the skin has to stay open without telling
        // the operator anything.
        QTest::newRow("yes, new show, dialog cancelled")
            << "none" << int(Prompt::Yes) << "" << false << "" << false;
        QTest::newRow("yes, new show, name given")
            << "none" << int(Prompt::Yes) << "new" << true << "new" << false;
        QTest::newRow("yes, unwritable file")
            << "unwritable" << int(Prompt::Yes) << "" << false << "" << true;
    }
    void closeQuestion()
    {
        QFETCH(QString, file);
        QFETCH(int, answer);
        QFETCH(QString, saveAs);
        QFETCH(bool, closes);
        QFETCH(QString, written);
        QFETCH(bool, told);

        Front front(AppProperties::SingleApp);
        // The show's name comes back later as the file name that the save dialog suggests, "Close
        // Test.kx".
        front.show->showSettings()->setName("Close Test", false);
        const QString path = m_dir->filePath("show.kx");
        const QString newPath = m_dir->filePath("new.kx");
        if (file != "none") {
            // Saving once gives the show its file; removing that file afterwards means that any
            // file found at the end was written by the close.
            QVERIFY(front.show->saveFileAs(path));
            QVERIFY(QFile::remove(path));
            if (file == "unwritable") // the atomic rename cannot replace a folder
                QVERIFY(QDir().mkpath(path));
        }
        // A plain QPointer and no owner, because a skin that closes deletes itself and the test
        // watches for the pointer to turn null.
        QPointer<BRXSkin> skin = front.skin();
        QSignalSpy closeApp(skin.data(), &BRXSkin::closeApp);
        skin->show();
        // The answers must be queued before close(), since the question is asked and answered
        // inside that call.
        m_prompt->buttonAnswers << Prompt::Button(answer);
        if (!saveAs.isEmpty())
            m_prompt->saveFileAnswers << newPath;
        skin->close();

        QCOMPARE(m_prompt->calls.at(0).kind, ScriptedPrompt::Kind::Question);
        QCOMPARE(m_prompt->calls.at(0).title, QString("TARVEL App"));
        QCOMPARE(m_prompt->calls.at(0).text,
                 QString("The app is closing.\nDo you want to save the show before closing?"));
        QCOMPARE(m_prompt->calls.at(0).defaultButton, Prompt::Yes);
        QCOMPARE(m_prompt->calls.at(0).buttons, Prompt::Yes | Prompt::No | Prompt::Cancel);
        if (file == "none" && answer == Prompt::Yes) {
            QCOMPARE(m_prompt->calls.at(1).kind, ScriptedPrompt::Kind::SaveFile);
            QCOMPARE(m_prompt->calls.at(1).title, QString("Save Show"));
            // Only the end of the path is compared, as the folder the dialog starts in is not
            // fixed by the test.
            QVERIFY(m_prompt->calls.at(1).startPath.endsWith("Close Test.kx"));
            QCOMPARE(m_prompt->calls.at(1).filter, QString("Tarvel show file (*.kx)"));
        }
        // A failure message can only be the last call, after the question. In the other rows the
        // last call is the question or the file dialog.
        const bool toldNow =
            !m_prompt->calls.isEmpty() && m_prompt->calls.last().kind == ScriptedPrompt::Kind::Message;
        QCOMPARE(toldNow, told);
        if (told)
            QVERIFY(m_prompt->calls.last().text.contains(path));
        QCOMPARE(closeApp.size(), closes ? 1 : 0);
        // isFile() is false for a folder, so the unwritable row, where a folder stands at the
        // path, correctly counts as nothing written.
        QCOMPARE(QFileInfo(path).isFile(), written == "file");
        QCOMPARE(QFileInfo(newPath).isFile(), written == "new");
        if (closes) {
            // The skin is not deleted inside close() but later from the event loop, so the pointer
            // needs a wait.
            QTRY_VERIFY_WITH_TIMEOUT(skin.isNull(), 10000);
        } else {
            QVERIFY(skin->isVisible());
            // Gives a deletion that was wrongly scheduled time to run; without the wait the next
            // check could pass too early.
            QTest::qWait(50);
            QVERIFY(!skin.isNull());
            // The operator can still close with No.
            m_prompt->buttonAnswers << Prompt::No;
            skin->close();
            // The count covers both attempts, so 1 means that the refused close emitted nothing
            // and this one emitted once.
            QCOMPARE(closeApp.size(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(skin.isNull(), 10000);
        }
    }

    // The core's requests: the factory's skins report add, close-this and
    // close-app through them; closing without prompt asks nothing and
    // requests nothing.
    void factoryWiresTheRequests()
    {
        Front front(AppProperties::MultiApp);
        BRXSkinFactory factory;
        int adds = 0, closeApps = 0;
        QList<QMainWindow *> closed;
        // The callbacks are in the order add, close-this, close-app. They capture the counters by
        // reference, so those locals must live as long as the skins can call them.
        SkinFactory::Requests requests{[&] { ++adds; }, [&](QMainWindow *skin) { closed << skin; },
                                       [&] { ++closeApps; }};
        QPointer<QMainWindow> first = factory.createSkin(nullptr, front.properties.get(), front.appData.get(),
                                                         front.show.get(), 0, requests);
        QPointer<QMainWindow> second = factory.createSkin(nullptr, front.properties.get(),
                                                          front.appData.get(), front.show.get(), 1, requests);
        // The factory returns QMainWindow pointers; the cast proves the real type and gives access
        // to the skin's signals.
        auto *firstSkin = qobject_cast<BRXSkin *>(first.data());
        auto *secondSkin = qobject_cast<BRXSkin *>(second.data());
        QVERIFY(firstSkin && secondSkin);
        QCOMPARE(secondSkin->settingsPrefix(), QString("window/brxfull/1"));
        // Emitting the signals by hand tests the wiring alone, without going through the menus or
        // buttons that would cause them.
        emit firstSkin->addAdditionalWindow();
        emit secondSkin->closeThisWindow(secondSkin);
        QCOMPARE(adds, 1);
        QCOMPARE(closed, QList<QMainWindow *>{second.data()});

        factory.closeWithoutPrompt(second);
        // Must be finished before the prompt is checked, so that a question asked late in the
        // closing would be recorded as well.
        QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), 10000);
        QVERIFY(m_prompt->calls.isEmpty());
        QCOMPARE(closeApps, 0);

        // An ordinary close() on the other skin still asks, which shows that closing without a
        // prompt affected only the skin it was given.
        m_prompt->buttonAnswers << Prompt::No;
        first->close();
        QCOMPARE(closeApps, 1);
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 10000);
    }

private:
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(BRXSkinTest)
#include "tst_brxskin.moc"
