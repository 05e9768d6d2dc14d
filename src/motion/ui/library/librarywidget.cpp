/*
 * Connects the library window's buttons to one Library object and to a row of per-kind tables.
 * Entry operations go to the table of the current tab, found by using the tab index as an index
 * into m_tables, while file, version and save operations go straight to the library. The library's
 * two change signals lead back to libChanged, which rewrites the status line and marks the save
 * button; a successful save() removes the mark. Failed imports, exports and saves are reported
 * through Prompt.
 */
#include "librarywidget.h"

#include "core/prompt.h"
#include "motion/library/library.h"
#include "onelibtable.h"
#include "ui_librarywidget.h"

#include <QDir>

namespace {

// Put on the save button by libChanged and taken off again only by a successful save().
const QString LibrarySaveRedStyle = QStringLiteral("background-color: rgb(255,0,0);");

} // namespace

// A library made here has the window as its QObject parent and is deleted with it; one passed in
// keeps its owner.
LibraryWidget::LibraryWidget(Library *library, QWidget *parent, UploadPage page)
    : QWidget(parent), ui(new Ui::LibraryWidget), m_library(library ? library : new Library(this))
{
    ui->setupUi(this);
    m_uploadPage = page == UploadPage::Keep;
    // removeTab takes the page out of the tab bar without deleting its widget, so the pointers in
    // ui to the page's fields stay valid.
    if (!m_uploadPage)
        ui->tabWidget->removeTab(ui->tabWidget->indexOf(ui->uploader));
    connect(&m_uploader, &QProcess::readyReadStandardOutput, this, &LibraryWidget::uploaderTextUpdate);
    connect(&m_uploader, &QProcess::readyReadStandardError, this, &LibraryWidget::uploaderTextError);
    // qOverload picks the signal variant that carries the exit status, which uploaderFinished
    // needs to tell a crash from a normal exit.
    connect(&m_uploader, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &LibraryWidget::uploaderFinished);
    connect(&m_uploader, &QProcess::errorOccurred, this, &LibraryWidget::uploaderError);
    setWindowTitle(QStringLiteral("Library"));
    connect(m_library, &Library::libChanged, this, &LibraryWidget::libChanged);
    connect(m_library, &Library::onlineVersionChanged, this, &LibraryWidget::libChanged);

    // Tab order and kinds.
    const QList<QPair<OneLibTable *, OneLib::LibType>> tables{{ui->configLibTable, OneLib::ConfigLib},
                                                              {ui->machineLibTable, OneLib::MachineLib},
                                                              {ui->controllerLibTable, OneLib::ControllerLib},
                                                              {ui->safetyLibTable, OneLib::SafetyLib},
                                                              {ui->objectLibTable, OneLib::ObjectLib},
                                                              {ui->meshLibTable, OneLib::MeshLib},
                                                              {ui->imageLibTable, OneLib::ImageLib},
                                                              {ui->showLibTable, OneLib::ShowLib},
                                                              {ui->ioLibTable, OneLib::IOLib}};
    // The append order must match the tab order of the form, because table() uses the tab index
    // directly. Swapping two rows of the list would make Add, Copy and Remove act on a table that
    // is not shown.
    for (const auto &table : tables) {
        table.first->setLibrary(m_library, table.second);
        connect(table.first, &OneLibTable::openUuid, this, &LibraryWidget::receivedOpenUuid);
        m_tables << table.first;
    }
    // Fills the status line now; otherwise it would keep the form's text until the library's first
    // signal.
    libChanged();
}

LibraryWidget::~LibraryWidget()
{
    // The client's signals must not reach a half-destroyed window.
    m_uploader.disconnect(this);
    delete ui;
}

OneLibTable *LibraryWidget::table(int tabIndex) const
{
    // currentIndex() is -1 when there is no tab, and a tab past the last table has no entry here.
    // Both give null, and the button slots then do nothing.
    return tabIndex >= 0 && tabIndex < m_tables.size() ? m_tables.at(tabIndex) : nullptr;
}

OneLibTable *LibraryWidget::currentTable() const
{
    return table(ui->tabWidget->currentIndex());
}

void LibraryWidget::receivedOpenUuid(QUuid uuid)
{
    emit openUuid(uuid);
}

void LibraryWidget::libChanged()
{
    const int local = m_library->localVersion();
    const int online = m_library->onlineVersion();
    // With local 12 and online 12 the text is "Library Version: 12"; with online 14 it names both
    // numbers.
    if (local == online)
        ui->libraryStatus->setText(QStringLiteral("Library Version: ") + QString::number(local));
    else
        ui->libraryStatus->setText(QStringLiteral("Current version: ") + QString::number(local) +
                                   QStringLiteral(" |  Online version: ") + QString::number(online));
    ui->saveButton->setStyleSheet(LibrarySaveRedStyle);
}

void LibraryWidget::on_addButton_clicked()
{
    if (OneLibTable *shown = currentTable())
        shown->addNew();
}

void LibraryWidget::on_copyButton_clicked()
{
    if (OneLibTable *shown = currentTable())
        shown->copySelected();
}

void LibraryWidget::on_removeButton_clicked()
{
    if (OneLibTable *shown = currentTable())
        shown->removeSelected();
}

void LibraryWidget::on_filterLineEdit_textChanged(const QString &text)
{
    // All tables are filtered, not just the shown one, so the filter still holds after changing
    // tabs.
    for (OneLibTable *table : qAsConst(m_tables))
        table->filter(text);
}

void LibraryWidget::on_importButton_clicked()
{
    const QStringList paths = Prompt::instance()->openFileNames(
        this, QStringLiteral("Select one or more files to import"), QDir::homePath(),
        QStringLiteral("Tarvel library file (*.tlib *.xml)"));
    QStringList refused;
    // A refused file does not stop the ones after it; the names are gathered into a single
    // message. A cancelled dialog gives an empty list and the loop does nothing.
    for (const QString &path : paths) {
        if (!m_library->importFiles(path))
            refused << QDir::toNativeSeparators(path);
    }
    if (!refused.isEmpty())
        Prompt::instance()->message(this, Prompt::Icon::Warning, QStringLiteral("Import"),
                                    QStringLiteral("These files could not be imported; the library is "
                                                   "unchanged by them:\n") +
                                        refused.join(QLatin1Char('\n')));
}

void LibraryWidget::on_exportButton_clicked()
{
    const QString folder = Prompt::instance()->folderName(this, QStringLiteral("Choose export directory"),
                                                          m_library->exportFolder());
    // An empty folder name means the dialog was cancelled, which is not reported as a failure.
    if (folder.isEmpty())
        return;
    if (!m_library->exportLibrary(folder))
        Prompt::instance()->message(this, Prompt::Icon::Warning, QStringLiteral("Export"),
                                    QStringLiteral("The library could not be written completely into\n") +
                                        QDir::toNativeSeparators(folder));
}

// The result matters to the upload, which sends the local folder and must not go on after a failed
// save.
bool LibraryWidget::save()
{
    if (!m_library->saveLocal()) {
        Prompt::instance()->message(this, Prompt::Icon::Warning, QStringLiteral("Save"),
                                    QStringLiteral("The library could not be saved to the local copy; "
                                                   "the local copy is as it was."));
        return false;
    }
    // Cleared after saveLocal returns, so a libChanged call during the save cannot leave the
    // button marked.
    ui->saveButton->setStyleSheet(QString());
    return true;
}

void LibraryWidget::on_saveButton_clicked()
{
    // The result can be dropped here because save() has already shown the failure.
    save();
}

void LibraryWidget::on_reloadLocalButton_clicked()
{
    m_library->loadLocal();
}

void LibraryWidget::on_downloadButton_clicked()
{
    m_library->downloadOnlineLibrary();
}

void LibraryWidget::on_checkVersionButton_clicked()
{
    m_library->checkOnlineVersion();
}
