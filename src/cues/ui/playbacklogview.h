#pragma once

#include <QTextEdit>

class QEvent;
class QResizeEvent;

// The history box of a playback panel: a text edit whose viewport shows
// whole lines only. Whatever height the panel's layout gives it, the strip
// below the last whole line is taken from the viewport (a bottom viewport
// margin), so no line is drawn cut in half. Lines are those of the box's
// font; a line that wraps counts as two.
//
// Thread: GUI thread.
class PlaybackLogView final : public QTextEdit
{
    Q_OBJECT
public:
    explicit PlaybackLogView(QWidget *parent = nullptr);

    // The height of one line of the box's text (pixels, fractional).
    qreal lineHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitWholeLines();

    int m_bottomMargin = 0; // the viewport margin set last (pixels)
};
