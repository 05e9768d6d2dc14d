#pragma once

#include <QPointer>
#include <QWidget>

#include "logic/indicator.h"

namespace Ui {
class IndicatorTile;
}

// One tile of the indicator panel: a state square lit while the indicator
// is active and the indicator's display name. Driven only by the mirror's
// settingsChanged (name) and statusUpdate (state); the state square is
// restyled only when the state it shows changes. A press on the tile does
// nothing; key events travel on to the window.
//
// Thread: GUI thread.
class IndicatorTile final : public QWidget
{
    Q_OBJECT
public:
    // indicator: not owned; the view takes the tile away before the
    // indicator goes. themeFlag: the dark-theme flag (no style depends on it).
    IndicatorTile(Indicator *indicator, int themeFlag, QWidget *parent = nullptr);
    ~IndicatorTile() override;

    Indicator *getIndicator() const { return m_indicator; }
    // What the tile shows, for the views' tests and the benchmark.
    QString nameText() const;
    bool showsActive() const { return m_shownActive == 1; }
    // Style-sheet changes of the state square since construction.
    int restyleCount() const { return m_restyles; }

signals:
    void motionChanged();

public slots:
    void settingsChanged();
    void refreshValues();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    Ui::IndicatorTile *ui;
    QPointer<Indicator> m_indicator;
    int m_themeFlag;
    int m_shownActive = -1; // -1 before the first refresh
    int m_restyles = 0;
};
