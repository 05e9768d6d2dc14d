/*
 * Plays an animated image through one QMovie, shown in a label and steered by a slider, a speed
 * box and buttons. The movie is the source of truth: its frame and state signals refresh the
 * slider and the buttons, while the controls act on the movie. Controls and buttons must be
 * created before the connections and layouts that use them.
 */
#include "movieplayer.h"

#include "core/prompt.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>

MoviePlayer::MoviePlayer(QWidget *parent) : QWidget(parent), m_currentMovieDirectory(QStringLiteral("movies"))
{
    // Keeps decoded frames, so the slider can jump back even in formats that cannot seek.
    m_movie.setCacheMode(QMovie::CacheAll);

    m_movieLabel = new QLabel(tr("No movie loaded"), this);
    m_movieLabel->setObjectName(QStringLiteral("movieLabel"));
    m_movieLabel->setAlignment(Qt::AlignCenter);
    // The label's size hint is ignored, so a large movie does not force the window to grow.
    m_movieLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_movieLabel->setBackgroundRole(QPalette::Dark);
    m_movieLabel->setAutoFillBackground(true);

    createControls();
    createButtons();

    connect(&m_movie, &QMovie::frameChanged, this, &MoviePlayer::updateFrameSlider);
    connect(&m_movie, &QMovie::stateChanged, this, &MoviePlayer::updateButtons);
    connect(m_fitCheckBox, &QCheckBox::clicked, this, &MoviePlayer::fitToWindow);
    // This closes a loop with updateFrameSlider, which sets the slider from the movie. It ends
    // there, because jumping to the frame already current does nothing.
    connect(m_frameSlider, &QSlider::valueChanged, this, &MoviePlayer::goToFrame);
    connect(m_speedSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), &m_movie, &QMovie::setSpeed);

    auto *controlsLayout = new QGridLayout;
    controlsLayout->addWidget(m_fitCheckBox, 0, 0, 1, 2);
    controlsLayout->addWidget(m_frameLabel, 1, 0);
    controlsLayout->addWidget(m_frameSlider, 1, 1, 1, 2);
    controlsLayout->addWidget(m_speedLabel, 2, 0);
    controlsLayout->addWidget(m_speedSpinBox, 2, 1);

    auto *buttonsLayout = new QHBoxLayout;
    buttonsLayout->addStretch();
    for (QToolButton *button : {m_openButton, m_playButton, m_pauseButton, m_stopButton, m_quitButton})
        buttonsLayout->addWidget(button);
    buttonsLayout->addStretch();

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->addWidget(m_movieLabel);
    mainLayout->addLayout(controlsLayout);
    mainLayout->addLayout(buttonsLayout);

    // With no movie loaded the frame number is -1 and the state NotRunning: the slider, Play,
    // Pause and Stop start disabled.
    updateFrameSlider();
    updateButtons();

    setWindowTitle(tr("Movie Player"));
    resize(400, 400);
}

// A cancelled dialog gives an empty name and leaves the current movie untouched; otherwise the
// file's directory is where the next dialog opens.
void MoviePlayer::open()
{
    const QString fileName =
        Prompt::instance()->openFileName(this, tr("Open a Movie"), m_currentMovieDirectory, QString());
    if (fileName.isEmpty())
        return;
    m_currentMovieDirectory = QFileInfo(fileName).path();
    m_movie.stop();
    m_movieLabel->setMovie(&m_movie);
    m_movie.setFileName(fileName);
    m_movie.start();
    // Refreshed by hand as well, so the controls are right even if starting the file emits no
    // signal.
    updateFrameSlider();
    updateButtons();
}

void MoviePlayer::goToFrame(int frame)
{
    m_movie.jumpToFrame(frame);
}

void MoviePlayer::fitToWindow()
{
    m_movieLabel->setScaledContents(m_fitCheckBox->isChecked());
}

void MoviePlayer::updateFrameSlider()
{
    const int frame = m_movie.currentFrameNumber();
    const bool hasFrames = frame >= 0;
    if (hasFrames) {
        // A known count of 120 gives a maximum of 119. A count of 0 means the format does not
        // tell, so the maximum grows with the highest frame reached.
        if (m_movie.frameCount() > 0)
            m_frameSlider->setMaximum(m_movie.frameCount() - 1);
        else if (frame > m_frameSlider->maximum())
            m_frameSlider->setMaximum(frame);
        // Set after the maximum: the slider would otherwise clamp the value and send the movie
        // back to the clamped frame.
        m_frameSlider->setValue(frame);
    } else {
        m_frameSlider->setMaximum(0);
    }
    m_frameLabel->setEnabled(hasFrames);
    m_frameSlider->setEnabled(hasFrames);
}

void MoviePlayer::updateButtons()
{
    const QMovie::MovieState state = m_movie.state();
    // A frame count of 0, meaning unknown, still allows Play; a single-frame image does not. A
    // paused movie resumes through the Pause button, not through Play.
    m_playButton->setEnabled(m_movie.isValid() && m_movie.frameCount() != 1 && state == QMovie::NotRunning);
    m_pauseButton->setEnabled(state != QMovie::NotRunning);
    m_pauseButton->setChecked(state == QMovie::Paused);
    m_stopButton->setEnabled(state != QMovie::NotRunning);
}

void MoviePlayer::createControls()
{
    m_fitCheckBox = new QCheckBox(tr("Fit to Window"), this);
    m_frameLabel = new QLabel(tr("Current frame:"), this);
    m_frameSlider = new QSlider(Qt::Horizontal, this);
    m_frameSlider->setObjectName(QStringLiteral("frameSlider"));
    m_frameSlider->setTickPosition(QSlider::TicksBelow);
    m_frameSlider->setTickInterval(10);
    m_speedLabel = new QLabel(tr("Speed:"), this);
    m_speedSpinBox = new QSpinBox(this);
    m_speedSpinBox->setObjectName(QStringLiteral("speedSpinBox"));
    m_speedSpinBox->setRange(1, 9999);
    m_speedSpinBox->setValue(100);
    m_speedSpinBox->setSuffix(QStringLiteral("%"));
}

void MoviePlayer::createButtons()
{
    m_openButton = createButton(tr("Open File"), QStyle::SP_DialogOpenButton);
    connect(m_openButton, &QToolButton::clicked, this, &MoviePlayer::open);
    m_playButton = createButton(tr("Play"), QStyle::SP_MediaPlay);
    connect(m_playButton, &QToolButton::clicked, &m_movie, &QMovie::start);
    m_pauseButton = createButton(tr("Pause"), QStyle::SP_MediaPause);
    m_pauseButton->setCheckable(true);
    // The click carries the new checked state, so a second click resumes. setChecked in
    // updateButtons emits no click and cannot call back into the movie.
    connect(m_pauseButton, &QToolButton::clicked, &m_movie, &QMovie::setPaused);
    m_stopButton = createButton(tr("Stop"), QStyle::SP_MediaStop);
    connect(m_stopButton, &QToolButton::clicked, &m_movie, &QMovie::stop);
    m_quitButton = createButton(tr("Quit"), QStyle::SP_DialogCloseButton);
    connect(m_quitButton, &QToolButton::clicked, this, &QWidget::close);
}

QToolButton *MoviePlayer::createButton(const QString &toolTip, int styleIcon)
{
    const QSize iconSize(36, 36);
    auto *button = new QToolButton(this);
    button->setIcon(style()->standardIcon(QStyle::StandardPixmap(styleIcon)));
    button->setIconSize(iconSize);
    button->setToolTip(toolTip);
    return button;
}
