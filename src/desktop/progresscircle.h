#pragma once

#include <QWidget>

// The small painted ring of the status bar that shows the engine's load:
// a disc (grey at 0, blue above), a white arc of the shown fraction from
// twelve o'clock, and the value in whole percent in the middle ("%" only
// at 0).
//
// Thread: GUI thread.
class ProgressCircle : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressCircle(QWidget *parent = nullptr);

    // d: ring diameter in pixels; the widget is fixed to (d + 12) x d.
    void setSize(int d);

    double progress() const { return m_progress; }
    int ringSize() const { return m_size; }
    // The text painted in the middle for the current progress.
    QString labelText() const;

public slots:
    // val: whole percent, 0..100.
    void setProgress(int val);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_progress = 0.0; // 0..1
    int m_size = 0;          // pixels
};
