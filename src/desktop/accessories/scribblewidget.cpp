/*
 * Wraps a drawing canvas in menus and guards its unsaved changes. Menu actions lead to slots that
 * ask through Prompt and pass the result to the canvas. The steps that could lose a drawing by
 * opening another file or closing go through askToSaveChanges, whose false result stops them.
 * Because a close event goes to the window being closed and not to its children, the widget also
 * filters the events of its ancestors and renews that list when its own parent changes.
 */
#include "scribblewidget.h"

#include "core/prompt.h"
#include "scribblearea.h"

#include <QCloseEvent>
#include <QDir>
#include <QImageWriter>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
QString scribbleDocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
} // namespace

ScribbleWidget::ScribbleWidget(QWidget *parent) : QWidget(parent)
{
    m_scribbleArea = new ScribbleArea(this);
    m_scribbleArea->setObjectName(QStringLiteral("scribbleArea"));
    m_menuBar = new QMenuBar(this);
    m_menuBar->setMaximumHeight(30);

    // Needs the canvas, because Clear Screen connects straight to it, and must come before
    // createMenus, which adds the actions made here.
    createActions();
    createMenus();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_menuBar);
    layout->addWidget(m_scribbleArea);

    setWindowTitle(tr("Scribble"));
    setMinimumSize(500, 500);
    // A parent given to the constructor is set while the base class is built, before this class's
    // event() can see it, so the first watch starts here.
    watchAncestors();
}

void ScribbleWidget::closeEvent(QCloseEvent *event)
{
    if (askToSaveChanges())
        event->accept();
    else
        event->ignore();
}

bool ScribbleWidget::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchAncestors();
    return QWidget::event(event);
}

bool ScribbleWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Ignoring the event refuses the close, and returning true keeps it from reaching the
    // ancestor's own closeEvent. With a true answer the event passes on as usual.
    if (event->type() == QEvent::Close) {
        for (const QPointer<QWidget> &ancestor : qAsConst(m_watchedAncestors)) {
            if (ancestor == watched && !askToSaveChanges()) {
                event->ignore();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The holders of the pad are watched for their close: the windows a user or
// the window manager closes are ancestors, never the pad itself.
void ScribbleWidget::watchAncestors()
{
    // Old filters go first, so that a former holder no longer triggers the question. An entry is
    // null when its ancestor has been destroyed.
    for (const QPointer<QWidget> &ancestor : qAsConst(m_watchedAncestors)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    m_watchedAncestors.clear();
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watchedAncestors.append(ancestor);
        // The nearest window ends the walk, so a parent window behind a dialog that holds the pad
        // is not watched.
        if (ancestor->isWindow())
            break;
    }
}

void ScribbleWidget::open()
{
    // Asked before the file dialog: Cancel, or a save that did not succeed, keeps the current
    // drawing and opens nothing.
    if (!askToSaveChanges())
        return;
    const QString fileName =
        Prompt::instance()->openFileName(this, tr("Open File"), scribbleDocumentsFolder(), QString());
    if (fileName.isEmpty())
        return;
    QString error;
    if (!m_scribbleArea->loadImageFile(fileName, &error))
        Prompt::instance()->message(this, Prompt::Icon::Warning, tr("Scribble"),
                                    tr("Cannot open %1:\n%2").arg(QDir::toNativeSeparators(fileName), error));
}

void ScribbleWidget::save()
{
    // The format travels as the data of the triggering action; a call that comes from no action
    // has no format and does nothing.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    saveFile(action->data().toByteArray());
}

void ScribbleWidget::penColor()
{
    const QColor newColor = Prompt::instance()->color(this, tr("Pen Color"), m_scribbleArea->penColor());
    // An invalid colour means that none was chosen, and the pen stays as it is.
    if (newColor.isValid())
        m_scribbleArea->setPenColor(newColor);
}

void ScribbleWidget::penWidth()
{
    bool accepted = false;
    const int newWidth =
        Prompt::instance()->integer(this, tr("Scribble"), tr("Select pen width:"), m_scribbleArea->penWidth(),
                                    minimumPenWidth, maximumPenWidth, 1, &accepted);
    // The limits are checked again here, so the canvas keeps its width if the prompt returns a
    // number outside them.
    if (accepted && newWidth >= minimumPenWidth && newWidth <= maximumPenWidth)
        m_scribbleArea->setPenWidth(newWidth);
}

void ScribbleWidget::createActions()
{
    m_openAct = new QAction(tr("&Open..."), this);
    m_openAct->setShortcuts(QKeySequence::Open);
    connect(m_openAct, &QAction::triggered, this, &ScribbleWidget::open);

    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    for (const QByteArray &format : formats) {
        const QString text = tr("%1...").arg(QString::fromLatin1(format).toUpper());
        auto *action = new QAction(text, this);
        // The writer's own format name is kept as data, since the label is changed for display:
        // "png" shows as "PNG...".
        action->setData(format);
        connect(action, &QAction::triggered, this, &ScribbleWidget::save);
        m_saveAsActions.append(action);
    }

    m_penColorAct = new QAction(tr("&Pen Color..."), this);
    connect(m_penColorAct, &QAction::triggered, this, &ScribbleWidget::penColor);
    m_penWidthAct = new QAction(tr("Pen &Width..."), this);
    connect(m_penWidthAct, &QAction::triggered, this, &ScribbleWidget::penWidth);
    m_clearScreenAct = new QAction(tr("&Clear Screen"), this);
    m_clearScreenAct->setShortcut(tr("Ctrl+L"));
    connect(m_clearScreenAct, &QAction::triggered, m_scribbleArea, &ScribbleArea::clearImage);
}

void ScribbleWidget::createMenus()
{
    m_saveAsMenu = new QMenu(tr("&Save As"), this);
    m_saveAsMenu->addActions(m_saveAsActions);

    m_fileMenu = new QMenu(tr("&File"), this);
    m_fileMenu->addAction(m_openAct);
    m_fileMenu->addMenu(m_saveAsMenu);

    m_optionMenu = new QMenu(tr("&Options"), this);
    m_optionMenu->addAction(m_penColorAct);
    m_optionMenu->addAction(m_penWidthAct);
    m_optionMenu->addSeparator();
    m_optionMenu->addAction(m_clearScreenAct);

    m_menuBar->addMenu(m_fileMenu);
    m_menuBar->addMenu(m_optionMenu);
}

// True means that the caller may go on and lose the canvas content.
bool ScribbleWidget::askToSaveChanges()
{
    if (!m_scribbleArea->isModified())
        return true;
    const Prompt::Button answer = Prompt::instance()->question(
        this, tr("Scribble"), tr("The image has been modified.\nDo you want to save your changes?"),
        Prompt::Save | Prompt::Discard | Prompt::Cancel, Prompt::Save);
    // Saves as PNG whatever format was loaded. The result of the save is the answer, so cancelling
    // the file dialog or failing to write also stops the caller.
    if (answer == Prompt::Save)
        return saveFile("png");
    return answer == Prompt::Discard;
}

bool ScribbleWidget::saveFile(const QByteArray &fileFormat)
{
    const QString format = QString::fromLatin1(fileFormat);
    // For "png" the dialog proposes "untitled.png" in the documents folder, with the filter "PNG
    // Files (*.png);;All Files (*)".
    const QString initialPath = scribbleDocumentsFolder() + QStringLiteral("/untitled.") + format;
    const QString fileName = Prompt::instance()->saveFileName(
        this, tr("Save As"), initialPath, tr("%1 Files (*.%2);;All Files (*)").arg(format.toUpper(), format));
    if (fileName.isEmpty())
        return false;
    QString error;
    // The format is passed explicitly, so it decides the file's content even if the chosen name
    // has another extension.
    if (m_scribbleArea->writeImageFile(fileName, fileFormat.constData(), &error))
        return true;
    Prompt::instance()->message(
        this, Prompt::Icon::Warning, tr("Scribble"),
        tr("Cannot write %1:\n%2\nThe drawing is not saved.").arg(QDir::toNativeSeparators(fileName), error));
    return false;
}
