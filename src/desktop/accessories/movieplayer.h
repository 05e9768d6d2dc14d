#pragma once

#include <QMovie>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QSlider;
class QSpinBox;
class QToolButton;

// The movie player accessory: plays an animated image file (what QMovie
// reads, such as an animated GIF) frame by frame, every frame kept in
// memory. Open File asks through the program's prompt, starting in the
// folder of the last file chosen ("movies", relative to the working folder,
// at first). Play, Pause and Stop follow the movie's state; the frame slider
// jumps to a frame; the speed box sets percent of normal speed (1 to 9999).
// A file the movie cannot read leaves Play and the slider disabled, without
// a message. The movie has no sound. GUI thread.
class MoviePlayer : public QWidget
{
    Q_OBJECT

public:
    explicit MoviePlayer(QWidget *parent = nullptr);

    // The folder the next open dialog starts in.
    QString currentMovieDirectory() const { return m_currentMovieDirectory; }
    QMovie *movie() { return &m_movie; }

private slots:
    void open();
    void goToFrame(int frame);
    void fitToWindow();
    void updateButtons();
    void updateFrameSlider();

private:
    void createControls();
    void createButtons();
    QToolButton *createButton(const QString &toolTip, int styleIcon);

    QString m_currentMovieDirectory;
    QMovie m_movie;
    QLabel *m_movieLabel = nullptr;
    QCheckBox *m_fitCheckBox = nullptr;
    QLabel *m_frameLabel = nullptr;
    QSlider *m_frameSlider = nullptr;
    QLabel *m_speedLabel = nullptr;
    QSpinBox *m_speedSpinBox = nullptr;
    QToolButton *m_openButton = nullptr;
    QToolButton *m_playButton = nullptr;
    QToolButton *m_pauseButton = nullptr;
    QToolButton *m_stopButton = nullptr;
    QToolButton *m_quitButton = nullptr;
};
