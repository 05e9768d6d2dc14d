/*
 * Builds the notes window and ties its list, editor, search field, settings and store together.
 * The constructor runs the setup steps in a fixed order, since later ones use objects made by
 * earlier ones, and loading of the notes follows from a timer. The window may stand alone or sit
 * inside another window; hostWindow() finds the one that is moved, hidden, closed and measured.
 * Both ways of closing lead to storeOnClose(), which saves the pending edit and the layout. The
 * rest handles hover looks, dragging by the background and painting the shadow.
 */
#include "desktop/notes/notewidget.h"

#include "desktop/notes/dbmanager.h"
#include "desktop/notes/notemodel.h"
#include "desktop/notes/noteresources.h"
#include "desktop/notes/notesettings.h"
#include "desktop/notes/noteview.h"
#include "desktop/notes/notewidgetdelegate.h"
#include "platform/logcategories.h"
#include "ui_notewidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace {
const char *const kNoteButtonStyle = "QPushButton {   border: none;   padding: 0px; }";
const char *const kNoteSearchStyle =
    "QLineEdit{   padding-right: %1px;   padding-left: 21px;  padding-right: 19px;  border: 1px solid %2;  "
    "border-radius: 3px;  background: rgb(255, 255, 255);  selection-background-color: rgb(61, 155, 218);} "
    "QToolButton {   border: none;   padding: 0px;}";
const char *const kNoteEditorStyle =
    "QTextEdit {background-image: url(:images/textEdit_background_pattern.png); padding-left: %1px; "
    "padding-right: %2px; padding-bottom:2px;} QScrollBar::handle:vertical:hover { background: rgb(170, 170, "
    "171); } QScrollBar::handle:vertical:pressed { background: rgb(149, 149, 149); } "
    "QScrollBar::handle:vertical { border-radius: 4px; background: rgb(188, 188, 188); min-height: 20px; }  "
    "QScrollBar::vertical {border-radius: 4px; width: 8px; color: rgba(255, 255, 255,0);} QScrollBar "
    "{margin: "
    "0; background: transparent;} QScrollBar:hover { background-color: rgb(217, 217, 217);}"
    "QScrollBar::add-line:vertical { width:0px; height: 0px; subcontrol-position: bottom; subcontrol-origin: "
    "margin; }  QScrollBar::sub-line:vertical { width:0px; height: 0px; subcontrol-position: top; "
    "subcontrol-origin: margin; }";

// The 101 stops of the shadow's gradients: rgb(168, 168, 168) fading from
// alpha 70 at the band's inner edge to 3 at its outer edge.
QGradientStops noteShadowStops()
{
    QGradientStops stops;
    for (int i = 0; i <= 100; ++i) {
        // Halfway out, t is 0.5 and exp(-3.025 * 0.25) is about 0.469, so the alpha is int(32.86)
        // = 32.
        const double t = i / 100.0;
        stops.append({t, QColor(168, 168, 168, int(70 * std::exp(-3.025 * t * t)))});
    }
    return stops;
}
} // namespace

NoteWidget::NoteWidget(QWidget *parent) : QWidget(parent), m_ui(new Ui::NoteWidget)
{
    registerNotesResources();
    m_ui->setupUi(this);
    setupWindow();
    setupTray();
    setupShortcuts();
    setupSearchField();
    setupEditor();
    // Must come before the next three steps: the saved state is read from the settings opened
    // here, and the connections need the store object.
    setupSettingsAndStore();
    setupModelAndView();
    restoreSavedState();
    setupConnections();
    // Loading starts from the event loop, after the constructor has returned and the window has
    // had a chance to appear.
    QTimer::singleShot(200, this, &NoteWidget::InitData);
}

NoteWidget::~NoteWidget()
{
    // Frees only the struct of widget pointers; the widgets themselves are children of this window
    // and go with the QWidget base.
    delete m_ui;
}

void NoteWidget::setupWindow()
{
    setWindowFlag(Qt::CustomizeWindowHint, true);
    setMouseTracking(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(248, 248, 248));
    setPalette(pal);
    setAutoFillBackground(true);

    m_ui->newNoteButton->setToolTip(tr("Create New Note"));
    m_ui->trashButton->setToolTip(tr("Delete Selected Note"));
    m_ui->dotsButton->setToolTip(tr("Open Menu"));

    m_ui->lineEdit->setFont(QFont(QStringLiteral("Roboto"), 10));
    QFont dateFont(QStringLiteral("Roboto"), 10);
    dateFont.setBold(true);
    m_ui->editorDateLabel->setFont(dateFont);

    for (QPushButton *button : {m_ui->newNoteButton, m_ui->trashButton, m_ui->dotsButton}) {
        button->setStyleSheet(QString::fromLatin1(kNoteButtonStyle));
        // The filter lets filterFocusAndHover() swap the icon as the mouse enters and leaves.
        button->installEventFilter(this);
    }
    m_ui->frame->installEventFilter(this);
    // Dragging the handle can't hide either pane. Code that needs a list width of 0 lifts this for
    // pane 0 and sets it again afterwards.
    m_ui->splitter->setCollapsible(0, false);
    m_ui->splitter->setCollapsible(1, false);
    m_ui->line->setStyleSheet(QStringLiteral("border: 1px solid rgb(221, 221, 221)"));
    m_ui->frameRight->setStyleSheet(QStringLiteral(
        "QFrame{   background-image: url(:images/textEdit_background_pattern.png);   border: none;}"));
}

void NoteWidget::setupTray()
{
    // Both actions are made even where no tray exists, because setWindowShown() changes the text
    // of m_restoreAction without checking it.
    m_restoreAction = new QAction(tr("&Hide Notes"), this);
    m_quitAction = new QAction(tr("&Quit"), this);
    connect(m_restoreAction, &QAction::triggered, this, &NoteWidget::setWindowShown);
    connect(m_quitAction, &QAction::triggered, this, &NoteWidget::QuitApplication);
    // Only where the platform shows a tray; elsewhere the window has none.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_trayMenu = new QMenu(this);
    m_trayMenu->addAction(m_restoreAction);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_quitAction);
    m_trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":images/notes_system_tray_icon.png")), this);
    m_trayIcon->setContextMenu(m_trayMenu);
    m_trayIcon->show();
}

void NoteWidget::setupShortcuts()
{
    // The untyped slot parameter takes member functions and lambdas alike. Each shortcut is kept
    // in m_shortcuts so that showEvent() can change its context later.
    const auto add = [this](const QKeySequence &keys, auto slot) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
        m_shortcuts.append(shortcut);
    };
    add(QKeySequence(Qt::CTRL + Qt::Key_N), &NoteWidget::onNewNoteButtonClicked);
    add(QKeySequence(Qt::CTRL + Qt::Key_Delete), &NoteWidget::deleteSelectedNote);
    add(QKeySequence(Qt::CTRL + Qt::Key_F), [this] { m_ui->lineEdit->setFocus(); });
    add(QKeySequence(Qt::CTRL + Qt::Key_E), [this] { m_ui->lineEdit->clear(); });
    add(QKeySequence(Qt::CTRL + Qt::Key_L), &NoteWidget::setFocusOnCurrentNote);
    add(QKeySequence(Qt::CTRL + Qt::Key_Down), &NoteWidget::selectNoteDown);
    add(QKeySequence(Qt::Key_Down), &NoteWidget::selectNoteDown);
    add(QKeySequence(Qt::CTRL + Qt::Key_Up), &NoteWidget::selectNoteUp);
    add(QKeySequence(Qt::Key_Up), &NoteWidget::selectNoteUp);
    // Qt reports the keypad key as Key_Enter and the main one as Key_Return, so each binding is
    // made twice.
    add(QKeySequence(Qt::CTRL + Qt::Key_Enter), &NoteWidget::setFocusOnText);
    add(QKeySequence(Qt::CTRL + Qt::Key_Return), &NoteWidget::setFocusOnText);
    add(QKeySequence(Qt::Key_Enter), &NoteWidget::setFocusOnText);
    add(QKeySequence(Qt::Key_Return), &NoteWidget::setFocusOnText);
    add(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_F), &NoteWidget::fullscreenWindow);
    add(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_L), &NoteWidget::maximizeWindow);
    add(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_M), &NoteWidget::minimizeWindow);
    add(QKeySequence(Qt::CTRL + Qt::Key_Q), &NoteWidget::QuitApplication);
}

void NoteWidget::setupSearchField()
{
    QLineEdit *field = m_ui->lineEdit;
    m_clearButton = new QToolButton(field);
    m_clearButton->setIcon(QIcon(QStringLiteral(":images/closeButton.png")));
    m_clearButton->setIconSize(QSize(15, 15));
    m_clearButton->setCursor(Qt::ArrowCursor);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    m_clearButton->hide();

    m_searchButton = new QToolButton(field);
    m_searchButton->setIcon(QIcon(QStringLiteral(":images/magnifyingGlass.png")));
    m_searchButton->setIconSize(QSize(24, 25));
    m_searchButton->setCursor(Qt::ArrowCursor);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));

    // In a right-to-left box the first widget added stands at the right: the clear button ends up
    // at the right edge, the stretch in the middle and the search button at the left.
    auto *layout = new QBoxLayout(QBoxLayout::RightToLeft, field);
    layout->setContentsMargins(0, 0, 3, 0);
    layout->addWidget(m_clearButton);
    layout->addStretch();
    layout->addWidget(m_searchButton);

    const int frameWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 1;
    // Each arg() call fills the lowest numbered marker left, so the padding must come first and
    // the border colour second. Both variants are built once here and swapped on focus changes.
    m_searchStyle =
        QString::fromLatin1(kNoteSearchStyle).arg(frameWidth).arg(QStringLiteral("rgb(205, 205, 205)"));
    m_searchFocusedStyle =
        QString::fromLatin1(kNoteSearchStyle).arg(frameWidth).arg(QStringLiteral("rgb(61, 155, 218)"));
    field->setStyleSheet(m_searchStyle);
    field->installEventFilter(this);
}

void NoteWidget::setupEditor()
{
    QTextEdit *editor = m_ui->textEdit;
    editor->setStyleSheet(QString::fromLatin1(kNoteEditorStyle).arg(27).arg(27));
    editor->setFont(QFont(QStringLiteral("Arimo"), 11));
    // Pasted or dropped text loses its formatting, so the notes hold plain text.
    editor->setAcceptRichText(false);
    editor->installEventFilter(this);
    editor->verticalScrollBar()->installEventFilter(this);
}

void NoteWidget::setupSettingsAndStore()
{
    m_settings = NoteSettings::open(this);
    QByteArray geometry;
    // Noted before the defaults are written below; afterwards the key would no longer tell a first
    // start from a later one.
    m_hadSavedGeometry = m_settings->contains(QStringLiteral("windowGeometry"));
    if (!m_hadSavedGeometry) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QRect desktop = screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
        const int cx = (desktop.left() + desktop.right()) / 2;
        const int cy = (desktop.top() + desktop.bottom()) / 2;
        // Centres a 733 by 336 window on the whole desktop. On a single 1920 by 1080 screen,
        // right() is 1919 and bottom() is 1079, so the centre is (959, 539) and the top left
        // corner (593, 371).
        const QRect rect(cx - 366, cy - 168, 733, 336);
        QWidget *host = hostWindow();
        if (host == this) {
            setGeometry(rect);
        } else {
            // Inside a holder only the size is set, since coordinates here would be relative to
            // the parent rather than the desktop.
            resize(rect.size());
        }
        geometry = host->saveGeometry();
    }
    QByteArray splitterState;
    if (!m_settings->contains(QStringLiteral("splitterSizes"))) {
        const int minimum = m_ui->frameLeft->minimumWidth();
        // A left pane without a minimum width falls back to the width in m_noteListWidth; the
        // editor gets what remains.
        const int w = minimum == 0 ? m_noteListWidth : minimum;
        m_ui->splitter->setSizes({w, m_ui->splitter->width() - w});
        m_noteListWidth = w;
        splitterState = m_ui->splitter->saveState();
    }
    // On a first start the two byte arrays hold the layout just set; where a key was already
    // present its array is still empty.
    NoteSettings::writeDefaults(*m_settings, QCoreApplication::applicationVersion(), geometry, splitterState);

    const QString folder = NoteSettings::folder(*m_settings);
    // mkpath() also creates missing parent folders. A failure is only logged, and the setup goes
    // on.
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        qCCritical(lcDesktop, "ERROR: Can't create settings folder : %s",
                   qPrintable(QDir(folder).absolutePath()));
    const QString path = NoteSettings::databasePath(*m_settings);
    bool create = false;
    // SQLite accepts an empty file as a new database, so creating one is enough here. Only then is
    // the store told to create its schema; an existing file is opened as it is. If the file can't
    // be created, the store object is still made, with create false.
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.close();
            create = true;
        } else {
            qCCritical(lcDesktop, "ERROR : Can't create database file");
        }
    }
    m_dbManager = new DBManager(this, path, create);
}

void NoteWidget::setupModelAndView()
{
    m_noteModel = new NoteModel(this);
    m_proxyModel = new QSortFilterProxyModel(this);
    m_proxyModel->setSourceModel(m_noteModel);
    m_proxyModel->setFilterKeyColumn(0);
    // Filtering on the content role makes a search look through the note's text, and not just what
    // the row displays.
    m_proxyModel->setFilterRole(NoteModel::ContentRole);
    m_proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // The view doesn't take ownership of a delegate, so the delegate is given the view as its
    // parent to be deleted with it.
    m_ui->listView->setItemDelegate(new NoteWidgetDelegate(m_ui->listView));
    m_ui->listView->setModel(m_proxyModel);
}

void NoteWidget::restoreSavedState()
{
    // A geometry saved by an earlier close (the default one was just set).
    if (m_hadSavedGeometry) {
        const QByteArray geometry = m_settings->value(QStringLiteral("windowGeometry")).toByteArray();
        QWidget *host = hostWindow();
        if (host == this) {
            restoreGeometry(geometry);
        } else {
            // The holding window places itself; it takes the saved size.
            QWidget probe;
            if (probe.restoreGeometry(geometry))
                resize(probe.size());
        }
    }
    // Pane 0 may collapse during the restore, so a list that was hidden at the last close, with
    // width 0, comes back hidden. The lock is set again once the sizes are read.
    m_ui->splitter->setCollapsible(0, true);
    if (m_settings->contains(QStringLiteral("splitterSizes")))
        m_ui->splitter->restoreState(m_settings->value(QStringLiteral("splitterSizes")).toByteArray());
    m_noteListWidth = m_ui->splitter->sizes().value(0, m_noteListWidth);
    m_ui->splitter->setCollapsible(0, false);
}

void NoteWidget::setupConnections()
{
    // For the three buttons, pressed only changes the icon, while the action waits for clicked, so
    // releasing the mouse outside the button cancels it.
    connect(m_ui->newNoteButton, &QPushButton::pressed, this, &NoteWidget::onNewNoteButtonPressed);
    connect(m_ui->newNoteButton, &QPushButton::clicked, this, &NoteWidget::onNewNoteButtonClicked);
    connect(m_ui->trashButton, &QPushButton::pressed, this, &NoteWidget::onTrashButtonPressed);
    connect(m_ui->trashButton, &QPushButton::clicked, this, &NoteWidget::onTrashButtonClicked);
    connect(m_ui->dotsButton, &QPushButton::pressed, this, &NoteWidget::onDotsButtonPressed);
    connect(m_ui->dotsButton, &QPushButton::clicked, this, &NoteWidget::onDotsButtonClicked);
    connect(m_clearButton, &QToolButton::clicked, this, &NoteWidget::onClearButtonClicked);
    connect(m_ui->textEdit, &QTextEdit::textChanged, this, &NoteWidget::onTextEditTextChanged);
    connect(m_ui->lineEdit, &QLineEdit::textChanged, this, &NoteWidget::onLineEditTextChanged);
    connect(m_ui->listView, &NoteView::pressed, this, &NoteWidget::onNotePressed);
    connect(m_ui->listView, &NoteView::viewportPressed, this, &NoteWidget::onViewportPressed);
    connect(m_noteModel, &NoteModel::rowsAboutToBeMoved, m_ui->listView, &NoteView::rowsAboutToBeMoved);
    connect(m_noteModel, &NoteModel::rowsMoved, m_ui->listView, &NoteView::rowsMoved);
    connect(m_noteModel, &NoteModel::rowsRemoved, this, [this] { m_ui->trashButton->setEnabled(true); });
    m_autoSaveTimer = new QTimer(this);
    // The timer fires once per start, so each save has to be asked for by starting it again.
    m_autoSaveTimer->setSingleShot(true);
    connect(m_autoSaveTimer, &QTimer::timeout, this, &NoteWidget::onAutosaveTimeout);
    // Store jobs report on the store thread; the window takes them here.
    connect(m_dbManager, &DBManager::importNotesDone, this, &NoteWidget::onImportDone, Qt::QueuedConnection);
    connect(m_dbManager, &DBManager::restoreNotesDone, this, &NoteWidget::onRestoreDone,
            Qt::QueuedConnection);
    connect(m_dbManager, &DBManager::migrateOldFilesDone, this, &NoteWidget::onMigrateDone,
            Qt::QueuedConnection);
}

void NoteWidget::InitData()
{
    const QString folder = NoteSettings::folder(*m_settings);
    // Either of the two old files is enough to take the migration path, and then the list is not
    // filled here.
    if (QFile::exists(folder + QStringLiteral("/Notes.ini")) ||
        QFile::exists(folder + QStringLiteral("/Trash.ini"))) {
        migrateOldFiles();
        return;
    }
    // The order matters: the list is read first, so that the check for at least one note sees the
    // stored ones, and only then is there a top note to select.
    fillListFromStore();
    ensureOneNote();
    selectTopNote();
}

QWidget *NoteWidget::hostWindow() const
{
    // Walks up from this widget to the nearest top-level window or MDI subwindow. A notes window
    // that stands alone is itself a window, so the first step returns it; callers compare the
    // result with this to tell the two cases apart.
    for (QWidget *w = const_cast<NoteWidget *>(this); w; w = w->parentWidget()) {
        if (w->isWindow() || qobject_cast<QMdiSubWindow *>(w))
            return w;
    }
    return const_cast<NoteWidget *>(this);
}

QProgressDialog *NoteWidget::progressDialog() const
{
    return m_progress;
}

NoteModel *NoteWidget::noteModel() const
{
    return m_noteModel;
}

QSortFilterProxyModel *NoteWidget::proxyModel() const
{
    return m_proxyModel;
}

DBManager *NoteWidget::store() const
{
    return m_dbManager;
}

QSettings *NoteWidget::settings() const
{
    return m_settings;
}

QModelIndex NoteWidget::currentIndex() const
{
    return m_currentSelectedNoteProxy;
}

bool NoteWidget::isTemporaryNote() const
{
    return m_isTemp;
}

QMenu *NoteWidget::openMenu() const
{
    return m_openMenu;
}

void NoteWidget::setRegularIcons()
{
    m_ui->newNoteButton->setIcon(QIcon(QStringLiteral(":/images/newNote_Regular.png")));
    m_ui->trashButton->setIcon(QIcon(QStringLiteral(":/images/trashCan_Regular.png")));
    m_ui->dotsButton->setIcon(QIcon(QStringLiteral(":/images/3dots_Regular.png")));
}

void NoteWidget::onNewNoteButtonPressed()
{
    m_ui->newNoteButton->setIcon(QIcon(QStringLiteral(":/images/newNote_Pressed.png")));
}

void NoteWidget::onTrashButtonPressed()
{
    m_ui->trashButton->setIcon(QIcon(QStringLiteral(":/images/trashCan_Pressed.png")));
}

void NoteWidget::onDotsButtonPressed()
{
    m_ui->dotsButton->setIcon(QIcon(QStringLiteral(":/images/3dots_Pressed.png")));
}

void NoteWidget::onDotsButtonClicked()
{
    m_ui->dotsButton->setIcon(QIcon(QStringLiteral(":/images/3dots_Regular.png")));
    const QFont menuFont(QStringLiteral("Roboto"), 10);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("noteMenu"));
    menu.setStyleSheet(QStringLiteral("QMenu {   border: 1px solid #C7C7C7;   }QMenu::item:selected { }"));
    menu.setFont(menuFont);
    menu.setToolTipsVisible(true);
    QMenu *viewMenu = menu.addMenu(tr("View"));
    QMenu *backupMenu = menu.addMenu(tr("Import/Export Notes"));
    for (QMenu *sub : {viewMenu, backupMenu}) {
        sub->setFont(menuFont);
        sub->setToolTipsVisible(true);
    }
    menu.addSeparator();
    // A list width of 0 means the list is hidden, so the menu offers the opposite action.
    if (m_ui->splitter->sizes().value(0) != 0)
        viewMenu->addAction(tr("Hide notes list"), this, &NoteWidget::collapseNoteList);
    else
        viewMenu->addAction(tr("Show notes list"), this, &NoteWidget::expandNoteList);
    QAction *exportAction = backupMenu->addAction(tr("Export"), this, &NoteWidget::exportNotesFile);
    exportAction->setToolTip(tr("Save notes to a file"));
    // Counted on the source model, so a search that hides every row doesn't disable the export.
    exportAction->setEnabled(m_noteModel->rowCount() > 0);
    backupMenu->addAction(tr("Import"), this, &NoteWidget::importNotesFile)
        ->setToolTip(tr("Add notes from a file"));
    backupMenu->addAction(tr("Restore"), this, &NoteWidget::restoreNotesFile)
        ->setToolTip(tr("Replace all notes with notes from a file"));
    // The menu lives on the stack and exec() blocks in its own event loop, so the pointer refers
    // to a live menu only until exec() returns and this method ends.
    m_openMenu = &menu;
    menu.exec(m_ui->dotsButton->mapToGlobal(QPoint(0, m_ui->dotsButton->height())));
}

void NoteWidget::fullscreenWindow() {}

void NoteWidget::maximizeWindow() {}

void NoteWidget::minimizeWindow() {}

void NoteWidget::QuitApplication()
{
    // Closing the holder also stores the state, because eventFilter() sees its Close event;
    // closing this window does so through closeEvent().
    QWidget *host = hostWindow();
    if (host == this)
        close();
    else
        host->close();
}

void NoteWidget::collapseNoteList()
{
    // Without this the splitter would hold the pane at its minimum width instead of taking 0. The
    // old width is kept first: sizes of 220 and 508 leave 220 in m_noteListWidth for
    // expandNoteList().
    m_ui->splitter->setCollapsible(0, true);
    QList<int> sizes = m_ui->splitter->sizes();
    m_noteListWidth = sizes.value(0);
    sizes[0] = 0;
    m_ui->splitter->setSizes(sizes);
    m_ui->splitter->setCollapsible(0, false);
}

void NoteWidget::expandNoteList()
{
    // The remembered width is 0 when the list was already hidden at the last start, so the pane's
    // minimum width serves as the floor.
    const int w = std::max(m_noteListWidth, m_ui->frameLeft->minimumWidth());
    m_ui->splitter->setSizes({w, m_ui->splitter->width() - w});
}

void NoteWidget::resizeEvent(QResizeEvent *event)
{
    // A visible list keeps its width and the editor takes up the change: with a list of 220, a
    // splitter grown to 900 gives the editor 680. A hidden list is left hidden.
    if (m_ui->splitter->sizes().value(0) != 0)
        m_ui->splitter->setSizes({m_noteListWidth, m_ui->splitter->width() - m_noteListWidth});
    QWidget::resizeEvent(event);
}

void NoteWidget::setWindowShown()
{
    QWidget *host = hostWindow();
    // The last test covers a window that is visible while another program is in front: it is
    // brought forward rather than hidden.
    if (host->isHidden() || host->isMinimized() || !QApplication::activeWindow()) {
        host->showNormal();
        QCoreApplication::processEvents();
        // Clears the minimised state before the window is made active. The event rounds between
        // the steps let each change be handled before the next one is asked for.
        host->setWindowState(Qt::WindowNoState);
        QCoreApplication::processEvents();
        host->setWindowState(Qt::WindowActive);
        QCoreApplication::processEvents();
        host->activateWindow();
        QCoreApplication::processEvents();
        m_restoreAction->setText(tr("&Hide Notes"));
    } else {
        m_restoreAction->setText(tr("&Show Notes"));
        host->hide();
    }
}

void NoteWidget::storeOnClose()
{
    QWidget *host = hostWindow();
    // The active bit is masked out, since a maximised window that is also active would otherwise
    // not equal WindowMaximized. In those two states the geometry isn't saved, so the last one
    // stored stays.
    const Qt::WindowStates state = host->windowState() & ~Qt::WindowActive;
    if (state != Qt::WindowMaximized && state != Qt::WindowFullScreen)
        m_settings->setValue(QStringLiteral("windowGeometry"), host->saveGeometry());
    // A temporary note is not written. The timer is stopped first, so the same edit isn't saved a
    // second time by the autosave.
    if (isValidIndex(m_currentSelectedNoteProxy) && m_isContentModified && !m_isTemp) {
        m_autoSaveTimer->stop();
        saveNoteToDB(m_currentSelectedNoteProxy);
    }
    m_settings->setValue(QStringLiteral("dontShowUpdateWindow"), false);
    m_settings->setValue(QStringLiteral("splitterSizes"), m_ui->splitter->saveState());
    // Writes the settings out now instead of leaving it to a later event loop pass, which may not
    // come during shutdown.
    m_settings->sync();
}

void NoteWidget::closeEvent(QCloseEvent *event)
{
    storeOnClose();
    QWidget::closeEvent(event);
}

void NoteWidget::showEvent(QShowEvent *event)
{
    // A holding window's close is this window's close.
    QWidget *host = hostWindow();
    if (host != this)
        host->installEventFilter(this);
    // Inside a window of the desktop area the top-level window holds other
    // windows too: the keys act only while the focus is in this one.
    const Qt::ShortcutContext context =
        host->isWindow() ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut;
    for (QShortcut *shortcut : qAsConst(m_shortcuts))
        shortcut->setContext(context);
    QWidget::showEvent(event);
}

void NoteWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange) {
        if (!isActiveWindow()) {
            // Ends a drag when the window loses activation, as the release event may then go
            // elsewhere.
            m_canMoveWindow = false;
            QApplication::restoreOverrideCursor();
        }
        // Hover events are ignored while the application has no active window, so a hovered icon
        // could otherwise stay behind.
        setRegularIcons();
    }
    QWidget::changeEvent(event);
}

bool NoteWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The holder is checked first and separately, as only its Close event matters. When the window
    // stands alone this branch is skipped and closeEvent() does the storing.
    if (watched == hostWindow() && watched != this) {
        if (event->type() == QEvent::Close)
            storeOnClose();
        return QWidget::eventFilter(watched, event);
    }
    // The helpers' results only say whether they dealt with the event; what is returned comes from
    // the base class, which lets it go on to the watched object.
    if (filterEditorEvents(watched, event))
        return QWidget::eventFilter(watched, event);
    filterFocusAndHover(watched, event);
    return QWidget::eventFilter(watched, event);
}

bool NoteWidget::filterFocusAndHover(QObject *watched, QEvent *event)
{
    if (watched == m_ui->lineEdit) {
        // Only the border colour differs between the two styles, blue with focus and grey without.
        if (event->type() == QEvent::FocusIn)
            m_ui->lineEdit->setStyleSheet(m_searchFocusedStyle);
        else if (event->type() == QEvent::FocusOut)
            m_ui->lineEdit->setStyleSheet(m_searchStyle);
        return true;
    }
    struct Looks
    {
        QPushButton *button;
        const char *hovered;
        const char *regular;
    };
    const Looks looks[] = {
        {m_ui->newNoteButton, ":/images/newNote_Hovered.png", ":/images/newNote_Regular.png"},
        {m_ui->trashButton, ":/images/trashCan_Hovered.png", ":/images/trashCan_Regular.png"},
        {m_ui->dotsButton, ":/images/3dots_Hovered.png", ":/images/3dots_Regular.png"},
    };
    for (const Looks &look : looks) {
        // While no window of the application is active the button is passed over, so no hover look
        // is applied in the background.
        if (watched != look.button || !QApplication::activeWindow())
            continue;
        if (event->type() == QEvent::Enter) {
            setCursor(Qt::PointingHandCursor);
            look.button->setIcon(QIcon(QString::fromLatin1(look.hovered)));
        } else if (event->type() == QEvent::Leave) {
            unsetCursor();
            look.button->setIcon(QIcon(QString::fromLatin1(look.regular)));
        }
        return true;
    }
    return false;
}

void NoteWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->pos();
    // A border of 5 pixels doesn't start a drag: with a width of 733, x must lie from 6 to 727.
    if (event->button() == Qt::LeftButton && p.x() > 5 && p.x() < width() - 5 && p.y() > 5 &&
        p.y() < height() - 5) {
        m_canMoveWindow = true;
        // Kept relative to the window that moves (this or its holder).
        QWidget *host = hostWindow();
        // The offset from the frame's corner to the cursor. With the frame at (100, 80), a press
        // at (150, 100) keeps (50, 20). A holder that is not a window has its frame in parent
        // coordinates, so the parent's global origin is subtracted too.
        m_pressPosition = event->globalPos() - host->frameGeometry().topLeft() -
                          (host->isWindow() ? QPoint() : host->parentWidget()->mapToGlobal(QPoint()));
    }
    event->accept();
}

void NoteWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking is on, so moves also arrive with no button held; only a drag begun by
    // mousePressEvent() gets past here.
    if (!m_canMoveWindow)
        return;
    setCursor(Qt::ClosedHandCursor);
    QWidget *host = hostWindow();
    // Continuing the example in mousePressEvent(), a cursor at (170, 130) less (50, 20) puts the
    // corner at (120, 110). For a holder inside a parent, move() expects parent coordinates, hence
    // the mapping below.
    QPoint target = event->globalPos() - m_pressPosition;
    if (!host->isWindow())
        target = host->parentWidget()->mapFromGlobal(target);
    host->move(target);
}

void NoteWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_canMoveWindow = false;
    unsetCursor();
    event->accept();
}

void NoteWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base handler would call mousePressEvent() and so begin a drag on the second click;
    // accepting also keeps the event from the parent.
    event->accept();
}

void NoteWidget::leaveEvent(QEvent *event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

void NoteWidget::paintEvent(QPaintEvent *event)
{
    // Computed on the first paint and shared by all later ones, as the stops depend on neither
    // size nor state.
    static const QGradientStops stops = noteShadowStops();
    const int s = m_shadowWidth;
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Each gradient runs from the band's inner edge outwards, so stop 0, the darkest, lies next to
    // the content. A QRect made from two points includes both, so one ending at x = w reaches a
    // pixel past the widget; the intersection cuts that off.
    const auto side = [&](const QRect &rect, QPointF from, QPointF to) {
        QLinearGradient gradient(from, to);
        gradient.setStops(stops);
        painter.fillRect(rect.intersected(this->rect()), gradient);
    };
    side(QRect(QPoint(0, s + 1), QPoint(s, h - s - 1)), {double(s), 0}, {0, 0});
    side(QRect(QPoint(w - s, s + 1), QPoint(w, h - s - 1)), {double(w - s), 0}, {double(w), 0});
    side(QRect(QPoint(s + 1, 0), QPoint(w - s - 1, s)), {0, double(s)}, {0, 0});
    side(QRect(QPoint(s + 1, h - s), QPoint(w - s - 1, h)), {0, double(h - s)}, {0, double(h)});
    // The circle is centred on the corner's inner point with the band's width as radius, so it
    // meets both neighbouring sides at equal shades. Pixels farther out than the radius keep the
    // last, faintest stop.
    const auto corner = [&](const QRect &rect, QPointF centre) {
        QRadialGradient gradient(centre, s, centre);
        gradient.setStops(stops);
        painter.fillRect(rect.intersected(this->rect()), gradient);
    };
    corner(QRect(QPoint(0, 0), QPoint(s, s)), {double(s), double(s)});
    corner(QRect(QPoint(w - s, 0), QPoint(w, s)), {double(w - s), double(s)});
    corner(QRect(QPoint(0, h - s), QPoint(s, h)), {double(s), double(h - s)});
    corner(QRect(QPoint(w - s, h - s), QPoint(w, h)), {double(w - s), double(h - s)});
    // Ended explicitly, so this painter no longer holds the widget when the base handler runs.
    painter.end();
    QWidget::paintEvent(event);
}
