#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class QListWidget;
class QListWidgetItem;
class Zone;
namespace Ui {
class ZoneSettings;
}

// The editor of one zone: its name, whether this station belongs to it, and
// its devices, groups and constructs (the zone's list on the left of each
// tab, everything of the show on the right; a double-click adds from the
// right or removes from the left). List items carry the object's uuid as
// its 16 bytes (RFC 4122 order) under Qt::UserRole.
//
// Every change goes to the back end through the zone's remote operations;
// the editor refreshes completely on each settingsChanged of its zone and
// closes when the zone object is destroyed. "Previous" and "Next" ask the
// window for the neighbouring zone (openSibling), which calls setZone again
// on this same editor: setZone first drops every connection of the zone
// shown before, so that zone's later changes or removal no longer reach
// this editor.
//
// Thread: GUI thread only.
class ZoneSettings final : public QWidget
{
    Q_OBJECT
public:
    explicit ZoneSettings(QWidget *parent = nullptr);
    ~ZoneSettings() override;

    // Shows zone (not owned): title "Modify zone <name>" (not updated on
    // later renames), follows the zone, refreshes, shows and raises.
    void setZone(Zone *zone);
    Zone *zone() const;

signals:
    void openSibling(QUuid myUuid, int siblingOffset);
    // The zone shown was destroyed and the editor closed itself; the window
    // holding it closes too.
    void zoneGone();

public slots:
    void on_pushButtonPrevious_clicked();
    void on_pushButtonNext_clicked();
    void on_zoneName_editingFinished();
    void on_addRemoveZone_clicked();
    void refreshValues();

    void addDeviceToZone(QListWidgetItem *item);
    void removeDeviceFromZone(QListWidgetItem *item);
    void addGroupToZone(QListWidgetItem *item);
    void removeGroupFromZone(QListWidgetItem *item);
    void addConstructToZone(QListWidgetItem *item);
    void removeConstructFromZone(QListWidgetItem *item);

private:
    void zoneDestroyed();
    static QUuid itemUuid(const QListWidgetItem *item);
    static void addListItem(QListWidget *list, const QString &name, const QUuid &uuid);

    std::unique_ptr<Ui::ZoneSettings> m_ui;
    QPointer<Zone> m_zone; // not owned
    bool m_updating = false;
};
