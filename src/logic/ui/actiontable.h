#pragma once

#include "logic/ui/setuptable.h"

#include <QUuid>

class Action;
class Rules;

// The action list of the actions setup window: Name, Status ("ON "/"OFF " with the time of the switch that
// gave it) and Description. Changes only ask the container (remote); rows follow the mirror's signals.
//
// Thread: the GUI thread.
class ActionTable final : public SetupTable
{
    Q_OBJECT
public:
    explicit ActionTable(QWidget *parent = nullptr);
    ~ActionTable() override;

    void setRules(Rules *rules);
    Rules *rules() const { return m_container; }

    void openAction(Action *action);
    void addAction();
    void copySelected();
    void removeSelected();

signals:
    void openUuid(QUuid uuid);

public slots:
    void actionAdded(Action *action);
    void actionRemoved(QUuid uuid);
    void setActionInformation(Action *action);
    void setStatusInformation(Action *action);
    void verticalActionHeaderDoubleClicked(int row);
    void nextAction();
    void previousAction();

private:
    void step(int offset);
    QList<Action *> selectedObjects() const;

    Rules *m_container = nullptr;
    QUuid m_remembered;
};
