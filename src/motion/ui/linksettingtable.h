#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <QUuid>

class Construct;
class Device;
class Link;
class QComboBox;
class QStandardItemModel;

// The editable table of the links of one construct: per row (one link, in
// the construct's order) a device combo box, a link-type combo box and the
// seven geometry values (mm): anchor x, y, z in the parent, end point x, y,
// z in this construct, offset. A row finds its link through the 16 RFC 4122
// bytes of the link's uuid in the user-role data of its vertical header
// item; the combo boxes carry the link's uuid text in the property "uuid".
//
// The table changes nothing itself: every edit is sent as a remote command
// through the construct, and rows are added, removed and redrawn only from
// the construct's reports. A redraw never sends (the update guard).
//
// Thread: GUI thread only.
class LinkSettingTable : public QTableWidget
{
    Q_OBJECT
public:
    enum Column { DeviceColumn = 0, TypeColumn = 1, FirstParameterColumn = 2, ColumnCount = 9 };

    explicit LinkSettingTable(QWidget *parent = nullptr);
    ~LinkSettingTable() override;

    // Shows the construct (not owned); the four connections made for the
    // construct shown before are replaced. The construct shown already,
    // with the same links in the same order, has its rows rewritten in
    // place (device list, choices and texts; the widgets stay); otherwise
    // every row is built anew.
    void setConstruct(Construct *construct);
    void addNewLink();
    // The links of the selected cells, each once, in order of first
    // appearance: one copy or one removal asked for each.
    void copySelected();
    void removeSelected();

    // The link of a row (its header uuid), or null; the first row of a
    // link's uuid, else -1.
    Link *linkOfRow(int row) const;
    int rowOfUuid(const QUuid &uuid) const;

public slots:
    void setLinkInformation(Link *link);
    void linkAdded(Construct *construct, Link *link);
    void linkRemoved(Construct *construct, QUuid uuid);
    void itemChanged(QTableWidgetItem *item);
    void itemComboBoxChanged(int index);
    void deviceComboBoxChanged(int index);

private:
    QList<Link *> selectedLinks() const;
    Link *linkOfSender() const;
    // The device choices of a new row: " - - ", then each device of the
    // construct's list (name, uuid text). Rows made while the list and the
    // names stay the same share one model.
    QStandardItemModel *deviceModel();
    int deviceIndex(const QComboBox *combo, const QString &uuidText) const;
    // True when the rows are the construct's links in its order.
    bool rowsMatch(const Construct *construct) const;
    // Rewrites every row from its link (under the update guard).
    void refreshRows();
    // Writes a row's device, type and texts from its link; the caller holds
    // the update guard.
    void writeRow(int row, Link *link);

    QPointer<Construct> m_construct;
    QStandardItemModel *m_deviceModel = nullptr;  // child; shared by the rows' device combo boxes
    QList<QStandardItemModel *> m_replacedModels; // still used by older rows; children
    QList<Device *> m_modelDevices;               // what m_deviceModel was made of
    QStringList m_modelNames;
    QHash<QString, int> m_modelRows; // uuid text -> item of m_deviceModel
    bool m_updateGuard = false;
    QMetaObject::Connection m_connections[4];
};
