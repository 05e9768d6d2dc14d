// test-labels: gui
// test-libs: tarvel_program_library tarvel_motion_ui
#include <QtTest>

#include "framework/screenshot.h"
#include "motion/library/library.h"
#include "motion/ui/library/librarywidget.h"
#include "uploadpassword.h"
#include "uploadpasswordfield.h"

#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>

namespace {

// Returns the raw bytes of the file behind the default QSettings, so that a test can search what
// is really on disk. A file that can't be opened gives an empty array, just as an empty file does.
QByteArray settingsText()
{
    // QSettings objects on the same file share their pending changes within a process, so syncing
    // this temporary one also writes out what another has set.
    QSettings().sync();
    QFile file(QSettings().fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Types into the field as the operator does and leaves it (Return).
void enter(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    // With the old text selected, the first key typed replaces it; for an empty text the single
    // Backspace deletes all of it.
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

// The index upload password on the library window's "Uploader" page: set,
// replaced and removed there, stored protected, never shown.
class TestUploadPasswordField : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A default-constructed QSettings derives its file from these two names, so they must be
        // set before any test stores or reads through one.
        QCoreApplication::setOrganizationName(QStringLiteral("Ostrik"));
        QCoreApplication::setApplicationName(QStringLiteral("Tar-Vel"));
    }
    // Runs after each data row, a failed one included, so no password carries over into
    // setReplaceRemove, which expects the "no password" hint at its start.
    void cleanup() { UploadPassword::store(QString()); }

    void onlyOnTheUploadPage_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("page kept") << true;
        QTest::newRow("page removed") << false;
    }
    void onlyOnTheUploadPage()
    {
        QFETCH(bool, keep);
        Library library(Library::Variant::LibraryApp, nullptr);
        LibraryWidget window(&library, nullptr,
                             keep ? LibraryWidget::UploadPage::Keep : LibraryWidget::UploadPage::Remove);
        UploadPasswordField *field = UploadPasswordField::addToUploadPage(&window);
        QCOMPARE(field != nullptr, keep);
        // With the page removed the field is null, so its parent may be looked at only in the
        // "page kept" row.
        if (keep)
            QCOMPARE(field->parentWidget(), window.findChild<QWidget *>(QStringLiteral("uploader")));
        QVERIFY(!UploadPasswordField::addToUploadPage(nullptr));
    }

    void setReplaceRemove()
    {
        Library library(Library::Variant::LibraryApp, nullptr);
        LibraryWidget window(&library, nullptr, LibraryWidget::UploadPage::Keep);
        UploadPasswordField *field = UploadPasswordField::addToUploadPage(&window);
        QVERIFY(field);
        auto *tabs = window.findChild<QTabWidget *>();
        // The page must be the current tab for the field to be visible, take the focus and appear
        // in the screenshot.
        tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("uploader")));
        window.resize(720, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *edit = field->findChild<QLineEdit *>(QStringLiteral("indexUploadPasswordLineEdit"));
        QVERIFY(edit);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->placeholderText(), UploadPasswordField::noPasswordHint());

        enter(edit, QStringLiteral("first-pw-81"));
        QCOMPARE(UploadPassword::read(), QStringLiteral("first-pw-81"));
        QVERIFY(edit->text().isEmpty()); // never shown again
        QCOMPARE(edit->placeholderText(), UploadPasswordField::passwordSetHint());
        QVERIFY(!settingsText().contains("first-pw-81"));
        QVERIFY(saveScreenshot(&window, QStringLiteral("library_program_upload_password")));

        // Leaving the field untouched keeps the password.
        edit->setFocus();
        // The field is blank here, yet Return must not remove the password: blank text counts as
        // removal only after an edit.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(UploadPassword::read(), QStringLiteral("first-pw-81"));

        enter(edit, QStringLiteral("second-pw-82"));
        QCOMPARE(UploadPassword::read(), QStringLiteral("second-pw-82"));
        QVERIFY(!settingsText().contains("second-pw-82"));

        // An emptied field removes it: key login again.
        QTest::keyClicks(edit, QStringLiteral("x"));
        // The "x" typed before gives Backspace something to delete; in a blank field it would
        // change nothing, as in the untouched case above.
        enter(edit, QString());
        QCOMPARE(UploadPassword::read(), QString());
        QCOMPARE(edit->placeholderText(), UploadPasswordField::noPasswordHint());
    }
};

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestUploadPasswordField)
#include "tst_uploadpasswordfield.moc"
