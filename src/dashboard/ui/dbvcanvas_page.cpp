// The board's page display: wiring, the data tick, showing and saving pages.
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvdashboardelement.h"
#include "dashboard/ui/dbvelementresizehandle.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/dbvpageoperations.h"

#include "platform/logcategories.h"

#include <QPointer>
#include <QTimer>

void DbvCanvas::initialize(QSharedPointer<DbvDataManager> manager, QSharedPointer<DbvProject> project)
{
    if (m_layout) {
        qCDebug(lcDashboard)
            << "void DbvCanvas::initialize(QSharedPointer<DbvDataManager>, QSharedPointer<DbvProject>)"
            << "already initialised";
        return;
    }
    m_dataManager = manager;
    if (m_dataManager) {
        // The data ticks come from the manager's worker thread: queued.
        connect(m_dataManager.data(), &DbvDataManager::parametersUpdated, this, &DbvCanvas::checkParameters);
        connect(m_dataManager.data(), &DbvDataManager::dataUpdated, this,
                static_cast<void (DbvCanvas::*)(QDateTime)>(&DbvCanvas::update));
        connect(m_dataManager.data(), &DbvDataManager::updateDashboard, this,
                [this] { replot(QCustomPlot::rpRefreshHint); });
    }
    for (const char *name : {"grid", "main", "axes"}) {
        if (QCPLayer *buffered = layer(QString::fromLatin1(name)))
            buffered->setMode(QCPLayer::lmBuffered);
    }
    setAcceptDrops(true);
    m_project = project;
    // Off: this build of the plotting library has no OpenGL and says so on
    // every call.
    if (openGl())
        setOpenGl(false, 16);
    setPlottingHints(QCP::phFastPolylines | QCP::phImmediateRefresh | QCP::phCacheLabels);
    plotLayout()->clear();
    setupTheme();
    setupBoard();
    if (m_project) {
        connect(m_project.data(), &DbvProject::pageRequested, this, &DbvCanvas::loadPage);
        connect(m_project.data(), &DbvProject::loaded, this, [this] {
            QPointer<DbvCanvas> self(this);
            whenIdle([self] {
                if (self)
                    self->projectReplaced();
            });
        });
    }
    m_layout->setLocked(false);
    showPlaceholder();
}

void DbvCanvas::setModificationCheckInterval(int ms)
{
    m_modificationTimer->setInterval(std::max(1, ms));
}

int DbvCanvas::modificationCheckInterval() const
{
    return m_modificationTimer->interval();
}

QList<DbvDashboardElement *> DbvCanvas::dashboardElements() const
{
    QList<DbvDashboardElement *> result;
    for (int i = 0; m_layout && i < m_layout->elementCount(); ++i)
        if (auto *element = qobject_cast<DbvDashboardElement *>(m_layout->elementAt(i)))
            result << element;
    return result;
}

void DbvCanvas::setLive(bool live)
{
    if (live == m_live)
        return;
    if (live)
        reloadElements();
    m_live = live;
}

void DbvCanvas::reloadElements()
{
    for (DbvDashboardElement *element : dashboardElements())
        element->reloadData();
}

void DbvCanvas::checkParameters()
{
    for (DbvDashboardElement *element : dashboardElements())
        element->checkParameters();
}

void DbvCanvas::update(QDateTime time)
{
    m_time = time;
    emit timeUpdate(time);
    if (m_loading || !m_layout)
        return;
    if (m_fullReplotPending) {
        replot(QCustomPlot::rpRefreshHint);
        m_fullReplotPending = false;
        ++m_fullReplots;
    } else {
        // The elements refresh their values and displays in this pass.
        updateLayout();
        for (const char *name : {"grid", "main", "axes"}) {
            if (QCPLayer *buffered = layer(QString::fromLatin1(name))) {
                buffered->replot();
                ++m_layerReplots;
            }
        }
    }
    for (DbvDashboardElement *element : dashboardElements())
        element->clearModified();
}

void DbvCanvas::loadPage()
{
    QPointer<DbvCanvas> self(this);
    whenIdle([self] {
        if (self)
            self->loadRequestedPage();
    });
}

void DbvCanvas::loadRequestedPage()
{
    if (m_modified)
        saveCurrentPage();
    // Taken after the save: a save may replace the project's pages.
    DbvPage *page = m_project ? m_project->requestedPage() : nullptr;
    if (!page || !m_layout)
        return;
    m_loading = true;
    m_layout->clearElements();
    m_layout->setRowCount(page->rows());
    m_layout->setColumnCount(page->columns());
    m_layout->setSingleElementRows(page->singleElementRows());
    m_layout->setSingleElementColumns(page->singleElementColumns());
    // A path that does not load gives an empty picture: the brush shows.
    const QString backgroundPath = page->backgroundPath();
    setBackground(backgroundPath.isEmpty() ? QPixmap() : QPixmap(backgroundPath), true,
                  Qt::IgnoreAspectRatio);
    DbvPageOperations::load(page, this);
    m_modified = false;
    m_project->setLoadedPage(page->name());
    reloadElements();
    m_loading = false;
    replot(QCustomPlot::rpRefreshHint);
}

void DbvCanvas::clearPage()
{
    QPointer<DbvCanvas> self(this);
    whenIdle([self] {
        if (self)
            self->showPlaceholder();
    });
}

void DbvCanvas::showPlaceholder()
{
    if (!m_layout)
        return;
    m_layout->clearElements();
    if (m_project)
        m_project->setLoadedPage(QString());
    auto *text = new DbvAdjustTextElement(this);
    text->setText(QString::fromLatin1(PlaceholderText));
    text->setMaximumFontSize(12);
    text->setTextFlags(Qt::AlignCenter);
    if (!m_layout->addElement(text, 0, 0, m_layout->columnCount(), m_layout->rowCount()))
        return;
    const int index = m_layout->elementCount() - 1;
    m_layout->setResizeHandleShown(index, false);
    // The flag counts from the next unlock; the board is unlocked already.
    if (QCPLayoutElement *handle = m_layout->resizeHandle(index))
        handle->setVisible(false);
    m_layout->setElementMovable(index, false);
    m_layout->setElementEditable(index, false);
    m_layout->setElementClosable(index, false);
}

void DbvCanvas::projectReplaced()
{
    // The project keeps the loaded page's name across a replacement.
    const QString shown = m_project ? m_project->loadedPageName() : QString();
    DbvPage *again = shown.isEmpty() ? nullptr : m_project->page(shown);
    if (!again) {
        showPlaceholder();
        return;
    }
    if (m_modified) {
        // Edits made here and not yet saved go into the new copy of the
        // page (last writer wins for that page). Cleared first: the save
        // may come back as another replacement at once.
        m_modified = false;
        DbvPageOperations::save(again, this);
    }
    m_project->requestPage(shown);
}

void DbvCanvas::savePage()
{
    DbvPage *page = m_project ? m_project->loadedPage() : nullptr;
    if (!page)
        return;
    // Cleared before the page signals its save: the project sent on that
    // signal may come back (and be applied) before this returns.
    m_modified = false;
    DbvPageOperations::save(page, this);
}

void DbvCanvas::saveCurrentPage()
{
    if (m_project && m_project->loadedPage())
        savePage();
}

void DbvCanvas::checkModification()
{
    if (m_modified)
        saveCurrentPage();
}
