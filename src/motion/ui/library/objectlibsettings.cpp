/*
 * Moves one object library entry's data between the entry and the widgets of its editor. On a
 * refresh, the entry's links, path points, axis templates and mesh cluster are handed to child
 * tables and axis editors, while the name and delays are written here. In the other direction, the
 * text fields commit through their editingFinished slots, held back by the modified flag and the
 * entry's lock, and the buttons just forward to the table they belong to. commitEdits() runs those
 * same slots by hand, so an edit still pending takes the same path as a finished one.
 */
#include "objectlibsettings.h"

#include "motion/library/axislib.h"
#include "motion/library/objectlib.h"
#include "ui_objectlibsettings.h"

#include <QHeaderView>

ObjectLibSettings::ObjectLibSettings(QWidget *parent, Library *library)
    : LibEditorFrame(parent), ui(new Ui::ObjectLibSettings), m_library(library)
{
    ui->setupUi(this);
    MeshObjectTable *meshes = ui->meshObjectTableWidget;
    // setupUi() connects by name only to slots of this editor; the header signals go to slots of
    // the table itself, so they are connected by hand.
    connect(meshes->verticalHeader(), &QHeaderView::sectionDoubleClicked, meshes,
            &MeshObjectTable::verticalMeshObjectHeaderDoubleClicked);
    connect(meshes->horizontalHeader(), &QHeaderView::sectionClicked, meshes,
            &MeshObjectTable::horitzontalMeshObjectHeaderClicked);
    connect(meshes, &MeshObjectTable::openUuid, this, &ObjectLibSettings::receivedOpenUuid);
}

ObjectLibSettings::~ObjectLibSettings()
{
    delete ui;
}

ObjectLib *ObjectLibSettings::objectLib() const
{
    // Null while nothing is bound or when the bound entry is of another class; the callers test
    // for it.
    return qobject_cast<ObjectLib *>(entry());
}

void ObjectLibSettings::setLib(ObjectLib *entry)
{
    bindEntry(entry);
}

QString ObjectLibSettings::titlePrefix() const
{
    return QStringLiteral("Modify object library ");
}

void ObjectLibSettings::receivedOpenUuid(QUuid uuid)
{
    emit openUuid(uuid);
}

void ObjectLibSettings::refreshOwnFields(bool locked)
{
    ObjectLib *object = objectLib();
    if (!object)
        return;
    ui->linkLibSettingTable->setObjectLib(object);
    // Type 6 is the axis that ui->widgetC edits in the list below, so the points shown belong to
    // that tab.
    ui->pointsTable->setCurveLib(object->findAxisLib(6)->curveLib());
    showText(ui->constructName, object->name(), locked);
    // Ties each axis editor to the type number its template is looked up by and to the unit kind
    // it shows: widgetT, for instance, gets type 4 with kind 1. A wrong type number would load
    // another axis's template into the tab.
    const struct
    {
        AxisLibSettings *editor;
        int type;
        int unitKind;
    } axes[] = {{ui->widgetX, 0, 0}, {ui->widgetY, 1, 0}, {ui->widgetZ, 2, 0}, {ui->widgetP, 3, 1},
                {ui->widgetT, 4, 1}, {ui->widgetR, 5, 1}, {ui->widgetC, 6, 0}};
    for (const auto &axis : axes)
        axis.editor->setAxisLib(object->findAxisLib(axis.type), axis.unitKind, locked);
    ui->meshObjectTableWidget->setMeshCluster(object->meshCluster(), false, false);
    // The axis editors and text fields receive the lock as an argument; these widgets do not and
    // are switched here.
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui->pointsTable, ui->addPoint, ui->removeSelected, ui->linkLibSettingTable,
             ui->removeSelectedButton, ui->copySelectedButton, ui->addNewButton, ui->meshObjectTableWidget,
             ui->addNewMeshButton, ui->copySelectedMeshButton, ui->deleteSelectedButton})
        widget->setEnabled(!locked);
    showDelays(locked);
}

void ObjectLibSettings::showDelays(bool locked)
{
    if (ObjectLib *object = objectLib()) {
        // Format 'f' with 0 decimals rounds, so a stored 1250.4 shows as 1250. Writing back a text
        // nobody edited would therefore change the value, which commitDelay() prevents through the
        // modified flag.
        showText(ui->constructPreMove, QString::number(object->getSetting(0).toDouble(), 'f', 0), locked);
        showText(ui->constructPostMove, QString::number(object->getSetting(1).toDouble(), 'f', 0), locked);
    }
}

void ObjectLibSettings::commitOwnFields()
{
    commitEdits();
}

void ObjectLibSettings::commitEdits()
{
    for (QLineEdit *edit : {ui->constructName, ui->constructPreMove, ui->constructPostMove})
        edit->deselect();
    for (AxisLibSettings *editor :
         {ui->widgetX, ui->widgetY, ui->widgetZ, ui->widgetT, ui->widgetP, ui->widgetR, ui->widgetC})
        editor->commitEdits();
    // These slots return at once for a field without the modified flag, so calling them for
    // untouched fields writes nothing.
    on_constructName_editingFinished();
    on_constructPreMove_editingFinished();
    on_constructPostMove_editingFinished();
}

void ObjectLibSettings::on_constructName_editingFinished()
{
    if (!ui->constructName->isModified())
        return;
    // Cleared before the name is stored, since editingFinished can come twice for one text, on
    // Return and again when the focus leaves; the second call then finds nothing to do.
    ui->constructName->setModified(false);
    ObjectLib *object = objectLib();
    if (object && !object->isLocked())
        object->setName(ui->constructName->text());
}

// The index is the setting number that showDelays() reads for the same field: 0 for the pre move,
// 1 for the post move.
void ObjectLibSettings::commitDelay(QLineEdit *edit, int index)
{
    if (!edit->isModified())
        return;
    edit->setModified(false);
    ObjectLib *object = objectLib();
    if (!object || object->isLocked())
        return;
    // The text goes to the entry as typed, and the result tells whether it was taken. The entry is
    // known to be unlocked here, hence the false.
    if (!object->setSetting(index, edit->text()))
        showDelays(false); // refused: the stored value again
}

void ObjectLibSettings::on_constructPreMove_editingFinished()
{
    commitDelay(ui->constructPreMove, 0);
}

void ObjectLibSettings::on_constructPostMove_editingFinished()
{
    commitDelay(ui->constructPostMove, 1);
}

void ObjectLibSettings::on_removeSelectedButton_clicked()
{
    ui->linkLibSettingTable->removeSelected();
}

void ObjectLibSettings::on_addPoint_clicked()
{
    ui->pointsTable->addPoint();
}

void ObjectLibSettings::on_removeSelected_clicked()
{
    ui->pointsTable->removeSelectedPoints();
}

void ObjectLibSettings::on_copySelectedButton_clicked()
{
    ui->linkLibSettingTable->copySelected();
}

void ObjectLibSettings::on_addNewButton_clicked()
{
    ui->linkLibSettingTable->addNewLink();
}

void ObjectLibSettings::on_addNewMeshButton_clicked()
{
    ui->meshObjectTableWidget->addMeshObject();
}

void ObjectLibSettings::on_copySelectedMeshButton_clicked()
{
    ui->meshObjectTableWidget->copySelected();
}

void ObjectLibSettings::on_deleteSelectedButton_clicked()
{
    ui->meshObjectTableWidget->deleteSelected();
}
