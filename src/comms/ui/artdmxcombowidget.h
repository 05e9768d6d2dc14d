#pragma once

#include <QWidget>

class ArtDMXCommand;
class ArtNetServer;
namespace Ui {
class ArtDMXComboWidget;
}

// The Art-Net page of the settings window: the incoming values
// (ArtDMXWidget, tab 0) and the command slots (ArtDMXCommandWidget, tab 1).
// GUI thread.
class ArtDMXComboWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit ArtDMXComboWidget(QWidget *parent = nullptr);
    ~ArtDMXComboWidget() override;

    // Hands the receiver and the command object (not owned) to the pages.
    // Call once, right after construction.
    void setArtNet(ArtNetServer *server, ArtDMXCommand *command);

private:
    Ui::ArtDMXComboWidget *ui;
};
