#pragma once

#include <QColor>
#include <QWidget>

class Playback;
class PlaybackWidget;

// One of the 32 round indicators under the playback panels (26 x 26
// pixels): the playback's number on its state colour, on a light grey
// square while its panel is shown. A press (any button) announces the
// index so the holder shows that panel first.
//
// Thread: GUI thread.
class PlaybackIndicator final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Size = 26;

    PlaybackIndicator(int index, Playback *playback, PlaybackWidget *panel, QWidget *parent = nullptr);

    int index() const { return m_index; }
    bool panelShown() const { return m_panelShown; }
    // Loaded and playing or paused: #008000; loaded and stopped: #0d13e1;
    // any other state or status (or no playback): #c0c0c0.
    static QColor stateColor(const Playback *playback);

signals:
    void pressedIndicator(int index);

public slots:
    void statusUpdate(Playback *playback);
    void appearanceChanged(PlaybackWidget *playbackWidget);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const int m_index;
    Playback *m_playback; // not owned
    bool m_panelShown = false;
};
