/*
 * Shows a run of consecutive panels and ties it to a control desk. setPBHolder builds the panels,
 * then the indicators, then calls fit; from there width changes set m_visibleCount, paging and
 * indicators set m_firstVisible, and applyView turns both into shown and hidden panels. The desk
 * works on the same two numbers, so paging also changes which playbacks its buttons reach.
 * dataChanged runs on desk notices, playback status changes and blink ticks, reading the buttons
 * first and writing the lamps last.
 */
#include "playbackholder.h"

#include "ui_playbackholder.h"

#include "cues/pbholder.h"
#include "cues/playback.h"
#include "cues/ui/playbackicons.h"
#include "cues/ui/playbackindicator.h"
#include "cues/ui/playbackwidget.h"

#include "core/labjack.h"
#include "core/utils.h"

#include <QHBoxLayout>
#include <QSpacerItem>

namespace {
constexpr int HolderDeskPositions = 4;
constexpr int HolderPanelSpacing = 3;
constexpr int HolderAreaMargins = 6;
} // namespace

PlaybackHolder::PlaybackHolder(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::PlaybackHolder>())
{
    PlaybackIcons::registerResource();
    ui->setupUi(this);
    ui->scrollAreaPlaybacks->installEventFilter(this);
    m_blinkTimer.setInterval(BlinkMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, &PlaybackHolder::blink);
    m_blinkTimer.start();
}

PlaybackHolder::~PlaybackHolder() = default;

void PlaybackHolder::setPBHolder(PBHolder *holder, SimpleCue *simpleCue, TimeCue *timeCue, LabJack *labJack)
{
    // Once the panels exist a further call does nothing, so a different holder or desk passed
    // later is not taken up.
    if (!m_playbackWidgets.isEmpty())
        return;
    m_labJack = labJack;
    if (labJack)
        connect(labJack, &LabJack::dataChanged, this, &PlaybackHolder::dataChanged);
    m_simpleCue = simpleCue;
    m_timeCue = timeCue;
    const QList<Playback *> playbacks = holder ? holder->playbacks() : QList<Playback *>();

    auto *strip = new QWidget;
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(3, 0, 3, 0);
    stripLayout->setSpacing(HolderPanelSpacing);
    // The expanding spacers at both ends keep the shown panels centred when they do not fill the
    // area.
    stripLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    for (int i = 0; i < PBHolder::PlaybackCount; ++i) {
        // A list shorter than PlaybackCount gives null here. The panel is built all the same, so
        // panel and indicator indices stay equal to playback indices.
        Playback *playback = playbacks.value(i, nullptr);
        auto *panel = new PlaybackWidget(this);
        if (i == 0)
            m_panelWidth = panel->width();
        panel->setPlayback(playback, simpleCue, timeCue);
        stripLayout->addWidget(panel);
        m_playbackWidgets << panel;
        if (playback)
            connect(playback, &Playback::statusUpdate, this, &PlaybackHolder::dataChanged);
    }
    stripLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    delete ui->scrollAreaPlaybacks->takeWidget();
    ui->scrollAreaPlaybacks->setWidget(strip);
    ui->scrollAreaPlaybacks->setWidgetResizable(true);

    auto *mini = new QWidget;
    auto *miniLayout = new QHBoxLayout(mini);
    miniLayout->setContentsMargins(3, 0, 3, 0);
    miniLayout->setSpacing(0);
    miniLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    for (int i = 0; i < PBHolder::PlaybackCount; ++i) {
        auto *indicator =
            new PlaybackIndicator(i, playbacks.value(i, nullptr), m_playbackWidgets.at(i), this);
        connect(indicator, &PlaybackIndicator::pressedIndicator, this, &PlaybackHolder::indicatorPressed);
        miniLayout->addWidget(indicator);
        m_indicators << indicator;
    }
    miniLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    delete ui->scrollAreaMiniPlaybacks->takeWidget();
    ui->scrollAreaMiniPlaybacks->setWidget(mini);
    ui->scrollAreaMiniPlaybacks->setWidgetResizable(true);

    setWindowTitle(QStringLiteral("Playbacks"));
    // Needs the indicators in place: showPanel and hidePanel tell them through appearanceChanged
    // which panels are shown.
    fit();
}

int PlaybackHolder::fitCount(int areaWidth, int panelWidth)
{
    if (areaWidth <= HolderAreaMargins || panelWidth + HolderPanelSpacing <= 0)
        return 0;
    // Each panel takes its width plus one gap. An area of 1000 and panels of 120 give (1000 - 6) /
    // 123 = 8, the remainder dropped.
    return (areaWidth - HolderAreaMargins) / (panelWidth + HolderPanelSpacing);
}

void PlaybackHolder::fit()
{
    m_visibleCount = fitCount(ui->scrollAreaPlaybacks->width(), m_panelWidth);
    applyView();
}

void PlaybackHolder::showWindow()
{
    show();
    raise();
}

void PlaybackHolder::indicatorPressed(int i)
{
    m_firstVisible = i;
    updateView();
}

void PlaybackHolder::on_prevPageButton_clicked()
{
    m_firstVisible -= m_visibleCount;
    updateView();
}

void PlaybackHolder::on_prevUnitButton_clicked()
{
    m_firstVisible -= 1;
    updateView();
}

void PlaybackHolder::on_nextPageButton_clicked()
{
    m_firstVisible += m_visibleCount;
    updateView();
}

void PlaybackHolder::on_nextUnitButton_clicked()
{
    m_firstVisible += 1;
    updateView();
}

// Wraps the first index round both ends. With 32 playbacks and 5 shown, next page from 30 gives
// 35, then 3; previous page from 2 gives -3, then 29.
void PlaybackHolder::updateView()
{
    while (m_firstVisible < 0)
        m_firstVisible += PBHolder::PlaybackCount;
    while (m_firstVisible >= PBHolder::PlaybackCount)
        m_firstVisible -= PBHolder::PlaybackCount;
    applyView();
}

// The view itself does not wrap: with 32 panels, first index 29 and room for 5, just panels 29 to
// 31 are shown.
void PlaybackHolder::applyView()
{
    for (int i = 0; i < m_playbackWidgets.size(); ++i) {
        PlaybackWidget *panel = m_playbackWidgets.at(i);
        if (i >= m_firstVisible && i < m_firstVisible + m_visibleCount)
            panel->showPanel();
        else
            panel->hidePanel();
    }
    emit playbackViewChanged();
}

void PlaybackHolder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fit();
}

bool PlaybackHolder::eventFilter(QObject *watched, QEvent *event)
{
    // The playbacks area may change width without the window doing so
    // (its layout settling after the first show).
    if (watched == ui->scrollAreaPlaybacks && event->type() == QEvent::Resize &&
        !m_playbackWidgets.isEmpty()) {
        const int count = fitCount(ui->scrollAreaPlaybacks->width(), m_panelWidth);
        if (count != m_visibleCount)
            fit();
    }
    return QWidget::eventFilter(watched, event);
}

bool PlaybackHolder::deskPosition(int k) const
{
    return k >= 0 && k < m_visibleCount && m_firstVisible + k < m_playbackWidgets.size();
}

void PlaybackHolder::blink()
{
    m_blinkOn = !m_blinkOn;
    dataChanged();
}

// Two bits per position: 3 sets both and 1 just the lower, so the upper lamp bit is the one that
// blinks during play.
int PlaybackHolder::lampValue(int k) const
{
    if (!deskPosition(k))
        return 0;
    const Playback *playback = m_playbackWidgets.at(m_firstVisible + k)->playback();
    if (!playback || playback->state() != Utils::StoreLoaded)
        return 0;
    if (playback->status() != Utils::PlaybackPlaying)
        return 3;
    return m_blinkOn ? 3 : 1;
}

void PlaybackHolder::dataChanged()
{
    if (!m_labJack)
        return;
    // The panels only send commands; nothing here changes the word.
    const quint32 buttons = m_labJack->buttons;
    // Stops come before plays and test the level, so a held stop button is sent again on every
    // run. Word 0b1001 stops position 0 (bit 0) and toggles position 1 (bit 3).
    for (int k = 0; k < HolderDeskPositions; ++k) {
        if ((buttons & (1u << (2 * k))) && deskPosition(k))
            m_playbackWidgets.at(m_firstVisible + k)->stop();
    }
    for (int k = 0; k < HolderDeskPositions; ++k) {
        const quint32 bit = 1u << (2 * k + 1);
        const bool pressed = (buttons & bit) && !(m_heldPlayBits & bit);
        if (pressed && deskPosition(k))
            m_playbackWidgets.at(m_firstVisible + k)->playPause();
    }
    // Bits of positions without a panel are remembered too, so a play button already held there
    // does not fire when a panel later moves into that position.
    m_heldPlayBits = buttons;
    quint32 lamps = 0;
    // Position 0 loaded but not playing (3) and position 1 playing with the blink off (1) give 3 |
    // (1 << 2) = 7 when the others are dark.
    for (int k = 0; k < HolderDeskPositions; ++k)
        lamps |= quint32(lampValue(k)) << (2 * k);
    m_labJack->lamps = lamps;
}
