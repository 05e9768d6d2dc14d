#pragma once

#include <QObject>

class AppProperties;

// The intercom client of a front end: whether the intercom is enabled (the
// "enable" key of the intercom client's settings) and the microphone's mute
// state. Audio and the intercom link join it with the intercom work.
//
// Thread: GUI thread.
class RadioClient final : public QObject
{
    Q_OBJECT
public:
    // settings may be null (disabled). The microphone starts muted.
    explicit RadioClient(AppProperties *settings, QObject *parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    bool isMuted() const { return m_muted; }

    // Sets the mute state and emits muteStatus() (also when unchanged).
    void setMute(bool mute);
    void toggleMute() { setMute(!m_muted); }
    // Emits enableStatus() when the state changes.
    void setEnabled(bool enabled);

signals:
    void muteStatus();
    void enableStatus();

private:
    bool m_enabled = false;
    bool m_muted = true;
};
