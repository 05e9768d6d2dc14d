#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private PulseAudio sound server for tests (Debian's pulseaudio): no
// default configuration, its runtime, state and socket in a throw-away
// folder, the native protocol on a socket there (anonymous clients), and
// the named null sinks (each with its ".monitor" source). As root it runs
// with a warning. Started and stopped by its process id.
//
// exportToProcess points this process's PulseAudio clients (Qt
// Multimedia's back end) at the server; do it before the first use of
// QAudioDeviceInfo. Player and Recorder run Debian's pacat and parec
// against it: raw 32-bit float little-endian samples.
//
// Blocking helpers with bounded waits; use from the test's thread.
class TestPulseAudio
{
public:
    explicit TestPulseAudio(const QStringList &sinks);
    ~TestPulseAudio();
    TestPulseAudio(const TestPulseAudio &) = delete;
    TestPulseAudio &operator=(const TestPulseAudio &) = delete;

    // Starts the server and waits until its socket takes clients. False,
    // with errorString(), on failure.
    bool start(int timeoutMs = 30000);
    // Ends the server by its process id and waits for it.
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }
    // The server's own messages so far.
    QByteArray log();

    // "unix:" and the socket's path.
    QString serverAddress() const;
    // The environment a PulseAudio client needs to reach only this server.
    QProcessEnvironment clientEnvironment() const;
    void exportToProcess() const;

    // Records a source into a file of raw samples with parec.
    class Recorder
    {
    public:
        Recorder() = default;
        ~Recorder();
        bool start(const TestPulseAudio &server, const QString &source, int rate, int channels,
                   const QString &file);
        // Ends parec by its process id; the file holds what it recorded.
        void stop();

    private:
        QProcess m_process;
    };

    // Plays a file of raw samples into a sink with pacat.
    class Player
    {
    public:
        Player() = default;
        ~Player();
        bool start(const TestPulseAudio &server, const QString &sink, int rate, int channels,
                   const QString &file);
        bool waitForEnd(int timeoutMs);
        void stop();

    private:
        QProcess m_process;
    };

private:
    QStringList m_sinks;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
};
