/*
 * Takes one operator window from request to screen. A request picks a window by kind and uuid,
 * setUuid marks it for rebinding, and loadContent then looks the object up, builds or rebinds the
 * content through the kind's factory row, emits opened and places the content for the current
 * window mode. The uuid and the reload flag carry the state between these steps: a failed lookup
 * clears the uuid, which frees the window for another object. Requests from the content travel the
 * other way, out through signals or back into reloadUuid. Closing hides the frame and keeps the
 * content.
 */
#include "floatingwindow.h"

#include "app/appdata.h"
#include "contentfactory.h"
#include "core/appproperties.h"
#include "desktopresources.h"
#include "findsibling.h"
#include "floatingapp.h"
#include "windowentry.h"
#include "windowkinds.h"
#include "windowmanager.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QStatusBar>

namespace {
// Missing properties mean Desktop, the same default MainBRXWidget uses to lay out its window area.
// The two have to agree, or content would be placed where nothing displays it.
AppProperties::WindowMode windowModeOf(const AppProperties *properties)
{
    return properties ? properties->windowMode() : AppProperties::Desktop;
}
} // namespace

FloatingWindow::FloatingWindow(ClientBRX *client, ShowData *show, AppProperties *appProperties,
                               AppData *appData, WidgetType type, WindowManager *parent)
    : QMdiSubWindow(parent, Qt::WindowCloseButtonHint), m_type(type), m_typeName(widgetTypeName(type)),
      m_client(client), m_appProperties(appProperties), m_appData(appData), m_show(show),
      m_windowManager(parent)
{
    qRegisterMetaType<FloatingWindow::WidgetType>("FloatingWindow::WidgetType");
    // An explicit hide keeps the window from appearing together with its parent, and makes
    // currentEntry report it as closed until the first load.
    hide();
    // Has to come before the icon, whose path resolves only once the resources are registered.
    registerDesktopResources();
    setWindowIcon(QIcon(QStringLiteral(":/images/yelm.png")));
}

FloatingWindow::~FloatingWindow() = default;

QString FloatingWindow::widgetTypeName(WidgetType type)
{
    return WindowKinds::name(type);
}

FloatingWindow::WidgetType FloatingWindow::widgetTypeFromName(const QString &name)
{
    return static_cast<WidgetType>(WindowKinds::fromName(name));
}

// A per-object window already bound to uuid is returned without marking it for a reload; only one
// taken in the second pass goes through setUuid. Example with two builder windows, one bound to A
// and one unbound: asking for A gives the first, asking for B binds the second, and asking for C
// after that gives null.
FloatingWindow *FloatingWindow::findWindow(WidgetType type, const QList<FloatingWindow *> &windows,
                                           const QUuid &uuid)
{
    const bool perObject = WindowKinds::isPerObject(type);
    for (FloatingWindow *window : windows) {
        if (window->m_type != type)
            continue;
        if (!perObject || window->m_uuid == uuid)
            return window;
    }
    if (!perObject)
        return nullptr;
    // A kind with several windows gives up only an unbound one, so an editor in use is not
    // switched to another object. A kind with one window has its first window rebound.
    const bool builders = WindowKinds::windowCount(type) > 1;
    for (FloatingWindow *window : windows) {
        if (window->m_type != type || (builders && !window->m_uuid.isNull()))
            continue;
        window->setUuid(uuid);
        return window;
    }
    return nullptr;
}

bool FloatingWindow::openWindow(WidgetType type, const QList<FloatingWindow *> &windows, const QUuid &uuid)
{
    FloatingWindow *window = findWindow(type, windows, uuid);
    if (!window)
        return true;
    // Read before the load, which may build the content and so change the answer.
    const bool hadContent = window->m_content != nullptr;
    window->loadContent();
    return hadContent;
}

// Top-left corner that centres a window of `size` in `area`; a window larger
// than the area starts at its edge, so its title bar stays reachable.
static QPoint centredOrigin(const QSize &area, const QSize &size, int titleAllowance)
{
    // Example: a 618x418 window in a 1920x1080 area with an allowance of 20 starts at x (1920 -
    // 618) / 2 = 651 and y (1080 - 418 + 20) / 2 = 341. An invalid area gives 0, 0.
    return QPoint(qMax(0, (area.width() - size.width()) / 2),
                  qMax(0, (area.height() - size.height() + titleAllowance) / 2));
}

void FloatingWindow::closeWindowsOfType(WidgetType type, const QList<FloatingWindow *> &windows)
{
    for (FloatingWindow *window : windows)
        if (window->m_type == type)
            window->close();
}

FloatingWindow *FloatingWindow::firstWindowOfType(WidgetType type, const QList<FloatingWindow *> &windows)
{
    for (FloatingWindow *window : windows)
        if (window->m_type == type)
            return window;
    return nullptr;
}

// The flag is set even for an unchanged uuid, so reloading the current object binds it afresh.
void FloatingWindow::setUuid(const QUuid &uuid)
{
    m_uuid = uuid;
    m_reload = true;
}

void FloatingWindow::reloadUuid(const QUuid &uuid)
{
    setUuid(uuid);
    loadContent();
}

// A null uuid, a kind without a lookup and an object that is not found all end with the uuid
// cleared, which makes the window count as unbound in findWindow.
void *FloatingWindow::lookUp()
{
    const ContentFactory::Row *row = ContentFactory::row(m_type);
    void *object = row && row->lookup && !m_uuid.isNull() ? row->lookup(this, m_uuid) : nullptr;
    if (!object)
        m_uuid = QUuid();
    return object;
}

// On failure the previous content stays in place, since it is given up only once its replacement
// exists.
bool FloatingWindow::buildContent(void *object)
{
    const ContentFactory::Row *row = ContentFactory::row(m_type);
    if (!row || !row->build)
        return false;
    QWidget *content = row->build(this, object);
    if (!content)
        return false;
    // Deletion waits for the event loop because the reload may have been requested by the old
    // content itself, whose signal is then still being delivered.
    if (m_content && m_content != content)
        m_content->deleteLater();
    m_content = content;
    if (WindowKinds::isPerObject(m_type))
        content->installEventFilter(this);
    return true;
}

bool FloatingWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Close) {
        // The object the content showed may be gone and its uuid taken by
        // the next show's item: rebind (or find nothing) at the next open.
        m_reload = true;
        close();
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

// A pending reload rebinds existing content, missing content is built, and anything else is
// displayed as it is. Each failed lookup or build returns early, leaving the frame as it was.
void FloatingWindow::loadContent()
{
    if (m_appData)
        m_appData->notifyWindowChanged();
    const bool perObject = WindowKinds::isPerObject(m_type);
    bool built = false;
    bool rebound = false;
    if (m_content && m_reload) {
        // Cleared before the lookup, so a failed rebind is not tried again until setUuid or the
        // content's own closing sets the flag anew.
        m_reload = false;
        rebound = true;
        if (perObject) {
            void *object = lookUp();
            if (!object)
                return;
            // A row with bind keeps its widget and only changes the object; without one the
            // content is replaced. A fixed-view kind has no object to bind and is built again.
            const ContentFactory::Row *row = ContentFactory::row(m_type);
            if (row && row->bind)
                row->bind(m_content, object);
            else if (!buildContent(object))
                return;
        } else if (!buildContent(nullptr)) {
            return;
        }
    } else if (!m_content) {
        m_reload = false;
        if (WindowKinds::hasNoContent(m_type))
            return;
        void *object = nullptr;
        if (perObject) {
            object = lookUp();
            if (!object)
                return;
        }
        if (!buildContent(object))
            return;
        built = true;
    }

    // Reached only with content in place, so listeners do not hear of a load that failed.
    emit opened(m_type, m_uuid);
    if (const ContentFactory::Row *row = ContentFactory::row(m_type))
        if (row->shown)
            row->shown(m_content);
    switch (windowModeOf(m_appProperties)) {
    case AppProperties::Floating:
        placeFloating(built, rebound);
        break;
    case AppProperties::Single:
        placeSingle();
        break;
    case AppProperties::Desktop:
        placeDesktop(built, rebound);
        break;
    }
}

void FloatingWindow::showClosedContent()
{
    // A per-object content closed itself when its object went; rebound to
    // another object it is shown again.
    if (WindowKinds::isPerObject(m_type) && m_content->isHidden())
        m_content->show();
}

void FloatingWindow::placeDesktop(bool built, bool rebound)
{
    // A window already shown stays where it is (a layout placed it, the
    // operator moved it); it is only brought to the front.
    const bool shown = !built && isVisible() && !isMinimized();
    showClosedContent();
    // Taken before setWidget, after which the frame decides the content's size.
    const QSize contentSize = m_content->size();
    if (widget() != m_content) {
        setWidget(m_content);
        setContentsMargins(0, 0, 0, 0);
        m_content->setContentsMargins(0, 0, 0, 0);
        if (m_type == WidgetKeyboard) {
            setWindowFlags(Qt::NoDropShadowWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus);
        } else {
            setWindowFlags(Qt::NoDropShadowWindowHint);
            if (QLayout *layout = m_content->layout())
                layout->setContentsMargins(ContentLayoutMargin, ContentLayoutMargin, ContentLayoutMargin,
                                           ContentLayoutMargin);
        }
    }
    // A rebound window keeps its size and position while the operator steps through objects.
    // Freshly built content of 600x400 gets a 618x418 frame, or more if the minimum hint asks for
    // it; a hidden window opened again keeps its size but is centred anew.
    if (!rebound && !shown) {
        // Never smaller than its content can be used at.
        const QSize size = (built ? contentSize + QSize(FrameGrowth, FrameGrowth) : this->size())
                               .expandedTo(minimumSizeHint());
        resize(size);
        // In full-screen mode the primary screen's size replaces the window manager's as the area
        // to centre in.
        QSize area = m_windowManager ? m_windowManager->size() : QSize();
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (m_appProperties && m_appProperties->appMode() == AppProperties::FullScreen && screen)
            area = screen->size();
        move(centredOrigin(area, size, 0));
    }
    show();
    showNormal();
    raise();
}

void FloatingWindow::placeFloating(bool built, bool rebound)
{
    showClosedContent();
    // A rebind, even one that replaced the content, goes on using the existing top-level window.
    if (built || !m_floatingApp)
        m_floatingApp = new FloatingApp(parentWidget(), m_appData, Qt::Window);
    FloatingApp *app = m_floatingApp;
    // Has to be read before show below, which would make every window look as if it had been open
    // already.
    const bool shown = !built && app->isVisible() && !app->isMinimized();
    const QSize contentSize = m_content->size();
    if (app->centralWidget() != m_content) {
        // A replaced builder was already scheduled for deletion.
        app->takeCentralWidget();
        app->setCentralWidget(m_content);
        m_content->setContentsMargins(0, 0, 0, 0);
        if (QLayout *layout = m_content->layout())
            layout->setContentsMargins(ContentLayoutMargin, ContentLayoutMargin, ContentLayoutMargin,
                                       ContentLayoutMargin);
        app->setWindowTitle(m_content->windowTitle());
        connect(m_content, &QWidget::windowTitleChanged, app, &QWidget::setWindowTitle, Qt::UniqueConnection);
        app->statusBar()->hide();
        app->setContentsMargins(0, 0, 0, 0);
        // The keyboard never takes the focus from the field it types into;
        // it stays a top-level window.
        if (m_type == WidgetKeyboard)
            app->setWindowFlags(Qt::Window | Qt::WindowDoesNotAcceptFocus);
    }
    if (!rebound && !shown) {
        const QSize size = built ? contentSize + QSize(FrameGrowth, FrameGrowth) : app->size();
        app->resize(size);
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QSize area = screen ? screen->size() : QSize();
        app->move(centredOrigin(area, size, 20));
    }
    // Must follow the flag change above, because setting window flags hides a top-level window.
    app->show();
    app->showNormal();
    app->raise();
}

// The two object names searched for here are set by MainBRXWidget in single mode and must be
// changed in both places together.
void FloatingWindow::placeSingle()
{
    QWidget *main = m_windowManager ? m_windowManager->parentWidget() : nullptr;
    if (!main)
        return;
    const auto holders = main->findChildren<QWidget *>(QStringLiteral("mainSingleWindowWidget"));
    for (QWidget *holder : holders) {
        const auto layouts = holder->findChildren<QBoxLayout *>(QStringLiteral("placeholderLayout"));
        for (QBoxLayout *layout : layouts) {
            // Contents of other windows stay in the layout, only hidden, so going back to one
            // needs no new build.
            for (int i = 0; i < layout->count(); ++i)
                if (QWidget *item = layout->itemAt(i)->widget())
                    item->setVisible(item == m_content);
            // A freshly built content, or a builder that replaced the one
            // this window showed.
            if (layout->indexOf(m_content) < 0) {
                layout->addWidget(m_content, 0);
                m_content->show();
            }
        }
    }
    // Only the part before the first separator is kept: "Main | Chat" becomes "Main | Logs" when
    // content titled "Logs" is placed.
    if (QWidget *top = main->parentWidget()) {
        const QString first = top->windowTitle().split(QStringLiteral(" | "), Qt::KeepEmptyParts).value(0);
        top->setWindowTitle(first + QStringLiteral(" | ") + m_content->windowTitle());
    }
}

WindowEntry FloatingWindow::currentEntry()
{
    WindowEntry entry;
    const QWidget *frame = m_floatingApp ? static_cast<QWidget *>(m_floatingApp) : this;
    // isHidden tells whether the frame itself was hidden, so an open window is still recorded as
    // open while its parent is not on screen.
    entry.visible = frame->isHidden() ? 0 : 1;
    entry.x = frame->x();
    entry.y = frame->y();
    entry.width = frame->width();
    entry.height = frame->height();
    entry.kind = m_type;
    entry.uuid = m_uuid;
    entry.window = this;
    return entry;
}

void FloatingWindow::applyEntry(const WindowEntry &entry)
{
    if (entry.visible != 1) {
        close();
        return;
    }
    // Loading comes first because placing may resize and centre the window; the stored geometry
    // then overrides that. The load may also return without having made a top-level window.
    loadContent();
    if (windowModeOf(m_appProperties) == AppProperties::Floating) {
        if (m_floatingApp)
            m_floatingApp->setGeometry(entry.x, entry.y, entry.width, entry.height);
    } else {
        // A stored size below what the content can be used at (a layout
        // stored by an older version) grows to that.
        setGeometry(
            QRect(QPoint(entry.x, entry.y), QSize(entry.width, entry.height).expandedTo(minimumSizeHint())));
    }
}

void FloatingWindow::openUuidFromWidget(const QUuid &uuid)
{
    const QVector<int> editors = WindowKinds::editorKinds(m_type);
    for (int kind : editors)
        emit openUuid(static_cast<WidgetType>(kind), uuid);
}

void FloatingWindow::closeUuidFromWidget(const QUuid &uuid)
{
    const int kind = WindowKinds::closeKind(m_type);
    if (kind != WindowKinds::NoKind)
        emit closeUuid(static_cast<WidgetType>(kind), uuid);
}

// With three objects, offset 1 from the last gives the first and offset -1 from the first gives
// the last. A list of one reloads the same object.
void FloatingWindow::openSiblingUuidFromWidget(const QUuid &uuid, int siblingOffset)
{
    const ContentFactory::Row *row = ContentFactory::row(m_type);
    if (!row || !row->siblings)
        return;
    const QList<QUuid> list = row->siblings(this, uuid);
    // findSibling treats a missing item as index 0, so without this test an unknown uuid with
    // offset 1 would jump to the second object.
    if (!list.contains(uuid))
        return;
    const QUuid sibling = findSibling(uuid, list, siblingOffset);
    if (!sibling.isNull())
        reloadUuid(sibling);
}

// In floating mode the visible frame is the separate top-level window, so it has to be closed
// along with this one.
void FloatingWindow::closeEvent(QCloseEvent *event)
{
    if (windowModeOf(m_appProperties) == AppProperties::Floating && m_floatingApp)
        m_floatingApp->close();
    event->accept();
    hide();
}
