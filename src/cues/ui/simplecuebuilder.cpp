/*
 * Edits cues through a tree, target tables and a small form. A left click in the tree makes a cue
 * current and fills the form from it; later edits in the form pass through editableCue(), which
 * decides whether there is a cue to act on, and then go out as commands. The combo boxes carry
 * uuids or condition texts as item data, and the slots turn these back into objects or values. The
 * tables exist once the builder is bound, and which of them appear as tabs follows the show
 * settings.
 */
#include "simplecuebuilder.h"

#include "cuetableconstruct.h"
#include "cuetabledevice.h"
#include "cuetableio.h"
#include "cuetree.h"
#include "ui_simplecuebuilder.h"

#include "core/showsettings.h"
#include "cues/cue.h"
#include "cues/simplecue.h"
#include "motion/device.h"
#include "motion/items.h"

#include <QKeyEvent>

#include <cmath>
#include <limits>

SimpleCueBuilder::SimpleCueBuilder(QWidget *parent) : QWidget(parent), ui(new Ui::SimpleCueBuilder)
{
    // setupUi() also connects the on_<object>_<signal> slots by name, so they can fire before
    // setSimpleCue() has run. That is why they check for a missing model, cue or table.
    ui->setupUi(this);
}

SimpleCueBuilder::SimpleCueBuilder(Items *items, SimpleCue *simpleCue, ShowSettings *showSettings,
                                   int darkTheme, WindowConfig *windowConfig, QWidget *parent)
    : SimpleCueBuilder(parent)
{
    setSimpleCue(items, simpleCue, showSettings, darkTheme, windowConfig, QUuid());
}

SimpleCueBuilder::~SimpleCueBuilder()
{
    delete ui;
}

Cue *SimpleCueBuilder::currentCue() const
{
    return m_currentCue.data();
}

CueTree *SimpleCueBuilder::tree() const
{
    return ui->cueTree;
}

void SimpleCueBuilder::setSimpleCue(Items *items, SimpleCue *simpleCue, ShowSettings *showSettings,
                                    int darkTheme, WindowConfig *windowConfig, const QUuid &topCue)
{
    if (m_simpleCue)
        return; // bound once
    m_items = items;
    m_simpleCue = simpleCue;
    m_showSettings = showSettings;
    m_topCue = topCue;
    ui->cueTree->setSimpleCue(simpleCue, topCue);

    ui->tabWidget->clear();
    m_deviceTable = new CueTableDevice(this);
    m_constructTable = new CueTableConstruct(this);
    m_ioTable = new CueTableIO(this);
    m_deviceTable->setItems(items, ui->cueTree, darkTheme, windowConfig);
    m_constructTable->setItems(items, ui->cueTree, darkTheme, windowConfig);
    m_ioTable->setItems(items, ui->cueTree, windowConfig);
    ui->tabWidget->addTab(m_deviceTable, tr("Devices"));
    ui->tabWidget->addTab(m_constructTable, tr("Objects"));
    ui->tabWidget->addTab(m_ioTable, tr("IO"));

    // Without show settings the three tabs added above stay. With them, the first
    // settingsChanged() call replaces the tabs, so the tables must exist by now.
    if (showSettings) {
        connect(showSettings, &ShowSettings::settingsChanged, this, &SimpleCueBuilder::settingsChanged);
        settingsChanged(showSettings);
    }
    connect(ui->cueTree, &CueTreeView::cueClickedLeft, this, &SimpleCueBuilder::cueClickedLeft);
    connect(ui->cueTree, &CueTreeView::cueClickedRight, this, &SimpleCueBuilder::cueClickedRight);
    if (simpleCue)
        connect(simpleCue, &SimpleCue::cueRemoved, this, &SimpleCueBuilder::currentCueRemoved);
    setWindowTitle(tr("Tree Cue Creator"));
}

void SimpleCueBuilder::settingsChanged(ShowSettings *showSettings)
{
    if (!showSettings)
        return;
    // clear() takes the pages out without deleting them, so the same tables can be added again
    // later. With showType 1 and the logic module on, the tabs become Objects and IO; a showType
    // other than 0 or 1 shows neither Devices nor Objects.
    ui->tabWidget->clear();
    if (showSettings->showType() == 0)
        ui->tabWidget->addTab(m_deviceTable, tr("Devices"));
    if (showSettings->showType() == 1)
        ui->tabWidget->addTab(m_constructTable, tr("Objects"));
    if (showSettings->logicModule())
        ui->tabWidget->addTab(m_ioTable, tr("IO"));
}

void SimpleCueBuilder::showWindow()
{
    show();
    raise();
}

void SimpleCueBuilder::cueClickedLeft(Cue *cue)
{
    // Stored before the null check, so a click that reports no cue also stops the form from
    // sending. The fields then keep their old contents.
    m_currentCue = cue;
    if (!cue)
        return;
    // Filling the combo boxes emits currentIndexChanged. While this flag is down, editableCue()
    // returns null and those signals send no command.
    m_formReady = false;
    ui->cueAutoRunCheckbox->setChecked(cue->isAutorun());
    // A loop count of 0 reads as "Infinite". The word is not a number, so truncatedNumber() turns
    // it back into 0 when the field is left unchanged.
    ui->cueLinkTimesedit->setText(cue->loops() == 0 ? QStringLiteral("Infinite")
                                                    : QString::number(cue->loops()));
    fillLinkCombo(cue);
    fillDeviceCombo(cue);
    ui->deviceValue->setText(QString::number(cue->heldBy().value, 'g', 6));
    fillActiveWhenCombo(cue);
    m_formReady = true;
}

void SimpleCueBuilder::cueClickedRight(Cue *) {}

// Offers the cues of the tree that holds this cue, taken from the last entry collectAncestors()
// gives, without the cue itself. With no ancestors collected, "none" is the sole entry; it is also
// selected when the present link is not among the candidates.
void SimpleCueBuilder::fillLinkCombo(Cue *cue)
{
    QList<Cue *> candidates;
    QList<Cue *> ancestors;
    Cue::collectAncestors(ancestors, cue);
    if (!ancestors.isEmpty()) {
        Cue::collectTree(candidates, ancestors.last());
        candidates.removeAll(cue);
    }
    QComboBox *combo = ui->cueLinkCombo;
    for (int i = combo->count() - 1; i >= 0; --i)
        combo->removeItem(i);
    combo->addItem(tr("none"), QString());
    int current = 0;
    for (Cue *candidate : qAsConst(candidates)) {
        combo->addItem(candidate->name(), candidate->uuid().toRfc4122());
        if (candidate == cue->link())
            current = combo->count() - 1;
    }
    combo->setCurrentIndex(current);
}

void SimpleCueBuilder::fillDeviceCombo(Cue *cue)
{
    QComboBox *combo = ui->deviceListComboBox;
    combo->clear();
    combo->addItem(tr("none"), QString());
    const Device *holder = cue->heldBy().device;
    int current = 0;
    if (m_items) {
        const QList<Device *> devices = *m_items->devices();
        // Devices are listed from the last to the first. A holder that is not in the list leaves
        // "none" selected.
        for (int i = devices.size() - 1; i >= 0; --i) {
            Device *device = devices.at(i);
            combo->addItem(device->getSetting(0).toString(), device->uuid().toRfc4122());
            if (device == holder)
                current = combo->count() - 1;
        }
    }
    combo->setCurrentIndex(current);
}

void SimpleCueBuilder::fillActiveWhenCombo(Cue *cue)
{
    QComboBox *combo = ui->activeWhenComboBox;
    combo->clear();
    const int order[] = {Cue::NotSetWhen, Cue::Equal, Cue::Greater, Cue::Lower, Cue::Different};
    for (int when : order)
        combo->addItem(Cue::activeWhenToLabel(when), Cue::activeWhenToText(when));
    // A condition that matches no entry gives index -1 and an empty selection; the change slot
    // ignores negative indexes.
    combo->setCurrentIndex(combo->findData(Cue::activeWhenToText(cue->heldBy().activeWhen), Qt::UserRole,
                                           Qt::MatchExactly | Qt::MatchCaseSensitive));
}

Cue *SimpleCueBuilder::editableCue() const
{
    Cue *cue = m_currentCue.data();
    // The QPointer covers a deleted cue. The lookup also rejects a cue object that still exists
    // but is no longer the one the model holds under its uuid.
    if (!cue || !m_formReady || !m_simpleCue || m_simpleCue->findCue(cue->uuid()) != cue)
        return nullptr;
    return cue;
}

void SimpleCueBuilder::currentCueRemoved(QUuid uuid)
{
    // The model reports the removal by uuid, and the QPointer clears itself only when the object
    // is destroyed, so the current cue is dropped here explicitly.
    if (m_currentCue && m_currentCue->uuid() == uuid)
        m_currentCue = nullptr;
}

// Parses with a point as the decimal sign, whatever the locale. "-3.9" gives -3, "2,5" gives 0 and
// "1e12" gives the largest int. The limits are tested before the cast because converting a double
// outside the int range is undefined behaviour.
int SimpleCueBuilder::truncatedNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    const double whole = std::trunc(value);
    if (whole >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (whole <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(whole);
}

void SimpleCueBuilder::on_newCue_clicked()
{
    if (!m_simpleCue)
        return;
    // A builder bound to one top cue adds new cues directly under that cue, not under the cue
    // selected in the tree.
    Cue *parent = m_topCue.isNull() ? nullptr : m_simpleCue->findCue(m_topCue);
    m_simpleCue->addCue(true, parent);
}

void SimpleCueBuilder::on_deleteCue_clicked()
{
    Cue *cue = editableCue();
    if (!cue)
        return;
    // Cleared before the command goes out, so a second click or a late form edit sends nothing for
    // this cue.
    m_currentCue = nullptr;
    m_simpleCue->removeCue(cue, true);
}

void SimpleCueBuilder::on_copyCueSingle_clicked()
{
    if (Cue *cue = editableCue())
        m_simpleCue->copyCue(cue, true);
}

void SimpleCueBuilder::on_copyCueTree_clicked()
{
    if (Cue *cue = editableCue())
        m_simpleCue->copyCueTree(cue, nullptr, true);
}

void SimpleCueBuilder::on_cueLinkCombo_currentIndexChanged(int index)
{
    Cue *cue = editableCue();
    if (!cue || index < 0)
        return;
    const QUuid uuid = QUuid::fromRfc4122(ui->cueLinkCombo->itemData(index).toByteArray());
    Cue *link = uuid.isNull() ? nullptr : m_simpleCue->findCue(uuid);
    // Link and loop count travel in one command, so the half not being edited is passed along from
    // the cue. The loop count slot does the same with the link.
    cue->setLoop(link, cue->loops(), true);
}

void SimpleCueBuilder::on_cueLinkTimesedit_editingFinished()
{
    if (Cue *cue = editableCue())
        cue->setLoop(cue->link(), truncatedNumber(ui->cueLinkTimesedit->text()), true);
}

void SimpleCueBuilder::on_cueAutoRunCheckbox_clicked(bool checked)
{
    if (Cue *cue = editableCue())
        cue->setAutorun(checked, true);
}

void SimpleCueBuilder::on_activeWhenComboBox_currentIndexChanged(int index)
{
    Cue *cue = editableCue();
    if (!cue || index < 0)
        return;
    // The hold condition is sent whole: the slot copies the cue's present condition, replaces one
    // member and sends the copy, so that the other two members keep their values. The value and
    // device slots work the same way.
    Cue::HoldCondition condition = cue->heldBy();
    condition.activeWhen = Cue::activeWhenFromText(ui->activeWhenComboBox->itemData(index).toString());
    cue->setHeldBy(condition, true);
}

void SimpleCueBuilder::on_deviceValue_editingFinished()
{
    Cue *cue = editableCue();
    if (!cue)
        return;
    Cue::HoldCondition condition = cue->heldBy();
    condition.value = double(truncatedNumber(ui->deviceValue->text()));
    cue->setHeldBy(condition, true);
}

void SimpleCueBuilder::on_deviceListComboBox_currentIndexChanged(int index)
{
    Cue *cue = editableCue();
    if (!cue || index < 0)
        return;
    const QUuid uuid = QUuid::fromRfc4122(ui->deviceListComboBox->itemData(index).toByteArray());
    Cue::HoldCondition condition = cue->heldBy();
    condition.device = (uuid.isNull() || !m_items) ? nullptr : m_items->findDevice(uuid);
    cue->setHeldBy(condition, true);
}

void SimpleCueBuilder::on_toggleEffectsButton_clicked()
{
    // Each table flips its own state, so two tables that differ stay different. setEffectsShown()
    // brings both to the same state.
    if (m_deviceTable)
        m_deviceTable->setEffectsVisible(!m_deviceTable->effectsVisible());
    if (m_constructTable)
        m_constructTable->setEffectsVisible(!m_constructTable->effectsVisible());
}

void SimpleCueBuilder::on_filteringLineEdit_textChanged(const QString &text)
{
    if (m_deviceTable)
        m_deviceTable->filterRows(text);
    if (m_constructTable)
        m_constructTable->filterRows(text);
    if (m_ioTable)
        m_ioTable->filterRows(text);
}

void SimpleCueBuilder::setEffectsShown(bool shown)
{
    if (m_deviceTable)
        m_deviceTable->setEffectsVisible(shown);
    if (m_constructTable)
        m_constructTable->setEffectsVisible(shown);
}

// Holding Alt shows the effects and releasing it hides them, even if the toggle button had turned
// them on. Auto-repeats are swallowed here; a first press is ignored after handling so that it
// still reaches the parent widget.
void SimpleCueBuilder::keyPressEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Alt)
        setEffectsShown(true);
    event->ignore();
}

void SimpleCueBuilder::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat() && event->key() == Qt::Key_Alt)
        setEffectsShown(false);
    event->accept();
}

void SimpleCueBuilder::moveEvent(QMoveEvent *) {}

void SimpleCueBuilder::resizeEvent(QResizeEvent *) {}

void SimpleCueBuilder::closeEvent(QCloseEvent *event)
{
    event->accept();
}

void SimpleCueBuilder::showEvent(QShowEvent *) {}
