/*
 * Keeps one tab per opened store beside a fixed list tab. The list page's openStore and closeStore
 * signals lead to openTimeCue and closeTimeCue, and a tab's close button leads to closeTab, which
 * closeTimeCue uses too. The builder list and the uuid list run parallel to the tabs after the
 * first, so all three have to change together.
 */
#include "timecuecombowidget.h"

#include "timecuebuilder.h"
#include "timecuestorewidget.h"
#include "ui_timecuecombowidget.h"

#include "cues/timecue.h"

#include <QTabBar>

TimeCueComboWidget::TimeCueComboWidget(QWidget *parent) : QWidget(parent), ui(new Ui::TimeCueComboWidget)
{
    ui->setupUi(this);
    ui->tabWidget->setCurrentIndex(-1);
    setWindowTitle(tr("Time Cue Creator"));
}

TimeCueComboWidget::~TimeCueComboWidget()
{
    delete ui;
}

QTabWidget *TimeCueComboWidget::tabWidget() const
{
    return ui->tabWidget;
}

void TimeCueComboWidget::setTimeCue(Items *items, TimeCue *timeCue, ShowSettings *showSettings, int darkTheme,
                                    WindowConfig *windowConfig)
{
    if (m_listPage)
        return; // bound once
    m_items = items;
    m_timeCue = timeCue;
    m_showSettings = showSettings;
    m_darkTheme = darkTheme;
    m_windowConfig = windowConfig;
    // Pages that came with the form are dropped so that the list page becomes tab 0; the index
    // arithmetic of closeTab rests on that.
    ui->tabWidget->clear();
    m_listPage = new TimeCueStoreWidget(this);
    m_listPage->setTimeCue(timeCue, items);
    connect(m_listPage, &TimeCueStoreWidget::openStore, this, &TimeCueComboWidget::openTimeCue);
    connect(m_listPage, &TimeCueStoreWidget::closeStore, this, &TimeCueComboWidget::closeTimeCue);
    ui->tabWidget->addTab(m_listPage, tr("List"));
    ui->tabWidget->setTabsClosable(true);
    // Close buttons exist once setTabsClosable has run, so they are taken away after it. The style
    // decides the side, hence both sides.
    ui->tabWidget->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    ui->tabWidget->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    connect(ui->tabWidget, &QTabWidget::tabCloseRequested, this, &TimeCueComboWidget::closeTab);
}

void TimeCueComboWidget::openTimeCue(QUuid uuid)
{
    TimeCue::TimeCueStore *store = m_timeCue ? m_timeCue->findStore(uuid) : nullptr;
    if (!store)
        return;
    auto *builder = new TimeCueBuilder(this);
    m_builders << builder;
    builder->setTimeCue(m_timeCue, m_items, m_showSettings, m_darkTheme, m_windowConfig, nullptr);
    builder->setStore(store);
    ui->tabWidget->addTab(builder, store->name);
    m_openStores << uuid;
}

void TimeCueComboWidget::closeTab(int index)
{
    if (index < 1 || index >= ui->tabWidget->count())
        return;
    ui->tabWidget->removeTab(index);
    if (index > m_builders.size())
        return;
    // removeTab leaves the page widget alive, so the builder is disposed of here. Tab 3 is entry 2
    // of both lists.
    m_builders.takeAt(index - 1)->deleteLater();
    m_openStores.removeAt(index - 1);
}

void TimeCueComboWidget::closeTimeCue(QUuid uuid)
{
    // The search starts again after each close because the entries shift. With [A, B, A], closing
    // A removes tab 1, leaves [B, A], then finds entry 1 and removes tab 2.
    for (int at = m_openStores.indexOf(uuid); at >= 0; at = m_openStores.indexOf(uuid))
        closeTab(at + 1);
}
