#include "motion/visualiser/visualiser.h"

#include "motion/visualiser/cameracontroller.h"
#include "motion/visualiser/mouseeventfilter.h"
#include "motion/visualiser/overlays.h"
#include "motion/visualiser/viewpointpresets.h"
#include "motion/visualiser/visualisersettings.h"
#include "platform/mouse3d/mouse3dinput.h"

#include <Qt3DCore/QEntity>
#include <Qt3DExtras/Qt3DWindow>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QCameraSelector>
#include <Qt3DRender/QClearBuffers>
#include <Qt3DRender/QPickingSettings>
#include <Qt3DRender/QRenderSettings>
#include <Qt3DRender/QRenderSurfaceSelector>
#include <Qt3DRender/QViewport>

#include <QApplication>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>

Visualiser::Visualiser(int id, Qt3DCore::QEntity *scene, QWidget *parent) : QWidget(parent)
{
    setup(id, scene);
}

Visualiser::Visualiser(QWidget *parent) : QWidget(parent) {}

Visualiser::~Visualiser()
{
    // The scene root outlives the widget: take our nodes out of it and hand
    // it back unparented before the 3D window (its parent now) goes.
    delete m_mouseFilter;
    qDeleteAll(m_controllers);
    qDeleteAll(m_cameras);
    if (m_window3D && m_sceneRoot)
        m_window3D->setRootEntity(nullptr);
    delete m_presets;
}

int Visualiser::numberOfViews() const
{
    return m_settings ? m_settings->numberOfViewports() : 0;
}

float Visualiser::viewRatio(int viewCount, float width, float height)
{
    if (width <= 0.0f || height <= 0.0f)
        return 1.0f;
    if (viewCount == 2)
        return height / (width * 0.5f);
    if (viewCount == 6)
        return (height * 0.5f) / (width / 3.0f);
    return height / width;
}

QSize Visualiser::currentSize() const
{
    return testAttribute(Qt::WA_Resized) || isVisible() ? size() : sizeHint();
}

void Visualiser::setup(int id, Qt3DCore::QEntity *scene)
{
    m_id = id;
    m_sceneRoot = scene;
    m_presets = new ViewpointPresets;
    m_settings = new VisualiserSettings(id, m_presets, this);
    m_settings->setAllChanged(true);
    setWindowTitle(QStringLiteral("3D Visualiser"));
    // A view smaller than this shows nothing one can work with; a window
    // that holds the visualiser is never smaller than it.
    setMinimumSize(MinimumViewSize);
    resize(sizeHint());

    m_window3D = new Qt3DExtras::Qt3DWindow();
    m_window3D->setRootEntity(m_sceneRoot);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_container = QWidget::createWindowContainer(m_window3D, m_scrollArea);

    m_reshowTimer = new QTimer(this);
    m_reshowTimer->setSingleShot(true);
    connect(m_reshowTimer, &QTimer::timeout, this, [this] {
        m_scrollArea->show();
        fitWindowToContainer();
    });

    m_overlays = new Overlays(m_settings, this);
    connect(m_overlays, &Overlays::openVisualiserSettingsSignal, this,
            [this] { emit openVisualiserSettings(QUuid(uint(m_id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)); });
    m_overlays->setViewCount(m_settings->numberOfViewports());

    m_mouse3D = new Mouse3DInput(this);
    m_mouse3D->setActiveCheck([] { return QApplication::activeWindow() != nullptr; });

    connect(m_settings, &VisualiserSettings::settingsChanged, this, &Visualiser::loadSettings);
    connect(m_settings, &VisualiserSettings::selectedViewpointChanged, this, &Visualiser::loadSettings);
    loadSettings();

    m_window3D->renderSettings()->pickingSettings()->setPickMethod(
        Qt3DRender::QPickingSettings::TrianglePicking);
    auto *filter = new MouseEventFilter(this);
    m_window3D->installEventFilter(filter);
    m_mouseFilter = filter;
    m_initialised = true;
}

void Visualiser::rebuildViews()
{
    const QList<CameraController *> oldControllers = m_controllers;
    const QList<Qt3DRender::QCamera *> oldCameras = m_cameras;
    Qt3DRender::QRenderSurfaceSelector *oldSelector = m_selector;
    m_controllers.clear();
    m_cameras.clear();

    auto *selector = new Qt3DRender::QRenderSurfaceSelector();
    selector->setSurface(m_window3D);
    const int count = m_settings->numberOfViewports();
    const QSize size = currentSize();
    const float ratio = viewRatio(count, float(size.width()), float(size.height()));
    const double third = double(1.0f / 3.0f);
    Qt3DRender::QCameraSelector *firstCameraSelector = nullptr;
    for (int i = 0; i < count; ++i) {
        QRectF rect;
        switch (count) {
        case 1:
            rect = QRectF(0, 0, 1, 1);
            break;
        case 2:
            rect = QRectF(0.5 * i, 0, 0.5, 1);
            break;
        case 4:
            rect = QRectF(0.5 * (i % 2), 0.5 * (i / 2), 0.5, 0.5);
            break;
        case 6:
            rect = QRectF(double(float(i % 3) / 3.0f), 0.5 * (i / 3), third, 0.5);
            break;
        default:
            rect = QRectF(double(float(i % 3) / 3.0f), double(float(i / 3) / 3.0f), third, third);
            break;
        }
        auto *viewport = new Qt3DRender::QViewport(selector);
        viewport->setNormalizedRect(rect);
        auto *cameraSelector = new Qt3DRender::QCameraSelector(viewport);
        auto *camera = new Qt3DRender::QCamera(m_sceneRoot);
        auto *controller = new CameraController(m_presets, m_mouse3D, m_sceneRoot);
        m_controllers << controller;
        m_cameras << camera;
        controller->attachCamera(camera, ratio);
        cameraSelector->setCamera(camera);
        if (!firstCameraSelector)
            firstCameraSelector = cameraSelector;
    }
    if (firstCameraSelector) {
        auto *clear = new Qt3DRender::QClearBuffers(firstCameraSelector);
        clear->setBuffers(Qt3DRender::QClearBuffers::ColorDepthBuffer);
        clear->setClearColor(m_settings->backgroundColor());
    }
    m_window3D->setActiveFrameGraph(selector);
    m_selector = selector;

    // The previous views are gone for good: left alive they would stay
    // connected to the 3D mouse and the frame ticks.
    qDeleteAll(oldControllers);
    qDeleteAll(oldCameras);
    delete oldSelector;

    applyCameraMode(m_settings->cameraMode());
}

void Visualiser::loadSettings()
{
    if (!m_settings)
        return;
    const bool countChanged = m_settings->numberOfViewportsChanged();
    const bool rebuilt = countChanged || m_settings->backgroundColorChanged();
    if (rebuilt) {
        rebuildViews();
        m_overlays->setViewCount(m_settings->numberOfViewports());
    }
    const QList<bool> viewpointChanged = m_settings->viewpointChanged();
    for (int i = 0; i < m_controllers.size(); ++i) {
        if (rebuilt || viewpointChanged.value(i))
            m_controllers.at(i)->applyViewpoint(m_settings->viewpointFor(i));
    }
    if (m_settings->labelChanged())
        setWindowTitle(m_settings->label());
    if (m_settings->cameraModeChanged())
        applyCameraMode(m_settings->cameraMode());
    if (countChanged)
        selectView(0);
    else if (rebuilt)
        selectView(m_settings->selectedView());
}

void Visualiser::settingsChanged(int id)
{
    if (id == m_id)
        loadSettings();
}

void Visualiser::selectView(int index)
{
    if (!m_settings)
        return;
    m_settings->setSelectedView(index);
    m_overlays->highlight(index);
    emit settingsChangedSignal(m_id);
    for (CameraController *controller : qAsConst(m_controllers))
        controller->setMovementEnabled(false);
    if (index >= 0 && index < m_controllers.size())
        m_controllers.at(index)->setMovementEnabled(true);
}

void Visualiser::moveViewCenterTo(const QVector3D &point)
{
    if (!m_settings || !m_settings->moveViewCenterEnabled())
        return;
    const int index = m_settings->selectedView();
    if (index >= 0 && index < m_controllers.size())
        m_controllers.at(index)->setViewCenter(point, true);
}

void Visualiser::applyCameraMode(int mode)
{
    for (CameraController *controller : qAsConst(m_controllers))
        controller->setCameraMode(mode);
}

void Visualiser::fitWindowToContainer()
{
    // The container learns that it is a native window of its own only when
    // it is first shown; a size it got before (a layout restored before the
    // window was shown) placed the 3D window relative to the top level, and
    // the container does not place it again when shown. Inside its own
    // native container the 3D window always covers the container exactly.
    const QWindow *own = m_container->windowHandle();
    if (!own || m_window3D->parent() != own)
        return;
    m_window3D->setGeometry(QRect(QPoint(0, 0), m_container->size()));
    if (m_stackingRestacked)
        return;
    m_stackingRestacked = true;
    // Becoming native made the widgets beside each of our ancestors native
    // too (a window of a restored layout already shown beside this one):
    // their new native windows lie over the older ones whatever the widget
    // order says, so a window that the order puts in front is drawn behind
    // and the part it covers stays unpainted. Raising every native sibling
    // in the widget order puts the native windows in that order again.
    for (QWidget *level = m_container; level && !level->isWindow(); level = level->parentWidget()) {
        const QObjectList siblings = level->parentWidget()->children();
        for (QObject *object : siblings) {
            auto *sibling = qobject_cast<QWidget *>(object);
            if (sibling && !sibling->isWindow() && sibling->internalWinId() && sibling->isVisible())
                sibling->raise();
        }
    }
}

void Visualiser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_initialised)
        return;
    const int W = width();
    const int H = height();
    m_scrollArea->resize(W, H);
    m_container->resize(W, H);
    const float ratio = viewRatio(m_settings->numberOfViewports(), float(W), float(H));
    for (CameraController *controller : qAsConst(m_controllers))
        controller->setViewRatio(ratio);
    m_overlays->setSize(W, H);
    // The 3D picture (not the widget) goes away while resizing: a hidden
    // widget would get no further resize events, so the burst could not
    // be followed to its end.
    m_scrollArea->hide();
    m_reshowTimer->stop();
    m_reshowTimer->start(500);
}
