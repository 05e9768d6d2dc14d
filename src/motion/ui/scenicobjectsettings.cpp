/*
 * Edits one scenic object through a form whose fields and the object's settings follow each other.
 * User input reaches the object through setSetting; the object's settingsChanged leads back to
 * refreshValues, which rewrites only what differs. Two things keep that circle from feeding
 * itself: the line edits' modified flag, which tells typed text from written text, and m_updating,
 * which silences the combo box slot during a refresh. The jog buttons share one timer, one
 * direction and one running value, so one jog runs at a time and changing the object has to stop
 * it first.
 */
#include "scenicobjectsettings.h"

#include "core/utils.h"
#include "motion/items.h"
#include "motion/scenicobject.h"
#include "ui_scenicobjectsettings.h"

#include <QEvent>
#include <QHash>

#include <algorithm>

namespace {

constexpr int ScenicJogIntervalMs = 50;
constexpr double ScenicJogStep = 50.0; // mm or cdeg per tick
constexpr double ScenicCdegPerDegree = 100.0;
// Both formats are passed as one mask, 8 | 16 = 24.
constexpr int ScenicTrackingFormats = 8 | 16; // "3D - 3x32bits", "6D - 6x32bits"
constexpr int ScenicFirstTrackingNumber = 10001;

bool scenicIsRotation(int index)
{
    return index >= ScenicObject::RotationX && index <= ScenicObject::RotationZ;
}

// QLineEdit::setText moves the cursor to the end and clears the modified flag and the undo
// history, even for an equal text. Skipping equal texts spares the field the user is in; a
// differing text is still replaced.
void scenicSetTextIfDiffers(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

} // namespace

// Outside any namespace, as the resource's function is global. The icons
// live in this static library, whose resource nothing else references.
static void initScenicObjectSettingsResource()
{
    // The static local makes the registration run once per process, however many editors are
    // built.
    static const bool registered = [] {
        Q_INIT_RESOURCE(scenicobjectsettings);
        return true;
    }();
    Q_UNUSED(registered)
}

ScenicObjectSettings::ScenicObjectSettings(Items *items, Library *library, QWidget *parent)
    : QWidget(parent), m_items(items), m_library(library), ui(new Ui::ScenicObjectSettings)
{
    // Has to come before setupUi, which loads the icons from this resource.
    initScenicObjectSettingsResource();
    // setupUi also connects the on_<object>_<signal> slots by name, so renaming such a slot or its
    // widget drops the connection without a build error.
    ui->setupUi(this);
    ui->enableTopic->hide();
    m_jogTimer.setInterval(ScenicJogIntervalMs);
    m_jogTimer.stop();
    connect(&m_jogTimer, &QTimer::timeout, this, &ScenicObjectSettings::timerIncrement);
    connect(ui->meshObjectWidget, &MeshObjectWidget::openUuid, this, &ScenicObjectSettings::receivedOpenUuid);

    // The order is the direction number: up and down alternate, and the pairs follow the order of
    // the offset settings. startJog and timerIncrement compute the setting and the sign from the
    // position in this list.
    m_jogButtons = {ui->moveXUpButton, ui->moveXDnButton, ui->moveYUpButton, ui->moveYDnButton,
                    ui->moveZUpButton, ui->moveZDnButton, ui->movePUpButton, ui->movePDnButton,
                    ui->moveTUpButton, ui->moveTDnButton, ui->moveRUpButton, ui->moveRDnButton};
    for (int direction = 0; direction < m_jogButtons.size(); ++direction) {
        connect(m_jogButtons.at(direction), &QAbstractButton::pressed, this,
                [this, direction] { startJog(direction); });
        connect(m_jogButtons.at(direction), &QAbstractButton::released, this, &ScenicObjectSettings::stopJog);
    }
}

ScenicObjectSettings::~ScenicObjectSettings()
{
    // The ui object holds only pointers to the widgets; the widgets themselves are children of the
    // editor and go with it.
    m_jogTimer.stop();
    delete ui;
}

void ScenicObjectSettings::setScenicObject(ScenicObject *object)
{
    // m_jogValue belongs to the object shown until now; a tick after the switch would write it
    // into the new one.
    stopJog();
    // Without this, the destruction of an object shown earlier would still run objectGone and
    // close the editor on the present one.
    for (const QMetaObject::Connection &connection : qAsConst(m_objectConnections))
        disconnect(connection);
    m_objectConnections.clear();
    m_object = object;
    ui->meshObjectWidget->setMeshCluster(object ? object->meshCluster() : nullptr, m_library);
    refreshValues();
    if (object) {
        setWindowTitle(QStringLiteral("Modify Scenic Object ") +
                       object->getSetting(ScenicObject::Name).toString());
        m_objectConnections << connect(object, &ScenicObject::settingsChanged, this,
                                       &ScenicObjectSettings::refreshValues)
                            << connect(object, &QObject::destroyed, this, &ScenicObjectSettings::objectGone);
    }
    show();
    raise();
}

ScenicObject *ScenicObjectSettings::scenicObject() const
{
    return m_object.data();
}

// Runs while the object is being destroyed, so nothing here may call it. The connections end with
// their sender, hence the list is only cleared. The mesh list is detached before the editor
// closes, and listeners hear of it last.
void ScenicObjectSettings::objectGone()
{
    stopJog();
    m_objectConnections.clear();
    m_object = nullptr;
    ui->meshObjectWidget->setMeshCluster(nullptr, m_library);
    close();
    emit objectDestroyed();
}

QLineEdit *ScenicObjectSettings::offsetField(int index) const
{
    switch (index) {
    case ScenicObject::PositionX:
        return ui->positionX;
    case ScenicObject::PositionY:
        return ui->positionY;
    case ScenicObject::PositionZ:
        return ui->positionZ;
    case ScenicObject::RotationX:
        return ui->rotationX;
    case ScenicObject::RotationY:
        return ui->rotationY;
    case ScenicObject::RotationZ:
        return ui->rotationZ;
    default:
        return nullptr;
    }
}

// The caller must have checked m_object. Six significant digits are shown: 4500 cdeg gives "45",
// but 12345.678 mm gives "12345.7". The text can therefore be less exact than the setting, which
// is why an untouched field must not be committed.
QString ScenicObjectSettings::offsetText(int index) const
{
    double value = m_object->getSetting(index).toDouble();
    if (scenicIsRotation(index))
        value /= ScenicCdegPerDegree;
    return QString::number(value, 'g', 6);
}

void ScenicObjectSettings::writeOffset(int index)
{
    if (m_object)
        scenicSetTextIfDiffers(offsetField(index), offsetText(index));
}

void ScenicObjectSettings::refreshValues()
{
    if (!m_object)
        return;
    // Filling the combo box and setting its index emit currentIndexChanged, whose slot would write
    // the topic back to the object. The check boxes need no such guard, as setChecked does not
    // emit clicked.
    m_updating = true;
    scenicSetTextIfDiffers(ui->scenicObjectName, m_object->getSetting(ScenicObject::Name).toString());
    const QString topic = m_object->getSetting(ScenicObject::Topic).toString();
    scenicSetTextIfDiffers(ui->topicLineEdit, topic);
    ui->enableTopic->setChecked(!topic.isEmpty());
    ui->flipYZcheckBox->setChecked(m_object->getSetting(ScenicObject::TopicFlipYz).toBool());
    const bool media = m_object->getSetting(ScenicObject::MediaOutput).toBool();
    if (ui->mediaOutputCheckBox->isChecked() != media)
        ui->mediaOutputCheckBox->setChecked(media);
    // The number follows the place in the list: the first object shows 10001, the third 10003. It
    // can change when the list does. Without items, or for an object not in the list, the caption
    // has no number.
    const int position = m_items ? m_items->scenicObjects()->indexOf(m_object.data()) : -1;
    const QString caption =
        position < 0 ? QStringLiteral("Enable")
                     : QStringLiteral("Enable ID: ") + QString::number(ScenicFirstTrackingNumber + position);
    if (ui->mediaOutputCheckBox->text() != caption)
        ui->mediaOutputCheckBox->setText(caption);
    for (int index = ScenicObject::PositionX; index <= ScenicObject::RotationZ; ++index)
        writeOffset(index);
    rebuildRemoteLocations(topic);
    m_updating = false;
}

// Item 0 "No - Remote Location" (empty data), then one item per tracking
// cell name, sorted by name. The items are rebuilt only when the cells
// differ from those listed; the current item follows the topic.
void ScenicObjectSettings::rebuildRemoteLocations(const QString &topic)
{
    QHash<QString, QUuid> cells;
    if (m_items)
        m_items->collectIoCells(ScenicTrackingFormats, &cells);
    QStringList names = cells.keys();
    std::sort(names.begin(), names.end());
    QStringList keys;
    keys.reserve(names.size() * 2);
    // Name and uuid text alternate, so two cells give four entries and, with the fixed first item,
    // three combo items.
    for (const QString &name : qAsConst(names))
        keys << name << Utils::uuidToText(cells.value(name));
    QComboBox *combo = ui->remoteLocationComboBox;
    // The count matters on the first fill: with no cells both key lists are empty and equal, yet
    // the fixed item still has to be added.
    if (keys != m_locationKeys || combo->count() != names.size() + 1) {
        combo->clear();
        combo->addItem(QStringLiteral("No - Remote Location"), QString());
        for (int i = 0; i < keys.size(); i += 2)
            combo->addItem(keys.at(i), keys.at(i + 1));
        m_locationKeys = keys;
    }
    // A topic that matches no listed cell gives -1 and shows item 0; the object's topic itself is
    // left as it is.
    const int found = combo->findData(topic, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(found >= 1 ? found : 0);
}

void ScenicObjectSettings::on_scenicObjectName_editingFinished()
{
    if (!ui->scenicObjectName->isModified())
        return;
    // Cleared before the setter runs, because editingFinished can come twice for one edit, on
    // Return and again on loss of focus; the second one then sends nothing.
    ui->scenicObjectName->setModified(false);
    if (m_object)
        m_object->setSetting(ScenicObject::Name, ui->scenicObjectName->text(), true);
}

void ScenicObjectSettings::commitOffset(int index)
{
    QLineEdit *field = offsetField(index);
    if (!field->isModified())
        return;
    field->setModified(false);
    if (!m_object)
        return;
    // Only rotations are converted here: "12.5" degrees is sent as 1250 cdeg, and a text that does
    // not parse is not sent. Positions go to the setter as text.
    if (scenicIsRotation(index)) {
        bool ok = false;
        const double degrees = field->text().toDouble(&ok); // C locale
        if (ok)
            m_object->setSetting(index, degrees * ScenicCdegPerDegree, true);
    } else {
        m_object->setSetting(index, field->text(), true); // the model refuses a text that is no number
    }
    // The object is tested again because the QPointer is null if it went during the call. Showing
    // the stored value replaces a refused text and writes an accepted one in the usual form, "007"
    // becoming "7".
    if (m_object) {
        const QString shown = offsetText(index);
        if (field->text() != shown) {
            m_updating = true;
            field->setText(shown);
            m_updating = false;
        }
    }
}

void ScenicObjectSettings::on_positionX_editingFinished()
{
    commitOffset(ScenicObject::PositionX);
}

void ScenicObjectSettings::on_positionY_editingFinished()
{
    commitOffset(ScenicObject::PositionY);
}

void ScenicObjectSettings::on_positionZ_editingFinished()
{
    commitOffset(ScenicObject::PositionZ);
}

void ScenicObjectSettings::on_rotationX_editingFinished()
{
    commitOffset(ScenicObject::RotationX);
}

void ScenicObjectSettings::on_rotationY_editingFinished()
{
    commitOffset(ScenicObject::RotationY);
}

void ScenicObjectSettings::on_rotationZ_editingFinished()
{
    commitOffset(ScenicObject::RotationZ);
}

void ScenicObjectSettings::on_topicLineEdit_editingFinished()
{
    if (!ui->topicLineEdit->isModified())
        return;
    ui->topicLineEdit->setModified(false);
    if (m_object)
        m_object->setSetting(ScenicObject::Topic, ui->topicLineEdit->text(), true);
}

void ScenicObjectSettings::on_flipYZcheckBox_clicked()
{
    if (m_object)
        m_object->setSetting(ScenicObject::TopicFlipYz, ui->flipYZcheckBox->isChecked(), true);
}

void ScenicObjectSettings::on_mediaOutputCheckBox_clicked()
{
    if (m_object)
        m_object->setSetting(ScenicObject::MediaOutput, ui->mediaOutputCheckBox->isChecked(), true);
}

// Acts on a user's choice only. Item 0 carries an empty string, so picking it clears the topic; an
// index below 0 means the combo has no current item.
void ScenicObjectSettings::on_remoteLocationComboBox_currentIndexChanged(int index)
{
    if (m_updating || !m_object || index < 0)
        return;
    m_object->setSetting(ScenicObject::Topic, ui->remoteLocationComboBox->itemData(index).toString(), true);
}

// Calls the handlers directly rather than waiting for the fields to lose focus, so text still
// being typed is committed too.
void ScenicObjectSettings::commitEdits()
{
    using Handler = void (ScenicObjectSettings::*)();
    const struct
    {
        QLineEdit *field;
        Handler handler;
    } fields[] = {{ui->scenicObjectName, &ScenicObjectSettings::on_scenicObjectName_editingFinished},
                  {ui->positionX, &ScenicObjectSettings::on_positionX_editingFinished},
                  {ui->positionY, &ScenicObjectSettings::on_positionY_editingFinished},
                  {ui->positionZ, &ScenicObjectSettings::on_positionZ_editingFinished},
                  {ui->rotationX, &ScenicObjectSettings::on_rotationX_editingFinished},
                  {ui->rotationY, &ScenicObjectSettings::on_rotationY_editingFinished},
                  {ui->rotationZ, &ScenicObjectSettings::on_rotationZ_editingFinished},
                  {ui->topicLineEdit, &ScenicObjectSettings::on_topicLineEdit_editingFinished}};
    for (const auto &entry : fields) {
        entry.field->deselect();
        (this->*entry.handler)(); // acts only on a field the user changed
    }
}

void ScenicObjectSettings::on_pushButtonPrevious_clicked()
{
    if (!m_object)
        return;
    // The edits must reach this object before the signal, since its receiver may switch the editor
    // to another one.
    commitEdits();
    if (m_object)
        emit openSibling(m_object->uuid(), -1);
}

void ScenicObjectSettings::on_pushButtonNext_clicked()
{
    if (!m_object)
        return;
    commitEdits();
    if (m_object)
        emit openSibling(m_object->uuid(), +1);
}

void ScenicObjectSettings::receivedOpenUuid(QUuid uuid)
{
    emit openUuid(uuid);
}

// Direction 3, for example, is moveYDnButton: 3 / 2 = 1 selects the setting after PositionX, and
// the odd number means down. The value is read once and then counted on in m_jogValue. The first
// step comes with the first tick, so a press shorter than 50 ms moves nothing.
void ScenicObjectSettings::startJog(int direction)
{
    if (!m_object)
        return;
    m_jogDirection = direction;
    m_jogValue = m_object->getSetting(ScenicObject::PositionX + direction / 2).toDouble();
    m_jogTimer.start();
}

void ScenicObjectSettings::stopJog()
{
    m_jogTimer.stop();
}

void ScenicObjectSettings::timerIncrement()
{
    // A button that lost its press to a modal box or a focus change emits
    // no released: the jog ends as soon as its button is no longer down.
    if (!m_object || !m_jogButtons.at(m_jogDirection)->isDown() || !isVisible()) {
        stopJog();
        return;
    }
    // From 120, an up button writes 170, then 220; a down button writes 70, then 20. Twenty ticks
    // a second make about 1000 mm or 10 degrees per second.
    m_jogValue += (m_jogDirection % 2 == 0) ? ScenicJogStep : -ScenicJogStep;
    m_object->setSetting(ScenicObject::PositionX + m_jogDirection / 2, m_jogValue, true);
}

void ScenicObjectSettings::hideEvent(QHideEvent *event)
{
    stopJog();
    QWidget::hideEvent(event);
}

void ScenicObjectSettings::changeEvent(QEvent *event)
{
    // ActivationChange arrives on gaining activation as well; only the loss ends a jog.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        stopJog();
    QWidget::changeEvent(event);
}
