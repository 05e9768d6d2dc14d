/*
 * Turns button clicks, page keys and combo box choices into one thing: a new current index of the
 * combo box, whose change handler announces the entry's text. Refilling the list and following the
 * loaded page move that same index, so updateList and pageSelected block the toolbar's own signals
 * around it. Without a project both leave the combo box as it is.
 */
#include "dashboard/ui/dashboardtoolbar.h"

#include "dashboard/dbvproject.h"
#include "ui_dashboardtoolbar.h"

#include <QAction>
#include <QKeySequence>
#include <QStyle>

DashboardToolbar::DashboardToolbar(QWidget *parent) : QWidget(parent), ui(new Ui::DashboardToolbar)
{
    ui->setupUi(this);

    m_previous = new QAction(style()->standardIcon(QStyle::SP_ArrowUp), QString(), this);
    m_previous->setShortcut(QKeySequence(QKeySequence::MoveToPreviousPage));
    ui->upButton->setIconSize(QSize(16, 16));
    // setDefaultAction also adds the action to the button, which is what makes its shortcut work;
    // a click and the key both arrive through the button's triggered signal.
    ui->upButton->setDefaultAction(m_previous);
    connect(ui->upButton, &QToolButton::triggered, this, [this] { step(-1); });

    m_next = new QAction(style()->standardIcon(QStyle::SP_ArrowDown), QString(), this);
    m_next->setShortcut(QKeySequence(QKeySequence::MoveToNextPage));
    ui->downButton->setIconSize(QSize(16, 16));
    ui->downButton->setDefaultAction(m_next);
    connect(ui->downButton, &QToolButton::triggered, this, [this] { step(1); });

    ui->fullScreenButton->hide();
    ui->pauseButton->hide();

    // Index -1 has no text, so losing the current entry announces an empty name unless the
    // toolbar's signals are blocked.
    connect(ui->comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { emit pageIndexChanged(ui->comboBox->itemText(index)); });
    ui->comboBox->setCurrentIndex(-1);
}

DashboardToolbar::~DashboardToolbar()
{
    delete ui;
}

void DashboardToolbar::setProject(QSharedPointer<DbvProject> project)
{
    m_project = project;
}

// Stops at both ends without wrapping: with three entries and index 2, a step of 1 gives 3 and
// changes nothing. With no current entry, either direction goes to entry 0.
void DashboardToolbar::step(int direction)
{
    QComboBox *box = ui->comboBox;
    if (box->count() == 0)
        return;
    const int current = box->currentIndex();
    if (current < 0) {
        box->setCurrentIndex(0);
        return;
    }
    const int next = current + direction;
    if (next >= 0 && next < box->count())
        box->setCurrentIndex(next);
}

void DashboardToolbar::updateList()
{
    // Blocks the toolbar, not the combo box: the index handler still runs, but its emit is
    // dropped. The former state is put back at the end, so a block set by the caller survives.
    const bool wasBlocked = blockSignals(true);
    if (m_project) {
        ui->comboBox->clear();
        QStringList names = m_project->pages().keys();
        names.sort(Qt::CaseSensitive);
        const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon).pixmap(50, 50);
        for (const QString &name : qAsConst(names))
            ui->comboBox->addItem(icon, name);
        // Filling an emptied combo box makes its first entry current, so the loaded page has to be
        // selected after the loop.
        selectPage(m_project->loadedPageName());
    }
    blockSignals(wasBlocked);
}

void DashboardToolbar::pageSelected()
{
    const bool wasBlocked = blockSignals(true);
    if (m_project)
        selectPage(m_project->loadedPageName());
    blockSignals(wasBlocked);
}

void DashboardToolbar::selectPage(const QString &name)
{
    if (m_project && m_project->page(name))
        ui->comboBox->setCurrentText(name);
    else
        ui->comboBox->setCurrentIndex(-1);
}

void DashboardToolbar::setTimeText(const QString &text)
{
    ui->timeLabel->setText(text);
}

QString DashboardToolbar::timeText() const
{
    return ui->timeLabel->text();
}

void DashboardToolbar::setLiveMode(bool replay)
{
    ui->stackedWidget->setCurrentWidget(replay ? ui->pageReplay : ui->pageLive);
}

void DashboardToolbar::ensurePageSelected()
{
    // An empty combo box has no index 0: none stays current and nothing is announced.
    if (ui->comboBox->currentIndex() < 0)
        ui->comboBox->setCurrentIndex(0);
}

void DashboardToolbar::setNavigationVisible(bool visible)
{
    ui->pagesNavWidget->setVisible(visible);
}

QComboBox *DashboardToolbar::comboBox() const
{
    return ui->comboBox;
}

int DashboardToolbar::stackIndex() const
{
    return ui->stackedWidget->currentIndex();
}
