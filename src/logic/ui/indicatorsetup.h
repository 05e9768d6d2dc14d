#pragma once

#include <QUuid>
#include <QWidget>

class PanelDisplay;
class IndicatorTable;
namespace Ui {
class IndicatorSetup;
}

// The indicators setup window: the indicator list with Add, Copy and Remove. It changes nothing locally: the
// buttons ask the container (remote) and the list follows the mirror. A double-click on a row head asks for
// the object's settings window (openUuid).
//
// Thread: the GUI thread.
class IndicatorSetup final : public QWidget
{
    Q_OBJECT
public:
    explicit IndicatorSetup(QWidget *parent = nullptr);
    ~IndicatorSetup() override;

    // Binds the window to its container.
    void setPanelDisplay(PanelDisplay *panelDisplay);
    PanelDisplay *panelDisplay() const { return m_container; }
    IndicatorTable *table() const;

signals:
    void openUuid(QUuid uuid);

public slots:
    void receivedOpenUuid(QUuid uuid);

private slots:
    void on_addIndicator_clicked();
    void on_copyIndicator_clicked();
    void on_removeIndicator_clicked();

private:
    Ui::IndicatorSetup *m_ui;
    PanelDisplay *m_container = nullptr;
};
