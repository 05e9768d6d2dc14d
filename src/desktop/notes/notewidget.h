#pragma once

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QWidget>

class DBManager;
class NoteData;
class NoteModel;
class QAction;
class QMenu;
class QProgressDialog;
class QShortcut;
class QSettings;
class QSortFilterProxyModel;
class QSystemTrayIcon;
class QTimer;
class QToolButton;

namespace Ui {
class NoteWidget;
}

// The notes window (window kind 63): a searchable list of notes on the
// left, a plain-text editor of the current note on the right. Notes live in
// the store (DBManager, "notes.db" beside the window's INI settings file);
// the list model is what the user sees and is not re-read after single
// edits. An edit is saved 500 ms after the last changed keystroke.
//
// A new note is "temporary" until its text first changes: it is never
// stored, and it is dropped when another note is selected or a search
// begins. A stored note's identifier is "noteID_<row id>" with the row id
// the store gave it at its first save; a note not stored yet has an empty
// identifier.
//
// Every message box and file question goes through Prompt; import, restore
// and the move of the older tool's files run as store jobs behind the
// window's own progress dialog, the controls disabled meanwhile.
//
// The window is the top-level widget holding it: itself, or the floating
// window it is the content of (its geometry is what the settings keep and
// what the frameless move moves). GUI thread only.
class NoteWidget : public QWidget
{
    Q_OBJECT

public:
    explicit NoteWidget(QWidget *parent = nullptr);
    ~NoteWidget() override;

    // What close does before the window goes: the geometry (unless
    // maximised or full screen), a pending edit saved, the settings written.
    // Runs once per close of the holding window.
    void storeOnClose();

    // The running job's progress dialog, or null.
    QProgressDialog *progressDialog() const;
    NoteModel *noteModel() const;
    QSortFilterProxyModel *proxyModel() const;
    DBManager *store() const;
    QSettings *settings() const;
    // The proxy index the editor shows, invalid when none.
    QModelIndex currentIndex() const;
    bool isTemporaryNote() const;
    // The menu of the menu button while it is open, else null.
    QMenu *openMenu() const;

signals:
    // A store job (import, restore, migration) finished and the list was
    // rebuilt.
    void jobFinished();

private slots:
    void InitData();
    void onNewNoteButtonPressed();
    void onNewNoteButtonClicked();
    void onTrashButtonPressed();
    void onTrashButtonClicked();
    void onDotsButtonPressed();
    void onDotsButtonClicked();
    void onNotePressed(const QModelIndex &index);
    void onTextEditTextChanged();
    void onLineEditTextChanged(const QString &keyword);
    void onClearButtonClicked();
    void createNewNote();
    void deleteNote(const QModelIndex &noteIndex, bool isFromUser);
    void deleteNote(const QModelIndex &noteIndex);
    void deleteSelectedNote();
    void setFocusOnCurrentNote();
    void selectNoteDown();
    void selectNoteUp();
    void setFocusOnText();
    void fullscreenWindow();
    void maximizeWindow();
    void minimizeWindow();
    void QuitApplication();
    void collapseNoteList();
    void expandNoteList();
    void importNotesFile(bool clicked = false);
    void exportNotesFile(bool clicked = false);
    void restoreNotesFile(bool clicked = false);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Construction steps (notewidget.cpp).
    void setupWindow();
    void setupShortcuts();
    void setupSearchField();
    void setupEditor();
    void setupSettingsAndStore();
    void setupModelAndView();
    void restoreSavedState();
    void setupConnections();
    void setupTray();
    void setWindowShown();
    void setRegularIcons();
    QWidget *hostWindow() const;
    bool filterFocusAndHover(QObject *watched, QEvent *event);

    // The note workflow (notewidget_workflow.cpp).
    void fillListFromStore();
    void ensureOneNote();
    void selectTopNote();
    void loadEditorFromRow(const QModelIndex &index);
    void makeNewNote();
    void bringCurrentNoteToTop();
    void saveNoteToDB(const QModelIndex &index);
    // Saves the current note's pending edit before another note becomes
    // current.
    void saveBeforeLeaving();
    void selectNote(const QModelIndex &noteIndex);
    void filterNotes(const QString &keyword);
    void resetSearch();
    void setControlsEnabled(bool doEnable);
    void onViewportPressed();
    void onAutosaveTimeout();
    bool filterEditorEvents(QObject *watched, QEvent *event);
    bool isValidIndex(const QModelIndex &index) const;
    NoteData *currentNote() const;

    // Backups and migration (notewidget_backup.cpp).
    void readBackupAndRun(bool isRestore);
    void startJob(const QString &label);
    void finishJob();
    void onImportDone(bool committed);
    void onRestoreDone(bool committed);
    void onMigrateDone(int notesCounter, int notesRead, int notMoved);
    void migrateOldFiles();

    Ui::NoteWidget *m_ui;
    NoteModel *m_noteModel = nullptr;
    QSortFilterProxyModel *m_proxyModel = nullptr;
    QSettings *m_settings = nullptr;
    DBManager *m_dbManager = nullptr;
    QToolButton *m_clearButton = nullptr;
    QToolButton *m_searchButton = nullptr;
    QString m_searchStyle;
    QString m_searchFocusedStyle;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QAction *m_restoreAction = nullptr;
    QAction *m_quitAction = nullptr;
    QMenu *m_trayMenu = nullptr;
    QPointer<QMenu> m_openMenu;
    QList<QShortcut *> m_shortcuts;
    QPointer<QProgressDialog> m_progress;
    QTimer *m_autoSaveTimer = nullptr;

    bool m_canMoveWindow = false;
    QPoint m_pressPosition;
    int m_noteListWidth = 200;
    int m_layoutMargin = 10;
    int m_shadowWidth = 10;

    QPersistentModelIndex m_currentSelectedNoteProxy;
    QPersistentModelIndex m_selectedNoteBeforeSearchingInSource;
    bool m_isTemp = false;
    bool m_isContentModified = false;
    bool m_isOperationRunning = false;
    QQueue<QString> m_searchQueue;
    bool m_hadSavedGeometry = false;
};
