#pragma once

#include <QWidget>

#include <memory>

class AppProperties;
class Library;
class MotionRecord;
class PlaybackScenery;
class QSplashScreen;

namespace Ui {
class MotionPlaybackWidget;
}

// The playback program's main widget: the 3D visualiser showing a recorded
// motion file's items, a File menu to open a file, a Controls menu and
// buttons for play, pause and stop, a position slider and a time label.
//
// The widget shows its parent window itself: at once and hidden again
// during construction, and for good when the splash screen closes
// (SplashTime after construction).
//
// Thread: GUI thread.
class MotionPlaybackWidget : public QWidget
{
    Q_OBJECT
public:
    // How long the splash screen shows before the window (ms).
    static constexpr int SplashTime = 5000;

    // Opens filePath when it is not empty.
    explicit MotionPlaybackWidget(const QString &filePath, QWidget *parent = nullptr);
    ~MotionPlaybackWidget() override;

    // Opens a recorded motion file: a missing, unreadable or empty file
    // changes nothing; text that is not a JSON object removes every item
    // and keeps the duration.
    void loadFile(const QString &path);
    // "hh:mm:ss" of the absolute value of a time in ms (hours may take more
    // than two digits).
    static QString formatTime(qint64 milliseconds);
    void updateTimeLabel();

    MotionRecord *player() const { return m_player; }
    PlaybackScenery *scenery() const { return m_scenery; }
    Library *library() const { return m_library; }

public slots:
    void on_actionStop_triggered();
    void on_actionPause_triggered();
    void on_actionPlay_triggered();
    void on_vSlider_sliderMoved(int position);
    void durationChanged(qlonglong position);
    void positionChanged(qlonglong position);
    void on_playbutton_clicked();
    void on_stopbutton_clicked();
    void statusChanged();

private:
    void openWithPrompt();

    std::unique_ptr<QSplashScreen> m_splash;
    MotionRecord *m_player = nullptr;
    std::unique_ptr<Ui::MotionPlaybackWidget> m_ui;
    AppProperties *m_properties = nullptr;
    Library *m_library = nullptr;
    PlaybackScenery *m_scenery = nullptr;
};
