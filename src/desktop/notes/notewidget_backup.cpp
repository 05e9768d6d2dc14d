// Backups of the notes window: export, import and restore through Prompt,
// and the move of the older tool's INI files, as store jobs behind the
// window's progress dialog.

#include "core/prompt.h"
#include "desktop/notes/dbmanager.h"
#include "desktop/notes/notebackup.h"
#include "desktop/notes/notedata.h"
#include "desktop/notes/notemodel.h"
#include "desktop/notes/notesettings.h"
#include "desktop/notes/notewidget.h"
#include "ui_notewidget.h"

#include "platform/logcategories.h"

#include <QProgressDialog>
#include <QSettings>
#include <QTimer>

namespace {
// Shared by the save dialog of the export and the open dialog of import and restore, so a file
// saved under the suggested notes.nbk is listed when the user looks for it again.
const char *const kNoteBackupFilter = "Notes Backup File (*.nbk)";
}

void NoteWidget::exportNotesFile(bool)
{
    const QString path = Prompt::instance()->saveFileName(this, tr("Save Notes"), QStringLiteral("notes.nbk"),
                                                          QString::fromLatin1(kNoteBackupFilter));
    if (path.isEmpty())
        return;
    // The edit still waiting for its autosave goes into the backup too.
    if (isValidIndex(m_currentSelectedNoteProxy) && m_isContentModified && !m_isTemp) {
        // Stopping the timer first leaves this as the one save of the pending edit; it has to come
        // before getAllNotes(), which reads the store and not the editor.
        m_autoSaveTimer->stop();
        saveNoteToDB(m_currentSelectedNoteProxy);
    }
    // The returned notes belong to this method. They are freed right after the write, before the
    // status is looked at, so a failed write frees them as well.
    const QList<NoteData *> notes = m_dbManager->getAllNotes();
    QString errorText;
    const NoteBackup::Status status = NoteBackup::write(path, notes, &errorText);
    qDeleteAll(notes);
    if (status == NoteBackup::Status::CannotOpen) {
        Prompt::instance()->message(this, Prompt::Icon::Information, tr("Unable to open file"), errorText);
    } else if (status != NoteBackup::Status::Ok) {
        // The two-argument arg() fills both places in one pass, so a path that itself contains
        // "%2" is left as it is.
        Prompt::instance()->message(this, Prompt::Icon::Warning, tr("Unable to write file"),
                                    tr("The notes were not saved to %1: %2").arg(path, errorText));
    }
}

void NoteWidget::importNotesFile(bool)
{
    readBackupAndRun(false);
}

void NoteWidget::restoreNotesFile(bool)
{
    // Counts the source model and not the proxy, so the question is still asked when a search
    // hides every row.
    if (m_noteModel->rowCount() > 0) {
        const Prompt::Button answer = Prompt::instance()->question(
            this, tr("Restore Notes"),
            tr("Warning: All current notes will be lost. Make sure to create a backup copy before "
               "proceeding.\n\nWould you like to continue?"),
            Prompt::Yes | Prompt::No, Prompt::No);
        if (answer != Prompt::Yes)
            return;
    }
    readBackupAndRun(true);
}

// Import and restore differ here only in the label and the request. The file is read and checked
// before startJob(), so a cancelled dialog or a rejected file leaves the list, the editor and the
// controls as they were.
void NoteWidget::readBackupAndRun(bool isRestore)
{
    const QString path = Prompt::instance()->openFileName(this, tr("Open Notes Backup File"), QString(),
                                                          QString::fromLatin1(kNoteBackupFilter));
    if (path.isEmpty())
        return;
    NoteBackup::ReadResult result = NoteBackup::read(path);
    if (result.status == NoteBackup::Status::CannotOpen) {
        Prompt::instance()->message(this, Prompt::Icon::Information, tr("Unable to open file"),
                                    result.errorText);
        return;
    }
    // A backup without notes is turned away as well, so a restore is never requested with an empty
    // list.
    if (result.notes.isEmpty()) {
        Prompt::instance()->message(this, Prompt::Icon::Information, tr("Invalid file"),
                                    tr("Please select a valid notes export file"));
        return;
    }
    // Comes before the request so that the pending edit is saved and the controls are disabled by
    // the time the job is asked for.
    startJob(isRestore ? tr("Restoring Notes...") : tr("Importing Notes..."));
    if (isRestore)
        m_dbManager->requestRestoreNotes(result.notes);
    else
        m_dbManager->requestImportNotes(result.notes);
    // The requests copied the notes' fields.
    qDeleteAll(result.notes);
}

// Opens the state that finishJob() closes: each call needs a matching finishJob(), or the controls
// stay disabled.
void NoteWidget::startJob(const QString &label)
{
    m_autoSaveTimer->stop();
    if (isValidIndex(m_currentSelectedNoteProxy) && m_isContentModified && !m_isTemp)
        saveNoteToDB(m_currentSelectedNoteProxy);
    // The null button text leaves out the cancel button, and the range 0 to 0 shows a busy bar
    // instead of a percentage.
    m_progress = new QProgressDialog(label, QString(), 0, 0, this);
    m_progress->setObjectName(QStringLiteral("noteProgressDialog"));
    m_progress->setWindowFlag(Qt::FramelessWindowHint, true);
    m_progress->setMinimumDuration(0);
    m_progress->setValue(1);
    m_progress->show();
    setControlsEnabled(false);
}

void NoteWidget::finishJob()
{
    // The dialog is destroyed later by the event loop, but the pointer is cleared at once, so
    // progressDialog() already returns null when jobFinished is emitted.
    if (m_progress)
        m_progress->deleteLater();
    m_progress = nullptr;
    setControlsEnabled(true);
    // The list is rebuilt from the store: the notes it showed are freed.
    QList<NoteData *> shown;
    // The pointers are collected first because clearNotes() empties the model without freeing the
    // notes. Deleting comes after clearing, so the model never holds freed notes.
    for (int row = 0; row < m_noteModel->rowCount(); ++row)
        shown.append(m_noteModel->getNote(m_noteModel->index(row, 0)));
    m_currentSelectedNoteProxy = QModelIndex();
    m_selectedNoteBeforeSearchingInSource = QModelIndex();
    m_noteModel->clearNotes();
    qDeleteAll(shown);
    // Both flags described a note that is now gone. A leftover m_isContentModified would make the
    // next export or job save an unedited note, and a leftover m_isTemp would hold back a real
    // edit.
    m_isTemp = false;
    m_isContentModified = false;
    fillListFromStore();
    ensureOneNote();
    selectTopNote();
    emit jobFinished();
}

void NoteWidget::onImportDone(bool committed)
{
    // Runs for a refused import too, so the progress dialog is dismissed and the controls are back
    // before the message box opens.
    finishJob();
    if (!committed) {
        Prompt::instance()->message(this, Prompt::Icon::Warning, tr("Import failed"),
                                    tr("The notes store refused the import: no note of the file was added."));
    }
}

void NoteWidget::onRestoreDone(bool committed)
{
    finishJob();
    if (!committed) {
        Prompt::instance()->message(this, Prompt::Icon::Warning, tr("Restore failed"),
                                    tr("The notes store refused the restore: the notes are unchanged."));
    }
}

// Sets up the dialog itself instead of calling startJob(), so no pending edit is saved here. Call
// it only while none is waiting, since finishJob() clears the modified flag and rebuilds the list.
void NoteWidget::migrateOldFiles()
{
    m_progress = new QProgressDialog(tr("Migrating database, please wait."), QString(), 0, 0, this);
    m_progress->setObjectName(QStringLiteral("noteProgressDialog"));
    m_progress->setWindowFlag(Qt::FramelessWindowHint, true);
    m_progress->setMinimumDuration(0);
    m_progress->show();
    setControlsEnabled(false);
    m_dbManager->requestMigrateOldFiles(NoteSettings::folder(*m_settings));
}

void NoteWidget::onMigrateDone(int notesCounter, int notesRead, int notMoved)
{
    Q_UNUSED(notesCounter)
    Q_UNUSED(notesRead)
    // New notes take the row id the store gives them; the old counter is
    // not needed for that.
    if (notMoved > 0) {
        // Notes left behind are only logged, without a message box: with notMoved at 3 the log
        // names 3 notes, and finishJob() still follows.
        qCWarning(lcDesktop,
                  "NoteWidget: %d notes of the older note files are not in the store; the files stay to be "
                  "moved again",
                  notMoved);
    }
    finishJob();
}
