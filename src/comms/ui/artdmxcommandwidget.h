#pragma once

#include <QWidget>

class ArtDMXCommand;
class CoalescedUpdates;
namespace Ui {
class ArtDMXCommandWidget;
}

// The 512 DMX command slots, one row each (row n is the slot that
// "artdmxslot" n binds): position, speed, accel and decel as "value unit
// (raw)" and the command as "GO (n)" or "STOP (n)"; above them the packet
// rate. Only displays. GUI thread; the command object's signals arrive
// queued and the slot records are read as copies (ArtDMXCommand::commandSlot).
class ArtDMXCommandWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit ArtDMXCommandWidget(QWidget *parent = nullptr);
    ~ArtDMXCommandWidget() override;

    // Not owned; must outlive the page. Builds the table; call once.
    void setArtDMXCommand(ArtDMXCommand *command);

public slots:
    void dmxCommandUpdated(int id);
    void dmxPkgPerSecond(double pkgsec);

private:
    void updateRow(int id);

    Ui::ArtDMXCommandWidget *ui;
    ArtDMXCommand *m_command = nullptr;
    CoalescedUpdates *m_updates;
};
