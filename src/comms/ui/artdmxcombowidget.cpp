/*
 * Builds the page from its generated form and passes the two Art-Net objects straight on to the
 * child widgets, keeping neither pointer itself.
 */
#include "comms/ui/artdmxcombowidget.h"

#include "ui_artdmxcombowidget.h"

ArtDMXComboWidget::ArtDMXComboWidget(QWidget *parent) : QWidget(parent), ui(new Ui::ArtDMXComboWidget)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("DMX Artnet"));
}

ArtDMXComboWidget::~ArtDMXComboWidget()
{
    delete ui;
}

void ArtDMXComboWidget::setArtNet(ArtNetServer *server, ArtDMXCommand *command)
{
    ui->receiver->setArtNetServer(server);
    ui->commands->setArtDMXCommand(command);
}
