#pragma once

#include "comms/intercom/radioclientconnection.h"

#include <QAudio>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

class Access;
class AppProperties;
class AudioInput;
class AudioOutput;
class QAudioDeviceInfo;
class QAudioFormat;
class RadioCredentials;

// A front end's intercom client: a thread that owns the station's
// microphone capture, its speaker playback and the link to the intercom
// server. Keeps the station's intercom settings (enable, volume,
// microphone and speaker device: the "radio-client" object of the
// application settings) and the microphone's mute state (push-to-talk).
//
// The station starts muted. The microphone is muted again whenever the
// link goes down or the login changes: a held push-to-talk whose release
// may never arrive must not keep transmitting.
//
// Thread: the object belongs to the GUI thread, where its setters, slots
// and accessors are used; startRadio starts the client thread, which makes
// the audio objects and the connection (deleted when the thread ends).
// The intercom settings fields are guarded by m_mutex.
class RadioClient final : public QThread
{
    Q_OBJECT
public:
    static const QString NotSetDevice; // "Not Set - Not Avaliable"

    // settings may be null: then nothing starts and the intercom stays
    // disabled.
    explicit RadioClient(AppProperties *settings, QObject *parent = nullptr);
    ~RadioClient() override;

    // Where the connection goes (set before startRadio).
    void setLinkOptions(const RadioClientConnection::Options &options) { m_linkOptions = options; }
    // access: the front-end login (GUI thread); password: the server
    // password the user typed, copied now (null: none). Applies the stored
    // settings and starts the client thread. Once.
    void startRadio(Access *access, const QString *password);

    bool isEnabled() const;
    int volume() const;
    QString inputDevice() const;
    QString outputDevice() const;
    bool isMuted() const { return m_muted; }
    bool isConnected() const;
    int accessLevel() const;
    QString connectionStatusText() const;
    QString password() const;
    // Replaces the server password every following packet carries.
    void setPassword(const QString &password);
    // "Not Set - Not Avaliable", then the named devices of the direction in
    // the order Qt Multimedia lists them (a nameless one is left out).
    QStringList inputDeviceNames() const;
    QStringList outputDeviceNames() const;

    void setEnabled(bool enabled);
    void setVolume(int volume);
    void applyVolume();
    void setInputDevice(const QString &name);
    void setOutputDevice(const QString &name);
    // Emits muteStatus() every time, also when the state did not change.
    void setMute(bool mute);
    void toggleMute() { setMute(!m_muted); }
    void connectTo(const QString &address);

    // Live objects of the client thread (null before it made them).
    RadioClientConnection *connection() const;
    AudioInput *audioInput() const;
    AudioOutput *audioOutput() const;

    // The stream format of both directions: 44100 Hz, mono, 32-bit float,
    // little endian.
    static QAudioFormat streamFormat();

public slots:
    void settingsChanged();
    // Hands a text to the link; messageSent only when it went to a
    // connected link (never for an empty text).
    void sendMessage(QString messageText);
    void messageReceived(QString text, QString user, QString location);

signals:
    void muteStatus();
    void enableStatus();
    void connectionChanged();
    void userChanged();
    void newMessage(QString text, QString user, QString location);
    void messageSent(QString text);

protected:
    void run() override;

private:
    void startWorkers(QObject *context);
    void applySettings(const QJsonObject &settings);
    void saveSettings();
    void applyEnable();
    // Start or stop a direction: started only on the first listed device
    // of the configured name; an empty name and NotSetDevice leave it
    // stopped (no fallback to a default device).
    void restartInput();
    void restartOutput();
    static QStringList deviceNames(QAudio::Mode mode);
    // The first listed device of the direction named name; false for an
    // empty name, NotSetDevice or a name no device has.
    static bool findDevice(QAudio::Mode mode, const QString &name, QAudioDeviceInfo *found);
    void refreshCredentials();

    AppProperties *m_properties = nullptr;
    Access *m_access = nullptr; // GUI thread only
    std::shared_ptr<RadioCredentials> m_credentials;
    RadioClientConnection::Options m_linkOptions;
    bool m_muted = true; // GUI thread
    bool m_radioStarted = false;

    mutable QMutex m_mutex; // guards the fields below
    bool m_enabled = false;
    int m_volume = 100;
    QString m_inputDevice;
    QString m_outputDevice;
    AudioInput *m_input = nullptr;
    AudioOutput *m_output = nullptr;
    RadioClientConnection *m_connection = nullptr;
};
