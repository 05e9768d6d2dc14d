/*
 * Lists a project's pages and turns clicks and buttons into page requests, edits, additions and
 * removals. Adding and editing follow one path: fill a PageEditorDialog, run it, check the project
 * again, copy the fields to the page, save its settings and announce the change. storedBackground
 * decides on the way which image path the page keeps and copies the image if needed. The project
 * is shared and can be replaced or altered while a dialog runs, so nothing looked up before exec
 * is relied on afterwards without a new check.
 */
#include "dashboard/ui/pagepickerwidget.h"

#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/sanitizefilename.h"
#include "dashboard/ui/pageeditordialog.h"
#include "platform/logcategories.h"
#include "ui_pagepickerwidget.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>

namespace {

// Returns the SHA-256 of the content, or an empty array when the file cannot be opened; callers
// must not take two empty results for equal files.
QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Judges by the relative path: for folder /p, /p/img/a.png becomes img/a.png and is inside,
// /q/a.png becomes ../q/a.png and is not. The result stays absolute when no relative path exists,
// as between two Windows drives. A file named "..a.png" counts as inside, since only ".." alone or
// "../" leads out.
bool insideFolder(const QString &folder, const QString &path)
{
    const QString relative = QDir(folder).relativeFilePath(path);
    return !QDir::isAbsolutePath(relative) && relative != QLatin1String("..") &&
           !relative.startsWith(QLatin1String("../"));
}

} // namespace

PagePickerWidget::PagePickerWidget(QWidget *parent) : QWidget(parent), ui(new Ui::PagePickerWidget)
{
    ui->setupUi(this);
    // Qt reports the first click of a double click too, so openPage is emitted before editPage
    // opens the dialog.
    connect(ui->listWidget, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { emit openPage(item->text()); });
    connect(ui->listWidget, &QListWidget::itemDoubleClicked, this, &PagePickerWidget::editPage);
}

PagePickerWidget::~PagePickerWidget()
{
    delete ui;
}

void PagePickerWidget::setProject(QSharedPointer<DbvProject> project)
{
    m_project = project;
}

QListWidget *PagePickerWidget::list() const
{
    return ui->listWidget;
}

void PagePickerWidget::updateList()
{
    // Clearing comes before the project check, so that the list ends up empty when there is no
    // project.
    ui->listWidget->clear();
    if (!m_project)
        return;
    QStringList names = m_project->pages().keys();
    // Capitals sort before small letters: "Zeta" stands above "alpha".
    names.sort(Qt::CaseSensitive);
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const QString &name : qAsConst(names))
        new QListWidgetItem(icon, name, ui->listWidget);
    highlightPage(m_project->loadedPageName());
}

// An unknown name returns early and leaves the earlier marking in place.
void PagePickerWidget::highlightPage(const QString &pageName)
{
    if (!m_project || !m_project->page(pageName))
        return;
    const QIcon plain = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon filled = style()->standardIcon(QStyle::SP_FileDialogContentsView);
    // Visits the other items as well, to take the bold font and filled icon off the page marked
    // before.
    for (int i = 0; i < ui->listWidget->count(); ++i) {
        QListWidgetItem *item = ui->listWidget->item(i);
        QFont font = item->font();
        if (item->text() == pageName) {
            font.setWeight(QFont::Bold);
            item->setIcon(filled);
            ui->listWidget->setCurrentItem(item);
            ui->listWidget->scrollToItem(item, QAbstractItemView::PositionAtCenter);
        } else {
            font.setWeight(QFont::Normal);
            item->setIcon(plain);
        }
        item->setFont(font);
    }
}

void PagePickerWidget::pageSelected()
{
    // Silences this widget's own signals, not those of the inner list. The earlier state is put
    // back instead of false, so a caller's own block survives.
    const bool wasBlocked = blockSignals(true);
    if (m_project)
        highlightPage(m_project->loadedPageName());
    blockSignals(wasBlocked);
}

// Tests run from plain to subtle: blank, taken, then a clash of file names. Two different names
// can become the same text in sanitizeFileName, and their pages would then write one settings
// file. Trimming serves the blank test only; the other tests use the name as typed.
QString PagePickerWidget::nameProblem(const DbvProject &project, const QString &name)
{
    if (name.trimmed().isEmpty())
        return tr("A page needs a name.");
    if (project.page(name))
        return tr("A page named \"%1\" exists already.").arg(name);
    const QString fileName = sanitizeFileName(name);
    const QMap<QString, DbvPage *> pages = project.pages();
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        if (sanitizeFileName(it.key()) == fileName)
            return tr("The name \"%1\" would share the settings file of the page \"%2\".")
                .arg(name, it.key());
    }
    return QString();
}

// Whenever the image cannot be copied, the entered text is returned and a warning logged, so the
// caller always gets something to store.
QString PagePickerWidget::storedBackground(const QString &folder, const QString &text)
{
    if (folder.isEmpty() || text.isEmpty() || QDir::isRelativePath(text))
        return text;
    if (insideFolder(folder, text))
        return QDir(folder).relativeFilePath(text);
    const QFileInfo source(text);
    if (!source.isFile() || !source.isReadable()) {
        qCWarning(lcDashboard) << "@PagePickerWidget background not readable, kept as entered:" << text;
        return text;
    }
    // After cd, target is the backgrounds subfolder itself, so the filePath calls below yield
    // paths within it.
    QDir target(folder);
    if (!target.mkpath(QString::fromLatin1(BackgroundsFolder)) ||
        !target.cd(QString::fromLatin1(BackgroundsFolder))) {
        qCWarning(lcDashboard) << "@PagePickerWidget cannot make the backgrounds folder in" << folder;
        return text;
    }
    // A safe name; a different file of that name is never replaced: the
    // copy takes the first free "<base>-<n>" name, an identical file is
    // reused.
    const QString base = sanitizeFileName(source.completeBaseName());
    // Splits at the last dot: "sky.old.png" gives base "sky.old" and suffix ".png". The number is
    // put between them, so the copy keeps its file type.
    const QString suffix =
        source.suffix().isEmpty() ? QString() : QLatin1Char('.') + sanitizeFileName(source.suffix());
    const QByteArray digest = fileDigest(text);
    // With a different sky.png and an identical sky-1.png present, n = 0 is passed over and n = 1
    // returns "Backgrounds/sky-1.png" without copying. An empty digest matches nothing, so the
    // search goes on to a free name. The last name tried ends in -9999.
    for (int n = 0; n < 10000; ++n) {
        const QString name = (n == 0 ? base : base + QLatin1Char('-') + QString::number(n)) + suffix;
        const QString path = target.filePath(name);
        if (QFileInfo::exists(path)) {
            if (!digest.isEmpty() && fileDigest(path) == digest)
                return QString::fromLatin1(BackgroundsFolder) + QLatin1Char('/') + name;
            continue;
        }
        // QFile::copy refuses to overwrite, so a file that appears after the exists test is not
        // replaced either.
        if (!QFile::copy(text, path)) {
            qCWarning(lcDashboard) << "@PagePickerWidget cannot copy the background" << text << "to" << path;
            return text;
        }
        return QString::fromLatin1(BackgroundsFolder) + QLatin1Char('/') + name;
    }
    qCWarning(lcDashboard) << "@PagePickerWidget no free name for the background" << text;
    return text;
}

void PagePickerWidget::announce()
{
    if (m_project)
        emit m_project->pageSaved();
}

void PagePickerWidget::on_addPageButton_clicked()
{
    PageEditorDialog dialog(false, this);
    // The name check captures this shared pointer, which keeps the project alive for the dialog
    // even if setProject replaces m_project meanwhile.
    const QSharedPointer<DbvProject> project = m_project;
    if (project) {
        dialog.setFolder(project->folder());
        dialog.setNameCheck([project](const QString &name) { return nameProblem(*project, name); });
    }
    if (dialog.exec() != QDialog::Accepted || !m_project)
        return;
    // The project may have changed while the dialog ran (a "dashboard"
    // command): check the name again.
    const QString problem = nameProblem(*m_project, dialog.pageName());
    if (!problem.isEmpty()) {
        qCWarning(lcDashboard) << "@PagePickerWidget page not added:" << problem;
        return;
    }
    auto *page = new DbvPage(dialog.pageName(), m_project->folder());
    page->setDescription(dialog.description());
    page->setBackground(storedBackground(m_project->folder(), dialog.background()));
    page->setRows(dialog.rows());
    page->setColumns(dialog.columns());
    page->setSingleElementRows(dialog.singleElementRows());
    page->setSingleElementColumns(dialog.singleElementColumns());
    page->setCustomSize(dialog.customSize());
    // Saving follows all the setters so that the file holds the entered values, and comes before
    // addPage, so the file is written before the project takes the page.
    page->saveSettings();
    m_project->addPage(page);
    announce();
}

void PagePickerWidget::editPage(QListWidgetItem *item)
{
    if (!m_project || !item)
        return;
    const QString name = item->text();
    DbvPage *page = m_project->page(name);
    if (!page)
        return;
    PageEditorDialog dialog(true, this);
    dialog.setFolder(page->folder());
    dialog.setPageName(page->name());
    dialog.setDescription(page->description());
    dialog.setBackground(page->background());
    // The sizes have to be filled in before setCustomSize, which derives the density from the
    // rows.
    dialog.setRows(page->rows());
    dialog.setColumns(page->columns());
    dialog.setSingleElementRows(page->singleElementRows());
    dialog.setSingleElementColumns(page->singleElementColumns());
    dialog.setCustomSize(page->customSize());
    if (dialog.exec() != QDialog::Accepted || !m_project)
        return;
    // The page may have gone while the dialog ran.
    page = m_project->page(name);
    if (!page)
        return;
    page->setDescription(dialog.description());
    // An untouched relative background comes back unchanged, so repeated edits make no further
    // copies.
    page->setBackground(storedBackground(page->folder(), dialog.background()));
    page->setRows(dialog.rows());
    page->setColumns(dialog.columns());
    page->setSingleElementRows(dialog.singleElementRows());
    page->setSingleElementColumns(dialog.singleElementColumns());
    page->setCustomSize(dialog.customSize());
    page->saveSettings();
    // Only the page on the board is requested again, so that the board picks up the new values.
    if (m_project->loadedPageName() == name)
        m_project->requestPage(name);
    announce();
}

void PagePickerWidget::on_removePageButton_clicked()
{
    if (!m_project)
        return;
    // The current item is the one last clicked or last marked by highlightPage, so without a click
    // the button acts on the loaded page.
    QListWidgetItem *item = ui->listWidget->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    if (!m_project->page(name))
        return;
    m_project->removePage(name);
    announce();
}
