/*
 * Builds the window around the board and routes signals between its parts. A page chosen in the
 * toolbar or the page picker becomes a request to the project; when the project reports the page
 * loaded, both widgets follow it. Time goes from the board through updateTime to the toolbar's
 * label. The board holds the project, so project() is null until the board has been given one.
 */
#include "dashboard/ui/dashboardwidget.h"

#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "ui_dashboardwidget.h"

#include <QLocale>
#include <QTimeZone>

DashboardWidget::DashboardWidget(QWidget *parent) : QWidget(parent), ui(new Ui::DashboardWidget)
{
    ui->setupUi(this);
    // Extra width goes to pane 1 alone; pane 0 keeps its size when the window is resized.
    ui->hsplitter->setStretchFactor(0, 0);
    ui->hsplitter->setStretchFactor(1, 1);
    ui->hsplitter->setSizes({260, 840});
    setAcceptDrops(true);
    setWindowTitle(tr("Dashboard"));
    m_board = ui->dashboard;
}

DashboardWidget::~DashboardWidget()
{
    // Frees only the struct of pointers; the child widgets, the board included, are deleted by
    // their Qt parents.
    delete ui;
}

void DashboardWidget::initialize(QSharedPointer<DbvDataManager> dataManager,
                                 QSharedPointer<DbvProject> project)
{
    // The board comes first: the project and data manager handed to the other widgets are read
    // back from it.
    m_board->initialize(dataManager, project);
    DashboardToolbar *toolbar = ui->liveToolbar;
    PagePickerWidget *pages = ui->pagePicker;
    ParameterPickerWidget *parameters = ui->parameterPicker;
    const QSharedPointer<DbvProject> boardProject = m_board->project();
    const QSharedPointer<DbvDataManager> boardManager = m_board->dataManager();
    toolbar->setProject(boardProject);
    pages->setProject(boardProject);
    parameters->setDataManager(boardManager);

    DbvProject *p = boardProject.data();
    DbvCanvas *board = m_board;
    // This makes no loop with pageLoaded below: pageSelected runs with the toolbar's signals
    // blocked, so following a loaded page requests none.
    connect(toolbar, &DashboardToolbar::pageIndexChanged, p, &DbvProject::requestPage);
    connect(toolbar, &DashboardToolbar::fullScreen, this, &DashboardWidget::fullScreenMode);
    connect(
        toolbar, &DashboardToolbar::pagePaused, toolbar, [board](bool pause) { board->setLive(!pause); },
        Qt::DirectConnection);
    connect(pages, &PagePickerWidget::saveCurrentPage, board, &DbvCanvas::savePage);
    connect(pages, &PagePickerWidget::openPage, p, &DbvProject::requestPage);
    connect(boardManager.data(), &DbvDataManager::parametersUpdated, parameters,
            &ParameterPickerWidget::updateParameterList);
    parameters->updateParameterList();
    connect(p, &DbvProject::loaded, toolbar, &DashboardToolbar::updateList);
    connect(p, &DbvProject::loaded, pages, &PagePickerWidget::updateList);
    connect(p, &DbvProject::pagesListUpdated, toolbar, &DashboardToolbar::updateList);
    connect(p, &DbvProject::pagesListUpdated, pages, &PagePickerWidget::updateList);
    connect(p, &DbvProject::pageLoaded, toolbar, &DashboardToolbar::pageSelected);
    connect(p, &DbvProject::pageLoaded, pages, &PagePickerWidget::pageSelected);
    connect(board, &DbvCanvas::timeUpdate, this, &DashboardWidget::updateTime);

    // The signals report only later changes, so the lists are filled once here from what the
    // project already holds.
    toolbar->updateList();
    pages->updateList();
}

void DashboardWidget::setLiveMode(bool replay)
{
    ui->liveToolbar->setLiveMode(replay);
}

QSharedPointer<DbvProject> DashboardWidget::project() const
{
    return m_board->project();
}

bool DashboardWidget::isEditing() const
{
    // Reads the panel's own hidden flag instead of isVisible, which would be false for a shown
    // panel while the window itself is not on screen.
    return !ui->editionWidget->isHidden();
}

DashboardToolbar *DashboardWidget::toolbar() const
{
    return ui->liveToolbar;
}

PagePickerWidget *DashboardWidget::pagePicker() const
{
    return ui->pagePicker;
}

ElementPickerWidget *DashboardWidget::elementPicker() const
{
    return ui->visuElementPicker;
}

ParameterPickerWidget *DashboardWidget::parameterPicker() const
{
    return ui->parameterPicker;
}

QWidget *DashboardWidget::editPanel() const
{
    return ui->editionWidget;
}

void DashboardWidget::setEdition(bool edit)
{
    ui->editionWidget->setVisible(edit);
    ui->liveToolbar->ensurePageSelected();
    ui->liveToolbar->setNavigationVisible(!edit);
    // Null until the board has built its layout; a mode set before that changes only the widgets.
    if (DbvLayoutReactive *layout = m_board->layout())
        layout->setLocked(!edit);
    ui->liveToolbar->setVisible(!edit);
}

void DashboardWidget::savePage()
{
    m_board->savePage();
}

QString DashboardWidget::timeText(const QDateTime &time)
{
    // The trailing space in the format parts the time from the zone name: "14:05:09.250 " and then
    // the name.
    return time.toString(QStringLiteral("HH:mm:ss.zzz ")) +
           time.timeZone().displayName(QTimeZone::DaylightTime, QTimeZone::OffsetName, QLocale());
}

void DashboardWidget::updateTime(QDateTime time)
{
    // While the board is not live, the label keeps its last text.
    if (!m_board->isLive())
        return;
    ui->liveToolbar->setTimeText(timeText(time));
}
