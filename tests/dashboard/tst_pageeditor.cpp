// test-labels: gui
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/pageeditordialog.h"
#include "dashboard/ui/pagepickerwidget.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Four grid sizes compared as one value, so one failed QCOMPARE shows them all. Literals are
// filled in member order, columns before rows: {24, 28, 2, 2} is 24 columns by 28 rows with single
// elements of 2 x 2.
struct Sizes
{
    int columns, rows, singleColumns, singleRows;
    bool operator==(const Sizes &o) const
    {
        return columns == o.columns && rows == o.rows && singleColumns == o.singleColumns &&
               singleRows == o.singleRows;
    }
};
} // namespace
// Lets addColumn<Sizes> and QFETCH carry the struct in a QVariant. The macro has to stand at
// global scope, which is why the unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(Sizes)
namespace {
// QCOMPARE finds this overload by argument-dependent lookup and prints its text on a mismatch, for
// example "24 x 28, single 2 x 2". QTest::toString() allocates the returned array and the test
// library frees it.
char *toString(const Sizes &s)
{
    return QTest::toString(QStringLiteral("%1 x %2, single %3 x %4")
                               .arg(s.columns)
                               .arg(s.rows)
                               .arg(s.singleColumns)
                               .arg(s.singleRows));
}
// Both overloads read the values in the same order, so a dialog and a page can be checked against
// the same literal.
Sizes sizesOf(const PageEditorDialog &d)
{
    return {d.columns(), d.rows(), d.singleElementColumns(), d.singleElementRows()};
}
Sizes sizesOf(const DbvPage &p)
{
    return {p.columns(), p.rows(), p.singleElementColumns(), p.singleElementRows()};
}

// Gives null when no spin box has that object name. Callers use the result at once, so the names
// here must match those in the dialog.
QSpinBox *box(QWidget *dialog, const char *name)
{
    return dialog->findChild<QSpinBox *>(QString::fromLatin1(name));
}

// Runs `act` on the page editor once it is the modal dialog; `act` closes it
// (or leaves that to a later step it schedules).
void whenEditorOpen(std::function<void(PageEditorDialog *)> act)
{
    // The click that opens the editor returns only after the editor is closed, so the action has
    // to be armed before the click and run from the event loop. The timer has no parent, outlives
    // this function and polls until an editor appears; arm it once per expected editor.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *dialog = qobject_cast<PageEditorDialog *>(QApplication::activeModalWidget());
        // No modal widget, or one of another type, gives null here, and the next tick tries again
        // 20 ms later.
        if (!dialog)
            return;
        // Stopped before the action runs: the action may start an event loop of its own, and a
        // further tick would then run it a second time. The timer cannot be deleted directly, as
        // this lambda belongs to its connection and is still running.
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

void pressOk(PageEditorDialog *dialog)
{
    // Clicks the real button instead of calling accept(), so the dialog's own check of the name
    // runs. The dialog may therefore still be open afterwards, as refusedNames() expects.
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
}

// Keeps the order of the rows, so comparing the result also checks the sorting.
QStringList listed(const PagePickerWidget &picker)
{
    QStringList names;
    for (int i = 0; i < picker.list()->count(); ++i)
        names << picker.list()->item(i)->text();
    return names;
}

// The picker marks the loaded page by a bold font; a correct list gives one name here once a page
// is loaded.
QStringList bold(const PagePickerWidget &picker)
{
    QStringList names;
    for (int i = 0; i < picker.list()->count(); ++i)
        if (picker.list()->item(i)->font().weight() == QFont::Bold)
            names << picker.list()->item(i)->text();
    return names;
}

} // namespace

// Drives the page picker and its editor dialog the way a user would, then checks the project, its
// pages and the files on disk. A test arms whenEditorOpen(), triggers the picker, and reads the
// results after the editor has closed and the trigger has returned. Values seen inside the dialog
// are copied into local variables by the armed action, because the dialog is finished by the time
// the checks run.
class TstPageEditor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A separate subfolder of m_dir for each run of init(), so page files of one test are not seen
    // by the next. QTemporaryDir removes them all at the end.
    QString m_folder;
    QSharedPointer<DbvProject> m_project;
    QScopedPointer<PagePickerWidget> m_picker;

    // Adds a page without going through the editor. The sizes are set before addPage(), so
    // whatever reacts to the new page sees it complete. The returned pointer is the object
    // m_project->page() finds, so tests can read the results of an edit from it.
    DbvPage *addExisting(const QString &name, Sizes sizes, bool custom)
    {
        auto *page = new DbvPage(name, m_folder);
        page->setColumns(sizes.columns);
        page->setRows(sizes.rows);
        page->setSingleElementColumns(sizes.singleColumns);
        page->setSingleElementRows(sizes.singleRows);
        page->setCustomSize(custom);
        m_project->addPage(page);
        return page;
    }
    void editByDoubleClick(const QString &name)
    {
        // value(0) gives null when nothing matches, where at(0) would assert.
        QListWidgetItem *item = m_picker->list()->findItems(name, Qt::MatchExactly).value(0);
        QVERIFY(item);
        // Emitting the signal stands in for the mouse. The call comes back only when the editor it
        // opens has closed, so whenEditorOpen() must come first.
        emit m_picker->list()->itemDoubleClicked(item);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        // init() runs before every test function and every data row, and the static counter
        // carries over between them: Dashboards1, Dashboards2 and so on.
        static int n = 0;
        m_folder = m_dir.filePath(QStringLiteral("Dashboards%1").arg(++n));
        m_project = QSharedPointer<DbvProject>::create();
        m_project->setFolder(m_folder);
        m_picker.reset(new PagePickerWidget);
        m_picker->setProject(m_project);
        // The fixture plays the host of the picker and links it to the project: a changed page
        // list refreshes the rows, and a loaded page becomes the selected one. orderAndBold()
        // depends on both.
        connect(m_project.data(), &DbvProject::pagesListUpdated, m_picker.data(),
                &PagePickerWidget::updateList);
        connect(m_project.data(), &DbvProject::pageLoaded, m_picker.data(), &PagePickerWidget::pageSelected);
        // Nothing has been emitted over the new connections yet, so the first fill is asked for by
        // hand.
        m_picker->updateList();
    }
    void cleanup()
    {
        // The picker goes first, so it is gone before the fixture gives up its reference to the
        // project.
        m_picker.reset();
        m_project.reset();
    }

    void dialogForm()
    {
        PageEditorDialog adding(false);
        QCOMPARE(adding.windowTitle(), QStringLiteral("New Page"));
        QVERIFY(adding.isSizeGripEnabled());
        QVERIFY(adding.findChild<QLineEdit *>("lineEdit")->isEnabled());
        // The starting 24 rows are not what the density rule gives for 2, which is 28. The rule
        // runs on a change only, so an untouched dialog keeps 24 x 24.
        QCOMPARE(sizesOf(adding), (Sizes{24, 24, 2, 2}));
        QCOMPARE(adding.density(), 2);
        QVERIFY(!adding.customSize());
        QVERIFY(!adding.findChild<QWidget *>("singleWidget")->isEnabled());
        PageEditorDialog editing(true);
        QCOMPARE(editing.windowTitle(), QStringLiteral("Edit Page"));
        QVERIFY(!editing.findChild<QLineEdit *>("lineEdit")->isEnabled());
    }

    // The expected sizes follow 12 columns and 14 rows per density step, with the density itself
    // as the single element size: 3 gives 36 x 42 and 3 x 3, 8 gives 96 x 112 and 8 x 8.
    void density_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<Sizes>("sizes");
        QTest::newRow("3") << QList<int>{3} << Sizes{36, 42, 3, 3};
        QTest::newRow("8") << QList<int>{8} << Sizes{96, 112, 8, 8};
        // The dialog starts at density 2, and a spin box reports no change when it is set to the
        // value it has. The detour over 3 makes the rule run for 2, which shows in the 28 rows.
        QTest::newRow("3 then back to 2") << QList<int>{3, 2} << Sizes{24, 28, 2, 2};
    }
    void density()
    {
        QFETCH(QList<int>, steps);
        QFETCH(Sizes, sizes);
        PageEditorDialog dialog(false);
        for (int d : steps)
            box(&dialog, "densitySpinBox")->setValue(d);
        QCOMPARE(sizesOf(dialog), sizes);
    }

    // The steps build on each other: each one starts from the sizes the step before it left in the
    // dialog.
    void customSizeToggle()
    {
        PageEditorDialog dialog(false);
        auto *check = dialog.findChild<QCheckBox *>("checkBox");
        QWidget *single = dialog.findChild<QWidget *>("singleWidget");
        check->setChecked(true);
        QVERIFY(single->isEnabled());
        QCOMPARE(sizesOf(dialog), (Sizes{24, 24, 2, 2})); // kept
        box(&dialog, "rowsSpinBox")->setValue(50);
        box(&dialog, "columnsSpinBox")->setValue(60);
        QCOMPARE(sizesOf(dialog), (Sizes{60, 50, 2, 2}));
        // Typed sizes are lost even while the box is ticked: 60 x 50 becomes 3 * 12 = 36 by 3 * 14
        // = 42.
        box(&dialog, "densitySpinBox")->setValue(3); // the rule runs on a density change
        QCOMPARE(sizesOf(dialog), (Sizes{36, 42, 3, 3}));
        // Moves the rows away from 42 first, so that the comparison after unticking can only hold
        // if the rule has run again.
        box(&dialog, "rowsSpinBox")->setValue(50);
        check->setChecked(false); // the rule for the current density, then disabled
        QVERIFY(!single->isEnabled());
        QCOMPARE(sizesOf(dialog), (Sizes{36, 42, 3, 3}));
    }

    void addUnchanged()
    {
        // A spy counts only what is emitted after it is made, so both exist before the button is
        // clicked.
        QSignalSpy announced(m_project.data(), &DbvProject::pageSaved);
        QSignalSpy requested(m_project.data(), &DbvProject::pageRequested);
        whenEditorOpen([](PageEditorDialog *d) {
            d->setPageName(QStringLiteral("Stage"));
            pressOk(d);
        });
        m_picker->findChild<QPushButton *>("addPageButton")->click();
        DbvPage *page = m_project->page(QStringLiteral("Stage"));
        QVERIFY(page);
        // Still 24 rows: accepting the dialog does not run the density rule.
        QCOMPARE(sizesOf(*page), (Sizes{24, 24, 2, 2}));
        QVERIFY(!page->customSize());
        QVERIFY(page->description().isEmpty());
        QVERIFY(page->background().isEmpty());
        QCOMPARE(listed(*m_picker), QStringList{"Stage"});
        // The new page is not opened, and the project sends itself.
        QCOMPARE(requested.count(), 0);
        QCOMPARE(announced.count(), 1);

        // An independent reader of the settings file.
        const QString path = m_folder + QStringLiteral("/Stage.page");
        QVERIFY(QFile::exists(path));
        // ConfigParser.read() skips a file it cannot open and returns the files it did read, so
        // the assert catches a missing one. Interpolation is off so that a percent sign is plain
        // text, and optionxform=str keeps the case of the keys, which would otherwise be lowered
        // on reading and on lookup and hide a wrongly written key.
        const QString script = QStringLiteral(
            "import configparser,sys\n"
            "c=configparser.ConfigParser(interpolation=None);c.optionxform=str\n"
            "assert c.read(sys.argv[1])\n"
            "g=c['Global'];l=c['Layout']\n"
            "sys.stdout.write('|'.join([g['Name'],g['Description'],g['Background'],l['Columns'],l['Rows'],"
            "l['SingleElementColumns'],l['SingleElementRows'],l['CustomSize']]))\n");
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
        // Also false when python3 cannot be started, so the test needs it on the path.
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitCode(), 0);
        // Description and background are empty, hence the three bars in a row. Their keys must
        // still be in the file, because looking up a missing key ends the script with an error
        // code.
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()),
                 QStringLiteral("Stage|||24|24|2|2|false"));
    }

    void withoutProject()
    {
        PagePickerWidget picker;
        picker.updateList();
        QCOMPARE(picker.list()->count(), 0);
        // Shows that the action really ran; an empty list alone would also result if no editor had
        // opened.
        bool opened = false;
        whenEditorOpen([&opened](PageEditorDialog *d) {
            opened = true;
            d->setPageName(QStringLiteral("x"));
            pressOk(d);
        });
        picker.findChild<QPushButton *>("addPageButton")->click();
        QVERIFY(opened);
        QCOMPARE(picker.list()->count(), 0);
        // There is nothing left to compare: the click only has to return with neither a project
        // nor a current row.
        picker.findChild<QPushButton *>("removePageButton")->click();
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("  ");
        QTest::newRow("duplicate") << QStringLiteral("Stage");
        // Differs from the existing "Sta/ge" as a page name but leads to the same settings file,
        // so comparing names alone would let it through.
        QTest::newRow("same settings file") << QStringLiteral("Sta:ge");
    }
    void refusedNames()
    {
        QFETCH(QString, name);
        addExisting(QStringLiteral("Sta/ge"), {24, 24, 2, 2}, false);
        DbvPage *stage = addExisting(QStringLiteral("Stage"), {24, 24, 2, 2}, false);
        // A marker in the stored elements shows later that the refused page did not overwrite the
        // existing one.
        stage->saveElements(QJsonObject{{"marker", 1}});
        ScriptedPrompt prompt;
        // Made after the setup, so that only the refused attempt can be counted.
        QSignalSpy announced(m_project.data(), &DbvProject::pageSaved);
        bool stayedOpen = false;
        whenEditorOpen([&](PageEditorDialog *d) {
            d->setPageName(name);
            pressOk(d);
            // Recorded inside the action, as the dialog is closed before the checks run. Being the
            // active modal widget also means that no message box is left on top of it.
            stayedOpen = d->isVisible() && QApplication::activeModalWidget() == d;
            // The refused OK leaves the dialog open, and the click below returns only once it is
            // closed.
            d->reject();
        });
        m_picker->findChild<QPushButton *>("addPageButton")->click();
        QVERIFY(stayedOpen);
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::Message);
        QCOMPARE(m_project->pages().size(), 2);
        // Compares pointers: the page must be the same object, not a new one under the old name.
        QCOMPARE(m_project->page(QStringLiteral("Stage")), stage);
        QCOMPARE(stage->elementsJson().value("marker").toInt(), 1);
        QCOMPARE(announced.count(), 0);
    }

    void nameWithSeparator()
    {
        whenEditorOpen([](PageEditorDialog *d) {
            d->setPageName(QStringLiteral("a/b"));
            pressOk(d);
        });
        m_picker->findChild<QPushButton *>("addPageButton")->click();
        QVERIFY(m_project->page(QStringLiteral("a/b")));
        // Folders are listed as well, so a separator taken as part of the path would show up as a
        // folder "a". The page keeps the name "a/b"; only its file name changes.
        const QStringList files = QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(files, QStringList{"a_b.page"});
    }

    // The expected densities of the first three rows match rows / 14 rounded down: 24 gives 1, 28
    // gives 2, and 41 gives 2 even with single elements of 3. The custom page expects 2, the value
    // of a new dialog, although 50 / 14 would give 3.
    void editKeepsSizes_data()
    {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<int>("density");
        QTest::newRow("default page") << Sizes{24, 24, 2, 2} << false << 1;
        QTest::newRow("28 rows") << Sizes{24, 28, 2, 2} << false << 2;
        QTest::newRow("41 rows") << Sizes{30, 41, 3, 3} << false << 2;
        QTest::newRow("custom") << Sizes{60, 50, 3, 4} << true << 2;
    }
    void editKeepsSizes()
    {
        QFETCH(Sizes, sizes);
        QFETCH(bool, custom);
        QFETCH(int, density);
        DbvPage *page = addExisting(QStringLiteral("Stage"), sizes, custom);
        QSignalSpy announced(m_project.data(), &DbvProject::pageSaved);
        Sizes shown{};
        int shownDensity = 0;
        bool singleEnabled = false;
        // Only copies values and accepts. A failed check inside the lambda would leave it before
        // pressOk(), and the dialog would stay open.
        whenEditorOpen([&](PageEditorDialog *d) {
            shown = sizesOf(*d);
            shownDensity = d->density();
            singleEnabled = d->findChild<QWidget *>("singleWidget")->isEnabled();
            pressOk(d);
        });
        editByDoubleClick(QStringLiteral("Stage"));
        QCOMPARE(shown, sizes);
        QCOMPARE(shownDensity, density);
        QCOMPARE(singleEnabled, custom);
        // The shown density must not be applied on opening or accepting: the default page shows 1,
        // which would turn its 24 x 24 into 12 x 14.
        QCOMPARE(sizesOf(*page), sizes);
        QCOMPARE(page->customSize(), custom);
        QCOMPARE(announced.count(), 1);
        QVERIFY(QFile::exists(page->filePath()));
    }

    void editChangesByUser()
    {
        DbvPage *page = addExisting(QStringLiteral("Stage"), {24, 24, 2, 2}, false);
        whenEditorOpen([](PageEditorDialog *d) {
            box(d, "densitySpinBox")->setValue(3);
            d->setDescription(QStringLiteral("Upstage"));
            pressOk(d);
        });
        editByDoubleClick(QStringLiteral("Stage"));
        QCOMPARE(sizesOf(*page), (Sizes{36, 42, 3, 3}));
        QCOMPARE(page->description(), QStringLiteral("Upstage"));
        // Unticking custom size applies the density shown.
        page->setCustomSize(true);
        whenEditorOpen([](PageEditorDialog *d) {
            d->findChild<QCheckBox *>("checkBox")->setChecked(false);
            pressOk(d);
        });
        editByDoubleClick(QStringLiteral("Stage"));
        QVERIFY(!page->customSize());
        // Not the 36 x 42 of the first edit: a custom page opens with density 2, so unticking the
        // box gives 2 * 12 = 24 by 2 * 14 = 28.
        QCOMPARE(sizesOf(*page), (Sizes{24, 28, 2, 2}));
    }

    void editReloadsOnlyShownPage_data()
    {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<int>("requests");
        QTest::newRow("shown page") << "Stage" << 1;
        QTest::newRow("other page") << "Fly" << 0;
    }
    void editReloadsOnlyShownPage()
    {
        QFETCH(QString, edited);
        QFETCH(int, requests);
        addExisting(QStringLiteral("Stage"), {24, 24, 2, 2}, false);
        addExisting(QStringLiteral("Fly"), {24, 24, 2, 2}, false);
        m_project->setLoadedPage(QStringLiteral("Stage"));
        // Made after setLoadedPage(), so that only requests caused by the edits are counted.
        QSignalSpy requested(m_project.data(), &DbvProject::pageRequested);
        whenEditorOpen([](PageEditorDialog *d) { pressOk(d); });
        editByDoubleClick(edited);
        QCOMPARE(requested.count(), requests);
        if (requests)
            QCOMPARE(m_project->requestedPageName(), edited);
        // A cancelled edit changes nothing.
        whenEditorOpen([](PageEditorDialog *d) { d->reject(); });
        editByDoubleClick(edited);
        // The spy is not cleared in between, so an unchanged total means the cancelled edit
        // requested nothing.
        QCOMPARE(requested.count(), requests);
    }

    void orderAndBold()
    {
        addExisting(QStringLiteral("alpha"), {24, 24, 2, 2}, false);
        addExisting(QStringLiteral("Zulu"), {24, 24, 2, 2}, false);
        m_project->setLoadedPage(QStringLiteral("alpha"));
        // Capital letters sort before small ones, so "Zulu" comes before "alpha".
        QCOMPARE(listed(*m_picker), (QStringList{"Zulu", "alpha"}));
        QCOMPARE(bold(*m_picker), QStringList{"alpha"});
        QCOMPARE(m_picker->list()->currentItem()->text(), QStringLiteral("alpha"));

        whenEditorOpen([](PageEditorDialog *d) {
            d->setPageName(QStringLiteral("Mid"));
            pressOk(d);
        });
        m_picker->findChild<QPushButton *>("addPageButton")->click();
        QCOMPARE(listed(*m_picker), (QStringList{"Mid", "Zulu", "alpha"}));
        // The new first row pushes "alpha" from row 1 to row 2, and the mark has to move with the
        // page, not stay with the row.
        QCOMPARE(bold(*m_picker), QStringList{"alpha"});

        QSignalSpy announced(m_project.data(), &DbvProject::pageSaved);
        // Row 1 is "Zulu", so neither the loaded page nor the one just added is removed.
        m_picker->list()->setCurrentRow(1);
        m_picker->findChild<QPushButton *>("removePageButton")->click();
        QCOMPARE(listed(*m_picker), (QStringList{"Mid", "alpha"}));
        QCOMPARE(bold(*m_picker), QStringList{"alpha"});
        QCOMPARE(announced.count(), 1);
        // The settings file stays.
        QVERIFY(QFile::exists(m_folder + QStringLiteral("/Mid.page")));

        // A click asks for the page.
        QSignalSpy open(m_picker.data(), &PagePickerWidget::openPage);
        emit m_picker->list()->itemClicked(m_picker->list()->item(0));
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.at(0).at(0).toString(), QStringLiteral("Mid"));
    }

    void removeWithoutCurrent()
    {
        addExisting(QStringLiteral("Stage"), {24, 24, 2, 2}, false);
        // Clears the current row explicitly, whatever filling the list has left selected.
        m_picker->list()->setCurrentItem(nullptr);
        QSignalSpy announced(m_project.data(), &DbvProject::pageSaved);
        m_picker->findChild<QPushButton *>("removePageButton")->click();
        QCOMPARE(m_project->pages().size(), 1);
        QCOMPARE(announced.count(), 0);
    }

    void backgroundCopied()
    {
        // A chosen image outside the project folder, in a home folder of
        // the test's own.
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(QColor(200, 30, 30));
        // The space in the name matters: the stored copy is expected as "my_stage.png".
        const QString chosen = home + QStringLiteral("/my stage.png");
        QVERIFY(image.save(chosen));

        ScriptedPrompt prompt;
        // The answer is queued before the button is clicked, because the click asks for the file
        // at once.
        prompt.openFileAnswers << chosen;
        bool previewShown = false;
        whenEditorOpen([&](PageEditorDialog *d) {
            d->setPageName(QStringLiteral("Stage"));
            d->findChild<QPushButton *>("backgroundPushButton")->click();
            previewShown = !d->preview().isNull();
            saveScreenshot(d, QStringLiteral("dashboard_page_editor"));
            pressOk(d);
        });
        m_picker->findChild<QPushButton *>("addPageButton")->click();
        QVERIFY(previewShown);
        QCOMPARE(prompt.calls.size(), 1);
        QCOMPARE(prompt.calls.at(0).kind, ScriptedPrompt::Kind::OpenFile);
        QCOMPARE(prompt.calls.at(0).title, QStringLiteral("Open Image"));
        QCOMPARE(prompt.calls.at(0).filter, QStringLiteral("Image Files (*.png *.jpg *.bmp)"));
        DbvPage *page = m_project->page(QStringLiteral("Stage"));
        QVERIFY(page);
        QCOMPARE(page->background(), QStringLiteral("Backgrounds/my_stage.png"));
        // Reads a pixel through the page's own path, which checks that the relative name resolves
        // and that the copy holds the image.
        QCOMPARE(QImage(page->backgroundPath()).pixelColor(3, 3), QColor(200, 30, 30));

        // Another image of the same name never replaces the first one; the
        // same image again is not copied twice.
        image.fill(QColor(30, 200, 30));
        // Same path, other content, so the file name alone cannot tell the two images apart.
        QVERIFY(image.save(chosen));
        QCOMPARE(PagePickerWidget::storedBackground(m_folder, chosen),
                 QStringLiteral("Backgrounds/my_stage-1.png"));
        // The second call finds "my_stage-1.png" with the same content and gives its name again
        // instead of making another copy.
        QCOMPARE(PagePickerWidget::storedBackground(m_folder, chosen),
                 QStringLiteral("Backgrounds/my_stage-1.png"));
        QCOMPARE(QImage(m_folder + "/Backgrounds/my_stage.png").pixelColor(3, 3), QColor(200, 30, 30));
        // Inside the folder: relative; relative and empty: unchanged.
        QCOMPARE(PagePickerWidget::storedBackground(m_folder, m_folder + "/Backgrounds/my_stage.png"),
                 QStringLiteral("Backgrounds/my_stage.png"));
        // There is no such file; a relative name is passed through without looking for it.
        QCOMPARE(PagePickerWidget::storedBackground(m_folder, QStringLiteral("x/y.png")),
                 QStringLiteral("x/y.png"));
        QCOMPARE(PagePickerWidget::storedBackground(m_folder, QString()), QString());

        // Editing shows the stored background in the preview.
        bool editPreview = false;
        whenEditorOpen([&](PageEditorDialog *d) {
            // The preview may arrive after the dialog has opened, so this waits with the event
            // loop running. When a file has just been chosen, the test above expects the preview
            // at once.
            QTRY_VERIFY_WITH_TIMEOUT(!d->preview().isNull(), 10000);
            editPreview = true;
            d->reject();
        });
        emit m_picker->list()->itemDoubleClicked(m_picker->list()->item(0));
        QVERIFY(editPreview);
    }
};

// Creates the application object the widgets need and runs the private slots. The class is
// declared in a source file, so its generated moc code has to be included below.
QTEST_MAIN(TstPageEditor)
#include "tst_pageeditor.moc"
