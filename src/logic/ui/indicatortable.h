#pragma once

#include "logic/ui/setuptable.h"

#include <QUuid>

class Indicator;
class PanelDisplay;

// The indicator list of the indicators setup window: Name, Status ("ON "/"OFF " with the time of the switch
// that gave it) and Description. Changes only ask the container (remote); rows follow the mirror's signals.
//
// Thread: the GUI thread.
class IndicatorTable final : public SetupTable
{
    Q_OBJECT
public:
    explicit IndicatorTable(QWidget *parent = nullptr);
    ~IndicatorTable() override;

    void setPanelDisplay(PanelDisplay *panelDisplay);
    PanelDisplay *panelDisplay() const { return m_container; }

    void openIndicator(Indicator *indicator);
    void addIndicator();
    void copySelected();
    void removeSelected();

signals:
    void openUuid(QUuid uuid);

public slots:
    void indicatorAdded(Indicator *indicator);
    void indicatorRemoved(QUuid uuid);
    void setIndicatorInformation(Indicator *indicator);
    void setStatusInformation(Indicator *indicator);
    void verticalIndicatorHeaderDoubleClicked(int row);
    void nextIndicator();
    void previousIndicator();

private:
    void step(int offset);
    QList<Indicator *> selectedObjects() const;

    PanelDisplay *m_container = nullptr;
    QUuid m_remembered;
};
