/*
 * Shows one construct in a window and sends the user's edits back to it. setConstruct swaps the
 * construct, its connections and the sub-widgets that depend on it; after that, each
 * settingsChanged runs refreshValues, which redraws the whole form and hands the axes to the seven
 * axis pages. Edits pass through commitField or the click slots to the construct, while axis edits
 * stay with their pages. m_construct is a guarded pointer that handlers test before use, since the
 * construct can be destroyed while the window is open. m_refreshing keeps a redraw from being
 * taken for a choice of parent.
 */
#include "constructsettings.h"

#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/curve.h"
#include "motion/items.h"
#include "motion/library/library.h"
#include "ui_constructsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

constexpr int ConstructFirstTrackingNumber = 1001;

} // namespace

ConstructSettings::ConstructSettings(Items *items, Library *library, QWidget *parent)
    : QWidget(parent), ui(new Ui::ConstructSettings), m_items(items), m_library(library)
{
    ui->setupUi(this);
    connect(ui->loadMeshObjectWidget, &MeshObjectWidget::openUuid, this,
            &ConstructSettings::receivedOpenUuid);
    connect(ui->machineMeshObjectWidget, &MeshObjectWidget::openUuid, this,
            &ConstructSettings::receivedOpenUuid);
    ui->groupBoxMachine->hide();
    // Runs once by hand for the initial state; afterwards libChanged repeats it.
    reloadLibrary();
    if (m_library)
        connect(m_library, &Library::libChanged, this, &ConstructSettings::reloadLibrary);
}

ConstructSettings::~ConstructSettings()
{
    // The widgets' last editingFinished (focus leaving while they go) must
    // find no construct.
    for (const QMetaObject::Connection &connection : qAsConst(m_constructConnections))
        disconnect(connection);
    m_construct = nullptr;
    // delete ui frees only the generated struct of pointers. The widgets themselves live until the
    // QWidget base destructor, when the members of this class are already gone, so none of their
    // signals may still lead here.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    delete ui;
    ui = nullptr;
}

Construct *ConstructSettings::construct() const
{
    return m_construct.data();
}

void ConstructSettings::setConstruct(Construct *construct)
{
    // Drops the links to the former construct first, so neither its changes nor its destruction
    // can touch the window once it shows another one.
    for (const QMetaObject::Connection &connection : qAsConst(m_constructConnections))
        disconnect(connection);
    m_constructConnections.clear();
    m_construct = construct;
    // Called directly because settingsChanged is connected only further down and reports later
    // changes, not the present state.
    refreshValues();
    // The points table edits the path of the Circuit axis. It gets null when the construct, that
    // axis or its curve is absent, so it never keeps the path of the construct shown before.
    Axis *circuit = construct ? construct->getAxis(Axis::Circuit) : nullptr;
    if (circuit && circuit->curve())
        ui->pointsTable->setCurve(circuit->curve());
    else
        ui->pointsTable->setCurve(nullptr);
    ui->loadMeshObjectWidget->setMeshCluster(construct ? construct->meshCluster() : nullptr, m_library);
    if (construct) {
        setWindowTitle(QStringLiteral("Modify Object ") + construct->getSetting(Construct::Name).toString());
        // Both handles are stored so that the next setConstruct, or the destructor, can cut
        // exactly these two connections.
        m_constructConnections << connect(construct, &Construct::settingsChanged, this,
                                          &ConstructSettings::refreshValues)
                               << connect(construct, &QObject::destroyed, this,
                                          &ConstructSettings::constructGone);
    }
    show();
    raise();
}

// Runs from QObject::destroyed, when only the QObject part of the construct is left, so nothing
// may be read from it here. The sub-widgets let go before close() moves the focus, and an
// editingFinished caused by that finds no construct to write to. The signal goes out last, with
// the window already detached.
void ConstructSettings::constructGone()
{
    m_constructConnections.clear();
    m_construct = nullptr;
    ui->loadMeshObjectWidget->setMeshCluster(nullptr, m_library);
    ui->pointsTable->setCurve(nullptr);
    ui->linkSettingTable->setConstruct(nullptr);
    close();
    emit constructDestroyed();
}

void ConstructSettings::refreshTextField(QLineEdit *edit, int setting)
{
    // Compared first because setText moves the cursor and clears the modified flag even when the
    // text is the same.
    const QString text = m_construct->getSetting(setting).toString();
    if (edit->text() != text)
        edit->setText(text);
}

void ConstructSettings::refreshNumberField(QLineEdit *edit, int setting)
{
    // Shows six significant digits, so 1234.567 appears as 1234.57. The stored value keeps its
    // digits, because commitField ignores a field the user did not modify.
    const QString text = QString::number(m_construct->getSetting(setting).toDouble(), 'g', 6);
    if (edit->text() != text)
        edit->setText(text);
}

void ConstructSettings::refreshCheckBox(QCheckBox *box, int setting)
{
    // The click slots listen to clicked(), which setChecked does not emit, so a redraw sends no
    // setting.
    const bool checked = m_construct->getSetting(setting).toBool();
    if (box->isChecked() != checked)
        box->setChecked(checked);
}

void ConstructSettings::refreshValues()
{
    if (!m_construct)
        return;
    // Raised after the null check, so the early return cannot leave the flags set. Without
    // m_refreshing, refilling the parent combo box would run on_comboParent_currentIndexChanged
    // and send a new parent.
    m_refreshing = true;
    m_updatingLibrary = true;
    ui->linkSettingTable->setConstruct(m_construct);
    refreshTextField(ui->constructName, Construct::Name);
    selectLibraryEntry();
    refreshParents();

    // The last column is the unit kind for AxisSettings::setUnits: 0 for millimetres, 1 for the
    // three axes measured in cdeg.
    const struct
    {
        AxisSettings *page;
        int type;
        int unitKind;
    } pages[] = {{ui->widgetX, Axis::X, 0},      {ui->widgetY, Axis::Y, 0},    {ui->widgetZ, Axis::Z, 0},
                 {ui->widgetP, Axis::Pitch, 1},  {ui->widgetT, Axis::Tilt, 1}, {ui->widgetR, Axis::Rotate, 1},
                 {ui->widgetC, Axis::Circuit, 0}};
    QList<Device *> *devices = m_items ? m_items->devices() : m_construct->devices();
    // Repeated on every refresh without piling up connections, since setAxis replaces its single
    // one. An axis the construct lacks may be passed as null.
    for (const auto &page : pages)
        page.page->setAxis(m_construct->getAxis(page.type), page.unitKind, devices);

    const struct
    {
        QLineEdit *edit;
        int setting;
    } numbers[] = {{ui->constructPreMove, Construct::Premove}, {ui->constructPostMove, Construct::Postmove},
                   {ui->positionX, Construct::PositionX},      {ui->positionY, Construct::PositionY},
                   {ui->positionZ, Construct::PositionZ},      {ui->rotationX, Construct::RotationX},
                   {ui->rotationY, Construct::RotationY},      {ui->rotationZ, Construct::RotationZ}};
    for (const auto &number : numbers)
        refreshNumberField(number.edit, number.setting);

    refreshCheckBox(ui->mediaOutputCheckBox, Construct::MediaOutput);
    // The number follows the position in the show's list: index 0 gives "Enable ID: 1001", index 2
    // gives 1003. It therefore shifts when constructs before this one come or go, and without a
    // list or a match only "Enable" is shown.
    const int position = m_items ? m_items->constructs()->indexOf(m_construct.data()) : -1;
    const QString caption = position < 0 ? QStringLiteral("Enable")
                                         : QStringLiteral("Enable ID: ") +
                                               QString::number(ConstructFirstTrackingNumber + position);
    if (ui->mediaOutputCheckBox->text() != caption)
        ui->mediaOutputCheckBox->setText(caption);
    refreshCheckBox(ui->isPlumbCheckBox, Construct::Plumb);

    const struct
    {
        QLabel *label;
        int type;
        const char *letter;
    } marks[] = {{ui->label_x, Axis::X, "x"},      {ui->label_y, Axis::Y, "y"},
                 {ui->label_z, Axis::Z, "z"},      {ui->label_r_x, Axis::Pitch, "x"},
                 {ui->label_r_y, Axis::Tilt, "y"}, {ui->label_r_z, Axis::Rotate, "z"}};
    for (const auto &mark : marks) {
        const Axis *axis = m_construct->getAxis(mark.type);
        const bool active = axis && axis->getSetting(Axis::Active).toBool();
        // An active X axis is marked "x*"; an inactive or absent one shows a plain "x".
        const QString text = QLatin1String(mark.letter) + (active ? QStringLiteral("*") : QString());
        if (mark.label->text() != text)
            mark.label->setText(text);
    }
    bool anyActive = false;
    // Relies on the axis types from Axis::X to Axis::Circuit being consecutive; a new type placed
    // outside that range would not count here.
    for (int type = Axis::X; type <= Axis::Circuit; ++type) {
        const Axis *axis = m_construct->getAxis(type);
        anyActive = anyActive || (axis && axis->getSetting(Axis::Active).toBool());
    }
    // The library choice is open only while no axis of the construct is active.
    ui->libraryFirstTimeSelect->setEnabled(!anyActive);
    m_refreshing = false;
    m_updatingLibrary = false;
}

// "Roof - No Parent" (empty data), then every possible parent with its
// uuid as RFC 4122 bytes; the current item is the parent's.
void ConstructSettings::refreshParents()
{
    QComboBox *combo = ui->comboParent;
    for (int i = combo->count() - 1; i >= 0; --i)
        combo->removeItem(i);
    combo->addItem(QStringLiteral("Roof - No Parent"), QByteArray());
    QList<Construct *> parents;
    m_construct->possibleParents(parents);
    const Construct *parent = m_construct->parentConstruct();
    int current = 0;
    for (int i = 0; i < parents.size(); ++i) {
        Construct *candidate = parents.at(i);
        combo->addItem(candidate->getSetting(Construct::Name).toString(), candidate->uuid().toRfc4122());
        // Entry 0 is "Roof - No Parent", so candidate i sits at entry i + 1: the second candidate,
        // i = 1, is entry 3 of the list at index 2.
        if (candidate == parent)
            current = i + 1;
    }
    combo->setCurrentIndex(current);
}

void ConstructSettings::receivedOpenUuid(QUuid uuid)
{
    emit openUuid(uuid);
}

// Sends a field only if the user changed it, for the construct's own name, times, position and
// rotation; the axis pages have their own version.
void ConstructSettings::commitField(QLineEdit *edit, int setting)
{
    if (!edit->isModified())
        return;
    // Cleared before sending, so an editingFinished that arrives during setSetting or the redraw
    // it causes finds nothing to commit.
    edit->setModified(false);
    if (!m_construct)
        return;
    m_construct->setSetting(setting, edit->text(), true);
    // Tested again because setSetting may run other code through signals. The name is left out
    // since it is text: refreshNumberField would turn "Tower" into 0.
    if (m_construct && setting != Construct::Name)
        refreshNumberField(edit, setting); // a refused text shows the stored value again
}

// Connected by name through setupUi and also called directly by commitEdits; the modified flag
// makes a repeated call harmless, here and in the eight slots below.
void ConstructSettings::on_constructName_editingFinished()
{
    commitField(ui->constructName, Construct::Name);
}

void ConstructSettings::on_constructPreMove_editingFinished()
{
    commitField(ui->constructPreMove, Construct::Premove);
}

void ConstructSettings::on_constructPostMove_editingFinished()
{
    commitField(ui->constructPostMove, Construct::Postmove);
}

void ConstructSettings::on_positionX_editingFinished()
{
    commitField(ui->positionX, Construct::PositionX);
}

void ConstructSettings::on_positionY_editingFinished()
{
    commitField(ui->positionY, Construct::PositionY);
}

void ConstructSettings::on_positionZ_editingFinished()
{
    commitField(ui->positionZ, Construct::PositionZ);
}

void ConstructSettings::on_rotationX_editingFinished()
{
    commitField(ui->rotationX, Construct::RotationX);
}

void ConstructSettings::on_rotationY_editingFinished()
{
    commitField(ui->rotationY, Construct::RotationY);
}

void ConstructSettings::on_rotationZ_editingFinished()
{
    commitField(ui->rotationZ, Construct::RotationZ);
}

void ConstructSettings::on_mediaOutputCheckBox_clicked()
{
    if (m_construct)
        m_construct->setSetting(Construct::MediaOutput, ui->mediaOutputCheckBox->isChecked(), true);
}

void ConstructSettings::on_isPlumbCheckBox_clicked()
{
    if (m_construct)
        m_construct->setSetting(Construct::Plumb, ui->isPlumbCheckBox->isChecked(), true);
}

void ConstructSettings::on_resetButton_clicked()
{
    if (m_construct)
        m_construct->sendReset(true);
}

void ConstructSettings::on_comboParent_currentIndexChanged(int index)
{
    if (m_refreshing || !m_construct || index < 0)
        return;
    // The entry holds a uuid instead of a pointer, so a construct deleted since the last refill is
    // looked up and not found, rather than dereferenced. The roof entry has no 16 bytes, leaves
    // parent null and is sent as "no parent".
    const QByteArray bytes = ui->comboParent->itemData(index).toByteArray();
    Construct *parent = nullptr;
    if (bytes.size() == 16 && m_items)
        parent = m_items->findConstruct(QUuid::fromRfc4122(bytes));
    if (bytes.size() == 16 && !parent)
        return; // the chosen construct left the show since the last refresh
    m_construct->setParent(parent, 0, true);
}

void ConstructSettings::on_addNewButton_clicked()
{
    ui->linkSettingTable->addNewLink();
}

void ConstructSettings::on_copySelectedButton_clicked()
{
    ui->linkSettingTable->copySelected();
}

void ConstructSettings::on_removeSelectedButton_clicked()
{
    ui->linkSettingTable->removeSelected();
}

void ConstructSettings::on_addPoint_clicked()
{
    // The table is in its Curve mode here, so the new row appears with the back end's report and
    // not when this call returns.
    ui->pointsTable->addPoint();
}

void ConstructSettings::on_removeSelected_clicked()
{
    ui->pointsTable->removeSelectedPoints();
}

// Commits whatever is still pending in the window: first the seven axis pages, then the nine
// fields of the construct itself. Untouched fields are skipped by their modified flag.
void ConstructSettings::commitEdits()
{
    QLineEdit *const edits[] = {ui->constructName, ui->constructPreMove, ui->constructPostMove,
                                ui->positionX,     ui->positionY,        ui->positionZ,
                                ui->rotationX,     ui->rotationY,        ui->rotationZ};
    for (QLineEdit *edit : edits)
        edit->deselect();
    for (AxisSettings *page :
         {ui->widgetX, ui->widgetY, ui->widgetZ, ui->widgetT, ui->widgetP, ui->widgetR, ui->widgetC})
        page->commitEdits();
    // An axis page may have opened a prompt before this point. If the construct went away
    // meanwhile, these calls only clear the modified flags.
    on_constructName_editingFinished();
    on_constructPreMove_editingFinished();
    on_constructPostMove_editingFinished();
    on_positionX_editingFinished();
    on_positionY_editingFinished();
    on_positionZ_editingFinished();
    on_rotationX_editingFinished();
    on_rotationY_editingFinished();
    on_rotationZ_editingFinished();
}

void ConstructSettings::navigate(int offset)
{
    if (!m_construct)
        return;
    // A click on a button need not take the focus from a line edit, as on macOS by default, so
    // typed text may still be waiting. It must be sent before another construct's values replace
    // it in the fields.
    commitEdits();
    // Tested a second time because the construct can vanish while commitEdits waits in a prompt;
    // its uuid is then no longer available.
    if (m_construct)
        emit openSibling(m_construct->uuid(), offset);
}

void ConstructSettings::on_pushButtonNext_clicked()
{
    // The sign gives the direction: +1 asks for the following construct, -1 in the slot below for
    // the preceding one.
    navigate(+1);
}

void ConstructSettings::on_pushButtonPrevious_clicked()
{
    navigate(-1);
}
