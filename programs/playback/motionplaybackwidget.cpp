/*
 * Joins a MotionRecord to the 3D visualiser, the slider, the time label and the buttons. Control
 * runs in a circle: user actions call the player, and the player's signals come back to update the
 * slider, label and icons, so the widget keeps no play state of its own. The constructor connects
 * these signals before it loads the first file, and the destructor empties the player before it
 * takes down the visualiser and then the scenery.
 */
#include "motionplaybackwidget.h"

#include "motionrecord.h"
#include "playbackscenery.h"
#include "ui_motionplaybackwidget.h"

#include "core/appproperties.h"
#include "core/prompt.h"
#include "motion/library/library.h"

#include <QApplication>
#include <QFile>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QTimer>

#include <limits>

// The player's icons live in this program's static library (at global
// scope: the resource's init function is declared where this is expanded).
static void initPlaybackResources()
{
    Q_INIT_RESOURCE(playback);
}

MotionPlaybackWidget::MotionPlaybackWidget(const QString &filePath, QWidget *parent)
    : QWidget(parent), m_splash(std::make_unique<QSplashScreen>(QPixmap(
                           QCoreApplication::applicationDirPath() + QStringLiteral("/images/splash.png")))),
      m_ui(std::make_unique<Ui::MotionPlaybackWidget>())
{
    initPlaybackResources();
    m_splash->show();
    m_player = new MotionRecord(this);
    // setupUi() also connects the slots named on_<object>_<signal> by name, so they have no
    // connect() below. Renaming such a slot or its form object breaks the link without a compile
    // error.
    m_ui->setupUi(this);

    m_properties = new AppProperties(this);
    // No theme set: no file to open (and no warning about an empty name).
    QFile theme(m_properties->themeFile());
    if (!theme.fileName().isEmpty() && theme.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromLatin1(theme.readAll()));

    m_library = new Library(Library::Variant::Playback, this);
    m_scenery = new PlaybackScenery(m_library, m_player, nullptr);
    // The scenery must outlive the visualiser that shows it; the destructor deletes them in that
    // order.
    m_ui->visualiser->setup(0, m_scenery);

    connect(m_player, &MotionRecord::positionChanged, this, &MotionPlaybackWidget::positionChanged);
    connect(m_player, &MotionRecord::durationChanged, this, &MotionPlaybackWidget::durationChanged);
    connect(m_player, &MotionRecord::statusChanged, this, &MotionPlaybackWidget::statusChanged);
    connect(m_ui->actionOpen, &QAction::triggered, this, &MotionPlaybackWidget::openWithPrompt);
    // The menu bar is inside the widget: its shortcuts act in the whole
    // window.
    for (QAction *action : {m_ui->actionOpen, m_ui->actionPlay, m_ui->actionPause, m_ui->actionStop}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }

    loadFile(filePath);
    // Loading a file emits no status signal, so the first icons and tool tips are set by this
    // direct call.
    statusChanged();

    if (QWidget *window = parentWidget() ? parentWidget()->window() : nullptr) {
        window->show();
        window->hide();
    }
    // With this widget as the context, the timer call is dropped if the widget is destroyed before
    // the splash time is over.
    QTimer::singleShot(SplashTime, this, [this] {
        m_splash->close();
        QWidget *shown = parentWidget() ? parentWidget()->window() : this;
        shown->show();
        shown->raise();
    });
}

// m_ui holds plain pointers to the form's widgets and does not delete them. The visualiser can
// therefore be deleted here by hand, and Qt takes it out of its parent's children.
MotionPlaybackWidget::~MotionPlaybackWidget()
{
    // The items go before the scene, announced, so that no cluster of the
    // scene outlives the mesh cluster it shows.
    m_player->clear();
    // The visualiser hands the scene back unparented when it goes.
    delete m_ui->visualiser;
    delete m_scenery;
}

void MotionPlaybackWidget::loadFile(const QString &path)
{
    // Both a start without a file argument and a cancelled open dialog arrive here with an empty
    // path, and the loaded record stays.
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QByteArray text = file.readAll();
    if (text.isEmpty())
        return;
    m_player->loadFromText(text);
}

QString MotionPlaybackWidget::formatTime(qint64 milliseconds)
{
    // 64 bits: the absolute value of the most negative time still fits.
    const quint64 m = milliseconds < 0 ? quint64(0) - quint64(milliseconds) : quint64(milliseconds);
    // Each unit is taken from the remainder of the larger one, and parts of a second are dropped:
    // 3725000 ms gives 1 hour, then 125000 / 60000 = 2 minutes and 5000 / 1000 = 5 seconds, so
    // "01:02:05". A time of -1500 gives "00:00:01".
    const quint64 hours = m / 3600000;
    const quint64 minutes = (m % 3600000) / 60000;
    const quint64 seconds = (m % 60000) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

void MotionPlaybackWidget::updateTimeLabel()
{
    m_ui->time->setText(formatTime(m_player->position()) + QLatin1Char('/') +
                        formatTime(m_player->duration()));
}

void MotionPlaybackWidget::on_actionStop_triggered()
{
    m_player->stop();
}

void MotionPlaybackWidget::on_actionPause_triggered()
{
    m_player->pause();
}

void MotionPlaybackWidget::on_actionPlay_triggered()
{
    m_player->play();
}

void MotionPlaybackWidget::on_vSlider_sliderMoved(int position)
{
    // sliderMoved comes only while the user drags, not from setValue(), so the slider updates in
    // positionChanged() do not seek the player again.
    m_player->setPosition(position);
}

void MotionPlaybackWidget::durationChanged(qlonglong position)
{
    // Times are 64-bit milliseconds but the slider takes an int, so the value is held between 0
    // and 2147483647, about 24.8 days. The label shows the unclamped time.
    m_ui->vSlider->setMaximum(int(qBound<qlonglong>(0, position, std::numeric_limits<int>::max())));
    updateTimeLabel();
}

void MotionPlaybackWidget::positionChanged(qlonglong position)
{
    m_ui->vSlider->setValue(int(qBound<qlonglong>(0, position, std::numeric_limits<int>::max())));
    updateTimeLabel();
}

void MotionPlaybackWidget::on_playbutton_clicked()
{
    m_player->togglePlayPause();
}

void MotionPlaybackWidget::on_stopbutton_clicked()
{
    on_actionStop_triggered();
}

void MotionPlaybackWidget::statusChanged()
{
    const QString style = QStringLiteral("QPushButton{border: none;outline: none;}");
    // The player changes its state before it emits statusChanged, so isPlaying() already gives the
    // new state here. The button shows the action a click would take, not the current state.
    if (m_player->isPlaying()) {
        m_ui->playbutton->setIcon(QIcon(QStringLiteral(":/images/player-pause.png")));
        m_ui->playbutton->setToolTip(QStringLiteral("Pause"));
    } else {
        m_ui->playbutton->setIcon(QIcon(QStringLiteral(":/images/player-play.png")));
        m_ui->playbutton->setToolTip(QStringLiteral("Play"));
    }
    m_ui->playbutton->setStyleSheet(style);
    m_ui->stopbutton->setIcon(QIcon(QStringLiteral(":/images/player-stop.png")));
    m_ui->stopbutton->setStyleSheet(style);
    m_ui->stopbutton->setToolTip(QStringLiteral("Stop"));
}

void MotionPlaybackWidget::openWithPrompt()
{
    const QString path = Prompt::instance()->openFileName(
        this, tr("Open Playback File"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStringLiteral("TARVEL Playback File(*.kxplay *KXPLAY)"));
    loadFile(path);
}
