#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

class AppProperties;
class QTcpSocket;
class RadioCredentials;

// A station's link to the intercom server: connects and keeps trying,
// sends captured audio and chat with the station's credentials and server
// password in every packet, and hands what other stations sent to the
// speaker and the chat.
//
// Attempts: one at once, then a check every RetryMs while attempts fail at
// once; an attempt not connected within AttemptTimeoutMs is aborted and
// the next one follows RetryMs later; a connection that was up and is lost
// is tried again ReconnectMs later. One retry timer: at most one attempt
// is ever pending.
//
// Captured sound is sent in pieces of at most MaxAudioBytesPerPacket.
// An unfinished packet from the server longer than MaxUnfinishedBytes
// drops the connection (and so reconnects).
//
// Thread: lives in the intercom client's thread with its socket. Only
// sendMessageData, isConnected and statusText may be called from other
// threads.
class RadioClientConnection final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MaxUnfinishedBytes = 1024 * 1024;
    // Captured sound goes in packets of at most this many bytes (whole
    // 32-bit samples; about 370 ms of the mono stream, well under what the
    // server takes in one packet once in base64).
    static constexpr int MaxAudioBytesPerPacket = 64 * 1024;

    struct Options
    {
        // Client program: connect to AppProperties::linkIp and follow its
        // changes. Otherwise (all-in-one): always connect to fixedAddress.
        bool followLinkIp = false;
        QString fixedAddress = QStringLiteral("127.0.0.1");
        quint16 port = 1026;
        int retryMs = 1000;
        int reconnectMs = 5000;
        int attemptTimeoutMs = 5000;
    };

    RadioClientConnection(AppProperties *properties, std::shared_ptr<RadioCredentials> credentials,
                          const Options &options, QObject *parent = nullptr);

    // A new attempt from the event loop; a non-empty address is stored as
    // the server address (AppProperties::linkIp) first.
    void connectTo(const QString &address);
    bool isConnected() const { return m_connected.load(); }
    QString statusText() const
    {
        return isConnected() ? QStringLiteral("Connected") : QStringLiteral("Disconnected");
    }
    // The address of the last attempt (connection thread).
    QString serverAddress() const { return m_serverAddress; }

    // Any thread. Builds a chat packet and queues it to the connection's
    // thread. False, and nothing queued, for an empty text or while not
    // connected.
    bool sendMessageData(const QString &messageData);

signals:
    void connectionStatusChanged(bool statusConnected);
    // Decoded samples of another station.
    void audioData(QByteArray data);
    void messageReceived(QString text, QString user, QString location);
    void speakerData(QString speakerName, QString speakerLocation);
    // A connection attempt began (diagnostics and tests).
    void attemptStarted(QString address);

public slots:
    void sendAudioData(QByteArray audioData);
    void sendToSocket(QJsonObject dataObject);
    void sendToSocket() { sendToSocket(QJsonObject()); }
    void processDatagram(QByteArray datagram);
    void readBuffer();
    void connectSocket();
    void connectToPrivate();
    void connected();
    void disconnected();

private:
    void settingsChanged();
    void attemptTimedOut();
    QString addressToUse() const;

    AppProperties *m_properties = nullptr;
    std::shared_ptr<RadioCredentials> m_credentials;
    Options m_options;
    QTcpSocket *m_socket = nullptr;
    QTimer m_retryTimer;
    QTimer m_attemptTimer;
    QString m_serverAddress;
    QByteArray m_buffer;
    std::atomic_bool m_connected{false};
};
