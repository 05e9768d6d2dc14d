#pragma once

#include "core/childprocess.h"

#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class AppProperties;
class QTemporaryDir;
class QTimer;

// The local MQTT broker of the back end: runs the Mosquitto program while
// the setting "mqtt-broker-active" is on, and collects its console output
// until someone first asks for it (then forwards every piece).
//
// Only the process this object started is ever stopped, by its process id:
// other brokers of the machine are left alone. The broker runs in a process
// group of its own, so that a terminal's Ctrl-C (or a signal to the
// program's group) reaches only the program, which then stops the broker
// itself; on Linux it also ends when the thread that started it ends,
// however the program ends. It inherits no descriptor of the program
// beyond its standard channels (a start script's lock stays with us).
//
// The broker reads a configuration file of its own (written into a private
// temporary folder at each start) that names the user it already runs as
// (runAsUserLine()): Mosquitto started as uid 0 otherwise switches to its
// own system user, which fails in a user namespace that maps no such user,
// and which would also clear the end-with-the-program signal. With no
// listener configured Mosquitto listens on loopback only (port 1883).
// A broker that ends by itself while the setting is on is restarted after
// a back-off (5 s, doubling up to 60 s).
//
// Thread: lives in the core worker thread (process, timer, handlers).
// takeText() may be called from any thread: the collected text and the
// forward flag are guarded by m_mutex.
class MosquittoBroker final : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Absolute path of the broker program.
        QString program = QStringLiteral("/usr/sbin/mosquitto");
        // Lines of the broker's configuration after the user line (tests
        // give a listener of their own).
        QStringList configuration;
        int restartFirstMs = 5000;
        int restartMaxMs = 60000;
    };

    static constexpr int MaxCollected = 50000; // characters
    static constexpr int DropCollected = 25000;

    MosquittoBroker(AppProperties *settings, QObject *parent);
    MosquittoBroker(AppProperties *settings, QObject *parent, const Options &options);
    // Kills the broker process it started.
    ~MosquittoBroker() override;

    // Collects or forwards one piece of output (see the class comment).
    void appendOutput(const QString &text, bool error);
    // Switches to forwarding and returns what was collected.
    QString takeText();

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    // The delay of the next restart after an unexpected end (ms).
    int restartDelayMs() const { return m_restartDelayMs; }

    // The configuration line that keeps Mosquitto on the user it is started
    // as: "user root" for uid 0 (the one name for which Mosquitto changes
    // nothing), else "user <name>" (no effect for a user other than uid 0).
    static QString runAsUserLine();

signals:
    void updateText(QString text, bool error);

public slots:
    // Brings the process in line with the setting.
    void start();
    void kill();

private:
    // Writes the configuration file; its path, or empty (with a warning).
    QString writeConfiguration();
    void readOutput(QProcess::ProcessChannel channel);
    void finished();

    AppProperties *m_settings = nullptr;
    Options m_options;
    std::unique_ptr<QTemporaryDir> m_configDir;
    ChildProcess m_process;
    QTimer *m_restartTimer = nullptr;
    int m_restartDelayMs = 0;
    bool m_stopping = false; // the end of the process was asked for

    QMutex m_mutex; // guards the two below
    QString m_collected;
    bool m_forward = false;
};
