// test-labels: gui
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/ui/apppropertieswidget.h"
#include "core/appproperties.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"

// The application properties page over the real settings object.
namespace {

// Closes the next modal dialog, accepting or cancelling it.
void closeNextDialog(bool accept)
{
    // Must be called before the dialog opens, because a modal dialog holds up its caller. The
    // timer then fires inside the dialog's own event loop and tries again every 20 ms until a
    // dialog is active.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, accept] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            accept ? dialog->accept() : dialog->reject();
            timer->stop();
            // Deleted later and not at once, since this runs inside the timer's own signal.
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// Maps a row of browseAsksThePrompt_data() to the setting its button changes. The two orders must
// stay in step; 5, like other values outside 0 to 4, gives the log folder.
QString folderProperty(const AppProperties &properties, int row)
{
    switch (row) {
    case 0:
        return properties.appSettingsPath();
    case 1:
        return properties.showPath();
    case 2:
        return properties.libraryPath();
    case 3:
        return properties.recordsPath();
    case 4:
        return properties.backupPath();
    default:
        return properties.logPath();
    }
}

} // namespace

// Each test begins with emptied settings and builds its own AppProperties and page. Where stored
// values matter they are written before the page is built, since it takes its first contents from
// them.
class AppPropertiesWidgetTest : public QObject
{
    Q_OBJECT
private slots:
    // The settings object is reached statically and outlives the tests, so values of one test
    // would otherwise show up in the next.
    void init() { AppProperties::appSettings().clear(); }

    void formAsBuilt()
    {
        AppProperties properties;
        AppPropertiesWidget page(&properties);
        QCOMPARE(page.windowTitle(), QStringLiteral("App Properties"));
        auto *appMode = page.findChild<QComboBox *>("appModeCombo");
        QCOMPARE(appMode->count(), 3);
        QCOMPARE(appMode->itemText(2), QStringLiteral("Multi-App"));
        // Combo entries carry the stored key as item data beside the text shown, and the settings
        // depend on the key.
        QCOMPARE(appMode->itemData(2).toString(), QStringLiteral("multi-app"));
        auto *windowMode = page.findChild<QComboBox *>("windowModeCombo");
        QCOMPARE(windowMode->itemData(0).toString(), QStringLiteral("floating"));
        QCOMPARE(page.findChild<QSpinBox *>("numberOfWindowsSpinBox")->maximum(), 5);
        // A child of a window that is not shown counts as invisible anyway, so without this the
        // checks on the hidden boxes would prove nothing.
        page.show();
        for (const char *hidden :
             {"enableCollisionDetectioncheckBox", "padTimerCheckbox", "padPlaybackCheckbox"})
            QVERIFY(!page.findChild<QCheckBox *>(hidden)->isVisible());
        QVERIFY(saveScreenshot(&page, "app_properties"));
    }

    void editsWriteThrough()
    {
        AppProperties properties;
        AppPropertiesWidget page(&properties);
        auto *name = page.findChild<QLineEdit *>("appNameLineEdit");
        name->setText(QStringLiteral("Stage Left"));
        // setText() does not emit editingFinished, so the signal is sent by hand to stand for
        // leaving the field, the moment at which the page stores the value.
        emit name->editingFinished();
        QCOMPARE(properties.appName(), QStringLiteral("Stage Left"));
        auto *link = page.findChild<QLineEdit *>("tarvelLinkIpLineEdit");
        link->setText(QStringLiteral("127.0.26.5"));
        emit link->editingFinished();
        QCOMPARE(properties.linkIp(), QStringLiteral("127.0.26.5"));
        auto *logging = page.findChild<QLineEdit *>("customLoggingServerLineEdit");
        logging->setText(QStringLiteral("http://127.0.26.6:8086/write?db=show"));
        emit logging->editingFinished();
        QCOMPARE(properties.customLoggingUrl(), QStringLiteral("http://127.0.26.6:8086/write?db=show"));

        // A second page shows what is stored.
        AppPropertiesWidget again(&properties);
        QCOMPARE(again.findChild<QLineEdit *>("appNameLineEdit")->text(), QStringLiteral("Stage Left"));
    }

    void passwordIsWriteOnly()
    {
        AppProperties properties;
        // Stored before the page exists, so the page has to announce an existing password by its
        // hint alone.
        properties.setAppPass(QStringLiteral("stored-secret"));
        AppPropertiesWidget page(&properties);
        auto *field = page.findChild<QLineEdit *>("serverPasswordLineEdit");
        QVERIFY(field->text().isEmpty());
        QCOMPARE(field->placeholderText(), AppPropertiesWidget::passwordSetHint());
        QCOMPARE(field->echoMode(), QLineEdit::Password);

        // Leaving the field untouched stores nothing.
        emit field->editingFinished();
        QVERIFY(properties.appPassMatches(QStringLiteral("stored-secret")));

        // Typed as keys on purpose: setText() emits no textEdited and clears the modified flag, so
        // it would not look like an edit by the user.
        QTest::keyClicks(field, QStringLiteral("new-secret"));
        emit field->editingFinished();
        QVERIFY(properties.appPassMatches(QStringLiteral("new-secret")));
        // Once stored, the new password is taken out of the field again, as it was when the page
        // opened.
        QVERIFY(field->text().isEmpty());

        // Emptying the field after an edit removes the password.
        QTest::keyClicks(field, QStringLiteral("x"));
        // The field ends up as empty as in the untouched case above; only the typing in between
        // tells the two apart.
        QTest::keyClick(field, Qt::Key_Backspace);
        emit field->editingFinished();
        QVERIFY(!properties.requiresAppPass());
        QCOMPARE(field->placeholderText(), AppPropertiesWidget::noPasswordHint());
    }

    void padFlagsReadAtBuild_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("ticked");
        // An invalid QVariant stands for a key that was never written; padFlagsReadAtBuild() skips
        // the write for it.
        QTest::newRow("unset") << QVariant() << false;
        QTest::newRow("one") << QVariant(1) << true;
        QTest::newRow("zero") << QVariant(0) << false;
        // A text that is no number leaves the box unticked, as 0 does.
        QTest::newRow("text") << QVariant("yes") << false;
    }

    void padFlagsReadAtBuild()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, ticked);
        // Written before the page is built, because the box takes its state at that moment.
        if (stored.isValid())
            AppProperties::appSettings().setValue("appsettings/pad-timer", stored);
        AppProperties properties;
        AppPropertiesWidget page(&properties);
        auto *box = page.findChild<QCheckBox *>("padTimerCheckbox");
        QCOMPARE(box->isChecked(), ticked);
        box->click(); // hidden from the user, still wired
        // One click inverts the state and stores it as a number: the "one" row starts ticked and
        // ends at 0, while the "text" row starts unticked and replaces "yes" with 1.
        QCOMPARE(AppProperties::appSettings().value("appsettings/pad-timer").toInt(), ticked ? 0 : 1);
    }

    void multiAppShowsTheWindowCount()
    {
        AppProperties properties;
        AppPropertiesWidget page(&properties);
        page.show();
        auto *appMode = page.findChild<QComboBox *>("appModeCombo");
        auto *count = page.findChild<QSpinBox *>("numberOfWindowsSpinBox");
        // The order enters mode 2 from both other modes and leaves it once, so the window count
        // has to appear, disappear and appear again.
        for (int mode : {0, 2, 1, 2}) {
            appMode->setCurrentIndex(mode);
            QCOMPARE(int(properties.appMode()), mode);
            QCOMPARE(count->isVisible(), mode == 2);
        }
        AppPropertiesWidget again(&properties);
        again.show();
        // The loop ended in mode 2, so a page that finds this mode stored must show the count
        // without any change of the combo.
        QVERIFY(again.findChild<QSpinBox *>("numberOfWindowsSpinBox")->isVisible());
    }

    // A change made elsewhere refills the page without calling a setter:
    // the settings emit as often as they do with no page open.
    void refillCallsNoSetter()
    {
        // Used for both runs, so that they differ in nothing but the open page. The zero modes are
        // "floating" and "full-screen", as the combo checks at the end show.
        const auto changeElsewhere = [](AppProperties &properties) {
            properties.setAppName(QStringLiteral("Fly Floor"));
            properties.setWindowMode(AppProperties::WindowMode(0));
            properties.setAppMode(AppProperties::AppMode(0));
        };
        // The number of signals without a page is measured, not written down, so the test does not
        // depend on how often a single setter emits.
        int alone = 0;
        {
            AppProperties properties;
            QSignalSpy changed(&properties, &AppProperties::settingsChanged);
            changeElsewhere(properties);
            alone = changed.count();
        }
        // Both runs must start from the same stored state, or the setters of the second would meet
        // the values left by the first.
        AppProperties::appSettings().clear();
        AppProperties properties;
        AppPropertiesWidget page(&properties);
        QSignalSpy changed(&properties, &AppProperties::settingsChanged);
        changeElsewhere(properties);
        // Refilling the widgets fires their change signals; if those reached the setters, there
        // would be more signals here than without a page.
        QCOMPARE(changed.count(), alone);
        QCOMPARE(page.findChild<QLineEdit *>("appNameLineEdit")->text(), QStringLiteral("Fly Floor"));
        QCOMPARE(page.findChild<QComboBox *>("windowModeCombo")->currentData().toString(),
                 QStringLiteral("floating"));
        QCOMPARE(page.findChild<QComboBox *>("appModeCombo")->currentData().toString(),
                 QStringLiteral("full-screen"));
    }

    // Each Browse button asks the prompt for a folder with its caption,
    // from the home folder, parented to the page; the answer is stored, a
    // cancelled dialog stores nothing.
    void browseAsksThePrompt_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        // `row` selects the setting in folderProperty().
        QTest::addColumn<int>("row");
        QTest::newRow("settings") << "appSettingsLocationButton"
                                  << "Choose the App Settings Files default location" << 0;
        QTest::newRow("show") << "browseShowLocationButton"
                              << "Choose the Show File default location" << 1;
        QTest::newRow("library") << "browseLibraryExportLocationButton"
                                 << "Choose Library Export default location" << 2;
        QTest::newRow("records") << "browseRecordsLocationButton"
                                 << "Choose the Records File default location" << 3;
        QTest::newRow("backup") << "browseBackupFilesLocationButton"
                                << "Choose the Backup Files default location" << 4;
        QTest::newRow("logs") << "browseLogFilesLocationButton"
                              << "Choose the Log Files default location" << 5;
    }
    void browseAsksThePrompt()
    {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(int, row);
        QTemporaryDir chosen;
        QVERIFY(chosen.isValid());
        AppProperties properties;
        AppPropertiesWidget page(&properties);
        const QString before = folderProperty(properties, row);
        // Guards the test itself: if both paths were equal, the final comparison would pass
        // without anything being stored.
        QVERIFY(before != chosen.path());
        ScriptedPrompt prompt;
        QSignalSpy changed(&properties, &AppProperties::settingsChanged);
        // No answer is queued yet, so this first click acts as a cancelled dialog. The folder
        // queued below serves the second click.
        QTest::mouseClick(page.findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(folderProperty(properties, row), before);
        QCOMPARE(changed.count(), 0);
        prompt.folderAnswers << chosen.path();
        QTest::mouseClick(page.findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(folderProperty(properties, row), chosen.path());
        // The cancelled request counts too, and both must carry the same caption, start folder and
        // parent.
        QCOMPARE(prompt.calls.size(), 2);
        for (const ScriptedPrompt::Call &call : qAsConst(prompt.calls)) {
            QCOMPARE(call.kind, ScriptedPrompt::Kind::Folder);
            QCOMPARE(call.title, caption);
            QCOMPARE(call.startPath, QDir(QDir::homePath()).path());
            QCOMPARE(call.parent, &page);
        }
    }

    void cancelledFontDialogStoresNothing()
    {
        AppProperties properties;
        AppPropertiesWidget page(&properties);
        const QString font = properties.appFont();
        QSignalSpy changed(&properties, &AppProperties::settingsChanged);
        // Armed before the click, which does not return until the font dialog is closed.
        closeNextDialog(false);
        QTest::mouseClick(page.findChild<QPushButton *>("changeFontButton"), Qt::LeftButton);
        QCOMPARE(properties.appFont(), font);
        // Comparing the font alone would miss the same value being stored again; the signal count
        // covers that.
        QCOMPARE(changed.count(), 0);
    }

    void makeDefaultKeepsShownValues()
    {
        AppProperties properties;
        AppPropertiesWidget page(&properties);
        // Read before the click, so the comparison shows that making the values the default leaves
        // the page's contents as they were.
        const QString shown = page.findChild<QLineEdit *>("showLocationLineEdit")->text();
        QTest::mouseClick(page.findChild<QPushButton *>("defaultSettingsPushButton"), Qt::LeftButton);
        QVERIFY(AppProperties::appSettings().contains("appsettings/default"));
        QCOMPARE(page.findChild<QLineEdit *>("showLocationLineEdit")->text(), shown);
    }

    // A cancelled font dialog gives nothing to store.
    void fontDialogCancelGivesNothing()
    {
        closeNextDialog(false);
        QVERIFY(AppPropertiesWidget::chooseFont(nullptr, "Arial,12,-1,7,50,0,0,0,0,0").isEmpty());
        // The counterpart to the cancelled case: accepting the dialog without changing anything
        // still yields a font, so an empty result can be read as cancelled.
        closeNextDialog(true);
        QVERIFY(!AppPropertiesWidget::chooseFont(nullptr, "Arial,12,-1,7,50,0,0,0,0,0").isEmpty());
    }
};

QTEST_MAIN(AppPropertiesWidgetTest)
#include "tst_apppropertieswidget.moc"
