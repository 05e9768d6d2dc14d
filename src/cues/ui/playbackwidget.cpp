/*
 * Shows one playback and turns clicks into commands on it. Sending a command does not touch the
 * display; that follows the playback's signals, whose slots ignore a playback other than the one
 * set. A cue or store is picked in a LoadCue window, which reports back through cueSelected and
 * storeSelected. m_updating marks the time when settingsChanged refills the cue box, so that the
 * refill does not count as the user's choice.
 */
#include "playbackwidget.h"

#include "ui_playbackwidget.h"

#include "cues/cue.h"
#include "cues/playback.h"
#include "cues/simplecue.h"
#include "cues/ui/loadcue.h"
#include "cues/ui/playbackicons.h"

#include "core/utils.h"

#include <QFontMetrics>
#include <QTextLayout>

namespace {
// The title keeps room for this many lines in every panel, so that the
// buttons below it stand level from panel to panel whatever the names.
constexpr int kTitleLines = 2;
// Room the label's own wrapping may need beyond the laid-out width.
constexpr int kTitleSlack = 6;

// text as it fits into `lines` lines of width pixels, wrapped at word
// boundaries as the label wraps it: whole when it fits, else its last line
// cut with an ellipsis.
QString fitTitle(const QString &text, const QFont &font, int width, int lines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    // The layout is only a trial run to find where each line begins; nothing is drawn from it.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts << line.textStart();
    }
    layout.endLayout();
    if (starts.size() <= lines)
        return text;
    // Line starts 0, 14, 27 with two lines allowed keep the first 14 characters as they are and
    // squeeze the rest into one line. The trim touches the second part alone, so a space at the
    // break survives and the label can wrap there.
    const int last = starts.at(lines - 1);
    return text.left(last) + QFontMetrics(font).elidedText(text.mid(last).trimmed(), Qt::ElideRight, width);
}
} // namespace

PlaybackWidget::PlaybackWidget(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::PlaybackWidget>())
{
    PlaybackIcons::registerResource();
    m_playIcon = QIcon(QStringLiteral(":/images/play.png"));
    m_pauseIcon = QIcon(QStringLiteral(":/images/pause.png"));
    ui->setupUi(this);
    const QFontMetrics title(ui->playbackLabel->font());
    // Line spacing 16, margin 2 and descent 3 would give 2 * 16 + 2 * 2 + 3 = 39 pixels, whatever
    // the length of the title.
    ui->playbackLabel->setFixedHeight(kTitleLines * title.lineSpacing() + 2 * ui->playbackLabel->margin() +
                                      title.descent());
}

void PlaybackWidget::setTitle(const QString &name)
{
    // The panel's width is fixed by its form; the label spans it.
    const int width = maximumWidth() - 2 * ui->playbackLabel->margin() - kTitleSlack;
    ui->playbackLabel->setText(fitTitle(name, ui->playbackLabel->font(), width, kTitleLines));
    ui->playbackLabel->setToolTip(name);
}

PlaybackWidget::~PlaybackWidget() = default;

void PlaybackWidget::setPlayback(Playback *playback, SimpleCue *simpleCue, TimeCue *timeCue)
{
    m_playback = playback;
    m_simpleCue = simpleCue;
    m_timeCue = timeCue;
    if (!playback)
        return;
    connect(playback, &Playback::settingsChanged, this, &PlaybackWidget::settingsChanged);
    connect(playback, &Playback::historyUpdate, this, &PlaybackWidget::historyUpdate);
    connect(playback, &Playback::statusUpdate, this, &PlaybackWidget::statusUpdate);
    // The signals report only later changes, so each slot is run once by hand to show the present
    // state.
    settingsChanged(playback);
    historyUpdate(playback);
    statusUpdate(playback);
}

void PlaybackWidget::showPanel()
{
    show();
    m_panelShown = true;
    emit appearanceChanged(this);
}

void PlaybackWidget::hidePanel()
{
    hide();
    m_panelShown = false;
    emit appearanceChanged(this);
}

// Paused and stopped both lead to play, and statusUpdate picks the button's icon by the same test
// on the status.
void PlaybackWidget::playPause()
{
    if (!m_playback)
        return;
    if (m_playback->status() == Utils::PlaybackPlaying)
        m_playback->pause(true);
    else
        m_playback->play(true);
}

void PlaybackWidget::stop()
{
    if (m_playback)
        m_playback->stop(true);
}

LoadCue *PlaybackWidget::loader() const
{
    return m_loader.data();
}

// Looks at what is assigned, while statusUpdate goes by state and status. When this is true
// without a master cue, store() is not null, which settingsChanged relies on for the title.
bool PlaybackWidget::isLoaded() const
{
    return m_playback && (m_playback->masterCue() || m_playback->store());
}

void PlaybackWidget::on_loadReleaseButton_clicked()
{
    if (!m_playback)
        return;
    if (isLoaded()) {
        m_playback->setMasterCue(nullptr, true);
        return;
    }
    auto *loader = new LoadCue(m_simpleCue, m_timeCue, this);
    connect(loader, &LoadCue::cueSelected, this, &PlaybackWidget::cueSelected);
    connect(loader, &LoadCue::storeSelected, this, &PlaybackWidget::storeSelected);
    m_loader = loader;
    loader->show();
    loader->raise();
}

void PlaybackWidget::cueSelected(Cue *cue)
{
    if (m_playback)
        m_playback->setMasterCue(cue, true);
}

void PlaybackWidget::storeSelected(TimeCue::TimeCueStore *store)
{
    if (m_playback)
        m_playback->setStore(store, true);
}

void PlaybackWidget::settingsChanged(Playback *playback)
{
    if (playback != m_playback || !playback)
        return;
    // Removing and adding rows moves the current index; without this flag
    // on_cueSelectBox_currentIndexChanged would send those moves to the playback as setCurrentCue.
    // Every way out must clear it again, or the user's later choices would be ignored.
    m_updating = true;
    if (!isLoaded()) {
        setTitle(QStringLiteral("Playback ") + QString::number(playback->id()));
        ui->loadReleaseButton->setText(QStringLiteral("Load"));
        ui->cueSelectBox->hide();
        ui->cueTextInfo->hide();
        ui->buttonBox->hide();
        ui->spacer->show();
        m_updating = false;
        return;
    }
    setTitle(playback->masterCue() ? playback->masterCue()->name() : playback->store()->name);
    ui->loadReleaseButton->setText(QStringLiteral("Release"));

    for (int i = ui->cueSelectBox->count() - 1; i >= 0; --i)
        ui->cueSelectBox->removeItem(i);
    // A mirror holds the list the back end reports; a playback that builds
    // its own list has none mirrored.
    const QList<Cue *> cues =
        playback->mirroredCueList().isEmpty() ? playback->cueList() : playback->mirroredCueList();
    const Cue *current = playback->currentCue();
    for (const Cue *cue : cues) {
        ui->cueSelectBox->addItem(cue->name(), cue->uuid().toRfc4122());
        // Matched by uuid rather than by address, so the list and currentCue may hold different
        // objects for one cue.
        if (current && cue->uuid() == current->uuid())
            ui->cueSelectBox->setCurrentIndex(ui->cueSelectBox->count() - 1);
    }
    ui->cueSelectBox->show();
    ui->cueTextInfo->show();
    ui->buttonBox->show();
    ui->spacer->hide();
    m_updating = false;
}

void PlaybackWidget::historyUpdate(Playback *playback)
{
    if (playback != m_playback || !isLoaded())
        return;
    const QStringList lines = playback->history();
    QString text;
    // The last entry goes on top: a history of "a---b" and "c" is shown as the lines c, a, b.
    for (int i = lines.size() - 1; i >= 0; --i) {
        QString line = lines.at(i);
        line.replace(QStringLiteral("---"), QStringLiteral("\n"));
        text += line + QLatin1Char('\n');
    }
    ui->cueTextInfo->setPlainText(text);
}

void PlaybackWidget::statusUpdate(Playback *playback)
{
    if (playback != m_playback || !playback)
        return;
    // Paused counts as active: the title is green, but the button has the play icon, since the
    // next press calls play.
    if (playback->state() == Utils::StoreLoaded && playback->status() != Utils::PlaybackStopped) {
        ui->playbackLabel->setStyleSheet(
            QStringLiteral("QLabel { background-color : green; color : white; }"));
        ui->playButton->setIcon(playback->status() == Utils::PlaybackPlaying ? m_pauseIcon : m_playIcon);
    } else {
        ui->playbackLabel->setStyleSheet(QString());
        ui->playButton->setIcon(m_playIcon);
    }
}

void PlaybackWidget::on_playButton_clicked()
{
    playPause();
}

void PlaybackWidget::on_stopButton_clicked()
{
    stop();
}

void PlaybackWidget::on_cueSelectBox_currentIndexChanged(int index)
{
    if (m_updating || !m_playback || index < 0)
        return;
    const QUuid uuid = QUuid::fromRfc4122(ui->cueSelectBox->itemData(index).toByteArray());
    // fromRfc4122 gives a null uuid for data that is not 16 bytes long, so a row without a usable
    // uuid sends nothing.
    if (uuid.isNull())
        return;
    // The time cues are searched only when the first lookup finds nothing, so a uuid known to both
    // resolves to the cue from m_simpleCue.
    Cue *cue = m_simpleCue ? m_simpleCue->findCue(uuid) : nullptr;
    if (!cue && m_timeCue)
        cue = m_timeCue->findCue(uuid);
    if (cue)
        m_playback->setCurrentCue(cue, true);
}
