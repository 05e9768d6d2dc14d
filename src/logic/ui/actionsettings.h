#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "logic/action.h"

namespace Ui {
class ActionSettings;
}

// The settings window of one action: its name, its condition (an embedded
// InputSettings) and its effect (an embedded OutputSettings). Works on the
// front-end mirror and changes nothing locally: an edit is a setter call
// with remote true, shown once the back end's echo reaches the mirror.
//
// Frame shared with the indicator and button windows: the title is a fixed
// prefix and the name at binding time (a later rename does not retitle);
// the window redraws on the object's settingsChanged and closes when the
// object is destroyed; Previous and Next ask for a sibling through
// openSibling. Each binding drops every connection made for the object
// shown before, so only the object shown now can redraw or close it.
//
// Thread: GUI thread.
class ActionSettings final : public QWidget
{
    Q_OBJECT
public:
    explicit ActionSettings(QWidget *parent = nullptr);
    ~ActionSettings() override;

    // Binds (not owned) and shows the window; also on every sibling move.
    void setAction(Action *action);
    Action *action() const { return m_action; }

signals:
    void openSibling(QUuid myUuid, int siblingOffset);
    // The bound action was destroyed (the widget closes itself too).
    void objectDestroyed();

public slots:
    void refreshValues();
    void on_pushButtonPrevious_clicked();
    void on_pushButtonNext_clicked();
    void on_actionName_editingFinished();

private:
    void objectGone();

    Ui::ActionSettings *ui;
    QPointer<Action> m_action;
    QList<QMetaObject::Connection> m_connections; // to the bound action
};
