#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class LabJack;
class PBHolder;
class PlaybackIndicator;
class PlaybackWidget;
class SimpleCue;
class TimeCue;

namespace Ui {
class PlaybackHolder;
}

// The "Playbacks" window: the 32 playback panels side by side (as many as
// fit, from firstVisible on, never past the last), four paging buttons and
// a strip of 32 indicators that pick the first panel shown.
//
// Control desk: desk position k (0..3) is the k-th panel shown. Button
// bit 2k stops it at every run while held; bit 2k + 1 plays or pauses it
// once per press, when the bit goes from 0 to 1 (a held button neither
// toggles again at the next desk notice, status change nor blink tick).
// Lamp bits 2k and 2k + 1 show the position's playback: 0 not loaded, 3
// loaded and not playing, 3 and 1 by turns (500 ms) while it plays. A
// position past the panels shown or past the last playback neither acts
// nor lights. Without a desk none of this runs.
//
// The window changes nothing locally: panels and desk call the mirror's
// playbacks with remote set.
//
// Thread: GUI thread (the desk and the mirror live there too).
class PlaybackHolder final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BlinkMs = 500;

    explicit PlaybackHolder(QWidget *parent = nullptr);
    ~PlaybackHolder() override;

    // Builds the panels and indicators (once). Any pointer may be null; a
    // null desk skips all desk handling.
    void setPBHolder(PBHolder *holder, SimpleCue *simpleCue, TimeCue *timeCue, LabJack *labJack);

    int visibleCount() const { return m_visibleCount; }
    int firstVisible() const { return m_firstVisible; }
    int panelWidth() const { return m_panelWidth; }
    QList<PlaybackWidget *> panels() const { return m_playbackWidgets; }
    QList<PlaybackIndicator *> indicators() const { return m_indicators; }
    bool blinkOn() const { return m_blinkOn; }

    // Panels of panelWidth pixels that fit an area areaWidth wide.
    static int fitCount(int areaWidth, int panelWidth);

signals:
    void playbackViewChanged();

public slots:
    void showWindow();
    void indicatorPressed(int i);
    // Desk handling: buttons, then the lamp word.
    void dataChanged();
    void blink();

private slots:
    void on_prevPageButton_clicked();
    void on_prevUnitButton_clicked();
    void on_nextPageButton_clicked();
    void on_nextUnitButton_clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    void updateView();
    void applyView();
    // Whether desk position k names a shown panel.
    bool deskPosition(int k) const;
    int lampValue(int k) const;

    std::unique_ptr<Ui::PlaybackHolder> ui;
    QTimer m_blinkTimer;
    bool m_blinkOn = false;
    QPointer<LabJack> m_labJack;      // not owned
    SimpleCue *m_simpleCue = nullptr; // not owned
    TimeCue *m_timeCue = nullptr;     // not owned
    QList<PlaybackWidget *> m_playbackWidgets;
    QList<PlaybackIndicator *> m_indicators;
    int m_visibleCount = 0;
    int m_firstVisible = 0;
    int m_panelWidth = 0;
    // The desk's play/pause bits at the last desk run.
    quint32 m_heldPlayBits = 0;
};
