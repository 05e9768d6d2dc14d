#pragma once

#include <QUuid>
#include <QWidget>

#include <memory>

class Area;
class ZoneTable;
namespace Ui {
class ZoneSetup;
}

// The zone list window ("Zones Setup"): the zone table of an area and the
// buttons "Add Zone", "Copy Zone" and "Remove Zone". A row-header
// double-click in the table asks for the zone's editor through openUuid.
//
// Thread: GUI thread only.
class ZoneSetup final : public QWidget
{
    Q_OBJECT
public:
    ZoneSetup(Area *area, QWidget *parent = nullptr);
    ~ZoneSetup() override;

    ZoneTable *table() const;

signals:
    void openUuid(QUuid uuid);

public slots:
    void receivedOpenUuid(QUuid uuid);
    void on_addZone_clicked();
    void on_copyZone_clicked();
    void on_removeZone_clicked();

private:
    std::unique_ptr<Ui::ZoneSetup> m_ui;
};
