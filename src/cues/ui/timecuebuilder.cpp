/*
 * Binds one store of a TimeCue to a tree, three target tables and a few buttons. setTimeCue
 * creates the tables and connections and must come before setStore, which fills the tree and then
 * the tables that work with it. The store is remembered by its uuid and looked up again for each
 * action, and the current cue is checked against it, so a click after a removal does nothing.
 * Selection flows from the tree into the current cue and the checkpoint box; the buttons send
 * commands to the model.
 */
#include "timecuebuilder.h"

#include "cuetableconstruct.h"
#include "cuetabledevice.h"
#include "cuetableio.h"
#include "timecuetree.h"
#include "ui_timecuebuilder.h"

#include "core/showsettings.h"
#include "cues/cue.h"

TimeCueBuilder::TimeCueBuilder(QWidget *parent) : QWidget(parent), ui(new Ui::TimeCueBuilder)
{
    ui->setupUi(this);
}

TimeCueBuilder::TimeCueBuilder(Items *items, TimeCue *timeCue, ShowSettings *showSettings,
                               TimeCue::TimeCueStore *store, int darkTheme, WindowConfig *windowConfig,
                               QWidget *parent)
    : TimeCueBuilder(parent)
{
    setTimeCue(timeCue, items, showSettings, darkTheme, windowConfig, store);
}

TimeCueBuilder::~TimeCueBuilder()
{
    disconnect(m_storeModifiedConnection);
    delete ui;
}

TimeCueTree *TimeCueBuilder::tree() const
{
    return ui->cueTree;
}

void TimeCueBuilder::setTimeCue(TimeCue *timeCue, Items *items, ShowSettings *showSettings, int darkTheme,
                                WindowConfig *windowConfig, TimeCue::TimeCueStore *store)
{
    if (m_timeCue)
        return; // bound once
    m_timeCue = timeCue;
    m_items = items;
    m_showSettings = showSettings;
    m_darkTheme = darkTheme;
    m_windowConfig = windowConfig;

    ui->tabWidget->clear();
    // The tables are made once and kept for the builder's lifetime, while settingsChanged only
    // decides which of them are shown as tabs.
    m_deviceTable = new CueTableDevice(this);
    m_constructTable = new CueTableConstruct(this);
    m_ioTable = new CueTableIO(this);
    ui->tabWidget->addTab(m_deviceTable, tr("Devices"));
    ui->tabWidget->addTab(m_constructTable, tr("Objects"));
    ui->tabWidget->addTab(m_ioTable, tr("IO"));

    if (showSettings)
        connect(showSettings, &ShowSettings::settingsChanged, this, &TimeCueBuilder::settingsChanged);
    connect(ui->cueTree, &CueTreeView::cueClickedLeft, this, &TimeCueBuilder::cueClickedLeft);
    connect(ui->cueTree, &CueTreeView::cueSelected, this, &TimeCueBuilder::cueClickedLeft);
    connect(ui->cueTree, &CueTreeView::cueClickedRight, this, &TimeCueBuilder::cueClickedRight);
    if (timeCue) {
        connect(timeCue, &TimeCue::storeRemoved, this, &TimeCueBuilder::storeGone);
        connect(timeCue, &TimeCue::cueRemoved, this, &TimeCueBuilder::cueGone);
    }
    // Comes last, because setStore needs m_timeCue and the three tables.
    if (store)
        setStore(store);
}

void TimeCueBuilder::setStore(TimeCue::TimeCueStore *store)
{
    // Accepts only a record that the model itself returns for this uuid, so a record of another
    // model or one already removed is refused.
    if (!m_timeCue || !store || m_timeCue->findStore(store->uuid) != store)
        return;
    m_storeUuid = store->uuid;
    // The tree gets the store first, since the tables are given the tree next.
    ui->cueTree->setStore(m_timeCue, store);
    m_deviceTable->setItems(m_items, ui->cueTree, m_darkTheme, m_windowConfig);
    m_constructTable->setItems(m_items, ui->cueTree, m_darkTheme, m_windowConfig);
    m_ioTable->setItems(m_items, ui->cueTree, m_windowConfig);
    settingsChanged(m_showSettings);
    // Drops the link of an earlier store; otherwise each call would add another and one rename
    // would run storeModified several times.
    disconnect(m_storeModifiedConnection);
    m_storeModifiedConnection =
        connect(m_timeCue, &TimeCue::storeModified, this, &TimeCueBuilder::storeModified);
    // Called directly to set the title now rather than at the first change.
    storeModified(store);
}

TimeCue::TimeCueStore *TimeCueBuilder::store() const
{
    if (!m_timeCue || m_storeUuid.isNull())
        return nullptr;
    return m_timeCue->findStore(m_storeUuid);
}

void TimeCueBuilder::showWindow()
{
    show();
    raise();
}

void TimeCueBuilder::cueClickedLeft(Cue *cue)
{
    m_currentCue = cue;
    if (!cue)
        return;
    // setChecked emits stateChanged at once. Without this flag, choosing a cue with a different
    // checkpoint state would send a command as if the user had clicked the box.
    m_formReady = false;
    ui->checkPointCueCheckBox->setChecked(cue->isCheckpoint());
    m_formReady = true;
}

void TimeCueBuilder::cueClickedRight(Cue *) {}

void TimeCueBuilder::storeModified(TimeCue::TimeCueStore *store)
{
    if (!store || m_storeUuid.isNull() || store->uuid != m_storeUuid)
        return;
    setWindowTitle(tr("Timecue Builder: ") + store->name);
}

void TimeCueBuilder::settingsChanged(ShowSettings *showSettings)
{
    if (!showSettings)
        return;
    // clear() removes the tabs but does not delete their pages, so the same tables can be added
    // again. Type 0 shows the devices, type 1 the objects, and the IO tab depends on logicModule()
    // alone. Without settings, the three tabs from setTimeCue stay.
    ui->tabWidget->clear();
    if (showSettings->showType() == 0)
        ui->tabWidget->addTab(m_deviceTable, tr("Devices"));
    if (showSettings->showType() == 1)
        ui->tabWidget->addTab(m_constructTable, tr("Objects"));
    if (showSettings->logicModule())
        ui->tabWidget->addTab(m_ioTable, tr("IO"));
}

Cue *TimeCueBuilder::editableCue() const
{
    TimeCue::TimeCueStore *shown = store();
    Cue *cue = m_currentCue.data();
    // The current cue may come from a store shown earlier, so it must be found in the shown store
    // as the very same object. A deleted cue already reads as null through the QPointer.
    if (!shown || !cue || m_timeCue->findCueInStore(shown, cue->uuid()) != cue)
        return nullptr;
    return cue;
}

void TimeCueBuilder::storeGone(QUuid uuid)
{
    if (m_storeUuid.isNull() || uuid != m_storeUuid)
        return;
    // The model frees the record once the event loop has run: nothing here
    // may keep it, the tree included.
    m_storeUuid = QUuid();
    m_currentCue = nullptr;
    disconnect(m_storeModifiedConnection);
    ui->cueTree->setStore(m_timeCue, nullptr);
}

void TimeCueBuilder::cueGone(QUuid uuid)
{
    if (m_currentCue && m_currentCue->uuid() == uuid)
        m_currentCue = nullptr;
}

void TimeCueBuilder::on_addCueButton_clicked()
{
    if (TimeCue::TimeCueStore *shown = store())
        m_timeCue->addCue(shown, true);
}

void TimeCueBuilder::on_deleteCueButton_clicked()
{
    Cue *cue = editableCue();
    if (!cue)
        return;
    // Cleared before the command goes out, so a second click cannot ask for the same removal
    // again; the user has to choose a cue first.
    m_currentCue = nullptr;
    m_timeCue->removeCue(store(), cue, true);
}

void TimeCueBuilder::on_sortCueButton_clicked()
{
    if (TimeCue::TimeCueStore *shown = store())
        m_timeCue->sortStore(shown, true);
}

void TimeCueBuilder::on_copyCueButton_clicked()
{
    if (Cue *cue = editableCue())
        m_timeCue->copyCue(store(), cue, true);
}

void TimeCueBuilder::on_checkPointCueCheckBox_stateChanged(int state)
{
    // Ignores the change made by cueClickedLeft while it fills the box; only a change by the user
    // goes on to the cue.
    if (!m_formReady)
        return;
    if (Cue *cue = editableCue())
        cue->setCheckpoint(state == Qt::Checked, true);
}
