/*
 * Runs the station's intercom on a thread of its own and applies the stored settings to
 * microphone, speaker and server link. startRadio loads the settings and starts the thread; run
 * builds the audio objects and the link there, publishes their pointers under m_mutex and clears
 * them before it destroys the objects. A setter stores its new value under the lock, then saves
 * the settings and applies the change to the live object, if there is one. Microphone data reaches
 * the link, and received audio the speaker, through signals connected in startWorkers.
 */
#include "comms/radioclient.h"

#include "comms/intercom/audiodevicebackend.h"
#include "comms/intercom/audioinput.h"
#include "comms/intercom/audiooutput.h"
#include "comms/intercom/radiocredentials.h"
#include "core/appproperties.h"
#include "platform/logcategories.h"
#include "show/access.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QDebug>
#include <QJsonObject>
#include <QMutexLocker>

const QString RadioClient::NotSetDevice = QStringLiteral("Not Set - Not Avaliable");

namespace {
// applySettings reads and saveSettings writes these same keys. If one is renamed, a value stored
// under the old key is no longer found and the field keeps its default.
const QString kEnable = QStringLiteral("enable");
const QString kVolume = QStringLiteral("volume");
const QString kInput = QStringLiteral("audio-input");
const QString kOutput = QStringLiteral("audio-output");
} // namespace

RadioClient::RadioClient(AppProperties *settings, QObject *parent)
    : QThread(parent), m_properties(settings), m_credentials(std::make_shared<RadioCredentials>())
{
    qCDebug(lcLink) << "@RadioClient Created in working thread: " << QThread::currentThreadId();
}

RadioClient::~RadioClient()
{
    exit(0);
    // Destroying a QThread that still runs is fatal, so the request to leave exec() is repeated
    // every 100 ms until run has returned. For a thread that was never started, wait returns true
    // at once.
    while (!wait(100))
        exit(0);
}

QAudioFormat RadioClient::streamFormat()
{
    QAudioFormat format;
    // One mono sample takes 4 bytes, so a stream carries 44100 * 4 = 176400 bytes a second.
    format.setSampleSize(32);
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleType(QAudioFormat::Float);
    format.setByteOrder(QAudioFormat::LittleEndian);
    return format;
}

void RadioClient::startRadio(Access *access, const QString *password)
{
    // A second call would connect the signals below twice. Without settings the flag stays false
    // and the thread is not started.
    if (m_radioStarted || !m_properties)
        return;
    m_radioStarted = true;
    m_access = access;
    m_credentials->setPassword(password ? *password : QString());
    refreshCredentials();
    if (m_access) {
        connect(m_access, &Access::loginDetailsChanged, this, [this] {
            // A new login or a logout ends a held push-to-talk.
            if (!m_muted)
                setMute(true);
            // The shared credentials are replaced before the link is told. The call is queued
            // because the link lives in the client thread, while this runs in the GUI thread.
            refreshCredentials();
            if (RadioClientConnection *link = connection())
                QMetaObject::invokeMethod(link, "sendToSocket", Qt::QueuedConnection);
        });
        connect(m_access, &Access::loggedInStatusChanged, this, [this] {
            // A logout (or a new login) ends a held push-to-talk.
            if (!m_muted)
                setMute(true);
            emit userChanged();
        });
    }
    connect(m_properties, &AppProperties::settingsChanged, this, &RadioClient::settingsChanged);
    // Done before the thread starts: with no audio objects yet, the setters only store and save
    // their values, and startWorkers puts them into effect through applyEnable.
    settingsChanged();
    start(QThread::NormalPriority);
}

void RadioClient::refreshCredentials()
{
    m_credentials->setAccess(m_access ? m_access->credentialsToJson() : QJsonObject());
}

void RadioClient::run()
{
    qCDebug(lcLink) << "@RadioClient Running now in working thread: " << QThread::currentThreadId();
    // Made here so that it belongs to the client thread. The workers need a parent in their own
    // thread, and this RadioClient lives in the GUI thread.
    auto *context = new QObject;
    startWorkers(context);
    exec();
    {
        // Cleared before the objects are deleted, so that an accessor called from here on returns
        // null and not a dangling pointer.
        QMutexLocker lock(&m_mutex);
        m_input = nullptr;
        m_output = nullptr;
        m_connection = nullptr;
    }
    // The audio objects end their own threads before they go.
    delete context;
}

void RadioClient::startWorkers(QObject *context)
{
    auto *input = new AudioInput(context);
    auto *output = new AudioOutput(context);
    auto *link = new RadioClientConnection(m_properties, m_credentials, m_linkOptions, context);
    {
        QMutexLocker lock(&m_mutex);
        m_input = input;
        m_output = output;
        m_connection = link;
    }
    // With context as the receiver this runs in the client thread, but m_muted belongs to the GUI
    // thread, so the muting is posted there. connectionChanged is emitted from the client thread.
    connect(link, &RadioClientConnection::connectionStatusChanged, context, [this](bool up) {
        if (!up) {
            // A lost link ends a held push-to-talk (in the GUI thread).
            QMetaObject::invokeMethod(this, [this] {
                if (!m_muted)
                    setMute(true);
            });
        }
        emit connectionChanged();
    });
    connect(input, &AudioInput::readyRead, link, &RadioClientConnection::sendAudioData);
    connect(link, &RadioClientConnection::audioData, output, &AudioOutput::write);
    connect(link, &RadioClientConnection::messageReceived, this, &RadioClient::messageReceived);
    // Muted before applyEnable can start the capture.
    input->setMute(true);
    applyEnable();
    link->connectTo(QString());
}

bool RadioClient::isEnabled() const
{
    QMutexLocker lock(&m_mutex);
    return m_enabled;
}

int RadioClient::volume() const
{
    QMutexLocker lock(&m_mutex);
    return m_volume;
}

QString RadioClient::inputDevice() const
{
    QMutexLocker lock(&m_mutex);
    return m_inputDevice;
}

QString RadioClient::outputDevice() const
{
    QMutexLocker lock(&m_mutex);
    return m_outputDevice;
}

RadioClientConnection *RadioClient::connection() const
{
    // The pointer is null until startWorkers has set it and again once exec() has returned, so
    // callers test it before use.
    QMutexLocker lock(&m_mutex);
    return m_connection;
}

AudioInput *RadioClient::audioInput() const
{
    QMutexLocker lock(&m_mutex);
    return m_input;
}

AudioOutput *RadioClient::audioOutput() const
{
    QMutexLocker lock(&m_mutex);
    return m_output;
}

bool RadioClient::isConnected() const
{
    RadioClientConnection *link = connection();
    return link && link->isConnected();
}

int RadioClient::accessLevel() const
{
    return m_access ? int(m_access->accessType()) : int(Access::NoAccess);
}

QString RadioClient::connectionStatusText() const
{
    RadioClientConnection *link = connection();
    return link ? link->statusText() : QString();
}

QString RadioClient::password() const
{
    return m_credentials->password();
}

void RadioClient::setPassword(const QString &password)
{
    m_credentials->setPassword(password);
}

QStringList RadioClient::deviceNames(QAudio::Mode mode)
{
    QStringList names{NotSetDevice};
    for (const QAudioDeviceInfo &device : AudioDeviceBackend::current()->availableDevices(mode)) {
        // A device without a name cannot be chosen: its empty name is the
        // setting of no device.
        if (!device.deviceName().isEmpty())
            names.append(device.deviceName());
    }
    return names;
}

QStringList RadioClient::inputDeviceNames() const
{
    return deviceNames(QAudio::AudioInput);
}

QStringList RadioClient::outputDeviceNames() const
{
    return deviceNames(QAudio::AudioOutput);
}

bool RadioClient::findDevice(QAudio::Mode mode, const QString &name, QAudioDeviceInfo *found)
{
    // An empty setting, or the "not set" entry, names no device, even one
    // that is listed without a name.
    if (name.isEmpty() || name == NotSetDevice)
        return false;
    for (const QAudioDeviceInfo &device : AudioDeviceBackend::current()->availableDevices(mode)) {
        if (device.deviceName() == name) {
            *found = device;
            return true;
        }
    }
    return false;
}

void RadioClient::setEnabled(bool enabled)
{
    {
        // The lock must end before saveSettings, which takes m_mutex again: the mutex is not
        // recursive, and holding it here would deadlock. The other setters follow the same
        // pattern.
        QMutexLocker lock(&m_mutex);
        // Returning on an equal value also ends the round if saving leads back to settingsChanged.
        if (m_enabled == enabled)
            return;
        m_enabled = enabled;
    }
    saveSettings();
    applyEnable();
    emit enableStatus();
}

void RadioClient::setVolume(int volume)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_volume == volume)
            return;
        m_volume = volume;
    }
    saveSettings();
    applyVolume();
}

void RadioClient::applyVolume()
{
    if (AudioOutput *output = audioOutput())
        output->setVolume(volume());
}

void RadioClient::setInputDevice(const QString &name)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_inputDevice == name)
            return;
        m_inputDevice = name;
    }
    saveSettings();
    // While the intercom is disabled this does nothing; the stored name is used when applyEnable
    // next starts the input.
    restartInput();
}

void RadioClient::setOutputDevice(const QString &name)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_outputDevice == name)
            return;
        m_outputDevice = name;
    }
    saveSettings();
    restartOutput();
}

void RadioClient::setMute(bool mute)
{
    m_muted = mute;
    if (AudioInput *input = audioInput())
        input->setMute(mute);
    emit muteStatus();
}

void RadioClient::connectTo(const QString &address)
{
    if (RadioClientConnection *link = connection())
        link->connectTo(address);
}

void RadioClient::settingsChanged()
{
    if (m_properties)
        applySettings(m_properties->radioClientSettings());
}

void RadioClient::applySettings(const QJsonObject &settings)
{
    // A key that is missing or has the wrong type leaves its field alone: {"volume": 40} changes
    // only the volume, and {"volume": "40"} changes nothing, since a string is not a number.
    const QJsonValue enable = settings.value(kEnable);
    if (enable.isBool())
        setEnabled(enable.toBool());
    const QJsonValue volumeValue = settings.value(kVolume);
    if (volumeValue.isDouble())
        setVolume(volumeValue.toInt());
    const QJsonValue input = settings.value(kInput);
    if (input.isString())
        setInputDevice(input.toString());
    const QJsonValue output = settings.value(kOutput);
    if (output.isString())
        setOutputDevice(output.toString());
}

void RadioClient::saveSettings()
{
    if (!m_properties)
        return;
    QJsonObject settings;
    {
        QMutexLocker lock(&m_mutex);
        // All four values are written each time, whichever one changed. They are copied under the
        // lock and handed over after it is released, so a setter called as a result can lock
        // again.
        settings = QJsonObject{
            {kEnable, m_enabled}, {kVolume, m_volume}, {kInput, m_inputDevice}, {kOutput, m_outputDevice}};
    }
    m_properties->setRadioClientSettings(settings);
}

void RadioClient::applyEnable()
{
    // Called in the client thread by startWorkers and in the GUI thread by setEnabled. Disabling
    // stops both directions but keeps the device names for the next enable.
    if (isEnabled()) {
        restartInput();
        restartOutput();
        return;
    }
    if (AudioInput *input = audioInput())
        input->stop();
    if (AudioOutput *output = audioOutput())
        output->stop();
}

void RadioClient::restartInput()
{
    AudioInput *input = audioInput();
    if (!isEnabled() || !input)
        return;
    // The old stream stops even when no new one follows. Choosing NotSetDevice while enabled runs
    // stop, then findDevice returns false and the input stays silent.
    input->stop();
    QAudioDeviceInfo device;
    if (findDevice(QAudio::AudioInput, inputDevice(), &device))
        input->start(device, streamFormat());
}

void RadioClient::restartOutput()
{
    AudioOutput *output = audioOutput();
    if (!isEnabled() || !output)
        return;
    output->stop();
    QAudioDeviceInfo device;
    if (findDevice(QAudio::AudioOutput, outputDevice(), &device)) {
        output->start(device, streamFormat(), 0, true);
        // A volume set before the output existed was only stored, so it is applied here after the
        // start.
        output->setVolume(volume());
    }
}

void RadioClient::sendMessage(QString messageText)
{
    RadioClientConnection *link = connection();
    // A text that comes before the link exists, or that the link does not take, is dropped:
    // nothing here keeps it for a later try.
    if (!link || !link->sendMessageData(messageText))
        return;
    emit messageSent(messageText);
}

void RadioClient::messageReceived(QString text, QString user, QString location)
{
    emit newMessage(text, user, location);
}
