#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include "cues/timecue.h"

#include <memory>

class Cue;
class LoadCue;
class Playback;
class SimpleCue;

namespace Ui {
class PlaybackWidget;
}

// The control strip of one playback of the front-end mirror: a title that
// names what is loaded (green while loaded and not stopped; two lines high
// in every panel, so the buttons of neighbouring panels stand level),
// Load/Release, play/pause and stop, a box that picks the current (trigger)
// cue and the history, newest first. It changes nothing locally: every control calls a
// Playback mutator with remote set (a command to the back end), and the
// panel redraws on the mirror's settingsChanged, historyUpdate and
// statusUpdate. The history box shows whole lines only (PlaybackLogView).
//
// The cue box resolves its entry among the tree cues and then among the
// time cues, as the back end resolves the command, so a cue of a loaded
// store can be chosen too.
//
// Thread: GUI thread.
class PlaybackWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit PlaybackWidget(QWidget *parent = nullptr);
    ~PlaybackWidget() override;

    // Binds the panel (once) and shows the playback's present state.
    void setPlayback(Playback *playback, SimpleCue *simpleCue, TimeCue *timeCue);
    Playback *playback() const { return m_playback; }

    // Whether the holder shows the panel; both emit appearanceChanged.
    bool panelShown() const { return m_panelShown; }
    void showPanel();
    void hidePanel();

    // Pause while playing, play otherwise; stop. Remote (commands only).
    void playPause();
    void stop();

    // The loader opened last, while it exists.
    LoadCue *loader() const;

signals:
    void appearanceChanged(PlaybackWidget *playbackWidget);

private slots:
    void on_loadReleaseButton_clicked();
    void cueSelected(Cue *cue);
    void storeSelected(TimeCue::TimeCueStore *store);
    void settingsChanged(Playback *playback);
    void historyUpdate(Playback *playback);
    void statusUpdate(Playback *playback);
    void on_playButton_clicked();
    void on_stopButton_clicked();
    void on_cueSelectBox_currentIndexChanged(int index);

private:
    bool isLoaded() const;
    // The title: the name on at most two lines (a longer one cut with an
    // ellipsis), named whole in the tooltip.
    void setTitle(const QString &name);

    QIcon m_playIcon;
    QIcon m_pauseIcon;
    std::unique_ptr<Ui::PlaybackWidget> ui;
    Playback *m_playback = nullptr;   // not owned
    SimpleCue *m_simpleCue = nullptr; // not owned
    TimeCue *m_timeCue = nullptr;     // not owned
    bool m_panelShown = true;
    // Set while settingsChanged refills the cue box.
    bool m_updating = false;
    QPointer<LoadCue> m_loader;
};
