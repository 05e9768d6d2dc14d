/*
 * Edits one mesh entry on top of LibEditorFrame: type, file, scale, colour, material and six
 * correction values. The frame calls refreshOwnFields with its refreshing flag raised, and this
 * fills the widgets from numbered settings. User input goes back through the slots, where number
 * fields share commitNumber and the combo boxes ignore changes made during a refresh. The modified
 * flags of the line edits decide whether a finished edit is written at all.
 */
#include "meshlibsettings.h"

#include "core/prompt.h"
#include "core/utils.h"
#include "motion/library/library.h"
#include "motion/library/libraryvalue.h"
#include "motion/library/meshlib.h"
#include "platform/logcategories.h"
#include "ui_meshlibsettings.h"

#include <QColor>
#include <QDebug>
#include <QDir>

#include <utility>

namespace {

// Indices into the entry's settings, used with getSetting and setSetting. The file name (1), its
// suffix (2) and the corrections (7 to 12) are addressed by plain numbers below.
constexpr int kTypeSetting = 0;
constexpr int kMaterialSetting = 4;
constexpr int kColourSetting = 5;
constexpr int kScaleSetting = 6;

QString colourStyle(const QString &colour)
{
    return QStringLiteral("background-color: %1").arg(colour);
}

} // namespace

MeshLibSettings::MeshLibSettings(QWidget *parent, Library *library)
    : LibEditorFrame(parent), ui(new Ui::MeshLibSettings), m_library(library)
{
    // Must come before any bindEntry call, since the frame finds the name and index fields among
    // the child widgets made here.
    ui->setupUi(this);
    // No entry is bound yet: the change the first item causes is ignored.
    for (const int type : MeshLib::meshTypes())
        ui->meshTypeComboBox->addItem(MeshLib::meshTypeLabel(type), MeshLib::meshTypeKey(type));
}

MeshLibSettings::~MeshLibSettings()
{
    delete ui;
}

QString MeshLibSettings::titlePrefix() const
{
    return QStringLiteral("Modify Mesh library ");
}

void MeshLibSettings::setLib(MeshLib *entry)
{
    bindEntry(entry);
}

MeshLib *MeshLibSettings::mesh() const
{
    // Null without an entry and also for an entry of another kind, so callers test the result
    // before using it.
    return qobject_cast<MeshLib *>(entry());
}

// Needs a bound mesh; both callers check that first. Scale gets one decimal and the others none: a
// scale of 1.04 reads "1.0", a position of 12.7 reads "13".
QString MeshLibSettings::numberText(int setting) const
{
    return QString::number(mesh()->getSetting(setting).toDouble(), 'f', setting == kScaleSetting ? 1 : 0);
}

void MeshLibSettings::refreshOwnFields(bool locked)
{
    MeshLib *shown = mesh();
    if (!shown)
        return;
    const bool custom = shown->meshType() == MeshLib::CustomObject;
    showText(ui->scaleLineEdit, numberText(kScaleSetting), locked);
    ui->colourButton->setStyleSheet(colourStyle(shown->getSetting(kColourSetting).toString()));

    // A built-in type shows its label. A custom object with name "wheel" and suffix "obj" shows
    // "Object: wheel.obj".
    QString object;
    if (!custom)
        object = MeshLib::meshTypeLabel(shown->meshType());
    else if (shown->getSetting(1).toString().isEmpty())
        object = QStringLiteral("<no file>");
    else
        object = shown->getSetting(1).toString() + QLatin1Char('.') + shown->getSetting(2).toString();
    ui->objectFilenameLabel->setText(QStringLiteral("Object: ") + object);

    // The item is found by its key, so the order of the list does not matter. An unknown key gives
    // -1, which leaves the box without a selection.
    ui->meshTypeComboBox->setCurrentIndex(ui->meshTypeComboBox->findData(
        MeshLib::meshTypeKey(shown->meshType()), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));

    // The images of the library may have changed since the last refresh, so the list is rebuilt.
    // Clearing and filling emit index changes, which the slot drops because the frame is
    // refreshing.
    ui->materialComboBox->clear();
    const QList<OneLib *> images = m_library ? m_library->libsOfType(OneLib::ImageLib) : QList<OneLib *>();
    for (const auto &pair : OneLib::nameUuidList(images))
        ui->materialComboBox->addItem(pair.first, pair.second);
    const OneLib *material =
        m_library ? m_library->findOneLib(OneLib::ImageLib, shown->getSetting(kMaterialSetting).toUuid())
                  : nullptr;
    // No material, or one no longer in the library, selects the first item. findData's -1 is
    // raised to 0 for the same reason; the stored setting is not touched.
    ui->materialComboBox->setCurrentIndex(
        material ? qMax(0, ui->materialComboBox->findData(Utils::uuidToText(material->uuid()))) : 0);

    const std::pair<QLineEdit *, int> corrections[] = {{ui->meshPositionX, 7},  {ui->meshPositionY, 8},
                                                       {ui->meshPositionZ, 9},  {ui->meshRotationX, 10},
                                                       {ui->meshRotationY, 11}, {ui->meshRotationZ, 12}};
    for (const auto &[field, setting] : corrections) {
        showText(field, numberText(setting), locked);
        // showText skips setText when the text is already equal, and then a flag set by typing
        // would survive. It is cleared here explicitly.
        field->setModified(false);
    }
    ui->scaleLineEdit->setModified(false);
    ui->deviceName->setModified(false);

    // The file buttons apply only to custom objects and the material only to the other types. The
    // colour can be chosen only while the mesh has no material.
    ui->addRepresentationButton->setEnabled(custom && !locked);
    ui->removeRepresentationButton->setEnabled(custom && !locked);
    ui->materialComboBox->setEnabled(!custom && !locked);
    ui->colourButton->setEnabled(!shown->hasMaterial() && !locked);
}

void MeshLibSettings::commitNumber(QLineEdit *field, int setting)
{
    // editingFinished also fires when the field merely loses the focus. Writing then would store
    // the rounded text: a position of 12.7, shown as "13", would become 13.
    if (!mesh() || !field->isModified())
        return;
    // Pressing Enter and then leaving the field fires the signal twice; with the flag cleared the
    // second one does nothing.
    field->setModified(false);
    double number = 0;
    const bool wellFormed = LibraryValue::toNumber(field->text(), &number);
    // The stored value returns only when the text was both refused and no number. A well-formed
    // number stays as typed even if setSetting returns false.
    if (!mesh()->setSetting(setting, field->text()) && !wellFormed)
        field->setText(numberText(setting)); // refused: the stored value again
}

void MeshLibSettings::on_colourButton_clicked()
{
    MeshLib *shown = mesh();
    if (!shown)
        return;
    QColor initial(shown->getSetting(kColourSetting).toString());
    // An empty or unreadable colour text makes an invalid QColor, so the dialog starts from black
    // instead.
    if (!initial.isValid())
        initial = QColor(QStringLiteral("#000000"));
    const QColor chosen = Prompt::instance()->color(this, QString(), initial);
    // An invalid colour means the dialog was cancelled; the entry keeps its colour.
    if (!chosen.isValid())
        return;
    qCDebug(lcLibrary).noquote() << QStringLiteral("Color Choosen : ") + chosen.name();
    shown->setSetting(kColourSetting, chosen.name());
    ui->colourButton->setStyleSheet(colourStyle(chosen.name()));
}

void MeshLibSettings::on_addRepresentationButton_clicked()
{
    if (!mesh())
        return;
    const QString path =
        Prompt::instance()->openFileName(this, tr("Import Representation"), QDir::homePath(),
                                         QStringLiteral("Object file (*.obj *.ply *.fbx *.stl)"));
    // An empty path means the dialog was cancelled, and the present file stays.
    if (!path.isEmpty())
        mesh()->loadFile(path);
}

void MeshLibSettings::on_removeRepresentationButton_clicked()
{
    if (mesh())
        mesh()->clearFile();
}

void MeshLibSettings::on_scaleLineEdit_editingFinished()
{
    commitNumber(ui->scaleLineEdit, kScaleSetting);
}

void MeshLibSettings::on_meshPositionX_editingFinished()
{
    commitNumber(ui->meshPositionX, 7);
}

void MeshLibSettings::on_meshPositionY_editingFinished()
{
    commitNumber(ui->meshPositionY, 8);
}

void MeshLibSettings::on_meshPositionZ_editingFinished()
{
    commitNumber(ui->meshPositionZ, 9);
}

void MeshLibSettings::on_meshRotationX_editingFinished()
{
    commitNumber(ui->meshRotationX, 10);
}

void MeshLibSettings::on_meshRotationY_editingFinished()
{
    commitNumber(ui->meshRotationY, 11);
}

void MeshLibSettings::on_meshRotationZ_editingFinished()
{
    commitNumber(ui->meshRotationZ, 12);
}

void MeshLibSettings::on_meshTypeComboBox_currentIndexChanged(int index)
{
    if (isRefreshing() || !mesh() || index < 0)
        return;
    // The key is stored, not the list position, so reordering the types leaves stored entries
    // valid.
    mesh()->setSetting(kTypeSetting, ui->meshTypeComboBox->itemData(index).toString());
}

void MeshLibSettings::on_materialComboBox_currentIndexChanged(int index)
{
    if (isRefreshing() || !mesh() || index < 0)
        return;
    const QString data = ui->materialComboBox->itemData(index).toString();
    // An item without data stands for no material and stores a null uuid.
    mesh()->setSetting(kMaterialSetting, data.isEmpty() ? QUuid() : Utils::textToUuid(data));
}
