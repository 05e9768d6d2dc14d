/*
 * Prepares the board's look and layout and holds work back while modal code runs. setupTheme loads
 * fonts and colours; setupBoard swaps the plot's default content for the reactive layout, whose
 * change reports set the modified flag. Modal guards count a depth: whenIdle runs work at depth
 * zero and queues it otherwise, and the end of the last guard drains the queue.
 */
#include "dashboard/ui/dbvcanvas.h"

#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "platform/logcategories.h"

#include <QColorDialog>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QTimer>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void dbvCanvasInitFonts()
{
    // Registers the fonts even when the resource sits in a static library, where the linker could
    // otherwise drop it.
    Q_INIT_RESOURCE(dashboardfonts);
}

namespace {

// Columns of six: one hue family each, grey at the bottom.
const char *const dbvCanvasPalette[] = {
    "#1F60C4", "#3274D9", "#5794F2", "#8AB8FF", "#C0D8FF", "#a0afb9", //
    "#8F3BB8", "#A352CC", "#B877D9", "#CA95E5", "#DEB6F2", "#a0afb9", //
    "#37872D", "#56A64B", "#73BF69", "#96D98D", "#C8F2C2", "#a0afb9", //
    "#E0B400", "#F2CC0C", "#FADE2A", "#FFEE52", "#FFF899", "#a0afb9", //
    "#FA6400", "#FF780A", "#FF9830", "#FFB357", "#FFCB7D", "#a0afb9", //
    "#C4162A", "#E02F44", "#F2495C", "#FF7383", "#FFA6B0",
};
constexpr int dbvCanvasStandardColors = 48;
constexpr int dbvCanvasCustomColors = 16;
const char *const dbvCanvasGrey = "#a0afb9";

QString dbvCanvasFamily(const QString &resource)
{
    // A failed load gives id -1, which has no families: the caller gets an empty name and the
    // set-up goes on.
    const int id = QFontDatabase::addApplicationFont(resource);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        qCDebug(lcDashboard) << "DbvCanvas: font" << resource << "not available";
        return QString();
    }
    return families.first();
}

} // namespace

DbvCanvas::DbvCanvas(QWidget *parent) : QCustomPlot(parent)
{
    m_modificationTimer = new QTimer(this);
    m_modificationTimer->setInterval(ModificationCheckMs);
    connect(m_modificationTimer, &QTimer::timeout, this, &DbvCanvas::checkModification);
    m_modificationTimer->start();
}

DbvCanvas::~DbvCanvas()
{
    // The layout goes while the plot it is registered with still exists. It takes itself out of
    // the main layout, so the base class does not delete it again.
    delete m_layout;
    m_layout = nullptr;
    m_dataManager.reset();
    m_project.reset();
}

void DbvCanvas::setupTheme()
{
    m_colorIndex = 1;
    dbvCanvasInitFonts();
    const QString light = dbvCanvasFamily(QStringLiteral(":Roboto-Light.ttf"));
    const QString regular = dbvCanvasFamily(QStringLiteral(":Roboto-Regular.ttf"));
    const QString black = dbvCanvasFamily(QStringLiteral(":Roboto-Black.ttf"));
    // One family holds all three faces: each font names its weight.
    m_lightFont = QFont(light);
    m_lightFont.setWeight(QFont::Light);
    m_lightItalicFont = m_lightFont;
    m_lightItalicFont.setStyle(QFont::StyleItalic);
    m_regularFont = QFont(regular);
    m_regularFont.setWeight(QFont::Normal);
    m_blackFont = QFont(black);
    m_blackFont.setWeight(QFont::Black);
    setFont(m_lightFont);

    QLinearGradient gradient(0, 0, 0, 350);
    gradient.setColorAt(0, m_backgroundColor);
    gradient.setColorAt(1, m_backgroundColor);
    setBackground(QBrush(gradient));

    const int named = int(sizeof(dbvCanvasPalette) / sizeof(dbvCanvasPalette[0]));
    // The palette names 35 colours, so slots 35 to 47 get grey.
    for (int i = 0; i < dbvCanvasStandardColors; ++i)
        QColorDialog::setStandardColor(i, QColor(i < named ? dbvCanvasPalette[i] : dbvCanvasGrey));
    for (int i = 0; i < dbvCanvasCustomColors; ++i)
        QColorDialog::setCustomColor(i, QColor(dbvCanvasGrey));
}

QColor DbvCanvas::nextColor()
{
    // After setupTheme the index starts at 1: the hues run 137, 275, then 412.5 - 360, cut to 52.
    const int hue = int(std::fmod(m_colorIndex * 137.50776, 360.0));
    ++m_colorIndex;
    return QColor::fromHsv(hue, 127, 242, 255);
}

double DbvCanvas::timeOfDay() const
{
    if (!m_time.isValid())
        return 0.0;
    // Dividing by a double keeps the milliseconds: 01:00:00.500 gives 3600.5.
    return m_time.time().msecsSinceStartOfDay() / 1000.0;
}

void DbvCanvas::setupBoard()
{
    if (m_layout)
        return;
    // A buffered layer has its own paint buffer and can be replotted without the others.
    for (const char *name : {"grid", "main", "axes"}) {
        if (QCPLayer *buffered = layer(QString::fromLatin1(name)))
            buffered->setMode(QCPLayer::lmBuffered);
    }
    if (!layer(QStringLiteral("elements_background")))
        addLayer(QStringLiteral("elements_background"), layer(QStringLiteral("background")), limAbove);
    // Removes the default axis rect that QCustomPlot creates, which leaves cell 0, 0 free for the
    // layout.
    plotLayout()->clear();
    m_layout = new DbvLayoutReactive(this, DefaultRows, DefaultColumns);
    plotLayout()->addElement(0, 0, m_layout);
    connect(m_layout, &DbvLayoutReactive::pageModified, this, &DbvCanvas::markModified);
}

DbvCanvas::ModalGuard::ModalGuard(DbvCanvas *canvas) : m_canvas(canvas)
{
    if (m_canvas)
        ++m_canvas->m_modalDepth;
}

DbvCanvas::ModalGuard::~ModalGuard()
{
    // The pointer turns null when the board is destroyed during the modal event loop; there is
    // then no count to lower.
    if (m_canvas)
        m_canvas->endModal();
}

void DbvCanvas::endModal()
{
    if (m_modalDepth > 0)
        --m_modalDepth;
    // Work queued meanwhile may itself start modal work: run what was
    // queued one at a time while no guard holds the board.
    while (m_modalDepth == 0 && !m_deferred.isEmpty()) {
        // Taken off the queue before it runs: work that holds a guard re-enters this method when
        // that guard ends, and would otherwise be started again.
        const std::function<void()> work = m_deferred.takeFirst();
        work();
    }
}

void DbvCanvas::whenIdle(std::function<void()> work)
{
    if (!work)
        return;
    // Only the depth decides, not the queue: work handed in by a running queued item that holds no
    // guard runs at once, ahead of the items still waiting.
    if (m_modalDepth > 0) {
        m_deferred.append(std::move(work));
        return;
    }
    work();
}
