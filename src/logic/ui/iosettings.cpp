/*
 * Connects the editor window to one device, draws the form from it and sends edits back with
 * setInformation. setIO swaps the signal connections and then redraws everything; from then on the
 * device's signals drive the redraws. m_updating marks changes made by code, so that filling the
 * library list is not taken for a user's choice. Applying a library entry may take two phases,
 * with a helper object holding the second one until the protocol change has been answered.
 */
#include "logic/ui/iosettings.h"

#include "core/utils.h"
#include "io/io.h"
#include "io/iocommon.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"
#include "ui_iosettings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {
// The protocol list in the order of the chooser (Control Techniques before
// Register Corrected).
const IOCommon::Protocol kIoSettingsProtocols[] = {IOCommon::Modbus,
                                                   IOCommon::ModbusControlTechniques,
                                                   IOCommon::ModbusRegCorrection,
                                                   IOCommon::Mqtt,
                                                   IOCommon::Pozyx,
                                                   IOCommon::MprPsn,
                                                   IOCommon::MprDk,
                                                   IOCommon::MprK};
// The nine line edits by device column, in the order Previous and Next
// apply them.
const int kIoSettingsFieldColumns[] = {IO::ColName, IO::ColIp, IO::ColPort, 5, 6, 7, 8, 9, 10};
} // namespace

IOSettings::IOSettings(Library *library, QWidget *parent)
    : QWidget(parent), m_ui(new Ui::IOSettings), m_library(library)
{
    m_ui->setupUi(this);
    reloadLibrary();
    // A change in the library refills the chooser; m_io is still null in the call above, so that
    // first fill does not touch the form.
    if (m_library)
        connect(m_library, &Library::libChanged, this, &IOSettings::reloadLibrary);
    setUpTables();
    // The label is what the user sees; the protocol string stored as item data is what
    // refreshValues searches for and what the handler sends.
    for (const IOCommon::Protocol protocol : kIoSettingsProtocols)
        m_ui->protocolComboBox->addItem(IOCommon::protocolLabel(protocol),
                                        IOCommon::protocolToString(protocol));
}

IOSettings::~IOSettings()
{
    delete m_ui;
}

IO *IOSettings::io() const
{
    return m_io;
}

void IOSettings::setLibrarySelectionShown(bool shown)
{
    m_ui->libraryGroupBox->setVisible(shown);
}

void IOSettings::setIO(IO *io)
{
    // The previous device has to be let go first: its signals would still redraw this window, and
    // its destruction would close the window while it shows another device.
    for (const QMetaObject::Connection &connection : m_ioConnections)
        disconnect(connection);
    m_ioConnections.clear();
    m_io = io;
    m_updating = true;
    setWindowTitle(tr("Modify IO ") + (io ? io->getInformation(IO::ColName).toString() : QString()));
    m_updating = false;
    if (io) {
        auto &c = m_ioConnections;
        c << connect(io, &IO::settingsChanged, this, &IOSettings::refreshValues);
        c << connect(io, &IO::settingsChanged, this, &IOSettings::refreshTableInformation);
        c << connect(io, &IO::statusUpdate, this, &IOSettings::setCellValue);
        c << connect(io, &IO::statusUpdate, this, &IOSettings::setVariableValue);
        c << connect(io, &IO::statusUpdate, this, &IOSettings::setDataTrackingValues);
        c << connect(io, &QObject::destroyed, this, &QWidget::close);
        for (auto signal : {&IO::datablockAdded, &IO::datablockRemoved}) {
            c << connect(io, signal, this, &IOSettings::rebuildDatablockWidget);
            c << connect(io, signal, this, &IOSettings::rebuildTopicWidget);
            c << connect(io, signal, this, &IOSettings::rebuildDataTrackingWidget);
        }
        for (auto signal : {&IO::cellAdded, &IO::cellRemoved}) {
            c << connect(io, signal, this, &IOSettings::rebuildCellWidget);
            c << connect(io, signal, this, &IOSettings::rebuildVariableWidget);
            c << connect(io, signal, this, &IOSettings::rebuildDataTrackingWidget);
        }
    }
    refreshValues();
    // The cell and variable tables need no call of their own: the datablock rebuild ends with the
    // cell table and the topic rebuild with the variable table.
    rebuildDatablockWidget();
    rebuildTopicWidget();
    rebuildDataTrackingWidget();
    show();
    raise();
}

// refreshValues and step use the result without a null check. This holds because each column in
// kIoSettingsFieldColumns has a case here, so a new column must be added in both places.
QLineEdit *IOSettings::fieldOfColumn(int column) const
{
    switch (column) {
    case IO::ColName:
        return m_ui->deviceName;
    case IO::ColIp:
        return m_ui->deviceIP;
    case IO::ColPort:
        return m_ui->devicePort;
    case 5:
        return m_ui->xMathExpressionLineEdit;
    case 6:
        return m_ui->yMathExpressionLineEdit;
    case 7:
        return m_ui->zMathExpressionLineEdit;
    case 8:
        return m_ui->pMathExpressionLineEdit;
    case 9:
        return m_ui->tMathExpressionLineEdit;
    case 10:
        return m_ui->rMathExpressionLineEdit;
    default:
        return nullptr;
    }
}

void IOSettings::refreshValues()
{
    if (!m_io)
        return;
    m_updating = true;
    for (const int column : kIoSettingsFieldColumns) {
        QLineEdit *field = fieldOfColumn(column);
        // A field being typed in keeps what the operator typed.
        if (field->hasFocus() && field->isModified())
            continue;
        const QVariant value = m_io->getInformation(column);
        const QString text = column == IO::ColPort ? QString::number(value.toInt()) : value.toString();
        // Setting a text moves the cursor and clears the undo history, so a field that already
        // shows the right text is left alone.
        if (field->text() != text)
            field->setText(text);
    }
    // findData gives -1 for a key that is not in the list; qMax turns that into 0, the first
    // entry.
    const int protocol = m_ui->protocolComboBox->findData(m_io->getInformation(IO::ColProtocol).toString());
    m_ui->protocolComboBox->setCurrentIndex(qMax(0, protocol));
    m_ui->modbusProtocolBox->setVisible(m_io->isModbus());
    m_ui->mqttProtocolBox->setVisible(m_io->isMqtt());
    m_ui->dataTrackingProtocolBox->setVisible(m_io->isTracking());
    // Selecting the entry fires on_librarySelect_currentIndexChanged. Without m_updating a mere
    // redraw would apply the entry and replace the device's datablocks.
    const int entry = m_ui->librarySelect->findData(m_io->getInformation(IO::ColType).toString());
    m_ui->librarySelect->setCurrentIndex(qMax(0, entry));
    m_updating = false;
}

void IOSettings::refreshTableInformation()
{
    setDatablockInformation();
    setTopicInformation();
    setCellInformation();
    setVariableInformation();
    setDataTrackingInformation();
}

bool IOSettings::applyField(int column)
{
    QLineEdit *field = fieldOfColumn(column);
    if (!m_io || !field)
        return false;
    const QVariant before = m_io->getInformation(column);
    // With 502 stored, " 503 " is trimmed and sent as the number 503, while "70000" or "abc" puts
    // 502 back in the field.
    if (column == IO::ColPort) {
        bool isNumber = false;
        const int port = field->text().trimmed().toInt(&isNumber);
        if (!isNumber || port < 1 || port > 65535) {
            // Not a TCP port: nothing is sent, the stored port returns.
            field->setText(QString::number(before.toInt()));
            field->setModified(false);
            return false;
        }
        m_io->setInformation(column, port, true);
    } else {
        m_io->setInformation(column, field->text(), true);
    }
    // Once the text is applied, the field no longer counts as being typed in, so the next refresh
    // may overwrite it even while it has the focus.
    field->setModified(false);
    // The stored value is read back and compared, so sending the same value again counts as no
    // change. This relies on setInformation updating the mirror at once.
    return m_io->getInformation(column) != before;
}

void IOSettings::on_deviceName_editingFinished()
{
    applyField(IO::ColName);
}

void IOSettings::on_deviceIP_editingFinished()
{
    applyField(IO::ColIp);
}

void IOSettings::on_devicePort_editingFinished()
{
    applyField(IO::ColPort);
}

void IOSettings::on_xMathExpressionLineEdit_editingFinished()
{
    applyField(5);
}

void IOSettings::on_yMathExpressionLineEdit_editingFinished()
{
    applyField(6);
}

void IOSettings::on_zMathExpressionLineEdit_editingFinished()
{
    applyField(7);
}

void IOSettings::on_pMathExpressionLineEdit_editingFinished()
{
    applyField(8);
}

void IOSettings::on_tMathExpressionLineEdit_editingFinished()
{
    applyField(9);
}

void IOSettings::on_rMathExpressionLineEdit_editingFinished()
{
    applyField(10);
}

void IOSettings::step(int offset)
{
    if (!m_io)
        return;
    bool changed = false;
    for (const int column : kIoSettingsFieldColumns) {
        fieldOfColumn(column)->deselect();
        // applyField stands on the left of the || so that it runs for every field; the other way
        // round, the first change would skip the fields after it.
        changed = applyField(column) || changed;
    }
    // The edits leave before the editor moves on, not 250 ms later.
    if (changed)
        m_io->sendRemoteSettings();
    // This goes out last because the receiver may bind the editor to another device, after which
    // m_io no longer means the one just edited.
    emit openSibling(m_io->getUuid(), offset);
}

void IOSettings::on_pushButtonPrevious_clicked()
{
    step(-1);
}

void IOSettings::on_pushButtonNext_clicked()
{
    step(1);
}

// The activated signal comes from user interaction only, so selecting the protocol in
// refreshValues does not end up here.
void IOSettings::on_protocolComboBox_activated(int index)
{
    if (m_updating || !m_io || index < 0)
        return;
    m_io->setInformation(IO::ColProtocol, m_ui->protocolComboBox->itemData(index).toString(), true);
}

void IOSettings::reloadLibrary()
{
    // Clearing the list and adding the first item both change the current index; the flag keeps
    // that from applying an entry. The refresh below selects the device's own entry again.
    m_updating = true;
    m_ui->librarySelect->clear();
    const QList<OneLib *> entries = m_library ? m_library->libsOfType(OneLib::IOLib) : QList<OneLib *>();
    for (const auto &pair : OneLib::nameUuidList(entries))
        m_ui->librarySelect->addItem(pair.first, pair.second);
    m_updating = false;
    if (m_io)
        refreshValues();
}

void IOSettings::on_librarySelect_currentIndexChanged(int)
{
    if (!m_updating)
        applyLibraryEntry();
}

// Picking the entry that is already current changes no index and sends no signal, so this button
// is the way to apply it once more.
void IOSettings::on_libraryReload_clicked()
{
    applyLibraryEntry();
}

void IOSettings::applyLibraryEntry()
{
    if (!m_io || !m_library)
        return;
    const QString uuidText = m_ui->librarySelect->currentData().toString();
    // An empty chooser has no current data, which leads to a null entry; the cast below passes
    // null on, and one test covers both cases.
    OneLib *entry =
        uuidText.isEmpty() ? nullptr : m_library->findOneLib(OneLib::IOLib, Utils::textToUuid(uuidText));
    auto *ioEntry = qobject_cast<IOLib *>(entry);
    if (!ioEntry)
        return;
    // Only one entry can be waiting. Deleting its helper also drops the connections and the timer
    // that use it as their context, so the older entry can no longer be sent.
    delete m_pendingEntry;
    m_pendingEntry = nullptr;
    IO *io = m_io;
    io->setInformation(IO::ColType, uuidText, true);
    const QString protocol = ioEntry->getSetting(2).toString();
    if (io->getInformation(IO::ColProtocol).toString() == protocol) {
        sendLibrarySettings(io, ioEntry);
        return;
    }
    // The back end puts the new protocol's default host and port: the
    // entry's follow once its answer has reached the mirror.
    io->setInformation(IO::ColProtocol, protocol, true);
    // The helper ties the second phase together: whichever comes first, a settings change after
    // the command has left or the 2000 ms timer, runs finish. Connecting after setInformation is
    // early enough, as the command leaves 250 ms later.
    auto *waiter = new QObject(this);
    m_pendingEntry = waiter;
    // Both lambdas need the same flag after this method has returned, hence the shared pointer.
    auto sent = std::make_shared<bool>(false);
    // The library entry or the device may be deleted during the wait; the guarded pointers then
    // read null and nothing is sent.
    QPointer<IOLib> guardedEntry(ioEntry);
    QPointer<IO> guardedIo(io);
    const auto finish = [this, waiter, guardedIo, guardedEntry] {
        // This lets finish act once, and only for the entry that is still the waiting one.
        if (m_pendingEntry != waiter)
            return;
        m_pendingEntry = nullptr;
        // finish runs inside a slot that belongs to the helper, so deleting it directly would
        // destroy the lambda while it executes.
        waiter->deleteLater();
        if (guardedIo && guardedEntry)
            sendLibrarySettings(guardedIo, guardedEntry);
    };
    connect(io, &IO::clientRemoteCommand, waiter, [sent, waiter, finish](const QString &command) {
        if (command == QLatin1String("io-set-settings") && !*sent) {
            *sent = true;
            // An answer that changes nothing on the mirror emits nothing.
            QTimer::singleShot(ProtocolEchoWait, waiter, finish);
        }
    });
    // A settings change before the command has left can only stem from something other than its
    // answer, such as a local edit, so it does not count.
    connect(io, &IO::settingsChanged, waiter, [sent, finish] {
        if (*sent)
            finish();
    });
}

void IOSettings::sendLibrarySettings(IO *io, OneLib *entry)
{
    auto *ioEntry = qobject_cast<IOLib *>(entry);
    if (!ioEntry)
        return;
    io->setInformation(IO::ColIp, ioEntry->getSetting(0), true);
    io->setInformation(IO::ColPort, ioEntry->getSetting(1), true);
    io->setInformation(IO::ColProtocol, ioEntry->getSetting(2), true);
    // The entry's datablocks replace those of the device instead of being added to them.
    for (const QUuid &datablock : io->getDatablocks())
        io->removeDatablock(datablock, true);
    // The round trip through JSON builds a new datablock for the device, so the entry's own object
    // is not handed over.
    for (const IOCommon::Datablock *datablock : ioEntry->datablocks())
        io->addDatablock(IOCommon::datablockFromJson(IOCommon::datablockToJson(datablock, true)), true);
}
