#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Watches a widget that runs held keyboard jogs, whose release may never
// reach it: keyboardLeft() when the keyboard focus leaves the widget (to
// another window or to a widget outside it), when its window is deactivated
// or blocked by a modal window; hidden() when the widget is hidden (its
// window hidden, closed or minimised). The owner ends its held jog on
// either, with the stop the release would send.
//
// A focus lost to no widget while the window stays active (a focused child
// hidden) counts as still inside.
//
// Thread: GUI thread only. The guard is a child of the watched widget.
class HeldJogGuard final : public QObject
{
    Q_OBJECT
public:
    explicit HeldJogGuard(QWidget *watched);

signals:
    void keyboardLeft();
    void hidden();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onFocusChanged(QWidget *old, QWidget *now);
    // Follows the top-level window the widget lives in (watched for a modal
    // window blocking it).
    void followTopLevel();

    QWidget *m_watched = nullptr; // the parent
    QPointer<QWidget> m_topLevel;
};
