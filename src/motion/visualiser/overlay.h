#pragma once

#include <QList>
#include <QObject>

class QLabel;
class QMenu;
class QPushButton;
class QWidget;
class VisualiserSettings;

// The overlay of one view: a black frame of four labels marking the
// selected view and a settings button whose pop-up menu changes the
// visualiser settings. Plain widgets, children of the visualiser widget,
// laid over the 3D window; hidden at first. Pixels of the visualiser
// widget.
//
// Thread: GUI thread.
class Overlay : public QObject
{
    Q_OBJECT
public:
    Overlay(VisualiserSettings *settings, QWidget *parent);

    void setGeometry(int x, int y, int w, int h);
    void placeButton(int x, int y, int size);
    void setBordersVisible(bool visible);
    void setButtonVisible(bool visible);

    // The menu the button shows, built anew from the settings on each
    // click (the caller owns it).
    QMenu *buildMenu(QWidget *parent);

    QList<QLabel *> borders() const { return m_borders; }
    QPushButton *settingsButton() const { return m_settingsButton; }

signals:
    void openVisualiserSettingsSignal();

public slots:
    void showMenu();

private:
    QList<QLabel *> m_borders; // top, left, bottom, right
    QPushButton *m_settingsButton = nullptr;
    VisualiserSettings *m_settings = nullptr;
    int m_minButtonSize = 30;
    int m_maxButtonSize = 50;
};
