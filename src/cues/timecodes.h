#pragma once

#include "cues/commontimecode.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class LtcReader;
class TimerEngine;

// The show's timecode module. It owns the LTC reader, turns each decoded
// time into ms for the show timer and decides whether the show timer
// follows it: loaded, the show clock follows the decoded time; released, it
// counts engine ticks again. A jump of the decoded time by more than 250 ms
// releases it.
//
// The back end (mode 0) applies "timecode-load" and "timecode-release"; the
// mirror (mode 1) only sends them and shows the status it receives.
//
// Threads: lives in the back end's worker thread (or the GUI thread for the
// mirror). The reader's clock signals from the audio callback thread, so
// onReaderTimeChanged runs queued and reads the clock's latest time.
class Timecodes final : public QObject
{
    Q_OBJECT
public:
    // A jump of the decoded time by more than this releases the module (ms).
    static constexpr qint64 JumpReleaseMs = 250;

    Timecodes(int clientMode, TimerEngine *timerEngine, QObject *parent);

    LtcReader *reader() const { return m_reader; }
    int status() const { return m_status; }
    QString statusText() const { return m_statusText; }
    qint64 currentTime() const { return m_currentTime; }
    bool isLoaded() const { return m_loaded; }
    // The reader's input is switched on and open.
    bool isEnabled() const { return m_enabled; }
    QString inputName() const { return m_inputName; }

    void load(bool remote);
    void release(bool remote);

    // Applies "timecode-load" and "timecode-release" on the back end.
    void processCommand(const QString &command, const QJsonObject &data);

    // Nothing of the module belongs to the show: clear does nothing, the
    // show-file form is always the empty object.
    void clear();
    QJsonObject toJson() const;
    void fromJson(const QJsonObject &json);
    QJsonObject statusJson(bool full);
    void statusFromJson(const QJsonObject &status);

signals:
    // Load state, text, input state or name changed (on the mirror also the
    // time).
    void timerChanged();
    // The decoded time changed.
    void timerValueChanged();
    void clientRemoteCommand(QString command, QJsonObject dataObject);
    void serverRemoteCommand(QString command, QJsonObject dataObject);
    void log(QString from, QString to, QString data);

public slots:
    void onSequenceInterrupted();
    void onReaderTimeChanged(CommonTime time);
    void onInputChanged();
    void receiveCommandForClient(QString command, QJsonObject jsonObject);
    void receiveCommandForServer(QString command, QJsonObject jsonObject);
    void processLog(QString from, QString to, QString data);

private:
    void setStatus(int status);

    const int m_mode;
    bool m_loaded = false;
    LtcReader *m_reader = nullptr; // child
    TimerEngine *m_timer = nullptr;
    qint64 m_currentTime = 0; // ms
    bool m_enabled = false;
    QString m_inputName;
    int m_status = 2; // StoreState: 0 loaded, 2 released
    QString m_statusText;
    bool m_timerChangedFlag = false;
    bool m_timerValueChangedFlag = false;
};
