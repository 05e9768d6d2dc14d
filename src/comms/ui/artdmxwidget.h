#pragma once

#include <QWidget>

class ArtNetServer;
class CoalescedUpdates;
namespace Ui {
class ArtDMXWidget;
}

// The levels of the Art-Net store: 16 columns "Net 1" to "Net 16" (Net 0 to
// 15) by 512 rows (channel 1 to 512), and the received packet rate. Only
// displays. GUI thread; the receiver's signals arrive queued and the values
// are read as copies (ArtNetServer::dmxValue, packetsPerSecondValue), so a
// cell shows the value current when it is drawn.
class ArtDMXWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit ArtDMXWidget(QWidget *parent = nullptr);
    ~ArtDMXWidget() override;

    // Not owned; must outlive the page. Call once.
    void setArtNetServer(ArtNetServer *server);

    // The rate label's text for a packets-per-second value.
    static QString rateText(double packetsPerSecond);

public slots:
    void dmxStorageUpdated(int id);
    void dmxPackedPerSecondUpdated();

private:
    void updateCell(int id);

    Ui::ArtDMXWidget *ui;
    ArtNetServer *m_server = nullptr;
    CoalescedUpdates *m_updates;
};
