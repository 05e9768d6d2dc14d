#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A real MQTT broker (Debian's mosquitto) for tests: listens on 127.0.0.1
// (or another loopback address given at construction) on a free port with a throw-away configuration
// (anonymous clients, no persistence), on the user that runs the test. Started and stopped by its process id;
// a restart keeps the port, so clients can prove their reconnection.
//
// The Mosquitto command-line clients are an independent MQTT peer:
// publish() sends with mosquitto_pub, and a Recorder records what arrives
// on a filter through mosquitto_sub (topic, QoS, retain flag, payload).
//
// Blocking helpers with bounded waits; use from the test's thread.
class TestMosquitto
{
public:
    explicit TestMosquitto(const QString &host = QStringLiteral("127.0.0.1"));
    ~TestMosquitto();
    TestMosquitto(const TestMosquitto &) = delete;
    TestMosquitto &operator=(const TestMosquitto &) = delete;

    // Starts the broker (on the same port as before after a stop) and waits
    // until it takes connections. False, with errorString(), on failure.
    bool start(int timeoutMs = 20000);
    // Kills the broker by its process id and waits for it.
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    QString host() const { return m_host; }

    // One message, QoS 0, not retained; false when mosquitto_pub failed.
    bool publish(const QString &topic, const QByteArray &payload) const;

    // One message as mosquitto_sub saw it.
    struct Received
    {
        QString topic;
        int qos = -1;
        bool retain = false;
        QByteArray payload;
    };

    class Recorder
    {
    public:
        Recorder() = default;
        ~Recorder();
        Recorder(const Recorder &) = delete;
        Recorder &operator=(const Recorder &) = delete;
        // Subscribes to filter and waits until the subscription stands.
        bool start(const TestMosquitto &broker, const QString &filter, int timeoutMs = 10000);
        QList<Received> messages();
        void stop();

    private:
        QProcess m_process;
        QByteArray m_buffer;
        QList<Received> m_messages;
        bool m_probeSeen = false;
    };

private:
    static QString findProgram(const QString &name);

    QString m_host;
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
