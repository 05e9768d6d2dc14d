/*
 * Edits one MeshObject at a time, addressing its settings by index. refreshValues() copies the
 * stored values into the widgets, and the widget handlers send user changes back through write().
 * Because filling a widget can fire its own change signal, m_refreshing marks a refresh in
 * progress and writable() then refuses the echo. The object's settingsChanged and the library's
 * libChanged both lead back to refreshValues(), so the window follows changes made elsewhere.
 * Setting an object shows the window, and the destruction of that object closes it.
 */
#include "meshobjectsettings.h"

#include "core/prompt.h"
#include "core/utils.h"
#include "meshexchangedialogs.h"
#include "motion/library/library.h"
#include "motion/library/onelib.h"
#include "motion/meshobject.h"
#include "platform/logcategories.h"
#include "ui_meshobjectsettings.h"

#include <QColor>
#include <QDebug>
#include <QJsonObject>

#include <algorithm>

namespace {

// The material kinds offered (1, "transparent-phong", is not) and the light
// kinds in chooser order.
const int OfferedMaterials[] = {0, 2, 3, 4, 5, 6};
// Row and kind differ: row 1 holds kind 3 and row 3 holds kind 1. Selections therefore go through
// the key stored with each row, not through the row number.
const int OfferedLights[] = {0, 3, 2, 1};

} // namespace

// setupUi() also connects the on_<widget>_<signal> slots by name, so renaming a widget in the form
// or a slot here breaks the link without a compile error. Each chooser row shows a label and
// carries the key that is stored in the object.
MeshObjectSettings::MeshObjectSettings(Library *library, QWidget *parent)
    : QWidget(parent), ui(new Ui::MeshObjectSettings), m_library(library)
{
    ui->setupUi(this);
    if (library)
        connect(library, &Library::libChanged, this, &MeshObjectSettings::refreshValues);
    for (int kind : OfferedMaterials)
        ui->materialSelector->addItem(MeshObject::materialTypeLabel(kind), MeshObject::materialTypeKey(kind));
    for (int kind : OfferedLights)
        ui->lightTypeSelector->addItem(MeshObject::lightTypeLabel(kind), MeshObject::lightTypeKey(kind));
    ui->lightScale->hide();
    ui->lightScaleLabel->hide();
}

MeshObjectSettings::~MeshObjectSettings()
{
    delete ui;
}

void MeshObjectSettings::setMeshObject(MeshObject *meshObject)
{
    // The former object has to be disconnected before the pointer changes. Otherwise its later
    // destruction would still reach objectGone(), which would drop the new object and close the
    // window.
    for (const QMetaObject::Connection &connection : qAsConst(m_objectConnections))
        disconnect(connection);
    m_objectConnections.clear();
    m_meshObject = meshObject;
    m_bound = meshObject != nullptr;
    refreshValues();
    // With null the window is only unbound: refreshValues() has returned early, so the widgets
    // keep their last contents, and the window is neither shown nor closed here.
    if (!meshObject)
        return;
    setWindowTitle(tr("Modify Mesh ") + meshObject->value(MeshObject::Name).toString());
    m_objectConnections << connect(meshObject, &MeshObject::settingsChanged, this,
                                   &MeshObjectSettings::refreshValues)
                        << connect(meshObject, &QObject::destroyed, this, &MeshObjectSettings::objectGone);
    show();
    raise();
}

// Text fields become read-only instead of disabled, so their text can still be selected and
// copied. The attenuation and cut-off sliders are missing from the list because refreshValues()
// derives their state from the light kind as well. The export, previous and next buttons are not
// touched and keep working.
void MeshObjectSettings::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    for (QLineEdit *edit :
         {ui->meshObjectName, ui->meshPositionX, ui->meshPositionY, ui->meshPositionZ, ui->meshRotationX,
          ui->meshRotationY, ui->meshRotationZ, ui->scaleX, ui->scaleY, ui->scaleZ})
        edit->setReadOnly(readOnly);
    const QList<QWidget *> controls{
        ui->libraryDefaultButton,    ui->diffuseColourButton, ui->specularColourButton,
        ui->ambientColourButton,     ui->coolColourButton,    ui->warmColourButton,
        ui->lightColourButton,       ui->importButton,        ui->gravityCompensationCheckBox,
        ui->drawBoundingBoxCheckBox, ui->objectselector,      ui->materialSelector,
        ui->textureSelector,         ui->baseSelector,        ui->metalnessSelector,
        ui->roughtnessSelector,      ui->normalSelector,      ui->ambientOcclusionSelector,
        ui->lightTypeSelector,       ui->thicknessSpinBox,    ui->shinninessSpinBox,
        ui->textureScaleSpinBox,     ui->transparencySlider,  ui->coolDiffuseSlider,
        ui->warmDiffuseSlider,       ui->lightIntensitySlider};
    for (QWidget *control : controls)
        control->setEnabled(!readOnly);
    refreshValues(); // the light sliders follow the light kind and the flag
}

// Runs from QObject::destroyed, when the MeshObject part of the object is already gone, so none of
// its values may be read here. The pointer and m_bound are cleared before the signal goes out, so
// that code run by a receiver finds no object bound.
void MeshObjectSettings::objectGone()
{
    m_objectConnections.clear();
    m_meshObject = nullptr;
    m_bound = false;
    emit meshObjectDestroyed();
    close();
}

// --- Showing ----------------------------------------------------------------

void MeshObjectSettings::showText(QLineEdit *edit, const QString &text)
{
    // setText() moves the cursor to the end and drops the selection and undo history, so a field
    // that already shows the text is left alone.
    if (edit->text() != text)
        edit->setText(text);
}

// Counterpart of writeSlider(): a stored 0.35 puts the slider at 35. Values outside 0 to 1 are
// limited for display, so 1.7 shows as 100 and -0.2 as 0. The limits also keep the conversion to
// int in range, even for a value that is not a number, which ends up as 100 through the argument
// order of std::min.
void MeshObjectSettings::showSlider(QSlider *slider, int index)
{
    const double hundred = Utils::hundredfold(m_meshObject->value(index).toDouble());
    slider->setValue(int(std::max(0.0, std::min(100.0, hundred))));
}

void MeshObjectSettings::showColour(QAbstractButton *button, int index)
{
    const QColor colour(m_meshObject->value(index).toString());
    // name() gives the "#rrggbb" form, which the style sheet understands; a text that is not a
    // colour is never put into a style sheet.
    if (colour.isValid())
        button->setStyleSheet(QStringLiteral("background-color: %1").arg(colour.name()));
}

// Copies every shown setting from the object to the widgets and rebuilds the choosers from the
// library. It is called on binding, after a text edit, on a change of the read-only flag and by
// the change signals, and does nothing while no object is bound.
void MeshObjectSettings::refreshValues()
{
    if (!m_bound || !m_meshObject)
        return;
    // Spin boxes, sliders and combo boxes emit their change signals on programmatic changes too.
    // The flag has to stay set until the last chooser is filled, or the handlers would write
    // half-filled widget states into the object.
    m_refreshing = true;
    MeshObject *o = m_meshObject;
    // Six significant digits: 1234.5678 appears as 1234.57, and 2.0 as 2.
    const auto number = [o](int index) { return QString::number(o->value(index).toDouble(), 'g', 6); };
    showText(ui->meshObjectName, o->value(MeshObject::Name).toString());
    showText(ui->meshPositionX, number(4));
    showText(ui->meshPositionY, number(5));
    showText(ui->meshPositionZ, number(6));
    showText(ui->meshRotationX, number(7));
    showText(ui->meshRotationY, number(8));
    showText(ui->meshRotationZ, number(9));
    showText(ui->scaleX, number(1));
    showText(ui->scaleY, number(2));
    showText(ui->scaleZ, number(3));

    showColour(ui->diffuseColourButton, 16);
    showColour(ui->specularColourButton, 17);
    showColour(ui->ambientColourButton, 18);
    showColour(ui->coolColourButton, 19);
    showColour(ui->warmColourButton, 21);
    ui->shinninessSpinBox->setValue(o->value(24).toDouble());
    ui->thicknessSpinBox->setValue(o->value(23).toDouble());
    ui->textureScaleSpinBox->setValue(o->value(25).toDouble());
    showSlider(ui->transparencySlider, 15);
    showSlider(ui->coolDiffuseSlider, 20);
    showSlider(ui->warmDiffuseSlider, 22);
    ui->gravityCompensationCheckBox->setChecked(o->value(MeshObject::GravityCompensation).toBool());
    ui->drawBoundingBoxCheckBox->setChecked(o->value(MeshObject::DrawBoundingBox).toBool());

    showColour(ui->lightColourButton, MeshObject::LightColour);
    showSlider(ui->lightIntensitySlider, MeshObject::LightIntensity);
    showSlider(ui->lightConstantAttenuation, 35);
    showSlider(ui->lightLinearAttenuation, 36);
    showSlider(ui->lightQuadraticAttenuation, 37);
    showSlider(ui->lightCutOffAngle, 34);
    const QString lightKey = o->value(MeshObject::LightType).toString();
    ui->lightTypeSelector->setCurrentIndex(ui->lightTypeSelector->findData(lightKey));
    // Kind 1 uses the three attenuation sliders and the cut-off angle, kind 2 the attenuation
    // only, and kinds 0 and 3 neither. Read-only mode disables all four whatever the kind.
    const int light = MeshObject::lightTypeFromKey(lightKey);
    const bool attenuated = light == 1 || light == 2;
    ui->lightConstantAttenuation->setEnabled(attenuated && !m_readOnly);
    ui->lightLinearAttenuation->setEnabled(attenuated && !m_readOnly);
    ui->lightQuadraticAttenuation->setEnabled(attenuated && !m_readOnly);
    ui->lightCutOffAngle->setEnabled(light == 1 && !m_readOnly);
    ui->lightScale->hide();
    ui->lightScaleLabel->hide();

    rebuildMeshChooser();
    rebuildImageChoosers();
    // A kind that is not offered gives findData() = -1, so the selector shows no choice while the
    // object keeps its kind.
    ui->materialSelector->setCurrentIndex(ui->materialSelector->findData(o->value(MeshObject::MaterialType)));
    m_refreshing = false;
}

// Row 0 stands for "no such mesh" and carries an empty byte array; the other rows carry the 16
// bytes of the entry's UUID. Selecting by UUID keeps entries with equal names apart. clear() and
// the refill emit index changes, so this may run only under m_refreshing, as it does from
// refreshValues().
void MeshObjectSettings::rebuildMeshChooser()
{
    QComboBox *chooser = ui->objectselector;
    chooser->clear();
    chooser->addItem(tr("Object Not found"), QByteArray());
    const QUuid mesh = m_meshObject->value(MeshObject::Mesh).toUuid();
    if (m_library) {
        for (const OneLib *entry : m_library->libsOfType(OneLib::MeshLib))
            chooser->addItem(entry->name(), entry->uuid().toRfc4122());
    }
    const bool known = m_library && m_library->findOneLib(OneLib::MeshLib, mesh);
    const int found = chooser->findData(mesh.toRfc4122());
    // A mesh that the library does not hold, or a missing library, falls back to row 0. The
    // object's stored UUID is not changed by that.
    chooser->setCurrentIndex(known && found >= 0 ? found : 0);
}

// Fills the six image choosers with the same entries and selects each one's stored image. The
// texture is stored as a QUuid, while the maps at 26 to 30 are stored as text and are converted
// for the lookup. Like the mesh chooser, it relies on m_refreshing being set.
void MeshObjectSettings::rebuildImageChoosers()
{
    const QList<QPair<QString, QString>> entries =
        OneLib::nameUuidList(m_library ? m_library->libsOfType(OneLib::ImageLib) : QList<OneLib *>());
    const QList<QPair<QComboBox *, QUuid>> choosers{
        {ui->textureSelector, m_meshObject->value(MeshObject::MaterialTexture).toUuid()},
        {ui->baseSelector, Utils::textToUuid(m_meshObject->value(26).toString())},
        {ui->metalnessSelector, Utils::textToUuid(m_meshObject->value(27).toString())},
        {ui->roughtnessSelector, Utils::textToUuid(m_meshObject->value(28).toString())},
        {ui->normalSelector, Utils::textToUuid(m_meshObject->value(29).toString())},
        {ui->ambientOcclusionSelector, Utils::textToUuid(m_meshObject->value(30).toString())}};
    for (const auto &chooser : choosers) {
        chooser.first->clear();
        for (const auto &entry : entries)
            chooser.first->addItem(entry.first, entry.second);
        const OneLib *found = m_library ? m_library->findOneLib(OneLib::ImageLib, chooser.second) : nullptr;
        const int index = found ? chooser.first->findData(Utils::uuidToText(found->uuid())) : 0;
        // findData() returns -1 when no row matches; the maximum turns that into row 0.
        chooser.first->setCurrentIndex(std::max(index, 0));
    }
}

// --- Writing ----------------------------------------------------------------

bool MeshObjectSettings::writable() const
{
    // The test for handlers whose signal also fires on programmatic changes. It adds m_refreshing
    // to the conditions of write().
    return m_bound && m_meshObject && !m_refreshing && !m_readOnly;
}

// The single way from a widget to setValue(), and the place where read-only mode is enforced for
// individual settings. It does not look at m_refreshing, so handlers of signals that a refresh can
// trigger must ask writable() first.
void MeshObjectSettings::write(int index, const QVariant &value)
{
    if (m_bound && m_meshObject && !m_readOnly)
        m_meshObject->setValue(index, value, true);
}

// Needs no writable() check, because editingFinished comes from the user leaving or confirming the
// field and not from setText().
void MeshObjectSettings::writeText(int index, const QLineEdit *edit)
{
    write(index, edit->text());
    refreshValues(); // a refused text shows the stored value again
}

// Whole slider steps become hundredths, so 35 is stored as 0.35. The writable() check matters
// beyond avoiding needless writes: when a stored 1.7 is shown as 100, the slider's signal must not
// replace it with 1.0.
void MeshObjectSettings::writeSlider(int index, int value)
{
    if (writable())
        write(index, value / 100.0);
}

// Stores the UUID text of the current row unchanged, which is the form rebuildImageChoosers()
// reads back.
void MeshObjectSettings::writeMap(int index, const QComboBox *chooser)
{
    if (writable())
        write(index, chooser->currentData().toString());
}

// Opens the colour dialog at the stored colour, or at black when the stored text is not a valid
// colour. The choice is stored as "#rrggbb", so an alpha part is not kept.
void MeshObjectSettings::chooseColour(int index, QAbstractButton *button)
{
    if (!m_bound || !m_meshObject || m_readOnly)
        return;
    const QColor stored(m_meshObject->value(index).toString());
    const QColor chosen =
        Prompt::instance()->color(this, QString(), stored.isValid() ? stored : QColor(Qt::black));
    // A cancelled dialog gives an invalid colour and changes nothing.
    if (!chosen.isValid())
        return;
    qCDebug(lcMotion) << "Color Choosen : " << chosen.name();
    // write() checks the binding again, which matters because the object can be destroyed while
    // the dialog is open.
    write(index, chosen.name());
    button->setStyleSheet(QStringLiteral("background-color: %1").arg(chosen.name()));
}

void MeshObjectSettings::on_meshObjectName_editingFinished()
{
    writeText(MeshObject::Name, ui->meshObjectName);
}
// The position fields use indices 4 to 6, the rotation fields 7 to 9 and the scale fields 1 to 3.
// The same numbers appear in refreshValues() and commitLineEdits(), and all three places have to
// agree.
void MeshObjectSettings::on_meshPositionX_editingFinished()
{
    writeText(4, ui->meshPositionX);
}
void MeshObjectSettings::on_meshPositionY_editingFinished()
{
    writeText(5, ui->meshPositionY);
}
void MeshObjectSettings::on_meshPositionZ_editingFinished()
{
    writeText(6, ui->meshPositionZ);
}
void MeshObjectSettings::on_meshRotationX_editingFinished()
{
    writeText(7, ui->meshRotationX);
}
void MeshObjectSettings::on_meshRotationY_editingFinished()
{
    writeText(8, ui->meshRotationY);
}
void MeshObjectSettings::on_meshRotationZ_editingFinished()
{
    writeText(9, ui->meshRotationZ);
}
void MeshObjectSettings::on_scaleX_editingFinished()
{
    writeText(1, ui->scaleX);
}
void MeshObjectSettings::on_scaleY_editingFinished()
{
    writeText(2, ui->scaleY);
}
void MeshObjectSettings::on_scaleZ_editingFinished()
{
    writeText(3, ui->scaleZ);
}

// clicked is emitted for user action and not by setChecked(), so a refresh cannot trigger this
// write and write() alone is enough. The same holds for the bounding box.
void MeshObjectSettings::on_gravityCompensationCheckBox_clicked()
{
    write(MeshObject::GravityCompensation, ui->gravityCompensationCheckBox->isChecked());
}

void MeshObjectSettings::on_drawBoundingBoxCheckBox_clicked()
{
    write(MeshObject::DrawBoundingBox, ui->drawBoundingBoxCheckBox->isChecked());
}

// Stores the chosen mesh, then takes over its default colour. Row 0 has no 16-byte key and finds
// no entry, so picking "Object Not found" leaves the object's mesh as it is.
void MeshObjectSettings::on_objectselector_currentIndexChanged(int index)
{
    if (!writable() || !m_library)
        return;
    const QByteArray bytes = ui->objectselector->itemData(index).toByteArray();
    const QUuid uuid = bytes.size() == 16 ? QUuid::fromRfc4122(bytes) : QUuid();
    const OneLib *entry = m_library->findOneLib(OneLib::MeshLib, uuid);
    if (!entry)
        return;
    write(MeshObject::Mesh, entry->uuid());
    applyMeshDefaults();
}

// Applies the default colour of the selected mesh again, for instance after the diffuse colour was
// changed by hand.
void MeshObjectSettings::on_libraryDefaultButton_clicked()
{
    if (m_bound && !m_readOnly)
        applyMeshDefaults();
}

// Looks up the entry by the chooser's current row, not by the object's stored mesh, so the chooser
// must already show the wanted mesh. Only the diffuse colour is taken over, and an entry without a
// text under "default-colour" leaves it unchanged.
void MeshObjectSettings::applyMeshDefaults()
{
    if (!m_library)
        return;
    const QByteArray bytes = ui->objectselector->currentData().toByteArray();
    const OneLib *entry =
        m_library->findOneLib(OneLib::MeshLib, bytes.size() == 16 ? QUuid::fromRfc4122(bytes) : QUuid());
    if (!entry)
        return;
    const QJsonValue colour = entry->toJson().value(QStringLiteral("default-colour"));
    if (colour.isString())
        write(MeshObject::MaterialDiffuseColour, colour.toString());
}

void MeshObjectSettings::on_materialSelector_currentIndexChanged(int index)
{
    // A negative index means that no row is selected, and there is then no key to store.
    if (writable() && index >= 0)
        write(MeshObject::MaterialType, ui->materialSelector->itemData(index).toString());
}

void MeshObjectSettings::on_diffuseColourButton_clicked()
{
    chooseColour(16, ui->diffuseColourButton);
}
void MeshObjectSettings::on_specularColourButton_clicked()
{
    chooseColour(17, ui->specularColourButton);
}
void MeshObjectSettings::on_ambientColourButton_clicked()
{
    chooseColour(18, ui->ambientColourButton);
}
void MeshObjectSettings::on_coolColourButton_clicked()
{
    chooseColour(19, ui->coolColourButton);
}
void MeshObjectSettings::on_warmColourButton_clicked()
{
    chooseColour(21, ui->warmColourButton);
}
void MeshObjectSettings::on_lightColourButton_clicked()
{
    chooseColour(MeshObject::LightColour, ui->lightColourButton);
}

// valueChanged also fires when refreshValues() calls setValue(). The spin box may round the value
// to its decimals or limit it to its range, and without the check that altered value would be
// stored.
void MeshObjectSettings::on_thicknessSpinBox_valueChanged(double value)
{
    if (writable())
        write(23, value);
}

void MeshObjectSettings::on_shinninessSpinBox_valueChanged(double value)
{
    if (writable())
        write(24, value);
}

void MeshObjectSettings::on_textureScaleSpinBox_valueChanged(double value)
{
    if (writable())
        write(25, value);
}

void MeshObjectSettings::on_transparencySlider_valueChanged(int value)
{
    writeSlider(15, value);
}
void MeshObjectSettings::on_coolDiffuseSlider_valueChanged(int value)
{
    writeSlider(20, value);
}
void MeshObjectSettings::on_warmDiffuseSlider_valueChanged(int value)
{
    writeSlider(22, value);
}
void MeshObjectSettings::on_lightIntensitySlider_valueChanged(int value)
{
    writeSlider(MeshObject::LightIntensity, value);
}
// The index order differs from the order of the widgets: the attenuations use 35 to 37 and the
// cut-off angle 34, as in refreshValues().
void MeshObjectSettings::on_lightConstantAttenuation_valueChanged(int value)
{
    writeSlider(35, value);
}
void MeshObjectSettings::on_lightLinearAttenuation_valueChanged(int value)
{
    writeSlider(36, value);
}
void MeshObjectSettings::on_lightQuadraticAttenuation_valueChanged(int value)
{
    writeSlider(37, value);
}
void MeshObjectSettings::on_lightCutOffAngle_valueChanged(int value)
{
    writeSlider(34, value);
}

// Unlike the five maps, the texture is written as a QUuid. A row without data stores a null UUID,
// which removes the texture, whereas a negative index is ignored.
void MeshObjectSettings::on_textureSelector_currentIndexChanged(int index)
{
    if (!writable() || index < 0)
        return;
    const QString data = ui->textureSelector->itemData(index).toString();
    write(MeshObject::MaterialTexture, data.isEmpty() ? QUuid() : Utils::textToUuid(data));
}

void MeshObjectSettings::on_baseSelector_currentIndexChanged(int)
{
    writeMap(26, ui->baseSelector);
}
void MeshObjectSettings::on_metalnessSelector_currentIndexChanged(int)
{
    writeMap(27, ui->metalnessSelector);
}
void MeshObjectSettings::on_roughtnessSelector_currentIndexChanged(int)
{
    writeMap(28, ui->roughtnessSelector);
}
void MeshObjectSettings::on_normalSelector_currentIndexChanged(int)
{
    writeMap(29, ui->normalSelector);
}
void MeshObjectSettings::on_ambientOcclusionSelector_currentIndexChanged(int)
{
    writeMap(30, ui->ambientOcclusionSelector);
}

// The signal passes the visible label, which is translatable text and no stable key, so the key is
// read from the current row's data.
void MeshObjectSettings::on_lightTypeSelector_currentIndexChanged(const QString &)
{
    if (writable() && ui->lightTypeSelector->currentIndex() >= 0)
        write(MeshObject::LightType, ui->lightTypeSelector->currentData().toString());
}

// Writes all ten text fields, including one still being edited whose editingFinished has not come
// yet. Index 0 is the name. In read-only mode write() drops each of them.
void MeshObjectSettings::commitLineEdits()
{
    const QList<QPair<QLineEdit *, int>> edits{
        {ui->meshObjectName, 0}, {ui->meshPositionX, 4}, {ui->meshPositionY, 5}, {ui->meshPositionZ, 6},
        {ui->meshRotationX, 7},  {ui->meshRotationY, 8}, {ui->meshRotationZ, 9}, {ui->scaleX, 1},
        {ui->scaleY, 2},         {ui->scaleZ, 3}};
    for (const auto &edit : edits)
        edit.first->deselect();
    for (const auto &edit : edits)
        write(edit.second, edit.first->text());
}

void MeshObjectSettings::on_pushButtonPrevious_clicked()
{
    if (!m_meshObject)
        return;
    // The fields are committed before the signal, because a receiver may bind this window to the
    // sibling, and the refresh would then replace the typed texts.
    commitLineEdits();
    // The second argument gives the direction: -1 for the previous object and 1 for the next.
    emit openSibling(m_meshObject->uuid(), -1);
}

void MeshObjectSettings::on_pushButtonNext_clicked()
{
    if (!m_meshObject)
        return;
    commitLineEdits();
    emit openSibling(m_meshObject->uuid(), 1);
}

// Replaces the settings of the bound object with those of an object from a file. A single object
// is applied without asking, several lead to a choice by name, and none, as after a cancelled
// dialog, changes nothing. The object stays the same instance, so the connections made in
// setMeshObject() remain valid.
void MeshObjectSettings::on_importButton_clicked()
{
    if (!m_bound || !m_meshObject || m_readOnly)
        return;
    bool found = false;
    const QJsonArray objects =
        MeshExchangeDialogs::readExchangeFile(this, m_library, MeshExchangeDialogs::meshFileFilter(), &found);
    if (objects.size() == 1) {
        if (objects.first().isObject())
            m_meshObject->fromJson(objects.first().toObject(), true);
        return;
    }
    if (objects.size() < 2)
        return;
    // Only elements that are objects with a text name can be offered, so the list may be shorter
    // than the array.
    QStringList names;
    for (const QJsonValue &element : objects) {
        const QJsonValue name = element.toObject().value(QStringLiteral("name"));
        if (element.isObject() && name.isString())
            names << name.toString();
    }
    bool accepted = false;
    const QString chosen = Prompt::instance()->item(this, tr("Please Select Object to Import"), tr("Object:"),
                                                    names, 0, &accepted);
    // The object can be destroyed while the choice is open; objectGone() has then cleared the
    // pointer.
    if (!accepted || chosen.isEmpty() || !m_meshObject)
        return;
    // The first element with the chosen name wins, so of two objects called "Truss" the earlier
    // one is imported.
    for (const QJsonValue &element : objects) {
        if (element.isObject() && element.toObject().value(QStringLiteral("name")) == chosen) {
            m_meshObject->fromJson(element.toObject(), true);
            return;
        }
    }
}

// Export only reads the object, so it is allowed in read-only mode too. The proposed file is named
// after the object: "Truss" gives Truss.kxobj in the documents folder.
void MeshObjectSettings::on_exportButton_clicked()
{
    if (!m_meshObject)
        return;
    MeshExchangeDialogs::writeExchangeFile(
        this, m_library, {m_meshObject},
        MeshExchangeDialogs::documentsPath(m_meshObject->value(MeshObject::Name).toString() +
                                           QStringLiteral(".kxobj")));
}
