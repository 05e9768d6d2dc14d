/*
 * Runs a manual-control panel for one chosen device. Picking a list entry sets the selection and
 * gives the dials that device's ranges; a manual input is then scaled by the speed dial and
 * becomes a move toward a travel limit or a stop. Devices that are added, removed or changed lead
 * to a full rebuild of the list, which restores the selection and resets the dials. The set of
 * departed uuids keeps a leaving device out of both the list and the selection while the container
 * still holds it.
 */
#include "motion/ui/manualcontrolwidget.h"

#include "motion/device.h"
#include "motion/items.h"
#include "motion/ui/manualcontroltiles.h"
#include "platform/logcategories.h"
#include "ui_manualcontrolwidget.h"

#include <QDebug>

#include <cmath>

// Outside any namespace, as the resource's function is global. The images
// live in this static library, whose resource nothing else references.
static void initManualControlWidgetResources()
{
    // The local static runs the lambda for the first panel only; later panels find it already
    // initialised.
    static const bool registered = [] {
        Q_INIT_RESOURCE(joystick);
        Q_INIT_RESOURCE(scenicobjectsettings);
        return true;
    }();
    Q_UNUSED(registered)
}

ManualControlWidget::ManualControlWidget(QWidget *parent) : QWidget(parent), ui(new Ui::ManualControlWidget)
{
    // Must come before setupUi, so the images are registered by the time the form is built.
    initManualControlWidgetResources();
    ui->setupUi(this);
}

ManualControlWidget::~ManualControlWidget()
{
    delete ui;
}

Device *ManualControlWidget::selectedDevice() const
{
    return m_device;
}

void ManualControlWidget::setup(Items *items, int colourScheme, int image)
{
    // A null items leaves the panel unbound, so a later call with a real container still succeeds.
    if (m_items || !items) {
        qCWarning(lcMotion) << "@ManualControlWidget binding refused: already bound or no items";
        return;
    }
    m_items = items;
    const QString style = ManualControlTiles::dialStyle(colourScheme);
    for (CustomDial *dial : {ui->acceldial, ui->deceldial, ui->speeddial})
        dial->setStyleSheet(style);
    if (image >= 0 && image <= 2) {
        ui->imageUpDown->setVisible(image == 0);
        ui->imageLeftRight->setVisible(image == 1);
        ui->imageRotate->setVisible(image == 2);
    }
    fillDeviceList();
    connect(items, &Items::deviceAdded, this, &ManualControlWidget::deviceAdded);
    connect(items, &Items::deviceRemoved, this, &ManualControlWidget::deviceRemoved);
    // Covers the devices already present; those that come later are connected in deviceAdded.
    for (Device *device : qAsConst(*items->devices()))
        connect(device, &Device::settingsChanged, this, &ManualControlWidget::setDeviceInformation);
    refreshDials();
}

void ManualControlWidget::fillDeviceList()
{
    // Removing and adding entries changes the current index and so calls the slot below. Without
    // this flag the slot would overwrite m_device before the loop could find it again.
    m_rebuilding = true;
    while (ui->comboBox->count() > 0)
        ui->comboBox->removeItem(ui->comboBox->count() - 1);
    ui->comboBox->addItem(QStringLiteral("Empty"), QString());
    bool selectedListed = false;
    if (m_items) {
        for (Device *device : qAsConst(*m_items->devices())) {
            if (!device || m_departed.contains(device->uuid()))
                continue;
            ui->comboBox->addItem(device->getSetting(Device::Name).toString(), device->uuid().toRfc4122());
            if (device == m_device) {
                ui->comboBox->setCurrentIndex(ui->comboBox->count() - 1);
                selectedListed = true;
            }
        }
    }
    // The selected device is gone from the list, or nothing was selected, so the panel falls back
    // to the first entry.
    if (!selectedListed) {
        m_device = nullptr;
        ui->comboBox->setCurrentIndex(0);
    }
    m_rebuilding = false;
    refreshDials();
}

void ManualControlWidget::on_comboBox_currentIndexChanged(int index)
{
    if (m_rebuilding || !m_items)
        return;
    // Data that is not exactly 16 bytes gives a null uuid, which selects no device.
    const QUuid uuid = QUuid::fromRfc4122(ui->comboBox->itemData(index).toByteArray());
    Device *device = uuid.isNull() || m_departed.contains(uuid) ? nullptr : m_items->findDevice(uuid);
    m_device = device;
    refreshDials();
}

// Takes ranges and start values from the selected device: accel and decel start at their maximum,
// speed at its minimum. It also runs after each list rebuild, so values the operator had dialled
// are replaced then.
void ManualControlWidget::refreshDials()
{
    const QString accelUnit = QStringLiteral("mm/s") + QChar(0x00B2);
    if (!m_device) {
        for (CustomDial *dial : {ui->acceldial, ui->deceldial, ui->speeddial})
            ManualControlTiles::configureDial(dial, QStringLiteral("--"), QString(), 0, 0);
        return;
    }
    const int maxAccel = m_device->getSetting(Device::MaxAccel).toInt();
    const int minAccel = m_device->getSetting(Device::MinAccel).toInt();
    ManualControlTiles::configureDial(ui->acceldial, QStringLiteral("Accel"), accelUnit, minAccel, maxAccel);
    ui->acceldial->setValue(maxAccel);
    ManualControlTiles::configureDial(ui->deceldial, QStringLiteral("Decel"), accelUnit, minAccel, maxAccel);
    ui->deceldial->setValue(maxAccel);
    const int minSpeed = m_device->getSetting(Device::MinSpeed).toInt();
    ManualControlTiles::configureDial(ui->speeddial, QStringLiteral("Speed"), QStringLiteral("mm/s"),
                                      minSpeed, m_device->getSetting(Device::MaxSpeed).toInt());
    ui->speeddial->setValue(minSpeed);
}

void ManualControlWidget::setManualInput(int value, bool active)
{
    m_manualInput = value;
    m_inputActive = active;
    // The product is formed in 64 bits so it cannot overflow an int, and the division truncates
    // toward zero: input -55 with the dial at 150 gives -8250 / 100 = -82.
    const int commanded = int((qint64(value) * ui->speeddial->value()) / 100);
    ui->lcdNumber->display(commanded);
    if (active)
        moveToLimit(commanded, ui->acceldial->value(), ui->deceldial->value());
    else
        stopDevice();
}

// The sign of speed only picks the limit; the device gets the magnitude. Zero counts as the upper
// direction.
void ManualControlWidget::moveToLimit(int speed, int accel, int decel)
{
    Device *device = m_device;
    if (!device)
        return;
    const double position = device->position();
    if (speed < 0) {
        const double min = device->getSetting(Device::MinPosition).toDouble();
        // A device already beyond the limit gets no move, because going to the limit would run
        // against the input: with a minimum of 0 and a position of -5, a downward input sends
        // nothing.
        if (position >= min)
            device->move(QUuid(), min, std::abs(double(speed)), accel, decel, 0, true, false);
    } else {
        const double max = device->getSetting(Device::MaxPosition).toDouble();
        if (position <= max)
            device->move(QUuid(), max, double(speed), accel, decel, 0, true, false);
    }
}

void ManualControlWidget::stopDevice()
{
    if (m_device)
        m_device->stop(QUuid(), true, false);
}

void ManualControlWidget::deviceAdded(Device *device)
{
    // Must precede the rebuild, which would otherwise skip a device that returns with the same
    // uuid.
    if (device)
        m_departed.remove(device->uuid());
    fillDeviceList();
    // A device announced twice, or already connected in setup, keeps a single connection and so
    // causes one rebuild per change.
    if (device)
        connect(device, &Device::settingsChanged, this, &ManualControlWidget::setDeviceInformation,
                Qt::UniqueConnection);
}

void ManualControlWidget::deviceRemoved(QUuid uuid)
{
    // Recorded before the rebuild because the container still lists the device at this moment.
    m_departed.insert(uuid);
    if (m_device && m_device->uuid() == uuid)
        m_device = nullptr;
    fillDeviceList();
}

// A change may affect the name in the list as well as the dial ranges, so everything is rebuilt
// and the argument is not needed.
void ManualControlWidget::setDeviceInformation(Device *)
{
    fillDeviceList();
}
