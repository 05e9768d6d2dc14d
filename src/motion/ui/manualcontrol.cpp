/*
 * Builds the operator window for one kind of object and turns its buttons into calls on the status
 * tables and the tile panel. setUpKind() binds the table of the kind and hides the others, so the
 * later slots address several tables without asking for the kind. A move reads its typed number,
 * checks the selection with hasSelection() and goes out through jogDispatch(); other actions call
 * a table's own method for its selection. Stops of the whole show go straight to m_items. Hints
 * and refusals share one notice line, which hasSelection() resets and addNotice() extends.
 */
#include "manualcontrol.h"

#include "constructtable.h"
#include "core/prompt.h"
#include "devicetable.h"
#include "grouptable.h"
#include "heldjogguard.h"
#include "linktable.h"
#include "manualmovemode.h"
#include "motion/items.h"
#include "motionpanel.h"
#include "noticeline.h"
#include "stopkeyfilter.h"
#include "ui_manualcontrol.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTabBar>

#include <initializer_list>

// The order matters: setupUi() creates the layout that takes the notice line, and the notice line
// must exist before addNotice() is connected, since that slot uses it unchecked. The connections
// stand before setUpKind(), so a notice raised while the items are being bound is already shown.
ManualControl::ManualControl(int kind, QWidget *parent, bool darkTheme, WindowConfig *windowConfig,
                             Items *items)
    : QWidget(parent), m_items(items), m_kind(kind), ui(new Ui::ManualControl)
{
    ui->setupUi(this);
    m_notice = new NoticeLine(this, ui->gridLayout_6);
    // The list type is spelled out because the four pointers have different classes and no common
    // type could be deduced. The four tables are connected whatever the kind, bound or not.
    for (StatusTable *table : std::initializer_list<StatusTable *>{ui->deviceTable, ui->groupTable,
                                                                   ui->constructTable, ui->linkTable})
        connect(table, &StatusTable::notice, this, &ManualControl::addNotice);
    if (m_items)
        connect(m_items, &Items::motionRefused, this, &ManualControl::addNotice);
    setUpKind(darkTheme, windowConfig);
    m_guard = new HeldJogGuard(this);
    connect(m_guard, &HeldJogGuard::keyboardLeft, this, &ManualControl::keyboardLeft);
    connect(m_guard, &HeldJogGuard::hidden, this, &ManualControl::endHeldJog);
    m_stopKey = new StopKeyFilter(this);
}

ManualControl::~ManualControl()
{
    // Focus changes while the children go must not reach a half-destroyed
    // window; a jog still held ends with its stop while the tables exist.
    delete m_stopKey;
    // Deleted by hand although it is a child: QWidget's destructor would reach it only after this
    // body has run, with ui already gone. Deleting a child takes it off its parent's list, so it
    // is not deleted a second time.
    delete m_guard;
    // Must come before ui is deleted, because the stop reads the tables, the edits and the panel
    // through it. Without a held jog it returns at once.
    endHeldJog();
    // Frees the struct of pointers; the widgets are children of the window and go with QWidget's
    // destructor.
    delete ui;
}

DeviceTable *ManualControl::deviceTable() const
{
    return ui->deviceTable;
}

GroupTable *ManualControl::groupTable() const
{
    return ui->groupTable;
}

ConstructTable *ManualControl::constructTable() const
{
    return ui->constructTable;
}

LinkTable *ManualControl::linkTable() const
{
    return ui->linkTable;
}

// The panel is the form's widget named motionTile; it is the whole panel and not a single tile.
MotionPanel *ManualControl::motionPanel() const
{
    return ui->motionTile;
}

QString ManualControl::notice() const
{
    return m_notice->notice();
}

void ManualControl::showNotice(const QString &text)
{
    m_notice->showNotice(text);
}

// Sets the title, binds the table of m_kind and collects the widgets that this kind does not show.
// It runs once, from the constructor; a second run would connect the header and cell signals
// again, and their slots would then run twice per click.
void ManualControl::setUpKind(bool darkTheme, WindowConfig *windowConfig)
{
    QList<QWidget *> hidden;
    switch (m_kind) {
    case Devices:
        setWindowTitle(QStringLiteral("Device Setup"));
        ui->deviceTable->setItems(m_items, darkTheme, windowConfig, false);
        connect(ui->deviceTable->verticalHeader(), &QHeaderView::sectionDoubleClicked, ui->deviceTable,
                &DeviceTable::verticalDeviceHeaderDoubleClicked);
        connect(ui->deviceTable->horizontalHeader(), &QHeaderView::sectionClicked, ui->deviceTable,
                &DeviceTable::horitzontalDeviceHeaderClicked);
        // Clicking a cell clears the selection of the other tables, so one click cannot leave two
        // tables selected.
        connect(ui->deviceTable, &QTableWidget::cellClicked, this, &ManualControl::deviceTableCellClicked);
        connect(ui->deviceTable, &StatusTable::openUuid, this, &ManualControl::receivedOpenUuid);
        ui->motionTile->setItems(m_items, darkTheme, MotionPanel::Devices, true);
        // The panel is bound above and still hidden here, so the window opens on its table and the
        // first toggle finds the panel ready to show.
        hidden = {ui->groupTable,  ui->constructTable, ui->linkTable,        ui->motionTile,
                  ui->alignButton, ui->groupBoxGroup,  ui->groupBoxConstruct};
        break;
    case Groups:
        setWindowTitle(QStringLiteral("Group Setup"));
        ui->groupTable->setItems(m_items, darkTheme, windowConfig, false);
        connect(ui->groupTable->verticalHeader(), &QHeaderView::sectionDoubleClicked, ui->groupTable,
                &GroupTable::verticalGroupHeaderDoubleClicked);
        connect(ui->groupTable->horizontalHeader(), &QHeaderView::sectionClicked, ui->groupTable,
                &GroupTable::horitzontalGroupHeaderClicked);
        connect(ui->groupTable, &QTableWidget::cellClicked, this, &ManualControl::groupTableCellClicked);
        connect(ui->groupTable, &StatusTable::openUuid, this, &ManualControl::receivedOpenUuid);
        ui->motionTile->setItems(m_items, darkTheme, MotionPanel::Groups, true);
        // Groups hide more than the other kinds: the reference and advance mode boxes go, and so
        // do the two buttons that exchange settings with a device.
        hidden = {ui->constructTable,      ui->deviceTable,
                  ui->linkTable,           ui->motionTile,
                  ui->alignButton,         ui->groupBoxDevice,
                  ui->groupBoxConstruct,   ui->groupBoxReference,
                  ui->groupBoxAdvanceMode, ui->receviceSettingsDevice,
                  ui->sendSettingsDevice};
        break;
    case Constructs:
        setWindowTitle(QStringLiteral("Object Setup"));
        ui->constructTable->setItems(m_items, darkTheme, windowConfig, false);
        connect(ui->constructTable->verticalHeader(), &QHeaderView::sectionDoubleClicked, ui->constructTable,
                &ConstructTable::verticalConstructHeaderDoubleClicked);
        connect(ui->constructTable->horizontalHeader(), &QHeaderView::sectionClicked, ui->constructTable,
                &ConstructTable::horitzontalConstructHeaderClicked);
        connect(ui->constructTable, &QTableWidget::cellClicked, this,
                &ManualControl::constructTableCellClicked);
        connect(ui->constructTable, &StatusTable::openUuid, this, &ManualControl::receivedOpenUuid);
        ui->motionTile->setItems(m_items, darkTheme, MotionPanel::Constructs, true);
        // The soft limit and simulation buttons are hidden here because their slots address the
        // device and link tables, neither of which is bound for constructs.
        hidden = {ui->deviceTable,
                  ui->groupTable,
                  ui->linkTable,
                  ui->motionTile,
                  ui->alignButton,
                  ui->groupBoxDevice,
                  ui->groupBoxGroup,
                  ui->receviceSettingsDevice,
                  ui->sendSettingsDevice,
                  ui->bypassSoftLimitsButton,
                  ui->enableSoftLimitsButton,
                  ui->enableSimulationButton,
                  ui->disableSimulationButton};
        break;
    case Links:
        setWindowTitle(QStringLiteral("Link Setup"));
        ui->linkTable->setItems(m_items, darkTheme, windowConfig);
        connect(ui->linkTable->verticalHeader(), &QHeaderView::sectionDoubleClicked, ui->linkTable,
                &LinkTable::verticalLinkHeaderDoubleClicked);
        connect(ui->linkTable->horizontalHeader(), &QHeaderView::sectionClicked, ui->linkTable,
                &LinkTable::horitzontalLinkHeaderClicked);
        connect(ui->linkTable, &QTableWidget::cellClicked, this, &ManualControl::linkTableCellClicked);
        connect(ui->linkTable, &StatusTable::openUuid, this, &ManualControl::receivedOpenUuid);
        // The align button is missing from this list, which makes links the kind that shows it,
        // apart from a window of kind Wagons. The panel gets no items for links; it is hidden, and
        // so is viewBox.
        hidden = {ui->constructTable, ui->deviceTable,    ui->groupTable,        ui->motionTile,
                  ui->viewBox,        ui->groupBoxDevice, ui->groupBoxConstruct, ui->groupBoxGroup};
        break;
    // Wagons end up here: no title is set, no table is bound, and the steps after the switch still
    // apply.
    default:
        break;
    }
    // Appended after the switch so that these two boxes are hidden for whatever kind was chosen,
    // including one that fell to the default.
    hidden << ui->groupBoxWagon << ui->groupBoxWagonServer;
    if (m_kind != Constructs)
        hidden << ui->bypassCollisionDetection;
    // qAsConst keeps the loop from detaching the list, which a range-for over a non-const Qt
    // container may do.
    for (QWidget *widget : qAsConst(hidden))
        widget->hide();
    if (m_kind == Links)
        wrapAlignCaption();
}

// A Qt button paints its caption without wrapping it, so a word-wrapping label is laid over the
// button and takes over the text. The label copies the text first and the button is emptied last;
// the other way round the label would start empty.
void ManualControl::wrapAlignCaption()
{
    auto *caption = new QLabel(ui->alignButton->text(), ui->alignButton);
    caption->setObjectName(QStringLiteral("alignCaption"));
    caption->setWordWrap(true);
    // Fully transparent, so the button's own face and its pressed look show through the label.
    caption->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,0%)"));
    caption->setAlignment(Qt::AlignCenter);
    // Clicks go to the button underneath.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The layout belongs to the button and keeps the label at the button's size when the window is
    // resized.
    auto *layout = new QHBoxLayout(ui->alignButton);
    layout->addWidget(caption);
    ui->alignButton->setText(QString());
}

// The state of the checkable parameter box decides whether the typed speed, acceleration and
// deceleration apply. The edits are handed over in both cases, with this flag telling the receiver
// whether to use them.
bool ManualControl::useTypedValues() const
{
    return ui->groupBoxCustomParameters->isChecked();
}

// The notice line itself is the store: its text is split into lines, the new one is appended if it
// is not there yet, and the result is shown again. "A", "B" and "A" in turn give two lines, A and
// B.
void ManualControl::addNotice(const QString &text)
{
    QStringList lines;
    // Splitting an empty string gives one empty entry, which would put a blank line above the
    // first notice.
    if (!m_notice->notice().isEmpty())
        lines = m_notice->notice().split(QLatin1Char('\n'));
    if (!text.isEmpty() && !lines.contains(text))
        lines << text;
    m_notice->showNotice(lines.join(QLatin1Char('\n')));
}

void ManualControl::jogDispatch(int mode, double value)
{
    // Cleared before the moves go out, because the tables may report refusals through addNotice()
    // while manualMove() runs. Clearing afterwards would wipe them.
    m_notice->showNotice(QString());
    const bool custom = useTypedValues();
    // A target beyond a travel limit is taken (the limit holds); the line
    // says where the move ends.
    for (const QString &notice :
         ui->deviceTable->manualMove(mode, custom, ui->speedEdit, ui->accelEdit, ui->decelEdit, value))
        addNotice(notice);
    // No kind is checked here: a receiver acts on its own selection, so one without a selection
    // has nothing to move. The value is a position for MoveTo, a distance for the steps and 0 for
    // a jog.
    ui->groupTable->manualMove(mode, custom, ui->speedEdit, ui->accelEdit, ui->decelEdit, value);
    ui->constructTable->manualMove(mode, custom, ui->speedEdit, ui->accelEdit, ui->decelEdit, value);
    ui->linkTable->manualMove(mode, custom, ui->speedEdit, ui->accelEdit, ui->decelEdit, value);
    ui->motionTile->manualMove(mode, custom, ui->speedEdit, ui->accelEdit, ui->decelEdit, value);
}

// More than a query: a call replaces the notice line, with nothing when something is selected and
// with the hint otherwise. Call it before a step that may add a notice, not after.
bool ManualControl::hasSelection()
{
    if (selectionCount() > 0) {
        showNotice(QString());
        return true;
    }
    showNotice(QStringLiteral("No device selected"));
    return false;
}

int ManualControl::selectionCount() const
{
    // Cells are counted in the tables and tiles in the panel, whether shown or hidden. This is why
    // switching the view clears the selection on both sides; a leftover in the hidden view would
    // still count and still move.
    return ui->deviceTable->selectedCellCount() + ui->groupTable->selectedCellCount() +
           ui->constructTable->selectedCellCount() + ui->linkTable->selectedCellCount() +
           ui->motionTile->selectedTileCount();
}

void ManualControl::receivedOpenUuid(QUuid uuid)
{
    // Passes a table's request on as the window's own signal, so a listener needs to connect to
    // the window alone.
    emit openUuid(uuid);
}

void ManualControl::stopAll()
{
    // The group key is forgotten first. If Control is still down when a jog key is released
    // afterwards, that release then sends the full stop instead of the controlled one.
    m_groupKey = false;
    if (m_items)
        m_items->stopAll(true);
}

void ManualControl::refreshData() {}

void ManualControl::deviceTableCellClicked(int, int)
{
    // Leaves the clicked table alone and clears the other three. jogDispatch() addresses the four
    // tables together, so an old selection elsewhere would move along with the new one.
    ui->groupTable->clearSelection();
    ui->constructTable->clearSelection();
    ui->linkTable->clearSelection();
}

void ManualControl::wagonTableCellClicked(int, int)
{
    // None of the four tables is the clicked one here, so the four of them are cleared.
    ui->deviceTable->clearSelection();
    ui->groupTable->clearSelection();
    ui->constructTable->clearSelection();
    ui->linkTable->clearSelection();
}

void ManualControl::groupTableCellClicked(int, int)
{
    ui->deviceTable->clearSelection();
    ui->constructTable->clearSelection();
    ui->linkTable->clearSelection();
}

void ManualControl::constructTableCellClicked(int, int)
{
    ui->deviceTable->clearSelection();
    ui->groupTable->clearSelection();
    ui->linkTable->clearSelection();
}

void ManualControl::linkTableCellClicked(int, int)
{
    ui->deviceTable->clearSelection();
    ui->groupTable->clearSelection();
    ui->constructTable->clearSelection();
}

// --- Move tab ----------------------------------------------------------------

void ManualControl::on_moveToPositionButton_clicked()
{
    double value = 0;
    // The number is read first. If that fails, hasSelection() is not evaluated and the notice line
    // stays as the read left it.
    if (ui->deviceTable->readNumber(ui->positionEdit, value, QStringLiteral("move position")) &&
        hasSelection())
        jogDispatch(MoveTo, value);
}

void ManualControl::on_stepUpMoveButton_clicked()
{
    double value = 0;
    // Both step buttons read the same edit, and the direction lies in the mode alone: a typed 50
    // goes out as StepUp with 50 here and as StepDown with 50 below.
    if (ui->deviceTable->readNumber(ui->stepEdit, value, QStringLiteral("step position")) && hasSelection())
        jogDispatch(StepUp, value);
}

void ManualControl::on_stepDownMoveButton_clicked()
{
    double value = 0;
    if (ui->deviceTable->readNumber(ui->stepEdit, value, QStringLiteral("step position")) && hasSelection())
        jogDispatch(StepDown, value);
}

// The click has nothing to do, since an align runs from the press to the release and those two
// slots carry it.
void ManualControl::on_alignButton_clicked() {}

// Resets the selected devices and constructs, stops the whole show, then resets the selected
// links. The stop does not depend on a selection, so a reset with nothing selected still stops.
// Groups take no part.
void ManualControl::reset()
{
    ui->deviceTable->resetSelected();
    ui->constructTable->resetSelected();
    m_groupKey = false;
    if (m_items)
        m_items->stopAll(true);
    ui->linkTable->resetSelected();
    // After the stop, which acts whatever is selected.
    hasSelection();
}

void ManualControl::on_resetButton_clicked()
{
    reset();
}

void ManualControl::on_stopButton_clicked()
{
    stopAll();
}

void ManualControl::on_toggleViewButton_clicked()
{
    // isHidden() looks at the panel's own hide flag. isVisible() would also be false while a
    // parent is not shown and would give the wrong answer then.
    const bool showPanel = ui->motionTile->isHidden();
    ui->motionTile->setVisible(showPanel);
    // The tabs are shown together with the table and hidden while the panel is up.
    ui->globalTabWidget->tabBar()->setVisible(!showPanel);
    // Runs in both directions of the switch, so no tile selection is carried from one view to the
    // other.
    ui->motionTile->stopAndDeselect();
    QTableWidget *table = nullptr;
    switch (m_kind) {
    case Devices:
        table = ui->deviceTable;
        break;
    case Groups:
        table = ui->groupTable;
        break;
    case Constructs:
        table = ui->constructTable;
        break;
    case Links:
        table = ui->linkTable;
        break;
    default:
        break;
    }
    if (table) {
        // The table flips on its own flag and alternates with the panel because the two start in
        // opposite states: the first click hides the table and shows the panel, the second
        // reverses it.
        table->setVisible(table->isHidden());
        table->clearSelection();
    }
}

// --- Setup tab ---------------------------------------------------------------

bool ManualControl::confirmRemoval(const QString &title, const QString &text)
{
    // The call waits for the answer. No and Cancel both give false, so the caller's removal is
    // skipped for either.
    return Prompt::instance()->question(this, title, text, Prompt::Yes | Prompt::No | Prompt::Cancel,
                                        Prompt::Yes) == Prompt::Yes;
}

void ManualControl::on_addDevice_clicked()
{
    // Adding needs no selection, so there is no check.
    ui->deviceTable->addDevice();
}

void ManualControl::on_CopyDevice_clicked()
{
    if (hasSelection())
        ui->deviceTable->copySelected();
}

void ManualControl::on_removeDevice_clicked()
{
    // The selection is checked before the question, so the operator is not asked to confirm the
    // removal of nothing.
    if (hasSelection() &&
        confirmRemoval(QStringLiteral("You are about to remove one or more than one Device"),
                       QStringLiteral("This will also delete all the parameters and all targets in cues "
                                      "associated to this device. Are you sure?\n")))
        ui->deviceTable->removeSelected();
}

void ManualControl::on_addConstruct_clicked()
{
    ui->constructTable->addConstruct();
}

void ManualControl::on_CopyConstruct_clicked()
{
    if (hasSelection())
        ui->constructTable->copySelected();
}

void ManualControl::on_removeConstruct_clicked()
{
    if (hasSelection() &&
        confirmRemoval(QStringLiteral("You are about to remove one or more than one construct"),
                       QStringLiteral("This will also delete all the parameters and all targets in cues "
                                      "associated to this construct. Are you sure?\n")))
        ui->constructTable->removeSelected();
}

void ManualControl::on_addGroup_clicked()
{
    ui->groupTable->addGroup();
}

void ManualControl::on_removeGroup_clicked()
{
    if (hasSelection() &&
        confirmRemoval(QStringLiteral("You are about to remove one or more than one group"),
                       QStringLiteral("This will also delete all the parameters and all targets in cues "
                                      "associated to this group. Are you sure?\n")))
        ui->groupTable->removeSelected();
}

void ManualControl::on_activateGroup_clicked()
{
    // Activation exists for groups alone, so a single table is addressed.
    if (hasSelection())
        ui->groupTable->activateSelected();
}

void ManualControl::on_deactivateGroup_clicked()
{
    if (hasSelection())
        ui->groupTable->deactivateSelected();
}

void ManualControl::on_changePositionButton_clicked()
{
    double value = 0;
    // As with the moves, a number that cannot be read ends the action before the selection is
    // looked at.
    if (!ui->deviceTable->readNumber(ui->newPositionEdit, value, QStringLiteral("New position")) ||
        !hasSelection())
        return;
    // The same typed value becomes the reference of the selected rows in these three tables. The
    // group table is left out; its window hides the reference box.
    ui->deviceTable->referenceSelected(value);
    ui->linkTable->referenceSelected(value);
    ui->constructTable->referenceSelected(value);
}

void ManualControl::on_receviceSettingsDevice_clicked()
{
    if (!hasSelection())
        return;
    // Settings are exchanged for devices and links; the windows for groups and constructs hide
    // both buttons.
    ui->deviceTable->receiveSettingsSelected();
    ui->linkTable->receiveSettingsSelected();
}

void ManualControl::on_sendSettingsDevice_clicked()
{
    if (!hasSelection())
        return;
    ui->deviceTable->sendSettingsSelected();
    ui->linkTable->sendSettingsSelected();
}

void ManualControl::on_bypassSoftLimitsButton_clicked()
{
    if (!hasSelection())
        return;
    // Like the three slots that follow, this addresses devices and links. The kind has one of the
    // two tables bound, so the other call finds no selection.
    ui->deviceTable->bypassSoftLimitsSelected();
    ui->linkTable->bypassSoftLimitsSelected();
}

void ManualControl::on_enableSoftLimitsButton_clicked()
{
    if (!hasSelection())
        return;
    ui->deviceTable->enableSoftLimitsSelected();
    ui->linkTable->enableSoftLimitsSelected();
}

void ManualControl::on_enableSimulationButton_clicked()
{
    if (!hasSelection())
        return;
    ui->deviceTable->enableSimulationSelected();
    ui->linkTable->enableSimulationSelected();
}

void ManualControl::on_disableSimulationButton_clicked()
{
    if (!hasSelection())
        return;
    ui->deviceTable->disableSimulationSelected();
    ui->linkTable->disableSimulationSelected();
}

void ManualControl::on_bypassCollisionDetection_clicked()
{
    // The button is hidden unless the window shows constructs, so the construct table is the one
    // to address.
    if (hasSelection())
        ui->constructTable->bypassCollisionSelected();
}

void ManualControl::on_resetButtonSetup_clicked()
{
    // The same reset as on the Move tab, with its stop of the whole show.
    reset();
}

void ManualControl::on_addWagon_clicked() {}

void ManualControl::on_CopyWagon_clicked() {}

void ManualControl::on_removeWagon_clicked()
{
    confirmRemoval(QStringLiteral("You are about to remove one or more than one Wagon"),
                   QStringLiteral("This will also delete all the parameters and all targets in cues "
                                  "associated to this device. Are you sure?\n"));
}

void ManualControl::on_connectToWagonServerPushButton_clicked() {}

void ManualControl::on_wagonServerResetPushButton_clicked() {}

void ManualControl::on_WagonServerRestartPushButton_clicked() {}
