/*
 * Hosts the list of top cues and the builders opened from it as tabs of one widget. The list
 * page's signals drive it: an open request appends a builder bound to that cue, and a close
 * request removes its tabs. Builders and their uuids sit in two parallel lists that must change
 * together.
 */
#include "simplecuecombowidget.h"

#include "simplecuebuilder.h"
#include "simplecuetopcuewidget.h"
#include "ui_simplecuecombowidget.h"

#include "cues/cue.h"
#include "cues/simplecue.h"

#include <QTabBar>

SimpleCueComboWidget::SimpleCueComboWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::SimpleCueComboWidget)
{
    ui->setupUi(this);
    ui->tabWidget->setCurrentIndex(-1);
    setWindowTitle(tr("Tree Cue Creator"));
}

SimpleCueComboWidget::~SimpleCueComboWidget()
{
    delete ui;
}

QTabWidget *SimpleCueComboWidget::tabWidget() const
{
    return ui->tabWidget;
}

void SimpleCueComboWidget::setSimpleCue(Items *items, SimpleCue *simpleCue, ShowSettings *showSettings,
                                        int darkTheme, WindowConfig *windowConfig)
{
    if (m_listPage)
        return; // bound once
    m_items = items;
    m_simpleCue = simpleCue;
    m_showSettings = showSettings;
    m_darkTheme = darkTheme;
    m_windowConfig = windowConfig;
    ui->tabWidget->clear();
    m_listPage = new SimpleCueTopCueWidget(this);
    m_listPage->setSimpleCue(simpleCue, items);
    connect(m_listPage, &SimpleCueTopCueWidget::openTopCue, this, &SimpleCueComboWidget::openSimpleCue);
    connect(m_listPage, &SimpleCueTopCueWidget::closeTopCue, this, &SimpleCueComboWidget::closeSimpleCue);
    ui->tabWidget->addTab(m_listPage, tr("List"));
    ui->tabWidget->setTabsClosable(true);
    // Must follow setTabsClosable(), which creates the button. The style decides on which side it
    // sits, so both sides are cleared.
    ui->tabWidget->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    ui->tabWidget->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    connect(ui->tabWidget, &QTabWidget::tabCloseRequested, this, &SimpleCueComboWidget::closeTab);
}

void SimpleCueComboWidget::openSimpleCue(QUuid uuid)
{
    Cue *cue = m_simpleCue ? m_simpleCue->findCue(uuid) : nullptr;
    if (!cue)
        return;
    auto *builder = new SimpleCueBuilder(this);
    m_builders << builder;
    builder->setSimpleCue(m_items, m_simpleCue, m_showSettings, m_darkTheme, m_windowConfig, uuid);
    ui->tabWidget->addTab(builder, cue->name());
    m_openTopCues << uuid;
}

void SimpleCueComboWidget::closeTab(int index)
{
    if (index < 1 || index >= ui->tabWidget->count())
        return;
    // removeTab() only detaches the page, so the builder is deleted separately. Tab 1 belongs to
    // entry 0 of both lists, hence index - 1.
    ui->tabWidget->removeTab(index);
    if (index > m_builders.size())
        return;
    m_builders.takeAt(index - 1)->deleteLater();
    m_openTopCues.removeAt(index - 1);
}

void SimpleCueComboWidget::closeSimpleCue(QUuid uuid)
{
    // Closing a tab shifts the later entries, so the search starts again each time. With A, B, A
    // open, closing A removes tab 1, then finds A at position 1 and removes tab 2, leaving B.
    for (int at = m_openTopCues.indexOf(uuid); at >= 0; at = m_openTopCues.indexOf(uuid))
        closeTab(at + 1);
}
