// The note workflow of the notes window: loading, new notes, editing with
// autosave, selection, deletion and search.

#include "desktop/notes/dbmanager.h"
#include "desktop/notes/notedata.h"
#include "desktop/notes/notemodel.h"
#include "desktop/notes/notetext.h"
#include "desktop/notes/noteview.h"
#include "desktop/notes/notewidget.h"
#include "ui_notewidget.h"

#include "platform/logcategories.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QToolButton>

bool NoteWidget::isValidIndex(const QModelIndex &index) const
{
    return index.row() >= 0 && index.column() >= 0 && index.model();
}

NoteData *NoteWidget::currentNote() const
{
    if (!isValidIndex(m_currentSelectedNoteProxy))
        return nullptr;
    return m_noteModel->getNote(m_proxyModel->mapToSource(m_currentSelectedNoteProxy));
}

void NoteWidget::fillListFromStore()
{
    const QList<NoteData *> notes = m_dbManager->getAllNotes();
    if (notes.isEmpty())
        return;
    m_noteModel->addListNote(notes);
    m_noteModel->sort(0, Qt::AscendingOrder);
}

void NoteWidget::ensureOneNote()
{
    if (m_proxyModel->rowCount() == 0)
        createNewNote();
}

void NoteWidget::selectTopNote()
{
    if (m_proxyModel->rowCount() == 0)
        return;
    const QModelIndex top = m_proxyModel->index(0, 0);
    m_ui->listView->selectionModel()->select(top, QItemSelectionModel::ClearAndSelect);
    m_ui->listView->setCurrentIndex(top);
    m_currentSelectedNoteProxy = top;
    loadEditorFromRow(top);
}

void NoteWidget::loadEditorFromRow(const QModelIndex &index)
{
    // selectNote() calls this while m_currentSelectedNoteProxy still names the note being left.
    // Unblocked, the text change would reach onTextEditTextChanged(), which would find the new
    // text different from that note's content and write it into the wrong note.
    const QSignalBlocker blocker(m_ui->textEdit);
    // Always plain text: content that looks like markup is shown as typed.
    m_ui->textEdit->setPlainText(index.data(NoteModel::ContentRole).toString());
    m_ui->editorDateLabel->setText(
        NoteText::editorDateText(index.data(NoteModel::ModificationDateRole).toDateTime()));
    // Set last, because the scroll bar's range comes from the text just loaded and setValue()
    // clamps to that range.
    m_ui->textEdit->verticalScrollBar()->setValue(index.data(NoteModel::ScrollPositionRole).toInt());
}

// Adds a placeholder at source row 0 and makes it the current note. Nothing goes to the store
// here: m_isTemp marks the note as disposable until its first text change. onLineEditTextChanged()
// relies on the row being 0 when it removes the placeholder.
void NoteWidget::makeNewNote()
{
    auto *note = new NoteData(this);
    // No identifier until the store hands out the note's row id at its
    // first save: a note that is never stored takes none.
    const QDateTime now = QDateTime::currentDateTime();
    note->setCreationDate(now);
    note->setModificationDate(now);
    note->setFullTitle(QStringLiteral("New Note"));
    m_isTemp = true;
    const QModelIndex source = m_noteModel->insertNote(note, 0);
    m_ui->editorDateLabel->setText(NoteText::editorDateText(note->modificationDate()));
    m_currentSelectedNoteProxy = m_proxyModel->mapFromSource(source);
}

// Asking again while the temporary note is still untouched replays the row animation on it instead
// of inserting a second one.
void NoteWidget::createNewNote()
{
    if (m_isOperationRunning)
        return;
    // Set before the focus moves below: while the flag is set, filterEditorEvents() returns early
    // on the focus-in event rather than ending a search or creating a note of its own.
    m_isOperationRunning = true;
    m_ui->listView->scrollToTop();
    {
        const QSignalBlocker blocker(m_ui->textEdit);
        m_ui->textEdit->clear();
        m_ui->textEdit->setFocus();
    }
    if (m_isTemp) {
        m_ui->listView->animateAddedRow(QModelIndex(), m_currentSelectedNoteProxy.row());
    } else {
        makeNewNote();
    }
    m_ui->listView->setCurrentIndex(m_currentSelectedNoteProxy);
    m_isOperationRunning = false;
}

// Writes the typed text into the model at once and leaves the store to the timer, so reloading the
// row shows the latest text even before a save.
void NoteWidget::onTextEditTextChanged()
{
    if (!isValidIndex(m_currentSelectedNoteProxy)) {
        qCDebug(lcDesktop, "NoteWidget::onTextEditTextChanged() : m_currentSelectedNoteProxy is not valid");
        return;
    }
    m_ui->textEdit->blockSignals(true);
    const QString text = m_ui->textEdit->toPlainText();
    if (text != m_currentSelectedNoteProxy.data(NoteModel::ContentRole).toString()) {
        // Starting a running timer restarts it, so the save comes 500 ms after the last change:
        // edits at 0, 200 and 400 ms give one save at about 900 ms.
        m_autoSaveTimer->start(500);
        // Done before the mapping to a source index below, since the move changes the note's row
        // in both models.
        if (m_currentSelectedNoteProxy.row() != 0)
            bringCurrentNoteToTop();
        const QString title = NoteText::titleFromText(text);
        const QDateTime now = QDateTime::currentDateTime();
        m_ui->editorDateLabel->setText(NoteText::editorDateText(now));
        const QModelIndex source = m_proxyModel->mapToSource(m_currentSelectedNoteProxy);
        QMap<int, QVariant> roles;
        roles.insert(NoteModel::ContentRole, text);
        roles.insert(NoteModel::FullTitleRole, title);
        roles.insert(NoteModel::ModificationDateRole, now);
        m_noteModel->setItemData(source, roles);
        m_isContentModified = true;
    }
    m_ui->textEdit->blockSignals(false);
    m_isTemp = false;
}

void NoteWidget::bringCurrentNoteToTop()
{
    if (!isValidIndex(m_currentSelectedNoteProxy) || m_ui->listView->currentIndex().row() == 0)
        return;
    m_ui->listView->scrollToTop();
    const int sourceRow = m_proxyModel->mapToSource(m_currentSelectedNoteProxy).row();
    m_noteModel->moveRow(QModelIndex(), sourceRow, QModelIndex(), 0);
    const QModelIndex top = m_proxyModel->mapFromSource(m_noteModel->index(0, 0));
    m_currentSelectedNoteProxy = top;
    m_ui->listView->setCurrentIndex(top);
}

// Takes a proxy or a source index. m_isContentModified is one flag for the whole widget and
// describes the current note, so a pending edit has to be saved before the selection changes.
void NoteWidget::saveNoteToDB(const QModelIndex &index)
{
    if (!isValidIndex(index) || !m_isContentModified)
        return;
    const QModelIndex source = index.model() == m_proxyModel ? m_proxyModel->mapToSource(index) : index;
    NoteData *note = m_noteModel->getNote(source);
    if (!note)
        return;
    // A note's first save waits for its row id, so that every later request
    // names the row the store chose and no stored row is ever overwritten.
    if (note->id().isEmpty() || !m_dbManager->hasNote(note)) {
        const int rowId = m_dbManager->addNote(note);
        // On failure m_isContentModified stays true and the id stays as it was, so a later save of
        // this note takes the add path again.
        if (rowId <= 0) {
            qCWarning(lcDesktop,
                      "NoteWidget: the notes store did not add the note; it is kept to be saved again");
            return;
        }
        // Row id 7 gives the identifier noteID_7. deleteNote() builds the same form, so the two
        // must change together.
        note->setId(QStringLiteral("noteID_%1").arg(rowId));
        m_noteModel->setData(source, note->id(), NoteModel::IdRole);
    } else {
        m_dbManager->requestModifyNote(note);
    }
    m_isContentModified = false;
}

void NoteWidget::saveBeforeLeaving()
{
    // The autosave would otherwise save whichever note is current then.
    if (isValidIndex(m_currentSelectedNoteProxy) && m_isContentModified) {
        m_autoSaveTimer->stop();
        saveNoteToDB(m_currentSelectedNoteProxy);
    }
}

void NoteWidget::onAutosaveTimeout()
{
    m_autoSaveTimer->stop();
    saveNoteToDB(m_currentSelectedNoteProxy);
}

// Switches the editor and the list to a row. The order matters: the old scroll position is read
// first, then the new text is loaded, and then the old note is saved or, if it was an untouched
// temporary one, dropped. Saving after the load works because the text is taken from the model,
// not from the editor.
void NoteWidget::selectNote(const QModelIndex &noteIndex)
{
    if (!isValidIndex(noteIndex)) {
        qCDebug(lcDesktop, "NoteWidget::selectNote() : noteIndex is not valid");
        return;
    }
    // Persistent: the rows may move below when a temporary note is dropped.
    QPersistentModelIndex target(noteIndex);
    if (!m_isTemp && isValidIndex(m_currentSelectedNoteProxy)) {
        m_proxyModel->setData(m_currentSelectedNoteProxy, m_ui->textEdit->verticalScrollBar()->value(),
                              NoteModel::ScrollPositionRole);
    }
    loadEditorFromRow(target);
    if (!m_isTemp) {
        if (isValidIndex(m_currentSelectedNoteProxy) && m_currentSelectedNoteProxy != target &&
            m_isContentModified) {
            m_autoSaveTimer->stop();
            saveNoteToDB(m_currentSelectedNoteProxy);
        }
        m_currentSelectedNoteProxy = target;
    } else if (target.row() != 0) {
        // The untouched temporary note sits at row 0, so another target row means it is being
        // left. With a target at row 3, dropping row 0 moves the target to row 2, and the
        // persistent index follows.
        deleteNote(m_currentSelectedNoteProxy, false);
        m_currentSelectedNoteProxy = target;
    } else {
        m_currentSelectedNoteProxy = target;
    }
    m_ui->listView->selectionModel()->select(m_currentSelectedNoteProxy, QItemSelectionModel::ClearAndSelect);
    m_ui->listView->setCurrentIndex(m_currentSelectedNoteProxy);
    m_ui->listView->scrollTo(m_currentSelectedNoteProxy);
}

void NoteWidget::onNotePressed(const QModelIndex &index)
{
    selectNote(m_proxyModel->index(index.row(), 0));
}

void NoteWidget::selectNoteUp()
{
    if (isValidIndex(m_currentSelectedNoteProxy)) {
        const QModelIndex above = m_proxyModel->index(m_ui->listView->currentIndex().row() - 1, 0);
        if (above.isValid()) {
            saveBeforeLeaving();
            m_ui->listView->setCurrentIndex(above);
            m_currentSelectedNoteProxy = above;
            loadEditorFromRow(above);
        }
    }
    m_ui->listView->setFocus();
}

void NoteWidget::selectNoteDown()
{
    if (isValidIndex(m_currentSelectedNoteProxy)) {
        if (m_isTemp) {
            deleteNote(m_currentSelectedNoteProxy, false);
            // The note that was below the temporary one has moved up to row 0. If the temporary
            // note was alone, this index is invalid.
            m_currentSelectedNoteProxy = m_proxyModel->index(0, 0);
            if (isValidIndex(m_currentSelectedNoteProxy)) {
                m_ui->listView->setCurrentIndex(m_currentSelectedNoteProxy);
                loadEditorFromRow(m_currentSelectedNoteProxy);
            }
        } else {
            const QModelIndex below = m_proxyModel->index(m_ui->listView->currentIndex().row() + 1, 0);
            if (below.isValid()) {
                saveBeforeLeaving();
                m_ui->listView->setCurrentIndex(below);
                m_currentSelectedNoteProxy = below;
                loadEditorFromRow(below);
            }
        }
    }
    m_ui->listView->setFocus();
}

void NoteWidget::setFocusOnText()
{
    if (isValidIndex(m_currentSelectedNoteProxy) && !m_ui->textEdit->hasFocus())
        m_ui->textEdit->setFocus();
}

void NoteWidget::setFocusOnCurrentNote()
{
    if (isValidIndex(m_currentSelectedNoteProxy))
        m_ui->listView->setFocus();
}

void NoteWidget::onViewportPressed()
{
    if (!m_isTemp)
        return;
    if (m_proxyModel->rowCount() > 1) {
        // selectNote() sees a target other than row 0 while m_isTemp is set and drops the
        // temporary note itself, so row 1 ends up as row 0.
        selectNote(m_proxyModel->index(1, 0));
    } else if (m_proxyModel->rowCount() == 1) {
        m_ui->editorDateLabel->clear();
        deleteNote(m_proxyModel->index(0, 0), false);
    }
}

// With isFromUser false, the editor text and m_currentSelectedNoteProxy are left for the caller to
// set, as selectNote() and selectNoteDown() do. With true, this method empties the editor and
// takes over the view's current index.
void NoteWidget::deleteNote(const QModelIndex &noteIndex, bool isFromUser)
{
    if (!isValidIndex(noteIndex)) {
        qCDebug(lcDesktop, "NoteWidget::deleteNote noteIndex is not valid");
    } else {
        // The source index, the note pointer and the pending edit are taken before anything
        // changes: removal makes noteIndex stale, and the flag is cleared just below. The pointer
        // is used again after removeNote(), so the model must not destroy the note there.
        const QModelIndex source = m_proxyModel->mapToSource(noteIndex);
        NoteData *note = m_noteModel->getNote(source);
        const bool pendingEdit = m_isContentModified && noteIndex == m_currentSelectedNoteProxy;
        if (noteIndex == m_currentSelectedNoteProxy) {
            // The pending autosave belonged to this note.
            m_autoSaveTimer->stop();
            m_isContentModified = false;
        }
        m_noteModel->removeNote(source);
        if (m_isTemp) {
            m_isTemp = false;
        } else if (note) {
            // A note typed into but not stored yet still goes to the trash.
            if (note->id().isEmpty() && pendingEdit) {
                const int rowId = m_dbManager->addNote(note);
                if (rowId > 0)
                    note->setId(QStringLiteral("noteID_%1").arg(rowId));
            }
            note->setDeletionDate(QDateTime::currentDateTime());
            if (!note->id().isEmpty())
                m_dbManager->requestRemoveNote(note);
        }
        if (isFromUser) {
            m_ui->editorDateLabel->clear();
            {
                const QSignalBlocker blocker(m_ui->textEdit);
                m_ui->textEdit->clear();
                m_ui->textEdit->clearFocus();
            }
            // The view moves its current index off a removed row. Under a filter that hides the
            // remaining notes that index is invalid, and the selection becomes empty.
            if (m_noteModel->rowCount() > 0)
                m_currentSelectedNoteProxy = m_ui->listView->currentIndex();
            else
                m_currentSelectedNoteProxy = QModelIndex();
        }
    }
    m_ui->listView->setFocus();
}

void NoteWidget::deleteNote(const QModelIndex &noteIndex)
{
    deleteNote(noteIndex, true);
}

void NoteWidget::deleteSelectedNote()
{
    if (m_isOperationRunning)
        return;
    m_isOperationRunning = true;
    if (isValidIndex(m_currentSelectedNoteProxy)) {
        // The index before search is persistent: it keeps pointing at its
        // note when a row above it goes.
        deleteNote(m_currentSelectedNoteProxy, true);
        if (isValidIndex(m_currentSelectedNoteProxy))
            loadEditorFromRow(m_currentSelectedNoteProxy);
    }
    m_isOperationRunning = false;
}

void NoteWidget::onTrashButtonClicked()
{
    m_ui->trashButton->setIcon(QIcon(QStringLiteral(":/images/trashCan_Regular.png")));
    const QSignalBlocker blocker(m_ui->trashButton);
    deleteSelectedNote();
}

void NoteWidget::onNewNoteButtonClicked()
{
    m_ui->newNoteButton->setIcon(QIcon(QStringLiteral(":/images/newNote_Regular.png")));
    // The search ends first, since an active filter could hide the row that createNewNote() adds
    // and leave its mapped index invalid. The remembered note is dropped because the new one
    // becomes the selection.
    if (!m_ui->lineEdit->text().isEmpty()) {
        resetSearch();
        m_selectedNoteBeforeSearchingInSource = QModelIndex();
    }
    if (isValidIndex(m_currentSelectedNoteProxy) && m_isContentModified) {
        m_autoSaveTimer->stop();
        saveNoteToDB(m_currentSelectedNoteProxy);
    }
    createNewNote();
}

// Keywords go through a queue because processEvents() in the loop can deliver further typing and
// re-enter this method. The nested call adds its keyword and returns at the flag, and the outer
// loop then takes it. If b is typed while a is being handled, a filters first and ab second.
void NoteWidget::onLineEditTextChanged(const QString &keyword)
{
    m_ui->textEdit->clearFocus();
    m_searchQueue.enqueue(keyword);
    if (m_isOperationRunning)
        return;
    m_isOperationRunning = true;
    if (m_isTemp) {
        m_isTemp = false;
        const QSignalBlocker blocker(m_ui->lineEdit);
        m_currentSelectedNoteProxy = QModelIndex();
        // makeNewNote() put the temporary note at source row 0. m_isTemp is already cleared, so a
        // later selectNote() does not try to delete it again. The note to return to becomes the
        // one now on top.
        m_noteModel->removeNote(m_noteModel->index(0, 0));
        m_selectedNoteBeforeSearchingInSource =
            m_noteModel->rowCount() > 0 ? m_noteModel->index(0, 0) : QModelIndex();
    } else {
        // Recorded once per search: on the second keystroke the current note is already the top
        // hit of the first and must not replace the note selected before. A source index is used
        // because proxy rows change with the filter.
        if (!isValidIndex(m_selectedNoteBeforeSearchingInSource) && isValidIndex(m_currentSelectedNoteProxy))
            m_selectedNoteBeforeSearchingInSource = m_proxyModel->mapToSource(m_currentSelectedNoteProxy);
        if (isValidIndex(m_currentSelectedNoteProxy) && m_isContentModified) {
            m_autoSaveTimer->stop();
            saveNoteToDB(m_currentSelectedNoteProxy);
        }
    }
    m_ui->listView->setSearching(true);
    while (!m_searchQueue.isEmpty()) {
        QCoreApplication::processEvents();
        const QString text = m_searchQueue.dequeue();
        if (!text.isEmpty()) {
            m_ui->listView->setFocusPolicy(Qt::NoFocus);
            filterNotes(text);
        } else {
            m_ui->listView->setFocusPolicy(Qt::StrongFocus);
            resetSearch();
            // Mapped after resetSearch() has lifted the filter, so a note hidden by the search has
            // a proxy row again. With nothing remembered, selectNote() gets an invalid index and
            // returns.
            selectNote(m_proxyModel->mapFromSource(m_selectedNoteBeforeSearchingInSource));
            m_selectedNoteBeforeSearchingInSource = QModelIndex();
        }
    }
    m_isOperationRunning = false;
}

void NoteWidget::filterNotes(const QString &keyword)
{
    m_proxyModel->setFilterFixedString(keyword);
    m_clearButton->show();
    {
        // The previous note may still be current here; an unblocked clear would overwrite its
        // content with empty text.
        const QSignalBlocker blocker(m_ui->textEdit);
        m_ui->textEdit->clear();
    }
    m_ui->editorDateLabel->clear();
    if (m_proxyModel->rowCount() > 0)
        selectTopNote();
    else
        m_currentSelectedNoteProxy = QModelIndex();
}

// Leaves m_currentSelectedNoteProxy alone, so callers choose the note to show afterwards. The
// search field is cleared with its signals blocked, or onLineEditTextChanged() would queue an
// empty keyword and start the reset anew.
void NoteWidget::resetSearch()
{
    m_ui->listView->setFocusPolicy(Qt::StrongFocus);
    {
        const QSignalBlocker blocker(m_ui->lineEdit);
        m_ui->lineEdit->clear();
    }
    {
        const QSignalBlocker blocker(m_ui->textEdit);
        m_ui->textEdit->clear();
        m_ui->textEdit->clearFocus();
    }
    m_ui->editorDateLabel->clear();
    m_proxyModel->setFilterFixedString(QString());
    m_clearButton->hide();
    m_ui->lineEdit->setFocus();
    m_ui->listView->setSearching(false);
}

void NoteWidget::onClearButtonClicked()
{
    if (m_isOperationRunning)
        return;
    resetSearch();
    if (m_noteModel->rowCount() > 0) {
        if (m_selectedNoteBeforeSearchingInSource.isValid())
            selectNote(m_proxyModel->mapFromSource(m_selectedNoteBeforeSearchingInSource));
        else
            selectNote(m_proxyModel->index(m_proxyModel->rowCount() - 1, 0));
    } else {
        m_currentSelectedNoteProxy = QModelIndex();
    }
    m_selectedNoteBeforeSearchingInSource = QModelIndex();
}

void NoteWidget::setControlsEnabled(bool doEnable)
{
    m_ui->newNoteButton->setEnabled(doEnable);
    m_ui->trashButton->setEnabled(doEnable);
    m_ui->lineEdit->setEnabled(doEnable);
    m_ui->textEdit->setEnabled(doEnable);
}

bool NoteWidget::filterEditorEvents(QObject *watched, QEvent *event)
{
    if (watched == m_ui->textEdit) {
        if (event->type() == QEvent::FocusIn) {
            m_ui->listView->setCurrentRowActive(true);
            // Focus moved by a running operation, as in createNewNote(), ends here with just the
            // row's active state updated.
            if (m_isOperationRunning)
                return true;
            if (!m_ui->lineEdit->text().isEmpty()) {
                m_selectedNoteBeforeSearchingInSource = QModelIndex();
                if (isValidIndex(m_currentSelectedNoteProxy)) {
                    // Proxy rows shift when the filter goes: a hit at row 0 may be row 5 of the
                    // full list. The persistent source index carries the note across resetSearch()
                    // and is mapped back after it.
                    const QPersistentModelIndex source =
                        m_proxyModel->mapToSource(m_currentSelectedNoteProxy);
                    resetSearch();
                    m_currentSelectedNoteProxy = m_proxyModel->mapFromSource(source);
                    selectNote(m_currentSelectedNoteProxy);
                } else {
                    resetSearch();
                    createNewNote();
                }
                // resetSearch() gave the focus to the search field. Taking it back raises another
                // focus-in, which finds that field empty and so does not repeat this branch.
                m_ui->textEdit->setFocus();
            } else if (m_proxyModel->rowCount() == 0) {
                createNewNote();
            }
        } else if (event->type() == QEvent::FocusOut) {
            m_ui->listView->setCurrentRowActive(false);
        }
        return true;
    }
    if (watched == m_ui->textEdit->verticalScrollBar()) {
        // During a search, a click on the scroll bar must not focus the editor, since that would
        // end the search. The policy comes back when the pointer leaves with no button held; a
        // drag that leaves the bar with the button down restores it on release.
        if (event->type() == QEvent::Enter && !m_ui->lineEdit->text().isEmpty()) {
            m_ui->textEdit->setFocusPolicy(Qt::NoFocus);
        } else if ((event->type() == QEvent::Leave && QGuiApplication::mouseButtons() == Qt::NoButton) ||
                   (event->type() == QEvent::MouseButtonRelease &&
                    !m_ui->textEdit->verticalScrollBar()->underMouse())) {
            m_ui->textEdit->setFocusPolicy(Qt::StrongFocus);
        }
        return true;
    }
    return false;
}
